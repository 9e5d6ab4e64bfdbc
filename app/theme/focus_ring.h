// The ring a control draws while it holds the keyboard focus: custom-painted controls call it, and
// the application style draws it on the buttons, sliders and drop-down fields it paints.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace tolvara {

// Outlines `box` 2 px wide, drawn just inside it, so keyboard users see where the focus is: in
// the accent unless another colour is given. The painter's state is left as it was.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius);
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& colour);

// The ring of a face filled with a colour of its own (the accent, a gradient, a chosen fill), where
// an accent ring would vanish: drawn just inside `box` in `ink`, the colour the face's words have.
void paintFocusRingOnFill(QPainter& painter, const QRectF& box, double radius, const QColor& ink);

// Draws the ring around the whole of `widget` when it has the focus; nothing otherwise.
void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius);

// The ring of a control whose chosen state is already outlined in the accent: the focus shows in
// the text colour, so focused and chosen tell apart.
QColor chosenFocusRingColour();

}  // namespace tolvara
