#include "widgets/look_transition.h"

#include <QEasingCurve>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

const QEasingCurve& easing() {
  static const QEasingCurve curve(QEasingCurve::OutCubic);
  return curve;
}

// The share of the duration at which the eased progress reaches `progress`.
double timeOfProgress(double progress) {
  double low = 0, high = 1;
  for (int i = 0; i < 30; ++i) {
    const double middle = (low + high) / 2;
    (easing().valueForProgress(middle) < progress ? low : high) = middle;
  }
  return high;
}

}  // namespace

LookTransition::LookTransition(QWidget* owner, int steps) : owner_(owner), steps_(steps) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(easing());
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, owner,
                   [this](const QVariant& value) {
                     progress_ = value.toDouble();
                     owner_->update();
                   });
  stepTimer_.setSingleShot(true);
  stepTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&stepTimer_, &QTimer::timeout, owner, [this] {
    ++step_;
    progress_ = step_ >= steps_ ? 1.0 : static_cast<double>(step_) / steps_;
    owner_->update();
    if (running()) stepLater();
  });
}

void LookTransition::start(int milliseconds) {
  animation_.stop();
  stepTimer_.stop();
  const int duration = currentTheme().motion(milliseconds);
  if (duration <= 0 || !owner_->isVisible()) {
    finish();
    return;
  }
  if (steps_ > 1) {
    step_ = 1;
    progress_ = 1.0 / steps_;
    duration_ = duration;
    sinceStart_.start();
    stepLater();
  } else {
    progress_ = 0;
    animation_.setDuration(duration);
    animation_.start();
  }
  owner_->update();
}

void LookTransition::stepLater() {
  const int next = step_ + 1;
  const double share =
      next >= steps_ ? 1.0 : timeOfProgress(static_cast<double>(next) / steps_);
  const auto at = static_cast<qint64>(std::ceil(share * duration_));
  stepTimer_.start(static_cast<int>(std::max<qint64>(0, at - sinceStart_.elapsed())));
}

void LookTransition::finish() {
  animation_.stop();
  stepTimer_.stop();
  progress_ = 1;
  owner_->update();
}

QColor blendLook(const QColor& a, const QColor& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  const QColor from = a.alpha() == 0 ? withOpacity(b, 0) : a;
  const QColor to = b.alpha() == 0 ? withOpacity(a, 0) : b;
  return mixColors(from, to, t);
}

}  // namespace tolvara
