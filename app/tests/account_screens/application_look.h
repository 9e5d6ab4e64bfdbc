// Screens under test wear the application's own theme and style sheet, as in the window, so no
// test depends on whether an earlier one in the same process applied a theme.
#pragma once

#include <QApplication>

#include "state/app_settings.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara::testing_support {

// Applies the default look unless a test already chose one (screenshots pick light or dark and
// put the default back when done).
inline void useApplicationLook() {
  if (qApp->styleSheet().isEmpty()) TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace tolvara::testing_support
