// The two sign-in forms of Mastodon-compatible servers: a browser sign-in with the app
// registered on the fly, and a hand-off account that never signs in.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> mastodonConnectSpecs();

}  // namespace tolvara
