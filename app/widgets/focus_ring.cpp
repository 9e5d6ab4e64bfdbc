#include "widgets/focus_ring.h"

#include <QPainter>
#include <QWidget>

#include "theme/theme.h"

namespace tolvara {

void paintFocusRing(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1);
  painter.setPen(QPen(currentTheme().tl.accent, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius) {
  if (widget.hasFocus()) paintFocusRing(painter, QRectF(widget.rect()), radius);
}

}  // namespace tolvara
