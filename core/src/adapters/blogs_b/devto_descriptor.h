// DEV (and every other Forem community): the network's constant description and sign-in forms.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

// DEV's web root: homepage, default community and default of the sign-in form.
inline constexpr const char* kDevtoDefaultBase = "https://dev.to";
inline constexpr const char* kDevtoHost = "dev.to";

[[nodiscard]] PlatformDescriptor devtoDescriptor();
[[nodiscard]] std::vector<ConnectSpec> devtoConnectSpecs();

}  // namespace tolvara
