#include "ui/shell/shell_chrome.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include "brand/platform_brand.h"
#include "brand/tolvara_mark.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/shell_model.h"

namespace tolvara {

namespace {
QFont interFont(double size, int weight) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath p;
  const double rr = std::min({Radii::circular(radius), r.width() / 2, r.height() / 2});
  p.addRoundedRect(r, rr, rr);
  return p;
}

// A pill is fully rounded unless corners are square.
QPainterPath pill(const QRectF& r) {
  return rounded(r, r.height() / 2);
}

QColor onGradient(const TlGradient& g) {
  return g.stops.isEmpty() ? QColor(Qt::white) : readableOn(g.stops.first().second);
}
}  // namespace

void paintChromeBadge(QPainter& painter, const QRectF& iconBox, int count, bool onIndicator) {
  if (count <= 0) return;
  const TlColors& tl = currentTheme().tl;
  // Over the selected item's indicator the badge takes the indicator's ink, so it stays apart.
  const QColor fill = onIndicator ? tl.onChromeIndicator : tl.chromeBadge;
  const QColor ink = onIndicator ? tl.chromeIndicator : tl.onChromeBadge;
  const QString text = QString::number(count);
  const QFont font = interFont(10, 700);
  const double w = std::max(16.0, QFontMetricsF(font).horizontalAdvance(text) + 8);
  const QRectF box(iconBox.right() - 6, iconBox.top() - 6, w, 16);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(pill(box), fill);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(box, Qt::AlignCenter, text);
  painter.restore();
}

// ---- ChromeNavItem -------------------------------------------------------------------------

ChromeNavItem::ChromeNavItem(AppSection section, Kind kind, QWidget* parent)
    : QAbstractButton(parent), section_(section), kind_(kind) {
  setObjectName(QStringLiteral("shell-nav-") + sectionInfo(section).name);
  setText(sectionInfo(section).label);
  setCursor(Qt::PointingHandCursor);
  setCheckable(false);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  if (kind == Kind::sidebar)
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  else if (kind == Kind::bar)
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  followThemeChanges(this, [this] {
    updateGeometry();
    update();
  });
  updateAccessibility();
}

void ChromeNavItem::setCurrent(bool current) {
  if (current_ == current) return;
  current_ = current;
  updateAccessibility();
  update();
}

void ChromeNavItem::setBadge(int count) {
  if (badge_ == count) return;
  badge_ = count;
  updateAccessibility();
  update();
}

void ChromeNavItem::updateAccessibility() {
  QString name = sectionInfo(section_).label;
  if (badge_ > 0) name += QStringLiteral(", ") + QString::number(badge_);
  setAccessibleName(name);
  setAccessibleDescription(current_ ? QStringLiteral("selected") : QString());
}

QSize ChromeNavItem::sizeHint() const {
  const bool dense = currentTheme().dense;
  switch (kind_) {
    case Kind::sidebar:
      return {200, dense ? 38 : 44};
    case Kind::rail:
      return {72, 32 + (dense ? 2 : 4) + 18};
    case Kind::bar:
      return {64, currentTheme().navigationBarHeight()};
  }
  return {};
}

void ChromeNavItem::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ChromeNavItem::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ChromeNavItem::focusInEvent(QFocusEvent* event) {
  // The ring marks keyboard focus only, not the focus a window hands out when it opens.
  keyboardFocus_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void ChromeNavItem::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const AppSectionInfo& info = sectionInfo(section_);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const TlIcon icon = current_ ? info.selectedIcon : info.icon;
  const QColor ink = current_ ? tl.chromeSelectedText : tl.chromeText;

  if (kind_ == Kind::sidebar) {
    const QRectF r = rect();
    if (current_)
      p.fillPath(rounded(r, 14), tl.chromeSelected);
    else if (hovered_)
      p.fillPath(rounded(r, 14), withOpacity(tl.chromeText, 0.05));
    if (current_) {
      const QRectF indicator(0, r.height() * 0.22, 3, r.height() * 0.56);
      p.fillPath(rounded(indicator, 1.5), tl.chromeIndicator);
    }
    const QRectF iconBox(12, (r.height() - 20) / 2, 20, 20);
    paintIcon(p, icon, iconBox, ink);
    double right = r.width() - 12;
    if (badge_ > 0) {
      const QFont bf = interFont(11.5, 700);
      const QString text = QString::number(badge_);
      const double w = std::max(22.0, QFontMetricsF(bf).horizontalAdvance(text) + 14);
      const QRectF badge(right - w, (r.height() - 20) / 2, w, 20);
      p.fillPath(pill(badge), tl.chromeBadge);
      p.setFont(bf);
      p.setPen(tl.onChromeBadge);
      p.drawText(badge, Qt::AlignCenter, text);
      right = badge.left() - 8;
    }
    const QFont lf = interFont(14, current_ ? 700 : 500);
    p.setFont(lf);
    p.setPen(ink);
    const double left = iconBox.right() + 12;
    const QString label = QFontMetricsF(lf).elidedText(info.label, Qt::ElideRight, right - left);
    p.drawText(QRectF(left, 0, right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  } else {
    const bool dense = theme.dense;
    const double gap = dense ? 2 : 4;
    const double labelHeight = 16;
    const double contentHeight = 32 + gap + labelHeight;
    const double top = (height() - contentHeight) / 2;
    const QRectF indicator((width() - 52) / 2.0, top, 52, 32);
    if (current_)
      p.fillPath(pill(indicator), tl.chromeIndicator);
    else if (hovered_)
      p.fillPath(pill(indicator), withOpacity(tl.chromeText, 0.08));
    const QRectF iconBox(indicator.center().x() - 11, indicator.center().y() - 11, 22, 22);
    paintIcon(p, icon, iconBox, current_ ? tl.onChromeIndicator : tl.chromeText);
    paintChromeBadge(p, iconBox, badge_, current_);
    const QFont lf = interFont(12.5, current_ ? 700 : 500);
    p.setFont(lf);
    p.setPen(ink);
    const QRectF labelBox(0, indicator.bottom() + gap, width(), labelHeight);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(lf).elidedText(info.label, Qt::ElideRight, width()));
  }
  if (hasFocus() && keyboardFocus_) {
    p.setPen(QPen(tl.chromeIndicator, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 14));
  }
}

// ---- HistoryButtons ------------------------------------------------------------------------

HistoryButtons::HistoryButtons(NavHistory* history, int size, QWidget* parent)
    : QWidget(parent),
      history_(history),
      back_(new QToolButton(this)),
      forward_(new QToolButton(this)),
      size_(size) {
  setObjectName(QStringLiteral("shell-history"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  back_->setObjectName(QStringLiteral("shell-history-back"));
  forward_->setObjectName(QStringLiteral("shell-history-forward"));
  back_->setToolTip(QStringLiteral("Back (") + QStringLiteral("Ctrl+[") + QStringLiteral(")"));
  forward_->setToolTip(QStringLiteral("Forward (") + QStringLiteral("Ctrl+]") +
                       QStringLiteral(")"));
  back_->setAccessibleName(QStringLiteral("Back"));
  forward_->setAccessibleName(QStringLiteral("Forward"));
  for (QToolButton* b : {back_, forward_}) {
    b->setProperty("tlRole", QStringLiteral("chrome-tool"));
    b->setFixedSize(size, size);
    b->setIconSize(QSize(size / 2, size / 2));
    b->setCursor(Qt::PointingHandCursor);
    row->addWidget(b);
  }
  if (history) {
    connect(back_, &QToolButton::clicked, history, &NavHistory::back);
    connect(forward_, &QToolButton::clicked, history, &NavHistory::forward);
    connect(history, &NavHistory::changed, this, &HistoryButtons::refresh);
  }
  followThemeChanges(this, [this] { refresh(); });
  refresh();
}

void HistoryButtons::refresh() {
  const QColor ink = currentTheme().tl.chromeText;
  back_->setIcon(iconOf(TlIcon::back, size_ / 2, ink));
  forward_->setIcon(iconOf(TlIcon::forward, size_ / 2, ink));
  back_->setEnabled(history_ && history_->canGoBack());
  forward_->setEnabled(history_ && history_->canGoForward());
}

// ---- NewPostAction -------------------------------------------------------------------------

NewPostAction::NewPostAction(Shape shape, bool dense, QWidget* parent)
    : QAbstractButton(parent), shape_(shape), dense_(dense) {
  setObjectName(QStringLiteral("shell-new-post"));
  setText(QStringLiteral("New post"));
  setAccessibleName(QStringLiteral("New post"));
  setToolTip(QStringLiteral("New post"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(shape == Shape::wide ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                QSizePolicy::Fixed);
  if (shape == Shape::square) setFixedSize(sizeHint());
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QSize NewPostAction::sizeHint() const {
  if (shape_ == Shape::square) {
    const int side = dense_ ? 46 : 52;
    return {side, side};
  }
  return {140, dense_ ? 38 : 44};
}

void NewPostAction::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void NewPostAction::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor ink = onGradient(tl.actionGradient);
  if (shape_ == Shape::square) {
    const int side = sizeHint().width();
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QPainterPath shape = rounded(box, 20);
    p.fillPath(shape, tl.actionGradient.in(box));
    if (isDown()) p.fillPath(shape, withOpacity(ink, 0.12));
    paintIcon(p, TlIcon::add, QRectF(box.center().x() - 13, box.center().y() - 13, 26, 26), ink);
  } else {
    const QRectF box = rect();
    const QPainterPath shape = rounded(box, 14);
    p.fillPath(shape, tl.actionGradient.in(box));
    if (isDown() || underMouse()) p.fillPath(shape, withOpacity(ink, isDown() ? 0.12 : 0.06));
    const QFont f = interFont(14, 700);
    const double textWidth = QFontMetricsF(f).horizontalAdvance(text());
    const double total = 18 + 8 + textWidth;
    const double left = (box.width() - total) / 2;
    paintIcon(p, TlIcon::add, QRectF(left, (box.height() - 18) / 2, 18, 18), ink);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(left + 26, 0, textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
  }
  if (hasFocus() && keyboardFocus_) {
    // Inside the face in its own ink: a ring in the chrome's colour hardly shows on the gradient.
    const int side = sizeHint().width();
    const bool square = shape_ == Shape::square;
    const QRectF face = square ? QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side)
                               : QRectF(rect());
    paintFocusRingOnFill(p, face, Radii::circular(square ? 20 : 14), ink);
  }
}

// ---- AccountsSummary -----------------------------------------------------------------------

AccountsSummary::AccountsSummary(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("shell-accounts-summary"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void AccountsSummary::setState(const ShellState& s) {
  platforms_ = s.accountPlatforms;
  count_ = s.connectedAccounts;
  automatic_ = s.automaticAccounts;
  handoff_ = s.handoffAccounts;
  setText(countText());
  setAccessibleName(countText() + QStringLiteral(", ") + detailText());
  update();
}

QString AccountsSummary::countText() const {
  return QString::number(count_) + QStringLiteral(" connected");
}

QString AccountsSummary::detailText() const {
  QString line = QString::number(automatic_) + QStringLiteral(" automatic");
  if (handoff_ > 0)
    line += QStringLiteral(" \u00B7 ") + QString::number(handoff_) + QStringLiteral(" hand-off");
  return line;
}

QSize AccountsSummary::sizeHint() const {
  return {200, 12 + 22 + 6 + 18 + 16 + 12};
}

void AccountsSummary::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  p.fillPath(rounded(box, 14), underMouse() ? tl.chromeSelected : withOpacity(tl.chromeText, 0.06));
  // The distinct networks, at most three, overlapping a little.
  double x = 12;
  const int shown = std::min<int>(3, static_cast<int>(platforms_.size()));
  PlatformTileOptions options;
  options.dark = tl.isDark;
  options.divider = tl.divider;
  for (int i = 0; i < shown; ++i) {
    p.setPen(QPen(tl.chrome, 2));
    paintPlatformTile(p, QRectF(x, 12, 22, 22), platforms_[i], options);
    x += 16;
  }
  const QFont count = interFont(14, 600);
  p.setFont(count);
  p.setPen(tl.chromeText);
  p.drawText(QRectF(12, 12 + 22 + 6, box.width() - 24, 18), Qt::AlignLeft | Qt::AlignVCenter,
             countText());
  const QFont small = interFont(11.5, 500);
  p.setFont(small);
  p.setPen(tl.chromeTextMuted);
  p.drawText(QRectF(12, 12 + 22 + 6 + 18, box.width() - 24, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(small).elidedText(detailText(), Qt::ElideRight, box.width() - 24));
  // The chrome has colours of its own: the ring is drawn in its text's, which the accent is not.
  if (hasFocus()) paintFocusRing(p, box, 14, tl.chromeText);
}

// ---- ShellChrome ---------------------------------------------------------------------------

ShellChrome::ShellChrome(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
  setAttribute(Qt::WA_StyledBackground, false);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

ChromeNavItem* ShellChrome::addItem(AppSection section, ChromeNavItem::Kind kind) {
  auto* item = new ChromeNavItem(section, kind, this);
  connect(item, &ChromeNavItem::clicked, this, [this, section] { Q_EMIT sectionChosen(section); });
  items_.push_back(item);
  return item;
}

ChromeNavItem* ShellChrome::item(AppSection section) const {
  for (ChromeNavItem* item : items_)
    if (item->section() == section) return item;
  return nullptr;
}

void ShellChrome::setCurrent(AppSection section) {
  for (ChromeNavItem* item : items_) item->setCurrent(item->section() == section);
}

void ShellChrome::setState(const ShellState& state) {
  for (ChromeNavItem* item : items_) {
    if (item->section() == AppSection::queue) item->setBadge(state.scheduledPosts);
    if (item->section() == AppSection::activity) item->setBadge(state.needsAttentionPosts);
  }
}

void ShellChrome::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.fillRect(rect(), tl.chrome);
  if (tl.chromeBorder.alpha() > 0) {
    if (edge_ == Edge::right)
      p.fillRect(QRect(width() - 1, 0, 1, height()), tl.chromeBorder);
    else
      p.fillRect(QRect(0, 0, width(), 1), tl.chromeBorder);
  }
}

// ---- Sidebar, rail, bottom bar ---------------------------------------------------------------

ShellSidebar::ShellSidebar(NavHistory* history, bool dense, QWidget* parent)
    : ShellChrome(Edge::right, parent) {
  setObjectName(QStringLiteral("shell-sidebar"));
  setFixedWidth(kWidth);
  const int pad = dense ? 16 : 24;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(0);

  auto* wordmark = new TolvaraWordmark(32, true, this);
  auto* wordmarkRow = new QHBoxLayout;
  wordmarkRow->setContentsMargins(8, 0, 8, 0);
  wordmarkRow->addWidget(wordmark);
  column->addLayout(wordmarkRow);
  column->addSpacing(pad);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  auto* newPost = new NewPostAction(NewPostAction::Shape::wide, dense, this);
  connect(newPost, &NewPostAction::clicked, this, &ShellChrome::newPostChosen);
  actions->addWidget(newPost, 1);
  actions->addWidget(new HistoryButtons(history, 36, this));
  column->addLayout(actions);
  column->addSpacing(pad);

  for (AppSection section : allSections()) {
    if (section != AppSection::compose) column->addSpacing(2);
    column->addWidget(addItem(section, ChromeNavItem::Kind::sidebar));
  }
  column->addStretch(1);

  // Made in its place under the navigation, so Tab reaches it after the navigation.
  summary_ = new AccountsSummary(this);
  connect(summary_, &AccountsSummary::clicked, this, &ShellChrome::accountsChosen);
  summary_->hide();
  column->addWidget(summary_);
  column->addSpacing(12);
  auto* footer = new QLabel(QString(), this);
  footer->setObjectName(QStringLiteral("shell-sidebar-footer"));
  footer->setContentsMargins(8, 0, 8, 0);
  QFont small = footer->font();
  small.setPixelSize(11);
  footer->setFont(small);
  column->addWidget(footer);
}

void ShellSidebar::setState(const ShellState& state) {
  ShellChrome::setState(state);
  summary_->setState(state);
  summary_->setVisible(state.connectedAccounts > 0);
}

ShellRail::ShellRail(NavHistory* history, bool dense, QWidget* parent)
    : ShellChrome(Edge::right, parent) {
  setObjectName(QStringLiteral("shell-rail"));
  setFixedWidth(kWidth);
  const int pad = dense ? 12 : 20;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, pad, 0, pad);
  column->setSpacing(pad / 2);
  column->addWidget(new TolvaraMark(38, false, this), 0, Qt::AlignHCenter);
  column->addWidget(new HistoryButtons(history, 34, this), 0, Qt::AlignHCenter);
  auto* newPost = new NewPostAction(NewPostAction::Shape::square, dense, this);
  connect(newPost, &NewPostAction::clicked, this, &ShellChrome::newPostChosen);
  column->addWidget(newPost, 0, Qt::AlignHCenter);
  column->addSpacing(pad / 2);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("shell-rail-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* items = new QWidget(scroll);
  items->setAutoFillBackground(false);
  auto* itemColumn = new QVBoxLayout(items);
  itemColumn->setContentsMargins(0, 0, 0, 0);
  itemColumn->setSpacing(dense ? 6 : 10);
  for (AppSection section : allSections())
    itemColumn->addWidget(addItem(section, ChromeNavItem::Kind::rail), 0, Qt::AlignHCenter);
  itemColumn->addStretch(1);
  scroll->setWidget(items);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
}

ShellBottomBar::ShellBottomBar(bool dense, QWidget* parent) : ShellChrome(Edge::top, parent) {
  setObjectName(QStringLiteral("shell-bottom-bar"));
  setFixedHeight(dense ? 60 : 68);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (AppSection section : allSections())
    row->addWidget(addItem(section, ChromeNavItem::Kind::bar), 1);
}

}  // namespace tolvara
