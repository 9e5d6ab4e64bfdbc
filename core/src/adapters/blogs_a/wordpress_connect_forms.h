// The two ways to connect WordPress: an application password (pasted, or approved in the
// browser), and a hand-off account that only opens the site's editor.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> wordPressConnectSpecs();

}  // namespace tolvara
