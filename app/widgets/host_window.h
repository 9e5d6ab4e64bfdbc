// The widget and the window a widget shows in, also from inside a scaled-down holder, whose
// child is a window of its own: sheets, menus and toasts opened from there find the real window.
#pragma once

class QWidget;

namespace tolvara {

// Its parent, or for the child of a scaled-down holder the view that draws it.
QWidget* hostParentOf(const QWidget* widget);
// Its window, or for a widget inside a scaled-down holder the holder's window.
QWidget* hostWindowOf(const QWidget* widget);

}  // namespace tolvara
