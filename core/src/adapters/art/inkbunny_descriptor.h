// Inkbunny's network description (up to 20 pictures or one video per submission, the
// submission type and Scraps options), its sign-in forms and its host.
#pragma once

#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

struct InkbunnyHosts {
  std::string web = "https://inkbunny.net";  // the site and its form API
};

[[nodiscard]] PlatformDescriptor inkbunnyDescriptor(const InkbunnyHosts& hosts = {});
[[nodiscard]] std::vector<ConnectSpec> inkbunnyConnectSpecs(const InkbunnyHosts& hosts = {});

}  // namespace tolvara
