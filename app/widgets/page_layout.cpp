#include "widgets/page_layout.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brand/tolvara_mark.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/app_backdrop.h"
#include "widgets/plain_text.h"

namespace tolvara {

int pageGutters(int width) {
  if (width < 720) return 16;
  if (width < 1180) return 24;
  return 40;
}

int pageTopPadding(int width, bool dense) {
  if (width < 720) return 16;
  return dense ? 24 : 40;
}

int responsiveGridColumns(double width, double minTileWidth, double spacing, int maxColumns) {
  const int fit = static_cast<int>(std::floor((width + spacing) / (minTileWidth + spacing)));
  return std::clamp(fit, 1, std::max(1, maxColumns));
}

double responsiveGridTileWidth(double width, double spacing, int columns) {
  return (width - spacing * (columns - 1)) / columns;
}

PageBody::PageBody(int maxWidth, QWidget* parent) : QScrollArea(parent), maxWidth_(maxWidth) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  auto* outer = new QWidget;
  outer->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(outer);
  content_->setObjectName(QStringLiteral("page-body-content"));
  content_->setMaximumWidth(maxWidth_);
  column_ = new QVBoxLayout(content_);
  column_->setSpacing(0);
  row->addStretch(0);
  row->addWidget(content_, 1);
  row->addStretch(0);
  setWidget(outer);
  // Setting the widget turns its background on; the page shows what lies behind it (the
  // window's colour, or the background picture under its scrim).
  outer->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  relayout();
}

void PageBody::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

void PageBody::relayout() {
  const int w = window() ? window()->width() : width();
  const int gutter = pageGutters(w);
  const int top = pageTopPadding(w, currentTheme().dense);
  const int available = width();
  const int side = std::max(gutter, (available - maxWidth_) / 2);
  column_->setContentsMargins(0, top, 0, 24);
  widget()->layout()->setContentsMargins(side, 0, side, 0);
  content_->setMaximumWidth(maxWidth_);
}

namespace {

void layoutLabelColour(QLabel* label, const QColor& colour) {
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(colour)));
}

// The rounded tile of an empty state: the mark, or an icon on the soft accent.
class EmptyStateTile : public QWidget {
 public:
  EmptyStateTile(std::optional<TlIcon> icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setObjectName(QStringLiteral("empty-state-tile"));
    setFixedSize(64, 64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!icon_) {
      paintTolvaraMark(p, QRectF(rect()));
      return;
    }
    const TlColors& tl = currentTheme().tl;
    const double r = Radii::circular(20);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.accentSoft);
    p.drawRoundedRect(QRectF(rect()), r, r);
    paintIcon(p, *icon_, QRectF(18, 18, 28, 28), tl.accent);
  }

 private:
  std::optional<TlIcon> icon_;
};

}  // namespace

PageHeader::PageHeader(const QString& title, const QString& subtitle, const QString& eyebrow,
                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("page-header"));
  const Theme& theme = currentTheme();
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
  eyebrow_ = plainLabel(new QLabel(eyebrow.toUpper(), this));
  eyebrow_->setObjectName(QStringLiteral("page-header-eyebrow"));
  eyebrow_->setFont(theme.text.labelSmall.font());
  eyebrow_->setVisible(!eyebrow.isEmpty());
  column_->addWidget(eyebrow_);
  titleRow_ = new QHBoxLayout;
  titleRow_->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = plainLabel(new QLabel(title, this));
  title_->setObjectName(QStringLiteral("page-header-title"));
  title_->setFont(theme.text.headlineMedium.font());
  title_->setWordWrap(true);
  subtitle_ = plainLabel(new QLabel(subtitle, this));
  subtitle_->setObjectName(QStringLiteral("page-header-subtitle"));
  subtitle_->setFont(theme.text.bodyMedium.font());
  subtitle_->setWordWrap(true);
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  titleRow_->addLayout(texts, 1);
  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("page-header-actions"));
  actionRow_ = new QHBoxLayout(actions_);
  actionRow_->setContentsMargins(0, 0, 0, 0);
  actionRow_->setSpacing(8);
  actions_->hide();
  titleRow_->addWidget(actions_, 0, Qt::AlignTop);
  column_->addLayout(titleRow_);
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
}

void PageHeader::addAction(QWidget* action) {
  actionRow_->addWidget(action);
  actions_->show();
}

void PageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

bool PageHeader::overBackdrop() const {
  return AppBackdrop::activeOf(this);
}

void PageHeader::applyColours() {
  const TlColors& tl = currentTheme().tl;
  const bool over = overBackdrop();
  const auto shown = [&](const QColor& colour) {
    return over ? legibleOverBackdrop(colour, tl) : colour;
  };
  layoutLabelColour(eyebrow_, shown(tl.textMuted));
  layoutLabelColour(title_, shown(tl.text));
  layoutLabelColour(subtitle_, shown(tl.textMuted));
}

// The picture can be set or cleared while the page shows, and a page can move under another
// backdrop when the shell is rebuilt: watch the one above.
void PageHeader::followBackdrop() {
  AppBackdrop* backdrop = AppBackdrop::of(this);
  if (backdrop != backdrop_) {
    if (backdrop_) disconnect(backdrop_, nullptr, this, nullptr);
    backdrop_ = backdrop;
    if (backdrop) connect(backdrop, &AppBackdrop::activeChanged, this, &PageHeader::applyColours);
  }
  applyColours();
}

void PageHeader::arrange() {
  const bool wrap = isCompactWidth(window()->width());
  if (wrap == wrapped_) return;
  wrapped_ = wrap;
  if (wrap) {
    titleRow_->removeWidget(actions_);
    column_->addWidget(actions_, 0, Qt::AlignLeft);
  } else {
    column_->removeWidget(actions_);
    titleRow_->addWidget(actions_, 0, Qt::AlignTop);
  }
}

void PageHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

bool PageHeader::event(QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    arrange();
    followBackdrop();
  }
  return QWidget::event(event);
}

SectionHeader::SectionHeader(const QString& title, const QString& subtitle,
                             std::optional<TlIcon> icon, QWidget* trailing, QWidget* parent)
    : QWidget(parent), iconKind_(icon) {
  setObjectName(QStringLiteral("section-header"));
  const Theme& theme = currentTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  icon_ = new QLabel(this);
  icon_->setFixedSize(18, 18);
  icon_->setVisible(icon.has_value());
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = plainLabel(new QLabel(title, this));
  title_->setObjectName(QStringLiteral("section-header-title"));
  title_->setFont(theme.text.titleMedium.font());
  title_->setWordWrap(true);
  subtitle_ = plainLabel(new QLabel(subtitle, this));
  subtitle_->setObjectName(QStringLiteral("section-header-subtitle"));
  subtitle_->setFont(theme.text.bodySmall.font());
  subtitle_->setWordWrap(true);
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  if (trailing) {
    trailing->setParent(this);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
}

void SectionHeader::applyColours() {
  const TlColors& tl = currentTheme().tl;
  if (iconKind_) icon_->setPixmap(iconPixmap(*iconKind_, 18, tl.accent));
  layoutLabelColour(title_, tl.text);
  layoutLabelColour(subtitle_, tl.textMuted);
}

EmptyState::EmptyState(const QString& title, const QString& message, std::optional<TlIcon> icon,
                       QWidget* action, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("empty-state"));
  const Theme& theme = currentTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(new EmptyStateTile(icon, this), 0, Qt::AlignHCenter);
  column->addSpacing(4);
  title_ = plainLabel(new QLabel(title, this));
  title_->setObjectName(QStringLiteral("empty-state-title"));
  title_->setFont(theme.text.titleLarge.font());
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  // Wrapped labels keep their height for their width only without a layout alignment, so the
  // texts take the row and centre their lines themselves.
  column->addWidget(title_);
  message_ = plainLabel(new QLabel(message, this));
  message_->setObjectName(QStringLiteral("empty-state-message"));
  message_->setFont(theme.text.bodyMedium.font());
  message_->setAlignment(Qt::AlignHCenter);
  message_->setWordWrap(true);
  message_->setMaximumWidth(420);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  message_->setVisible(!message.isEmpty());
  auto* messageRow = new QHBoxLayout;
  messageRow->addStretch(0);
  messageRow->addWidget(message_, 1);
  messageRow->addStretch(0);
  column->addLayout(messageRow);
  if (action) {
    column->addSpacing(8);
    action->setParent(this);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
}

void EmptyState::applyColours() {
  const TlColors& tl = currentTheme().tl;
  layoutLabelColour(title_, tl.text);
  layoutLabelColour(message_, tl.textMuted);
}

ResponsiveGrid::ResponsiveGrid(QWidget* parent, double minTileWidth, double spacing, int maxColumns)
    : QLayout(parent), minTileWidth_(minTileWidth), spacing_(spacing), maxColumns_(maxColumns) {
  setContentsMargins(0, 0, 0, 0);
}

ResponsiveGrid::~ResponsiveGrid() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ResponsiveGrid::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* ResponsiveGrid::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ResponsiveGrid::columnsFor(int width) const {
  return responsiveGridColumns(width, minTileWidth_, spacing_, maxColumns_);
}

int ResponsiveGrid::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), true);
}

QSize ResponsiveGrid::sizeHint() const {
  const int width =
      qRound(minTileWidth_ * std::max(1, maxColumns_) + spacing_ * (std::max(1, maxColumns_) - 1));
  return {width, heightForWidth(width)};
}

QSize ResponsiveGrid::minimumSize() const {
  return {qRound(std::min(minTileWidth_, 120.0)), 0};
}

void ResponsiveGrid::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, false);
}

int ResponsiveGrid::arrange(const QRect& rect, bool measureOnly) const {
  const int columns = columnsFor(rect.width());
  const double tile = responsiveGridTileWidth(rect.width(), spacing_, columns);
  double y = rect.y();
  for (int start = 0; start < items_.size(); start += columns) {
    int rowHeight = 0;
    const int end = std::min<int>(static_cast<int>(items_.size()), start + columns);
    for (int i = start; i < end; ++i) {
      QLayoutItem* item = items_[i];
      const int h = item->hasHeightForWidth() ? item->heightForWidth(qRound(tile))
                                              : item->sizeHint().height();
      rowHeight = std::max(rowHeight, h);
    }
    if (!measureOnly) {
      for (int i = start; i < end; ++i) {
        const double x = rect.x() + (i - start) * (tile + spacing_);
        items_[i]->setGeometry(QRect(qRound(x), qRound(y), qRound(tile), rowHeight));
      }
    }
    y += rowHeight + (end < items_.size() ? spacing_ : 0);
  }
  return qRound(y - rect.y());
}

ScaledDown::ScaledDown(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  embed();
}

ScaledDown::ScaledDown(QWidget* child, double factor, QWidget* parent)
    : QWidget(parent), child_(child), fixed_(factor), scale_(factor) {
  embed();
}

void ScaledDown::embed() {
  setObjectName(QStringLiteral("scaled-down"));
  // A child hidden on purpose keeps the holder hidden until it is shown.
  const bool hidden = child_->isHidden() && child_->testAttribute(Qt::WA_WState_ExplicitShowHide);
  scene_ = new QGraphicsScene(this);
  view_ = new QGraphicsView(scene_, this);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view_->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                        QPainter::TextAntialiasing);
  view_->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
  view_->viewport()->setAutoFillBackground(false);
  view_->setBackgroundBrush(Qt::NoBrush);
  child_->setParent(nullptr);
  // Menus and dialogs the child opens are windows of their own, not drawn inside the holder.
  child_->setWindowFlag(Qt::BypassGraphicsProxyWidget);
  child_->setAttribute(Qt::WA_TranslucentBackground);
  if (hidden) child_->hide();
  proxy_ = scene_->addWidget(child_);
  child_->installEventFilter(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (hidden) hide();
  fit();
}

ScaledDown::~ScaledDown() {
  child_->removeEventFilter(this);
}

QPoint ScaledDown::mapFromChild(QPoint childPoint) const {
  return view_->mapToParent(view_->mapFromScene(proxy_->mapToScene(QPointF(childPoint))));
}

int ScaledDown::childWidthFor(int width) const {
  if (width <= 0) return std::max(1, child_->sizeHint().width());  // not laid out yet
  return std::max(1, static_cast<int>(std::floor(width / fixed_)));
}

int ScaledDown::childHeightFor(int childWidth) const {
  const int height = child_->hasHeightForWidth() ? child_->heightForWidth(childWidth)
                                                 : child_->sizeHint().height();
  return std::max({1, height, child_->minimumSizeHint().height()});
}

QSize ScaledDown::naturalSize() const {
  const int width = std::max(1, child_->sizeHint().width());
  return {width, childHeightFor(width)};
}

QSize ScaledDown::sizeHint() const {
  if (fixed_ <= 0) return naturalSize();
  const QSize natural = naturalSize();
  return {static_cast<int>(std::ceil(natural.width() * fixed_)),
          static_cast<int>(std::ceil(natural.height() * fixed_))};
}

QSize ScaledDown::minimumSizeHint() const {
  if (fixed_ <= 0) return {0, 0};
  return {static_cast<int>(std::ceil(child_->minimumSizeHint().width() * fixed_)), 0};
}

int ScaledDown::heightForWidth(int width) const {
  if (fixed_ > 0) return static_cast<int>(std::ceil(childHeightFor(childWidthFor(width)) * fixed_));
  const QSize natural = naturalSize();
  const double s = std::min(1.0, static_cast<double>(width) / natural.width());
  return static_cast<int>(std::ceil(natural.height() * s));
}

void ScaledDown::fit() {
  QSize childSize;
  if (fixed_ > 0) {
    const int childWidth = childWidthFor(width());
    childSize = QSize(childWidth, childHeightFor(childWidth));
  } else {
    childSize = naturalSize();
    scale_ = width() > 0 ? std::min(1.0, static_cast<double>(width()) / childSize.width()) : 1.0;
  }
  childHeight_ = childSize.height();
  // Each step only when it changes something: the child's own updates repaint just what changed.
  if (proxy_->size().toSize() != childSize) proxy_->resize(childSize);
  const QRectF sceneRect(QPointF(0, 0), QSizeF(childSize));
  if (scene_->sceneRect() != sceneRect) scene_->setSceneRect(sceneRect);
  const QTransform transform = QTransform::fromScale(scale_, scale_);
  if (view_->transform() != transform) view_->setTransform(transform);
  if (view_->geometry() != rect()) view_->setGeometry(rect());
}

void ScaledDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

bool ScaledDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched != child_) return false;
  switch (event->type()) {
    case QEvent::LayoutRequest: {
      // The holder's parent lays out again only when the child's height changed.
      const bool taller = fixed_ <= 0 || childHeightFor(childWidthFor(width())) != childHeight_;
      if (taller) updateGeometry();
      fit();
      break;
    }
    case QEvent::ShowToParent:
      if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) show();
      break;
    case QEvent::HideToParent:
      if (child_->isHidden()) hide();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace tolvara
