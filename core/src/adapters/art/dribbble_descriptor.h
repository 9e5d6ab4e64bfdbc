// Dribbble's network description (a hand-off to the uploader by default; through the API one
// still image of exactly 800 x 600 or 400 x 300), its sign-in forms and its hosts.
#pragma once

#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

struct DribbbleHosts {
  std::string web = "https://dribbble.com";      // the site and its sign-in
  std::string api = "https://api.dribbble.com";  // the REST API
};

[[nodiscard]] PlatformDescriptor dribbbleDescriptor(const DribbbleHosts& hosts = {});
[[nodiscard]] PlatformDescriptor dribbbleApiDescriptor(const DribbbleHosts& hosts = {});
[[nodiscard]] std::vector<ConnectSpec> dribbbleConnectSpecs(const DribbbleHosts& hosts = {});

}  // namespace tolvara
