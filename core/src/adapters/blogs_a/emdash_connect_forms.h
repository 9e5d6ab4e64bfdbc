// The two ways to connect an EmDash site: an API token made in the site's admin, and a
// hand-off account that opens the admin editor.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> emDashConnectSpecs();

}  // namespace tolvara
