// The account grid on screen: one cell per account, placed by the measured layout, with the art
// sites under their own heading in the names form. Cells stay when the width or form changes;
// only their places do.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/compose/account_grid.h"

class QLabel;

namespace tolvara {

// The account's picture when it has a web address, else its network's tile.
QWidget* makeAccountFace(const ConnectedAccount& account, int size, QWidget* parent);
void setAccountFaceDimmed(QWidget* face, bool dimmed);

// Fades a piece that just came into view in over the controls' duration (none under reduced
// motion).
void fadeInAccountGridPiece(QWidget* piece);

// The lines of `text` wrapped at `width`, at most `maxLines`, the last one cut with an ellipsis.
QStringList elidedTextLines(const QString& text, const QFont& font, double width, int maxLines);

class AccountCell : public QAbstractButton {
  Q_OBJECT
 public:
  AccountCell(AccountEntry entry, AccountGridForm form, QWidget* parent = nullptr);
  void setEntry(AccountEntry entry);
  void setForm(AccountGridForm form);
  const AccountEntry& entry() const { return entry_; }
  AccountGridForm form() const { return form_; }
  QWidget* face() const { return face_; }
  // The skip reason under the name (names form only).
  QLabel* reasonLabel() const { return reason_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The owner answers a tap by changing the selection; the cell shows what it is given.
  void nextCheckState() override {}

 private:
  void applyEntry();
  void placeChildren();
  void restyle();
  void followLook();
  AccountEntry entry_;
  AccountGridForm form_;
  QWidget* face_ = nullptr;
  QLabel* reason_ = nullptr;
  QColor fromFill_, fromBorder_, toFill_, toBorder_;
  double toBorderWidth_ = 1;
  QVariantAnimation look_;
};

class AccountSelectionGrid : public QWidget {
  Q_OBJECT
 public:
  AccountSelectionGrid(std::vector<AccountEntry> entries, AccountGridForm form,
                       QWidget* parent = nullptr);
  // Same accounts in the same order: the cells are updated in place; else made anew.
  void setEntries(std::vector<AccountEntry> entries);
  void setForm(AccountGridForm form);
  void setOnTap(std::function<void(const AccountEntry&)> onTap) { onTap_ = std::move(onTap); }
  const std::vector<AccountEntry>& entries() const { return entries_; }
  AccountGridForm form() const { return form_; }
  int columns() const { return columns_; }
  AccountCell* cellFor(const std::string& accountId) const;
  QWidget* artHeading() const { return heading_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeCells();
  void relayout();
  void forgetHeights();
  std::vector<AccountEntry> entries_;
  AccountGridForm form_;
  std::function<void(const AccountEntry&)> onTap_;
  std::vector<AccountCell*> cells_;
  QWidget* heading_ = nullptr;
  QLabel* headingText_ = nullptr;
  QLabel* headingIcon_ = nullptr;
  int columns_ = 2;
  mutable int measuredWidth_ = -1;
  mutable int measuredHeight_ = 0;
};

}  // namespace tolvara
