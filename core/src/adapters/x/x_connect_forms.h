// The X connect forms: the user's own developer app (four pasted OAuth 1.0a keys, or a browser
// sign-in with its OAuth 2.0 Client ID) and hand-off.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "adapters/x/x_api.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> xConnectSpecs(const XHosts& hosts);

}  // namespace tolvara
