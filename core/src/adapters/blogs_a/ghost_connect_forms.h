// The two ways to connect Ghost: the API URL and Admin API key of a custom integration, and a
// hand-off account that only opens the Ghost editor.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> ghostConnectSpecs();

}  // namespace tolvara
