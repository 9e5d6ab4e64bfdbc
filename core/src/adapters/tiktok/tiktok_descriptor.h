// What TikTok takes (one video or 1 to 35 photos per post), its quotas and post options, and its
// two connect forms.
#pragma once

#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor tiktokDescriptor(const std::string& webRoot);
[[nodiscard]] std::vector<ConnectSpec> tiktokConnectSpecs();

}  // namespace tolvara
