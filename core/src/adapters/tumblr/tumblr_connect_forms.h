// Tumblr's two sign-in forms: the user's own Tumblr app (browser sign-in, or the four pasted
// OAuth 1.0a keys) and hand-off.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "adapters/tumblr/tumblr_api.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> tumblrConnectSpecs(const TumblrHosts& hosts = {});

}  // namespace tolvara
