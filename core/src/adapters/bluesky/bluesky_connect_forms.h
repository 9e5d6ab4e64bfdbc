// The two sign-in forms of Bluesky: handle and app password on any AT Protocol server, and a
// hand-off account that never signs in.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

inline constexpr const char* kBlueskyExampleHandle = "you.bsky.social";

[[nodiscard]] std::vector<ConnectSpec> blueskyConnectSpecs();

}  // namespace tolvara
