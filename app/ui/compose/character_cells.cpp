#include "ui/compose/character_cells.h"

#include <QEvent>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QHelpEvent>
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

#include "state/composer/character_catalog_state.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/emoji_catalog.h"
#include "widgets/failure_text.h"
#include "widgets/focus_ring.h"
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

}  // namespace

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
  setObjectName(QStringLiteral("character-grid"));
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
  }
}

void CharacterGrid::mousePressEvent(QMouseEvent* event) {
  pressed_ = cellAt(event->position().toPoint());
  longPressed_ = false;
  if (pressed_ < 0) return;
  if (event->button() == Qt::RightButton) {
    Q_EMIT favouriteToggled(cells_[static_cast<std::size_t>(pressed_)].text);
    pressed_ = -1;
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
  return area;
}

}  // namespace tolvara
