// A small icon button that opens a list of choices right under (or over) itself, inside the
// window, and the rule that places that list in the room the window has.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantAnimation>
#include <vector>

#include "theme/icons.h"

class QFrame;
class QScrollArea;

namespace tolvara {

struct AnchoredMenuItem {
  QString value;
  QString label;
  bool dividerBefore = false;
};

struct AnchoredMenuPlacement {
  QRectF rect;
  bool below = true;
};
// `button` is the button's rectangle in the overlay (the window) of size `overlay`.
AnchoredMenuPlacement anchoredMenuLayout(const QRectF& button, const QSizeF& overlay,
                                         double naturalHeight);
double anchoredMenuRowHeight(double textScale = 1.0);
double anchoredMenuNaturalHeight(const std::vector<AnchoredMenuItem>& items,
                                 double textScale = 1.0);

class AnchoredMenuButton : public QAbstractButton {
  Q_OBJECT
 public:
  AnchoredMenuButton(std::vector<AnchoredMenuItem> items, QString selected,
                     QWidget* parent = nullptr);
  ~AnchoredMenuButton() override;

  void setItems(std::vector<AnchoredMenuItem> items);
  void setSelectedValue(const QString& value);
  QString selectedValue() const { return selected_; }

  // Whether any anchored menu of the process is open.
  static bool anyOpen();
  static QString itemKey(const QString& value);

  bool isOpen() const { return panel_ != nullptr; }
  void openMenu();
  // Hides the popup and returns keyboard focus to its trigger.
  void closeMenu();
  // The open list, for tests and placement checks; null while closed.
  QFrame* menuPanel() const;
  AnchoredMenuPlacement placement() const { return placement_; }

  QSize sizeHint() const override { return {30, 30}; }

 Q_SIGNALS:
  void picked(const QString& value);
  void openChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class AnchoredMenuRow;
  void place();
  void moveFocus(int step);
  void choose(const QString& value);
  void turnIcon(bool open);

  std::vector<AnchoredMenuItem> items_;
  QString selected_;
  QPointer<QFrame> panel_;
  QScrollArea* scroll_ = nullptr;
  std::vector<QAbstractButton*> rows_;
  AnchoredMenuPlacement placement_;
  double turn_ = 0;  // 0 closed … 1 half a turn
  QVariantAnimation turnAnimation_;
};

}  // namespace tolvara
