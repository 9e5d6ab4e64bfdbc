// The two ways to connect WriteFreely: a signed-in blog or anonymous posts, and a hand-off
// account that opens the server's own editor.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> writeFreelyConnectSpecs();

}  // namespace tolvara
