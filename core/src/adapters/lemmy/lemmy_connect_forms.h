// The Lemmy sign-in forms: a password sign-in and the hand-off.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> lemmyConnectSpecs();

}  // namespace tolvara
