#include "widgets/look_transition.h"

#include <QEasingCurve>
#include <QWidget>
#include <cmath>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

LookTransition::LookTransition(QWidget* owner, int steps) : owner_(owner), steps_(steps) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, owner,
                   [this](const QVariant& value) {
                     double next = value.toDouble();
                     if (steps_ > 0 && next < 1) next = std::floor(next * steps_) / steps_;
                     if (next == progress_) return;
                     progress_ = next;
                     owner_->update();
                   });
}

void LookTransition::start(int milliseconds) {
  animation_.stop();
  const int duration = currentTheme().motion(milliseconds);
  if (duration <= 0 || !owner_->isVisible()) {
    finish();
    return;
  }
  progress_ = 0;
  animation_.setDuration(duration);
  animation_.start();
  owner_->update();
}

void LookTransition::finish() {
  animation_.stop();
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
