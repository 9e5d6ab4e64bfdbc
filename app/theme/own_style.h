#pragma once

#include <QString>

class QWidget;

namespace tolvara {

// A style-sheet selector that matches `widget` alone, e.g. `QFrame[tlOwnStyle="s12"]`. Object
// names often hold account ids, tags or other outside text, which the style-sheet parser refuses
// (the rule is dropped and the widget loses its look); a token this process made cannot break it.
QString ownStyleSelector(QWidget& widget, const char* type);

}  // namespace tolvara
