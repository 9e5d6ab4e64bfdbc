#include "theme/focus_ring.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "theme/theme.h"

namespace tolvara {

void paintFocusRing(QPainter& painter, const QRectF& box, double radius) {
  paintFocusRing(painter, box, radius, currentTheme().tl.accent);
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1);
  painter.setPen(QPen(colour, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

void paintFocusRingOnFill(QPainter& painter, const QRectF& box, double radius, const QColor& ink) {
  paintFocusRing(painter, box.adjusted(2, 2, -2, -2), std::max(0.0, radius - 2), ink);
}

void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius) {
  if (widget.hasFocus()) paintFocusRing(painter, QRectF(widget.rect()), radius);
}

QColor chosenFocusRingColour() {
  return currentTheme().tl.text;
}

}  // namespace tolvara
