// Hashnode: the network's constant description and sign-in forms.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr const char* kHashnodeExampleBlog = "https://yourblog.hashnode.dev";

[[nodiscard]] PlatformDescriptor hashnodeDescriptor();
[[nodiscard]] std::vector<ConnectSpec> hashnodeConnectSpecs();

}  // namespace tolvara
