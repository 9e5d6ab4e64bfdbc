#include "ui/characters/character_cells.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <map>
#include <utility>

#include "state/composer/character_catalog_state.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/characters/emoji_catalog.h"
#include "widgets/failure_text.h"
#include "widgets/plain_text.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr int kCell = 44;
constexpr int kLongPressMs = 500;

void paintFavouriteBadge(QPainter& painter, const QRectF& cell) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(currentTheme().tl.accent);
  painter.drawEllipse(QPointF(cell.right() - 7, cell.top() + 7), 3.5, 3.5);
}

// The scroll area a widget sits in, if any.
QScrollArea* scrollAreaAround(const QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// The drag that scrolls a chip row sideways, for every kind of pointer.
class DragScroller : public QObject {
 public:
  explicit DragScroller(QScrollArea* area) : QObject(area), area_(area) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return false;
    auto* bar = area_->horizontalScrollBar();
    const int x = static_cast<int>(mouse->globalPosition().x());
    if (event->type() == QEvent::MouseButtonPress) {
      start_ = x;
      from_ = bar->value();
      dragging_ = false;
    } else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
      if (std::abs(x - start_) > 6) dragging_ = true;
      if (dragging_) bar->setValue(from_ - (x - start_));
      return dragging_;
    } else if (event->type() == QEvent::MouseButtonRelease && dragging_) {
      dragging_ = false;
      // The drag was no click on the chip it started on.
      if (auto* button = qobject_cast<QAbstractButton*>(watched)) button->setDown(false);
      return true;
    }
    return false;
  }

 private:
  QScrollArea* area_;
  int start_ = 0;
  int from_ = 0;
  bool dragging_ = false;
};

// One cell of a grid as a screen reader sees it: a list item named after the character, which
// the press action picks and the favourite action adds or removes.
class CharacterCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CharacterCellAccessible(CharacterGrid* grid, int index) : grid_(grid), index_(index) {}

  bool isValid() const override {
    return grid_ && index_ < static_cast<int>(grid_->cells().size());
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return grid_ && grid_->window() ? grid_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const CharacterCell& cell = grid_->cells()[static_cast<std::size_t>(index_)];
    if (t == QAccessible::Name) return cell.label;
    if (t == QAccessible::Description && cell.favourite) return QStringLiteral("Favourite");
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect box = grid_->cellRect(index_);
    return QRect(grid_->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    s.selectable = true;
    const bool current = grid_->current() == index_;
    s.selected = current;
    s.focused = current && grid_->hasFocus();
    if (!grid_->isVisible() || !grid_->visibleRegion().intersects(grid_->cellRect(index_)))
      s.offscreen = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid()) return {};
    return {pressAction(),
            favouriteActionName(grid_->cells()[static_cast<std::size_t>(index_)].favourite)};
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == pressAction())
      grid_->pick(index_);
    else if (name == actionNames().value(1))
      grid_->toggleFavourite(index_);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Return")};
    if (name == actionNames().value(1)) return {QStringLiteral("Shift+F10")};
    return {};
  }

 private:
  QPointer<CharacterGrid> grid_;
  int index_;
};

// The grid as a list with one item per cell; the items are made when first asked for and live
// as long as the grid's own interface.
class CharacterGridAccessible : public QAccessibleWidget {
 public:
  explicit CharacterGridAccessible(CharacterGrid* grid)
      : QAccessibleWidget(grid, QAccessible::List) {}
  ~CharacterGridAccessible() override {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return static_cast<int>(grid()->cells().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto found = children_.find(index); found != children_.end())
      return QAccessible::accessibleInterface(found->second);
    auto* cell = new CharacterCellAccessible(grid(), index);
    children_.emplace(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const int at = grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y)));
    return at >= 0 ? child(at) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return grid()->hasFocus() && grid()->current() >= 0 ? child(grid()->current()) : nullptr;
  }

 private:
  CharacterGrid* grid() const { return static_cast<CharacterGrid*>(widget()); }
  mutable std::map<int, QAccessible::Id> children_;
};

// A kaomoji cell: a button whose second action adds or removes the favourite.
class TextCellAccessible : public QAccessibleWidget {
 public:
  explicit TextCellAccessible(TextCell* cell) : QAccessibleWidget(cell, QAccessible::Button) {}
  QStringList actionNames() const override {
    return {pressAction(), favouriteActionName(cell()->favourite())};
  }
  void doAction(const QString& name) override {
    if (name == pressAction())
      cell()->click();
    else if (name == favouriteActionName(cell()->favourite()))
      cell()->toggleFavourite();
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Space")};
    if (name == favouriteActionName(cell()->favourite())) return {QStringLiteral("Shift+F10")};
    return {};
  }

 private:
  TextCell* cell() const { return static_cast<TextCell*>(widget()); }
};

QAccessibleInterface* characterGridAccessibleFactory(const QString& className, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  if (className == QLatin1String("tolvara::CharacterGrid"))
    return new CharacterGridAccessible(static_cast<CharacterGrid*>(object));
  if (className == QLatin1String("tolvara::TextCell"))
    return new TextCellAccessible(static_cast<TextCell*>(object));
  return nullptr;
}

void installCharacterAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(characterGridAccessibleFactory);
    return true;
  }();
  (void)installed;
}

bool isFavouriteKey(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  return event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

}  // namespace

QString favouriteActionName(bool favourite) {
  return favourite ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites");
}

void updateCharacterSettings(
    SettingsNotifier& settings, QWidget* context, const QString& what,
    std::function<void(AppSettings::Changes&, const AppSettings&)> change) {
  QPointer<QWidget> guard(context);
  settings.update(
      [change = std::move(change)](const AppSettings& old) {
        AppSettings::Changes changes;
        change(changes, old);
        return old.copyWith(changes);
      },
      [guard, what](const std::optional<QString>& error) {
        if (error && guard)
          showToast(guard,
                    QStringLiteral("Could not save ") + what + QStringLiteral(": ") +
                        cleanFailureText(error->toStdString()),
                    TlIcon::error);
      });
}

void toggleCharacterFavourite(SettingsNotifier& settings, QWidget* context,
                              const std::string& text) {
  updateCharacterSettings(settings, context, QStringLiteral("the favourites"),
                          [text](AppSettings::Changes& changes, const AppSettings& old) {
                            changes.characterFavourites =
                                withFavouriteToggled(old.characterFavourites, text);
                          });
}

QFont characterCellFont(double pixelSize, bool emoji) {
  QFont font = currentTheme().text.bodyLarge.font();
  if (emoji) font.setFamilies({QString::fromUtf8(kEmojiFontFamily), font.family()});
  font.setPixelSize(static_cast<int>(pixelSize));
  return font;
}

bool characterDraws(const QString& text, double pixelSize) {
  static std::map<std::pair<QString, int>, bool> known;
  const auto key = std::make_pair(text, static_cast<int>(pixelSize));
  if (const auto found = known.find(key); found != known.end()) return found->second;
  QTextLayout layout(text, characterCellFont(pixelSize));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  bool draws = !text.isEmpty();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) draws = false;
  known.emplace(key, draws);
  return draws;
}

CharacterGrid::CharacterGrid(std::vector<CharacterCell> cells, bool emoji, QWidget* parent)
    : QWidget(parent), cells_(std::move(cells)), emoji_(emoji) {
  installCharacterAccessibility();
  setObjectName(QStringLiteral("character-grid"));
  setAccessibleName(emoji ? QStringLiteral("Emoji") : QStringLiteral("Characters"));
  // Tab reaches the grid; a click picks without taking the focus from the text it goes into.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] {
    if (pressed_ < 0) return;
    longPressed_ = true;
    Q_EMIT favouriteToggled(cells_[static_cast<std::size_t>(pressed_)].text);
  });
}

int CharacterGrid::columns(int width) const {
  return std::max(1, (width + kCell - 1) / kCell);
}

int CharacterGrid::heightForWidth(int width) const {
  const int cols = columns(width);
  return static_cast<int>((cells_.size() + static_cast<std::size_t>(cols) - 1) /
                          static_cast<std::size_t>(cols)) *
         kCell;
}

QSize CharacterGrid::sizeHint() const {
  return {8 * kCell, heightForWidth(8 * kCell)};
}

int CharacterGrid::indexOf(const QString& identity) const {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].identity == identity) return static_cast<int>(i);
  return -1;
}

QRect CharacterGrid::cellRect(int index) const {
  // Cells share the width evenly, none wider than 44.
  const int cols = columns(width());
  const double cellWidth = std::min<double>(kCell, static_cast<double>(width()) / cols);
  const int row = index / cols;
  const int col = index % cols;
  return QRect(static_cast<int>(col * cellWidth), row * kCell, static_cast<int>(cellWidth), kCell);
}

int CharacterGrid::cellAt(const QPoint& point) const {
  for (int i = 0; i < static_cast<int>(cells_.size()); ++i)
    if (cellRect(i).contains(point)) return i;
  return -1;
}

int CharacterGrid::firstVisibleCell() const {
  const QRect shown = visibleRegion().boundingRect();
  for (int i = 0; i < static_cast<int>(cells_.size()); ++i)
    if (shown.contains(cellRect(i))) return i;
  return cells_.empty() ? -1 : 0;
}

int CharacterGrid::rowsPerPage() const {
  const QScrollArea* area = scrollAreaAround(this);
  const int shown = area ? area->viewport()->height() : visibleRegion().boundingRect().height();
  return std::max(1, shown / kCell);
}

void CharacterGrid::ensureCurrentVisible() {
  if (current_ < 0) return;
  QScrollArea* area = scrollAreaAround(this);
  if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) return;
  const QPoint centre = mapTo(area->widget(), cellRect(current_).center());
  area->ensureVisible(centre.x(), centre.y(), kCell / 2, kCell / 2 + 4);
}

void CharacterGrid::announceCurrent() {
  if (current_ < 0 || !hasFocus()) return;
  Q_EMIT pointed(current_);
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(current_);
  QAccessible::updateAccessibility(&focus);
}

void CharacterGrid::setCurrent(int index) {
  if (cells_.empty()) return;
  index = std::clamp(index, 0, static_cast<int>(cells_.size()) - 1);
  const int old = std::exchange(current_, index);
  if (old >= 0 && old < static_cast<int>(cells_.size())) update(cellRect(old));
  update(cellRect(current_));
  ensureCurrentVisible();
  if (old != current_) announceCurrent();
}

QVariant CharacterGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle && current_ >= 0 && current_ < static_cast<int>(cells_.size()))
    return cellRect(current_);
  return QWidget::inputMethodQuery(query);
}

void CharacterGrid::pick(int index) {
  if (index < 0 || index >= static_cast<int>(cells_.size())) return;
  Q_EMIT picked(cells_[static_cast<std::size_t>(index)].text);
}

void CharacterGrid::toggleFavourite(int index) {
  if (index < 0 || index >= static_cast<int>(cells_.size())) return;
  Q_EMIT favouriteToggled(cells_[static_cast<std::size_t>(index)].text);
}

bool CharacterGrid::focusNeighbour(bool below, int column) {
  const QWidget* holder = parentWidget();
  if (!holder) return false;
  CharacterGrid* best = nullptr;
  for (auto* grid : holder->findChildren<CharacterGrid*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (grid == this || !grid->isVisible() || grid->cells().empty()) continue;
    const bool after = grid->y() > y();
    if (after != below) continue;
    if (!best || (below ? grid->y() < best->y() : grid->y() > best->y())) best = grid;
  }
  if (!best) return false;
  const int cols = best->columns(best->width());
  const int count = static_cast<int>(best->cells().size());
  const int lastRow = (count - 1) / cols;
  best->current_ = std::min(count - 1, (below ? 0 : lastRow) * cols + column);
  best->setFocus(below ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  best->ensureCurrentVisible();
  return true;
}

void CharacterGrid::keyPressEvent(QKeyEvent* event) {
  if (cells_.empty()) return QWidget::keyPressEvent(event);
  const int count = static_cast<int>(cells_.size());
  const int cols = columns(width());
  const int at = current_ < 0 ? 0 : current_;
  const int row = at / cols;
  const int lastRow = (count - 1) / cols;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (isFavouriteKey(event)) {
    toggleFavourite(at);
    return event->accept();
  }
  if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return QWidget::keyPressEvent(event);
  const bool control = mods == Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (control) break;
      pick(at);
      return event->accept();
    case Qt::Key_Left:
      setCurrent(at - 1);
      return event->accept();
    case Qt::Key_Right:
      setCurrent(at + 1);
      return event->accept();
    case Qt::Key_Up:
      if (row == 0 && focusNeighbour(false, at % cols)) return event->accept();
      setCurrent(row == 0 ? at : at - cols);
      return event->accept();
    case Qt::Key_Down:
      if (row == lastRow && focusNeighbour(true, at % cols)) return event->accept();
      // From a column the short last row lacks, down lands on its last cell.
      setCurrent(row == lastRow ? at : std::min(at + cols, count - 1));
      return event->accept();
    case Qt::Key_Home:
      setCurrent(control ? 0 : row * cols);
      return event->accept();
    case Qt::Key_End:
      setCurrent(control ? count - 1 : std::min(row * cols + cols - 1, count - 1));
      return event->accept();
    case Qt::Key_PageUp:
      setCurrent(std::max(at % cols, at - rowsPerPage() * cols));
      return event->accept();
    case Qt::Key_PageDown: {
      const int target = at + rowsPerPage() * cols;
      setCurrent(target < count ? target : std::min(lastRow * cols + at % cols, count - 1));
      return event->accept();
    }
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void CharacterGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (cells_.empty()) return;
  if (current_ < 0 || current_ >= static_cast<int>(cells_.size())) current_ = firstVisibleCell();
  update(cellRect(current_));
  ensureCurrentVisible();
  Q_EMIT pointed(current_);
  // Qt says the grid took the focus after this handler; the cell is said after that, so a screen
  // reader ends on the cell.
  QTimer::singleShot(0, this, [this] { announceCurrent(); });
}

void CharacterGrid::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (current_ >= 0 && current_ < static_cast<int>(cells_.size())) update(cellRect(current_));
}

void CharacterGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The columns changed: keep the current cell in view.
  if (hasFocus()) ensureCurrentVisible();
}

void CharacterGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TlColors& tl = currentTheme().tl;
  const QFont font = characterCellFont(emoji_ ? 24 : 22, emoji_);
  painter.setFont(font);
  for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
    const QRect box = cellRect(i);
    if (!box.intersects(event->rect())) continue;
    const auto& cell = cells_[static_cast<std::size_t>(i)];
    if (i == hovered_) {
      const double radius = Radii::circular(10);
      painter.setPen(Qt::NoPen);
      painter.setBrush(tl.surfaceHover);
      painter.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), radius, radius);
    }
    if (cell.drawn) {
      painter.setPen(tl.text);
      painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, cell.text);
    } else {
      paintIcon(painter, TlIcon::circle, QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)),
                tl.textFaint);
    }
    if (cell.favourite) paintFavouriteBadge(painter, box);
    if (i == current_ && hasFocus()) paintFocusRing(painter, QRectF(box), Radii::circular(10));
  }
}

void CharacterGrid::mousePressEvent(QMouseEvent* event) {
  pressed_ = cellAt(event->position().toPoint());
  longPressed_ = false;
  if (pressed_ < 0) return;
  if (event->button() == Qt::RightButton) {
    toggleFavourite(std::exchange(pressed_, -1));
    return;
  }
  if (event->button() == Qt::LeftButton) longPress_.start();
}

void CharacterGrid::mouseReleaseEvent(QMouseEvent* event) {
  longPress_.stop();
  const int at = cellAt(event->position().toPoint());
  const int pressed = std::exchange(pressed_, -1);
  if (event->button() != Qt::LeftButton || longPressed_ || at < 0 || at != pressed) return;
  Q_EMIT picked(cells_[static_cast<std::size_t>(at)].text);
}

void CharacterGrid::mouseMoveEvent(QMouseEvent* event) {
  const int at = cellAt(event->position().toPoint());
  if (at == hovered_) return;
  if (at != pressed_) longPress_.stop();
  hovered_ = at;
  update();
  if (at >= 0) Q_EMIT pointed(at);
}

void CharacterGrid::leaveEvent(QEvent* event) {
  hovered_ = -1;
  update();
  QWidget::leaveEvent(event);
}

bool CharacterGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int at = cellAt(help->pos());
    if (at >= 0)
      QToolTip::showText(help->globalPos(),
                         plainToolTip(cells_[static_cast<std::size_t>(at)].label), this,
                         cellRect(at));
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

TextCell::TextCell(const QString& text, const QString& label, bool drawn, bool favourite,
                   QWidget* parent)
    : QAbstractButton(parent), text_(text), drawn_(drawn), favourite_(favourite) {
  installCharacterAccessibility();
  setObjectName(QStringLiteral("text-cell-") + text);
  setCursor(Qt::PointingHandCursor);
  setPlainToolTip(this,
                  label + (favourite ? QStringLiteral(". Long press or right-click to remove from "
                                                      "favourites")
                                     : QStringLiteral(". Long press or right-click to add to "
                                                      "favourites")));
  setAccessibleName(label + QStringLiteral(": ") + text);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    setDown(false);
    Q_EMIT favouriteToggled(text_);
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!longPressed_) Q_EMIT picked(text_);
  });
}

QSize TextCell::sizeHint() const {
  const QFontMetrics metrics(characterCellFont(16));
  return {std::min(metrics.horizontalAdvance(text_), 300) + 16 + 2, metrics.height() + 12 + 2};
}

void TextCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TlColors& tl = currentTheme().tl;
  const double radius = Radii::circular(10);
  painter.setPen(QPen(favourite_ ? tl.accent : tl.border, 1));
  painter.setBrush(underMouse() ? tl.surfaceHover : Qt::transparent);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  paintFocusRingIfFocused(painter, *this, radius);
  const QRect inner = rect().adjusted(8, 6, -8, -6);
  if (!drawn_) {
    paintIcon(painter, TlIcon::circle, QRectF(inner.center() - QPointF(8, 8), QSizeF(16, 16)),
              tl.textFaint);
    return;
  }
  painter.setFont(characterCellFont(16));
  painter.setPen(tl.text);
  const QFontMetrics metrics(painter.font());
  painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   metrics.elidedText(text_, Qt::ElideRight, inner.width()));
}

void TextCell::mousePressEvent(QMouseEvent* event) {
  longPressed_ = false;
  if (event->button() == Qt::RightButton) {
    Q_EMIT favouriteToggled(text_);
    return;
  }
  longPress_.start();
  QAbstractButton::mousePressEvent(event);
}

void TextCell::mouseReleaseEvent(QMouseEvent* event) {
  longPress_.stop();
  QAbstractButton::mouseReleaseEvent(event);
}

void TextCell::keyPressEvent(QKeyEvent* event) {
  if (!isFavouriteKey(event)) return QAbstractButton::keyPressEvent(event);
  toggleFavourite();
  event->accept();
}

GroupChip::GroupChip(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setChecked(selected);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
}

QSize GroupChip::sizeHint() const {
  const QFontMetrics metrics(currentTheme().text.labelMedium.font());
  return {metrics.horizontalAdvance(text()) + 24, 30};
}

void GroupChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = Radii::circular(box.height() / 2);
  painter.setPen(QPen(isChecked() ? tl.accent : tl.divider, 1));
  painter.setBrush(isChecked() ? tl.accentSoft
                               : (underMouse() ? tl.surfaceHover : Qt::transparent));
  painter.drawRoundedRect(box, radius, radius);
  painter.setFont(theme.text.labelMedium.font());
  painter.setPen(isChecked() ? tl.text : tl.textMuted);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
  paintFocusRingIfFocused(painter, *this, radius);
}

QWidget* makeGroupRow(const std::vector<QWidget*>& chips, QWidget* trailing, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(40);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 4, 0);
  layout->setSpacing(4);
  auto* strip = new QWidget;
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(6);
  auto* area = new QScrollArea(row);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* scroller = new DragScroller(area);
  for (auto* chip : chips) {
    stripLayout->addWidget(chip);
    chip->installEventFilter(scroller);
  }
  stripLayout->addStretch(1);
  area->setWidget(strip);
  strip->installEventFilter(scroller);
  layout->addWidget(area, 1);
  if (trailing) layout->addWidget(trailing);
  return row;
}

QLabel* makeEmptyText(const QString& text, QWidget* parent) {
  const Theme& theme = currentTheme();
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("character-empty"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(16, 16, 16, 16);
  label->setFont(theme.text.bodyMedium.font());
  setTextTone(label, TextTone::muted);
  return label;
}

QLabel* makeNote(const QString& text, const QString& key, QWidget* parent) {
  const Theme& theme = currentTheme();
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setContentsMargins(12, 4, 12, 4);
  label->setFont(theme.text.bodySmall.font());
  setTextTone(label, TextTone::muted);
  return label;
}

QWidget* makeDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground);
  setThemedStyleSheet(line, [=](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
  });
  return line;
}

QScrollArea* makeScroll(QWidget* content, const QString& key, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(key);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // The focus goes to the cells; the area would only be a stop without a visible focus.
  area->setFocusPolicy(Qt::NoFocus);
  return area;
}

std::optional<CharacterTabFocus> parkCharacterFocus(QWidget* tab) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !tab->isAncestorOf(focused) || focused->objectName().isEmpty())
    return std::nullopt;
  CharacterTabFocus focus{focused->objectName(), {}, -1};
  if (auto* grid = qobject_cast<CharacterGrid*>(focused); grid && grid->current() >= 0) {
    focus.index = grid->current();
    focus.identity = grid->cells()[static_cast<std::size_t>(focus.index)].identity;
  }
  tab->setFocus(Qt::OtherFocusReason);
  return focus;
}

void restoreCharacterFocus(QWidget* tab, const std::optional<CharacterTabFocus>& focus) {
  if (!focus) return;
  // The new controls show once the event loop runs.
  QTimer::singleShot(0, tab, [tab, focus = *focus] {
    if (QApplication::focusWidget() != tab) return;  // the user moved on meanwhile
    QWidget* first = nullptr;
    for (auto* w : tab->findChildren<QWidget*>(focus.key)) {
      if (!w->isVisibleTo(tab)) continue;
      if (auto* grid = qobject_cast<CharacterGrid*>(w); grid && !focus.identity.isEmpty()) {
        const int at = grid->indexOf(focus.identity);
        if (at < 0) {
          if (!first) first = w;
          continue;
        }
        grid->setCurrent(at);
        grid->setFocus(Qt::OtherFocusReason);
        return;
      }
      if (!first) first = w;
    }
    if (!first) return;
    // The cell left the list (a favourite taken out): the one now in its place.
    if (auto* grid = qobject_cast<CharacterGrid*>(first); grid && focus.index >= 0)
      grid->setCurrent(focus.index);
    first->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace tolvara
