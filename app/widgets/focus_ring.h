// The ring a custom-painted control draws while it holds the keyboard focus.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace tolvara {

// Outlines `box` in the theme's accent, 2 px wide and drawn just inside it, so keyboard users see
// where the focus is. The painter's state is left as it was.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius);

// Draws the ring around the whole of `widget` when it has the focus; nothing otherwise.
void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius);

}  // namespace tolvara
