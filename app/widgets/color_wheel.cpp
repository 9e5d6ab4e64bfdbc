#include "widgets/color_wheel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QConicalGradient>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

double wrapWheelHue(double hue) {
  const double h = std::fmod(hue, 360.0);
  return h < 0 ? h + 360.0 : h;
}

constexpr double kWheelThumb = 22;

void paintWheelThumb(QPainter& p, const QPointF& centre, const QColor& fill) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double r = kWheelThumb / 2;
  p.setPen(QPen(QColor(0, 0, 0, 90), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(fill);
  p.drawEllipse(centre, r - 2, r - 2);
  p.restore();
}

class ColorWheelDiscAccessible : public QAccessibleWidget {
 public:
  explicit ColorWheelDiscAccessible(ColorWheelDisc* disc)
      : QAccessibleWidget(disc, QAccessible::ColorChooser) {}
  QString text(QAccessible::Text t) const override {
    auto* wheel = qobject_cast<ColorWheel*>(widget()->parentWidget());
    switch (t) {
      case QAccessible::Name:
        return ColorWheel::accessibleLabel();
      case QAccessible::Description:
        return ColorWheel::accessibleHint();
      case QAccessible::Value:
        return wheel ? wheel->accessibleValue() : QString();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override {
    return {QStringLiteral("More saturated"), QStringLiteral("Less saturated")};
  }
  void doAction(const QString& name) override {
    auto* disc = static_cast<ColorWheelDisc*>(widget());
    if (name == QLatin1String("More saturated")) disc->saturate(0.1);
    if (name == QLatin1String("Less saturated")) disc->saturate(-0.1);
  }
};

QAccessibleInterface* colorWheelAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("tolvara::ColorWheelDisc") && object->isWidgetType())
    return new ColorWheelDiscAccessible(static_cast<ColorWheelDisc*>(object));
  return nullptr;
}

}  // namespace

QColor WheelHsv::color() const {
  return QColor::fromHsvF(static_cast<float>(wrapWheelHue(hue) / 360.0),
                          static_cast<float>(std::clamp(saturation, 0.0, 1.0)),
                          static_cast<float>(std::clamp(value, 0.0, 1.0)));
}

WheelHsv WheelHsv::of(const QColor& color) {
  const QColor hsv = color.toHsv();
  const double hue = hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF() * 360.0;
  return {hue, hsv.hsvSaturationF(), hsv.valueF()};
}

WheelHsv wheelHsvAt(const QPointF& pos, const QPointF& centre, double radius, double value) {
  const double dx = pos.x() - centre.x();
  const double dy = centre.y() - pos.y();  // screen y grows downwards; hues turn anticlockwise
  const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  const double distance = std::hypot(dx, dy);
  return {wrapWheelHue(angle), radius <= 0 ? 0.0 : std::clamp(distance / radius, 0.0, 1.0), value};
}

QPointF wheelPointOf(const WheelHsv& hsv, const QPointF& centre, double radius) {
  const double a = hsv.hue * std::numbers::pi / 180.0;
  const double d = std::clamp(hsv.saturation, 0.0, 1.0) * radius;
  return {centre.x() + d * std::cos(a), centre.y() - d * std::sin(a)};
}

ColorWheel::ColorWheel(const QColor& color, QWidget* parent)
    : QWidget(parent), hsv_(WheelHsv::of(color)) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(colorWheelAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName(QStringLiteral("color-wheel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  disc_ = new ColorWheelDisc(this);
  column->addWidget(disc_, 0, Qt::AlignHCenter);
  auto* label = new QLabel(QStringLiteral("Brightness"), this);
  label->setObjectName(QStringLiteral("color-wheel-brightness-label"));
  label->setProperty("tlRole", QStringLiteral("muted"));
  label->setFont(currentTheme().text.labelMedium.font());
  column->addSpacing(4);
  column->addWidget(label);
  brightness_ = new ColorWheelBrightness(this);
  column->addWidget(brightness_);
  brightness_->showValue(hsv_.value);
}

void ColorWheel::setColor(const QColor& color) {
  if (color.rgb() == hsv_.color().rgb()) return;
  WheelHsv next = WheelHsv::of(color);
  // A grey or black has no hue of its own: keep the one the wheel had.
  if (next.saturation == 0 || next.value == 0) next.hue = hsv_.hue;
  if (next.value == 0) next.saturation = hsv_.saturation;
  hsv_ = next;
  brightness_->showValue(hsv_.value);
  disc_->update();
  brightness_->update();
}

QString ColorWheel::accessibleValue() const {
  return QStringLiteral("hue %1 degrees, saturation %2%")
      .arg(qRound(hsv_.hue) % 360)
      .arg(qRound(hsv_.saturation * 100));
}

void ColorWheel::change(const WheelHsv& hsv, bool end) {
  hsv_ = hsv;
  hsv_.hue = wrapWheelHue(hsv_.hue);
  hsv_.saturation = std::clamp(hsv_.saturation, 0.0, 1.0);
  hsv_.value = std::clamp(hsv_.value, 0.0, 1.0);
  disc_->update();
  brightness_->update();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(disc_, accessibleValue());
    QAccessible::updateAccessibility(&event);
  }
  Q_EMIT colorChanged(color(), end);
}

ColorWheelDisc::ColorWheelDisc(ColorWheel* wheel) : QWidget(wheel), wheel_(wheel) {
  setObjectName(QStringLiteral("color-wheel-disc"));
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  setAccessibleName(ColorWheel::accessibleLabel());
  setAccessibleDescription(ColorWheel::accessibleHint());
}

QPointF ColorWheelDisc::centre() const {
  return QRectF(rect()).center();
}

double ColorWheelDisc::radius() const {
  return std::max(1.0, std::min(width(), height()) / 2.0 - kWheelThumb / 2 - 1);
}

void ColorWheelDisc::resizeEvent(QResizeEvent* event) {
  disc_ = QImage();
  QWidget::resizeEvent(event);
}

void ColorWheelDisc::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  if (disc_.isNull() || disc_.devicePixelRatio() != dpr) {
    disc_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    disc_.setDevicePixelRatio(dpr);
    disc_.fill(Qt::transparent);
    QPainter ip(&disc_);
    ip.setRenderHint(QPainter::Antialiasing);
    QConicalGradient hues(centre(), 0);
    for (int i = 0; i <= 12; ++i)
      hues.setColorAt(i / 12.0, QColor::fromHsvF(static_cast<float>((i % 12) / 12.0), 1, 1));
    ip.setPen(Qt::NoPen);
    ip.setBrush(hues);
    ip.drawEllipse(centre(), radius(), radius());
    QRadialGradient white(centre(), radius());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    ip.setBrush(white);
    ip.drawEllipse(centre(), radius(), radius());
  }
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawImage(QPointF(0, 0), disc_);
  p.setPen(QPen(tl.border, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre(), radius(), radius());
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 2));
    p.drawEllipse(centre(), radius() + 3, radius() + 3);
  }
  WheelHsv full = wheel_->hsv();
  full.value = 1;  // the disc shows colours at full brightness
  paintWheelThumb(p, wheelPointOf(full, centre(), radius()), full.color());
}

void ColorWheelDisc::pointAt(const QPointF& pos, bool end) {
  wheel_->change(wheelHsvAt(pos, centre(), radius(), wheel_->hsv().value), end);
}

void ColorWheelDisc::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  dragging_ = true;
  pointAt(event->position(), false);
}

void ColorWheelDisc::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) pointAt(event->position(), false);
}

void ColorWheelDisc::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  pointAt(event->position(), true);
}

void ColorWheelDisc::saturate(double step) {
  WheelHsv next = wheel_->hsv();
  next.saturation = std::clamp(next.saturation + step, 0.0, 1.0);
  wheel_->change(next, true);
}

void ColorWheelDisc::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  WheelHsv next = wheel_->hsv();
  switch (event->key()) {
    case Qt::Key_Right:
      next.hue = wrapWheelHue(next.hue + (shift ? 15 : 2));
      break;
    case Qt::Key_Left:
      next.hue = wrapWheelHue(next.hue - (shift ? 15 : 2));
      break;
    case Qt::Key_Up:
      next.saturation = std::clamp(next.saturation + (shift ? 0.1 : 0.02), 0.0, 1.0);
      break;
    case Qt::Key_Down:
      next.saturation = std::clamp(next.saturation - (shift ? 0.1 : 0.02), 0.0, 1.0);
      break;
    default:
      event->ignore();
      return;
  }
  wheel_->change(next, true);
}

ColorWheelBrightness::ColorWheelBrightness(ColorWheel* wheel)
    : QAbstractSlider(wheel), wheel_(wheel) {
  setObjectName(QStringLiteral("color-wheel-brightness"));
  setAccessibleName(QStringLiteral("Brightness"));
  setOrientation(Qt::Horizontal);
  setRange(0, 1000);
  setSingleStep(10);
  setPageStep(100);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(sizeHint().height());
  setMinimumWidth(120);
  connect(this, &QAbstractSlider::valueChanged, this, [this](int v) {
    if (showing_) return;
    WheelHsv next = wheel_->hsv();
    next.value = v / 1000.0;
    wheel_->change(next, !isSliderDown());
  });
  connect(this, &QAbstractSlider::sliderReleased, this,
          [this] { wheel_->change(wheel_->hsv(), true); });
}

void ColorWheelBrightness::showValue(double value) {
  showing_ = true;
  setValue(qRound(value * 1000));
  showing_ = false;
}

int ColorWheelBrightness::valueAt(double x) const {
  const double left = kWheelThumb / 2;
  const double span = std::max(1.0, width() - kWheelThumb);
  return qRound(std::clamp((x - left) / span, 0.0, 1.0) * 1000);
}

void ColorWheelBrightness::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractSlider::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  setSliderDown(true);
  setValue(valueAt(event->position().x()));
}

void ColorWheelBrightness::mouseMoveEvent(QMouseEvent* event) {
  if (isSliderDown()) setValue(valueAt(event->position().x()));
}

void ColorWheelBrightness::mouseReleaseEvent(QMouseEvent* event) {
  if (!isSliderDown() || event->button() != Qt::LeftButton)
    return QAbstractSlider::mouseReleaseEvent(event);
  setValue(valueAt(event->position().x()));
  setSliderDown(false);
}

void ColorWheelBrightness::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  WheelHsv full = wheel_->hsv();
  full.value = 1;
  const QRectF track(kWheelThumb / 2, height() / 2.0 - 5, width() - kWheelThumb, 10);
  QLinearGradient gradient(track.topLeft(), track.topRight());
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(1, full.color());
  const double r = std::min(Radii::circular(999), track.height() / 2);
  p.setPen(QPen(tl.border, 1));
  p.setBrush(gradient);
  p.drawRoundedRect(track, r, r);
  const double x = track.left() + track.width() * value() / 1000.0;
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x, height() / 2.0), kWheelThumb / 2 + 3, kWheelThumb / 2 + 3);
  }
  paintWheelThumb(p, QPointF(x, height() / 2.0), wheel_->color());
}

}  // namespace tolvara
