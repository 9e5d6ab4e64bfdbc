// A widget's own style sheet made from the colour tokens. It holds the rules of light and of dark
// at once, as the application sheet does, so a switch between the two restyles the widget without a
// new sheet; another accent, density or corner style writes it again.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tolvara {

struct TlColors;

using ThemedSheet = std::function<QString(const TlColors&)>;

// Sets `make(tokens)` of light and of dark as the widget's style sheet now, and again after each
// theme change that alters them, for as long as the widget lives. A later call on the same widget
// replaces the earlier one. Text appended to the sheet afterwards is lost at the next rewrite.
void setThemedStyleSheet(QWidget* widget, ThemedSheet make);

// Runs `apply` now and after each theme change while `owner` lives (for palettes and colours a
// widget keeps outside a style sheet): at once while the owner can be seen; hidden behind another
// page of a shown window, once as it is next shown (before it paints).
void onThemeChange(QWidget* owner, std::function<void()> apply);

// The same without the first call now: for restyling a widget already built in the theme in force.
void followThemeChanges(QWidget* owner, std::function<void()> apply);

}  // namespace tolvara
