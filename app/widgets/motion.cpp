#include "widgets/motion.h"

#include <QGraphicsOpacityEffect>
#include <QPointF>
#include <QPropertyAnimation>
#include <QWidget>

namespace tolvara {

QEasingCurve easeOutCubic() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
  return curve;
}

void fadeInWidget(QWidget* widget, int milliseconds, const QEasingCurve& curve) {
  if (!widget || milliseconds <= 0) return;
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0.0);
  widget->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setDuration(milliseconds);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(curve);
  QObject::connect(fade, &QPropertyAnimation::finished, widget,
                   [widget] { widget->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tolvara
