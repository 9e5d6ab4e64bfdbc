#include "widgets/ui_zoom.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <limits>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/live_window_scale.h"

namespace tolvara {

const std::vector<double>& zoomSteps() {
  static const std::vector<double> steps = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
  return steps;
}

double validZoom(double value) {
  if (!std::isfinite(value)) return 1.0;
  return std::clamp(value, 0.5, 3.0);
}

double zoomIn(double zoom) {
  for (double step : zoomSteps())
    if (step > zoom + 0.001) return step;
  return zoomSteps().back();
}

double zoomOut(double zoom, double lowest) {
  const auto& steps = zoomSteps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (*it < zoom - 0.001) return std::max(*it, lowest);
  return std::max(steps.front(), lowest);
}

double lowestZoom() {
  // The screens' ratios include the zoom in force; without it they are the desktop's own.
  double ratio = std::numeric_limits<double>::infinity();
  for (const QScreen* screen : QGuiApplication::screens())
    ratio = std::min(ratio, screen->devicePixelRatio() / liveWindowScale());
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.0;
  for (double step : zoomSteps())
    if (step * ratio >= 1.0 - 1e-6) return step;
  return 1.0;
}

double zoomInForce(double zoom) {
  return std::max(validZoom(zoom), lowestZoom());
}

QString zoomLabel(double zoom) {
  return QString::number(std::lround(zoom * 100)) + QStringLiteral("%");
}

QRectF windowRectOf(const QWidget* widget) {
  const QPointF topLeft = widget->mapTo(widget->window(), QPoint(0, 0));
  const double zoom = liveWindowScale();
  return {topLeft * zoom, QSizeF(widget->size()) * zoom};
}

namespace {
// The UiZoom whose zoom the windows show now.
QPointer<UiZoom>& uiZoomInCharge() {
  static QPointer<UiZoom> inCharge;
  return inCharge;
}
}  // namespace

QImage renderZoomed(QWidget* widget, QSize windowSize, double zoom) {
  const QSize logical(qRound(windowSize.width() / zoom), qRound(windowSize.height() / zoom));
  // A layout may change with the width (and with it its minimum width): size again until the
  // widget keeps the size asked for.
  for (int i = 0; i < 4; ++i) {
    widget->resize(logical);
    if (widget->layout()) widget->layout()->activate();
    QApplication::processEvents();
  }
  QImage image(windowSize, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(zoom);
  image.fill(currentTheme().tl.background);
  widget->render(&image);
  return image;
}

UiZoom::UiZoom(QWidget* window, double zoom, Changed onChanged, QObject* parent)
    : QObject(parent),
      window_(window),
      zoom_(zoomInForce(zoom)),
      onChanged_(std::move(onChanged)),
      wheelNowMs_([] {
        return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
      }) {
  label_ = new QLabel(window);
  label_->setObjectName(QStringLiteral("zoom-label"));
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setAlignment(Qt::AlignCenter);
  auto* effect = new QGraphicsOpacityEffect(label_);
  effect->setOpacity(0);
  label_->setGraphicsEffect(effect);
  label_->hide();
  fade_ = new QPropertyAnimation(effect, "opacity", this);
  connect(fade_, &QPropertyAnimation::finished, label_, [this] {
    if (fade_->endValue().toDouble() == 0.0) label_->hide();
  });
  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(1200);
  connect(&hideTimer_, &QTimer::timeout, this, [this] { fadeLabel(0.0); });
  if (window) window->installEventFilter(this);
  qApp->installEventFilter(this);
  apply();
}

UiZoom::~UiZoom() {
  if (uiZoomInCharge() != this) return;
  uiZoomInCharge() = nullptr;
  // The window is often being destroyed with this object, too far gone to lay out again: the
  // windows get their own scale back once it is gone, unless another zoom took over by then.
  if (qApp)
    QTimer::singleShot(0, qApp, [] {
      if (!uiZoomInCharge()) setLiveWindowScale(1.0);
    });
}

void UiZoom::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  apply();
}

void UiZoom::apply() {
  uiZoomInCharge() = this;
  setLiveWindowScale(effectiveZoom());
}

void UiZoom::setZoomFromOutside(double zoom) {
  const double next = zoomInForce(zoom);
  if (std::abs(next - zoom_) < 1e-9) return;
  set(next, false);
}

void UiZoom::set(double zoom, bool report) {
  if (!window_) return;
  const bool changed = std::abs(zoom - zoom_) > 1e-9;
  zoom_ = zoom;
  // Applied first: the label is placed in the window's new logical size.
  apply();
  flashLabel();
  Q_EMIT zoomChanged(zoom_);
  if (changed && report && onChanged_) onChanged_(zoom_);
}

void UiZoom::flashLabel() {
  // Styled when shown, so it follows a theme changed since the last time.
  const Theme& theme = currentTheme();
  label_->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: %4px; padding: 7px 14px;"
                     " font-weight: 600; }")
          .arg(hexColor(theme.tl.surfaceRaised), hexColor(theme.tl.text), hexColor(theme.tl.border))
          .arg(Radii::circular(999) > 0 ? 14 : 0));
  label_->setText(zoomLabel(zoom_));
  label_->adjustSize();
  placeLabel();
  label_->raise();
  label_->show();
  fadeLabel(1.0);
  hideTimer_.start();
}

void UiZoom::fadeLabel(double to) {
  fade_->stop();
  fade_->setDuration(currentTheme().motion(160));
  fade_->setEndValue(to);
  fade_->start();
}

void UiZoom::placeLabel() {
  if (window_) label_->move((window_->width() - label_->width()) / 2, 16);
}

bool UiZoom::handleKey(const QKeyEvent& event) {
  if (!enabled_) return false;
  const auto mods = event.modifiers();
  if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier)) return false;
  switch (event.key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      set(zoomIn(zoom_), true);
      return true;
    case Qt::Key_Minus:
      set(zoomOut(zoom_, lowestZoom()), true);
      return true;
    case Qt::Key_0:
      set(1.0, true);
      return true;
    default:
      return false;
  }
}

bool UiZoom::handleWheel(const QWheelEvent& event) {
  if (!enabled_) return false;
  const auto mods = event.modifiers();
  if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier)) return false;
  const int dy = event.angleDelta().y();
  if (dy == 0) return false;
  const int direction = dy > 0 ? 1 : -1;  // up (positive angle) zooms in
  const qint64 now = wheelNowMs_();
  if (direction == lastWheelDirection_ && lastWheelStepMs_ && now - *lastWheelStepMs_ < 90)
    return true;
  lastWheelDirection_ = direction;
  lastWheelStepMs_ = now;
  set(direction > 0 ? zoomIn(zoom_) : zoomOut(zoom_, lowestZoom()), true);
  return true;
}

bool UiZoom::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == window_ && label_->isVisible()) placeLabel();
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !window_ || widget->window() != window_->window()) return false;
  if (event->type() == QEvent::KeyPress) return handleKey(*static_cast<QKeyEvent*>(event));
  return handleWheel(*static_cast<QWheelEvent*>(event));
}

}  // namespace tolvara
