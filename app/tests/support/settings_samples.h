// A settings record with every field away from its default, so that a test touching the whole
// record covers every key.
#pragma once

#include "state/app_settings.h"

namespace tolvara {

[[nodiscard]] AppSettings settingsWithEveryKeySet();

}  // namespace tolvara
