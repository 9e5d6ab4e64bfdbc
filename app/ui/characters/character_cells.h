// The pieces the tabs of the character panel share: the painted grid of character cells, the
// text cell of a kaomoji, the group chips, the empty text and the note, the drawing check and
// the favourites toggle.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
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

// The accessible action that toggles a cell's favourite, named for what it will do.
[[nodiscard]] QString favouriteActionName(bool favourite);

// Cells of at most 44 wide and 44 high, painted in one widget so a thousand of them cost
// nothing. Click picks; a long press or a right click toggles the favourite. From the keyboard
// (Tab reaches it) the arrows, Home, End and the page keys move a current cell, Return, Enter
// and Space pick it and the menu key or Shift+F10 toggles its favourite; screen readers see one
// list item per cell.
class CharacterGrid : public QWidget {
  Q_OBJECT
 public:
  CharacterGrid(std::vector<CharacterCell> cells, bool emoji, QWidget* parent = nullptr);
  const std::vector<CharacterCell>& cells() const { return cells_; }
  // -1 when no cell has that identity.
  int indexOf(const QString& identity) const;
  QRect cellRect(int index) const;
  int cellAt(const QPoint& point) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // The keyboard's cell, -1 before the grid first had the focus.
  int current() const { return current_; }
  // Moves the keyboard's cell (clamped to the cells), scrolls it into view and, while the grid
  // has the focus, says it to the details bar and to screen readers.
  void setCurrent(int index);
  // What a click and a long press on the cell do.
  void pick(int index);
  void toggleFavourite(int index);
  // The current cell is where the keyboard is: a scroll area that brings the grid into view (as
  // it does when Tab enters it) shows that cell rather than the middle of a taller grid.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 Q_SIGNALS:
  void picked(const QString& text);
  void favouriteToggled(const QString& text);
  // The mouse points at the cell, or the keyboard made it current.
  void pointed(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int columns(int width) const;
  int firstVisibleCell() const;
  int rowsPerPage() const;
  void ensureCurrentVisible();
  void announceCurrent();
  // Moves the focus to the grid above or below in the same list, keeping the column.
  bool focusNeighbour(bool below, int column);
  std::vector<CharacterCell> cells_;
  bool emoji_;
  int current_ = -1;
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
  bool favourite() const { return favourite_; }
  // What a long press does; the menu key, Shift+F10 and the accessible action do it too.
  void toggleFavourite() { Q_EMIT favouriteToggled(text_); }

 Q_SIGNALS:
  void picked(const QString& text);
  void favouriteToggled(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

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
// A vertical scroll area without a frame around `content`, keyed `key`; the controls inside it
// take the focus, not the area.
QScrollArea* makeScroll(QWidget* content, const QString& key, QWidget* parent = nullptr);

// Where the keyboard focus was inside a tab that is about to be built anew: the focused
// control's key and, for a grid, its current cell.
struct CharacterTabFocus {
  QString key;
  QString identity;
  int index = -1;
};
// Records the focus when it is inside `tab` and parks it on the tab itself, so the rebuild does
// not pass it on to a control outside the panel.
[[nodiscard]] std::optional<CharacterTabFocus> parkCharacterFocus(QWidget* tab);
// Once the new controls are shown, gives the focus back to the control of the same key: the grid
// holding the same cell (or the same place), else the first control of that key.
void restoreCharacterFocus(QWidget* tab, const std::optional<CharacterTabFocus>& focus);

}  // namespace tolvara
