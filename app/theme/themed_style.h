// A widget's own style sheet made from the colour tokens: it is written from the theme in force
// now and written again after every theme change, so the widget restyles in place.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tolvara {

struct TlColors;

using ThemedSheet = std::function<QString(const TlColors&)>;

// Sets `make(tokens)` as the widget's style sheet now and after each theme change for as long as
// the widget lives. A later call on the same widget replaces the earlier one.
void setThemedStyleSheet(QWidget* widget, ThemedSheet make);

// Runs `apply` now and after each theme change while `owner` lives (for palettes and colours a
// widget keeps outside a style sheet).
void onThemeChange(QWidget* owner, std::function<void()> apply);

}  // namespace tolvara
