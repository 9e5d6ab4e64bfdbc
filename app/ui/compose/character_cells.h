// The pieces the tabs of the character panel share: the painted grid of character cells, the
// text cell of a kaomoji, the group chips, the empty text and the note, the drawing check and
// the favourites toggle.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <vector>
#include "state/app_settings.h"

class QScrollArea;

namespace tolvara {

class SettingsNotifier;

// Changes the settings; a failure to store them is said in a toast over `context` as "Could not
// save " + `what` + the reason.
void updateCharacterSettings(SettingsNotifier& settings, QWidget* context, const QString& what,
                             std::function<void(AppSettings::Changes&, const AppSettings&)> change);
// Puts the text first among the favourites, or takes it out when it is there.
void toggleCharacterFavourite(SettingsNotifier& settings, QWidget* context,
                              const std::string& text);

// The cell font: the emoji font for emoji cells, the interface font otherwise.
[[nodiscard]] QFont characterCellFont(double pixelSize, bool emoji = false);
// Whether every code point of the text draws in `font` (fallback fonts included); cached.
[[nodiscard]] bool characterDraws(const QString& text, double pixelSize = 22);

struct CharacterCell {
  QString text;      // what is inserted and drawn
  QString identity;  // the cell's key
  QString label;     // tooltip and accessible name
  bool drawn = true;
  bool favourite = false;
};

// Cells of at most 44 wide and 44 high, painted in one widget so a thousand of them cost
// nothing. Click picks; a long press or a right click toggles the favourite.
class CharacterGrid : public QWidget {
  Q_OBJECT
 public:
  CharacterGrid(std::vector<CharacterCell> cells, bool emoji, QWidget* parent = nullptr);
  const std::vector<CharacterCell>& cells() const { return cells_; }
  // -1 when no cell has that identity.
  int indexOf(const QString& identity) const;
  QRect cellRect(int index) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void picked(const QString& text);
  void favouriteToggled(const QString& text);
  void pointed(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int columns(int width) const;
  int cellAt(const QPoint& point) const;
  std::vector<CharacterCell> cells_;
  bool emoji_;
  int hovered_ = -1;
  int pressed_ = -1;
  bool longPressed_ = false;
  QTimer longPress_;
};

// A kaomoji (or any text) in an outlined box; key "text-cell-" and the text.
class TextCell : public QAbstractButton {
  Q_OBJECT
 public:
  TextCell(const QString& text, const QString& label, bool drawn, bool favourite,
           QWidget* parent = nullptr);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void picked(const QString& text);
  void favouriteToggled(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  bool drawn_;
  bool favourite_;
  bool longPressed_ = false;
  QTimer longPress_;
};

// A pill that chooses a group; selected: soft accent fill and accent outline.
class GroupChip : public QAbstractButton {
  Q_OBJECT
 public:
  GroupChip(const QString& label, bool selected, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A row of chips that scrolls sideways by dragging (mouse included), then `trailing`.
QWidget* makeGroupRow(const std::vector<QWidget*>& chips, QWidget* trailing, QWidget* parent);

// Centred text with 16 of space around.
QLabel* makeEmptyText(const QString& text, QWidget* parent = nullptr);
// A muted hint line, padded.
QLabel* makeNote(const QString& text, const QString& key, QWidget* parent = nullptr);
// A one-pixel line in the divider colour.
QWidget* makeDivider(QWidget* parent = nullptr);
// A vertical scroll area without a frame around `content`, keyed `key`.
QScrollArea* makeScroll(QWidget* content, const QString& key, QWidget* parent = nullptr);

}  // namespace tolvara
