// Stores a change of the settings and says so once it is stored: the toast follows the save's
// outcome, and a save that failed (and was put back) says why.
#pragma once

#include <QString>
#include <QWidget>

#include "state/providers.h"
#include "theme/icons.h"

namespace tolvara {

// `stored` is shown when the settings are on disk; a failure shows `failed` (a "Could not …"
// line), ": " and the reason. The toast goes to `from`, or to its window when `from` is gone.
void storeSettingsThenSay(QWidget* from, SettingsNotifier& settings,
                          const SettingsNotifier::Change& change, const QString& stored,
                          TlIcon icon, const QString& failed);

}  // namespace tolvara
