// Puts a theme in force on the widgets. The application style sheet holds the rules of light and of
// dark at once, and each widget is drawn by the rules its property "tlScheme" names; so a switch
// between light and dark leaves the sheet as it is and re-polishes only the widgets shown, once
// each. A hidden widget keeps its old look until it is next shown, and takes the new one then.
#pragma once

#include <QString>

class QWidget;

namespace tolvara {

struct ThemeOptions;
struct TlColors;

// The application style sheet for these options: the light theme's rules for every widget, and
// the dark theme's rules again for the widgets marked dark (one attribute more, so they win).
QString applicationStyleSheet(const ThemeOptions& options);

// `sheet` with the property "tlScheme" = `scheme` added to the subject of every selector.
QString scopedToScheme(const QString& sheet, const QString& scheme);

// The colours of light or of dark for the options in force, whichever of the two is shown.
const TlColors& schemeColours(bool dark);

// Puts the theme of these options in force: the palette; the application style sheet, set again
// only when its text changed (which polishes every widget again); the scheme of every widget in
// view, each polished once; then `ThemeHost`. Widgets shown but scrolled out of view follow in
// short slices on the next turns of the event loop.
void putThemeInForce(const ThemeOptions& options);

// True while widgets shown but scrolled out of view are still being brought into the scheme of
// the last switch, over the turns of the event loop after it.
bool themeSwitchPending();

}  // namespace tolvara
