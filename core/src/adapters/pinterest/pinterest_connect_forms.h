// Pinterest's two sign-in forms: the user's own developer app (browser sign-in or a pasted
// sandbox token) and hand-off.
#pragma once

#include <vector>

#include "adapters/pinterest/pinterest_api.h"
#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> pinterestConnectSpecs(const PinterestHosts& hosts = {});

}  // namespace tolvara
