#include "widgets/buttons.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <functional>

#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "theme/themed_style.h"

namespace tolvara {

namespace {
QFont buttonFont(double size, QFont::Weight weight) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(qRound(size));
  f.setWeight(weight);
  return f;
}
}  // namespace

void paintBusyArc(QPainter& painter, const QRectF& box, const QColor& colour, int angle) {
  painter.save();
  QPen pen(colour, 2.2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(box, -angle * 16, 270 * 16);
  painter.restore();
}

BusySpinner::BusySpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
  setAccessibleName(QStringLiteral("Working"));
  turn_.setInterval(50);
  connect(&turn_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double d = diameter_ - 2.2;
  paintBusyArc(p, QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d), currentTheme().tl.accent,
               angle_);
}

void BusySpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  turn_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
  turn_.stop();
  QWidget::hideEvent(event);
}

PrimaryAction::PrimaryAction(const QString& label, std::optional<TlIcon> icon, bool large,
                             QWidget* parent)
    : QAbstractButton(parent), icon_(icon), large_(large) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  spinner_.setInterval(50);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    spin_ = (spin_ + 30) % 360;
    update();
  });
  // A soft glow in the button's own colour that grows under the pointer.
  glow_ = new QGraphicsDropShadowEffect(this);
  glow_->setOffset(0, 4);
  setGraphicsEffect(glow_);
  glow(false);
  followThemeChanges(this, [this] { glow(underMouse()); });
}

void PrimaryAction::glow(bool hovered) {
  if (!glow_) return;
  const TlColors& tl = currentTheme().tl;
  const bool on = isEnabled();
  glow_->setEnabled(on);
  glow_->setBlurRadius(hovered ? 24 : 14);
  glow_->setColor(withOpacity(chrome_ ? tl.chromeIndicator : tl.accentStrong,
                              (hovered ? 0.42 : 0.24) * (tl.isDark ? 1.3 : 1.0)));
}

void PrimaryAction::enterEvent(QEnterEvent* event) {
  glow(true);
  QAbstractButton::enterEvent(event);
}

void PrimaryAction::leaveEvent(QEvent* event) {
  glow(false);
  QAbstractButton::leaveEvent(event);
}

void PrimaryAction::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // The click cursor only where a click does something.
    if (isEnabled())
      setCursor(Qt::PointingHandCursor);
    else
      unsetCursor();
    glow(underMouse());
  }
  QAbstractButton::changeEvent(event);
}

QFont PrimaryAction::labelFont() const {
  QFont f = buttonFont(large_ ? 15 : 13.5, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
  return f;
}

// The composer sets its button's state on every keystroke, and each paint draws the glow's blur
// again: only a change repaints.
void PrimaryAction::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    spinner_.start();
  else
    spinner_.stop();
  update();
}

void PrimaryAction::setIconKind(std::optional<TlIcon> icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void PrimaryAction::setChrome(bool chrome) {
  chrome_ = chrome;
  glow(underMouse());
  update();
}

QSize PrimaryAction::sizeHint() const {
  return sizeHintFor(text());
}

QSize PrimaryAction::sizeHintFor(const QString& label) const {
  const QFontMetrics fm(labelFont());
  const int pad = large_ ? 24 : 16;
  return {fm.horizontalAdvance(label) + 2 * pad + ((icon_ || busy_) ? 26 : 0), large_ ? 50 : 40};
}

QSize PrimaryAction::minimumSizeHint() const {
  return {large_ ? 50 : 40, large_ ? 50 : 40};
}

void PrimaryAction::mousePressEvent(QMouseEvent* event) {
  if (busy_) return;  // presses are ignored while busy
  QAbstractButton::mousePressEvent(event);
}

void PrimaryAction::keyPressEvent(QKeyEvent* event) {
  if (busy_) return;
  QAbstractButton::keyPressEvent(event);
}

void PrimaryAction::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF box = rect().adjusted(0.5, 0.5, -0.5, -0.5);
  if (isDown()) {
    const double s = 0.97;
    box = QRectF(box.center().x() - box.width() * s / 2, box.center().y() - box.height() * s / 2,
                 box.width() * s, box.height() * s);
  }
  const double r = Radii::circular(14);
  p.setPen(Qt::NoPen);
  if (chrome_)
    p.setBrush(tl.actionGradient.in(box));
  else
    p.setBrush(tl.accentStrong);
  if (!isEnabled()) p.setOpacity(0.45);
  p.drawRoundedRect(box, r, r);
  const QColor fg = chrome_ ? tl.onChromeIndicator : tl.onAccent;
  const QFontMetrics fm(labelFont());
  const int textWidth = fm.horizontalAdvance(text());
  const bool hasIcon = icon_ || busy_;
  const double contentWidth = textWidth + (hasIcon ? 26 : 0);
  double x = std::max(box.left() + 8, box.center().x() - contentWidth / 2);
  if (busy_) {
    paintBusyArc(p, QRectF(x, box.center().y() - 9, 18, 18), fg, spin_);
    x += 26;
  } else if (icon_) {
    paintIcon(p, *icon_, QRectF(x, box.center().y() - 9, 18, 18), fg);
    x += 26;
  }
  p.setPen(fg);
  p.setFont(labelFont());
  p.drawText(QRectF(x, box.top(), box.right() - x - 4, box.height()),
             Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(text(), Qt::ElideRight, qRound(box.right() - x - 4)));
  // The accent ring would vanish on the accent fill: the label's colour, inside the edge.
  if (hasFocus()) {
    p.setOpacity(1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(fg, 2));
    p.drawRoundedRect(box.adjusted(3, 3, -3, -3), std::max(0.0, r - 3), std::max(0.0, r - 3));
  }
}

ToolButton::ToolButton(TlIcon icon, const QString& tooltip, int size, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), size_(size) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(size, size);
}

void ToolButton::setCount(int count) {
  count_ = count;
  update();
}

void ToolButton::setSelected(bool selected) {
  if (selected == selected_) return;
  restyle([&] { selected_ = selected; });
}

void ToolButton::setIconKind(TlIcon icon) {
  // Panels set their buttons again at every refresh: the same glyph needs no repaint.
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void ToolButton::setChrome(bool chrome) {
  if (chrome == chrome_) return;
  chrome_ = chrome;
  transition_.finish();
}

void ToolButton::enterEvent(QEnterEvent*) {
  restyle([&] { hovered_ = true; });
}

void ToolButton::leaveEvent(QEvent*) {
  restyle([&] { hovered_ = false; });
}

ToolButton::Look ToolButton::targetLook() const {
  const TlColors& tl = currentTheme().tl;
  if (selected_) return {tl.accentSoft, tl.accent};
  const QColor icon = chrome_ ? tl.chromeText : tl.textMuted;
  if (hovered_ && isEnabled())
    return {chrome_ ? withOpacity(tl.chromeText, 0.05) : tl.surfaceHover, icon};
  return {Qt::transparent, icon};
}

ToolButton::Look ToolButton::shownLook() const {
  const Look target = targetLook();
  if (!transition_.running()) return target;
  const double t = transition_.progress();
  return {blendLook(from_.fill, target.fill, t), blendLook(from_.icon, target.icon, t)};
}

void ToolButton::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  const double r = Radii::circular(10);
  const QRectF box = rect();
  const Look look = shownLook();
  if (look.fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box, r, r);
  }
  const double iconSize = std::round(size_ * 0.53);
  paintIcon(p, icon_,
            QRectF((width() - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize),
            look.icon);
  if (count_ > 0) {
    const QString label = QString::number(count_);
    QFont f = buttonFont(9.5, QFont::Bold);
    const QFontMetrics fm(f);
    const double w = std::max(14, fm.horizontalAdvance(label) + 8);
    const QRectF badge(width() - w, 0, w, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.accentStrong);
    p.drawRoundedRect(badge, 7, 7);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(badge, Qt::AlignCenter, label);
  }
  paintFocusRingIfFocused(p, *this, r);
}

PillButton::PillButton(const QString& label, TlIcon icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(40);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PillButton::sizeHint() const {
  const QFontMetrics fm(buttonFont(14, QFont::DemiBold));
  return {fm.horizontalAdvance(text()) + 17 + 8 + 32, 44};
}

void PillButton::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.45);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = std::min(Radii::circular(999), box.height() / 2);
  p.setPen(QPen(tl.borderStrong, 1));
  p.setBrush(underMouse() && isEnabled() ? tl.surfaceHover : tl.surface);
  p.drawRoundedRect(box, r, r);
  paintFocusRingIfFocused(p, *this, r);
  paintIcon(p, icon_, QRectF(16, (height() - 17) / 2.0, 17, 17), tl.text);
  p.setPen(tl.text);
  p.setFont(buttonFont(14, QFont::DemiBold));
  p.drawText(QRectF(16 + 17 + 8, 0, width() - 41, height()), Qt::AlignVCenter | Qt::AlignLeft,
             text());
}

namespace {

// The button's icon in the ink of the theme in force, drawn again after each theme change.
void followWithIcon(QPushButton* button, TlIcon icon, std::function<QColor()> ink) {
  onThemeChange(button,
                [button, icon, ink = std::move(ink)] { button->setIcon(iconOf(icon, 18, ink())); });
}

}  // namespace

QPushButton* makeTextButton(const QString& label, std::optional<TlIcon> icon, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setProperty("tlRole", QStringLiteral("text"));
  button->setCursor(Qt::PointingHandCursor);
  if (icon) followWithIcon(button, *icon, [] { return currentTheme().tl.accent; });
  return button;
}

QPushButton* makeFilledButton(const QString& label, std::optional<TlIcon> icon, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setProperty("tlRole", QStringLiteral("primary"));
  button->setCursor(Qt::PointingHandCursor);
  if (icon) followWithIcon(button, *icon, [] { return currentTheme().tl.onAccent; });
  return button;
}

QPushButton* makeOutlinedButton(const QString& label, std::optional<TlIcon> icon, QWidget* parent,
                                bool danger) {
  auto* button = new QPushButton(label, parent);
  button->setProperty("tlRole", QStringLiteral("outlined"));
  if (danger) button->setProperty("tlTone", QStringLiteral("danger"));
  button->setCursor(Qt::PointingHandCursor);
  if (icon) {
    followWithIcon(button, *icon, [danger] {
      const TlColors& tl = currentTheme().tl;
      return danger ? tl.danger : tl.accent;
    });
  }
  return button;
}

}  // namespace tolvara
