// Shared pieces of the interface's motion: the ease-out curve most transitions use, and a fade
// that brings a widget in from transparent.
#pragma once

#include <QEasingCurve>

class QWidget;

namespace tolvara {

// The cubic ease-out (0.215, 0.61, 0.355, 1).
[[nodiscard]] QEasingCurve easeOutCubic();

// Fades `widget` in from transparent over `milliseconds` (already passed through the theme's
// motion setting); nothing happens for 0 or less. The effect is removed when the fade ends.
void fadeInWidget(QWidget* widget, int milliseconds, const QEasingCurve& curve);

}  // namespace tolvara
