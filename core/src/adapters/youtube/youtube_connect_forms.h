// The two ways to connect YouTube: the user's own Google OAuth client, or hand-off.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> youtubeConnectSpecs();

}  // namespace tolvara
