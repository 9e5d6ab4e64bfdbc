// DeviantArt's network description (one image per deviation through the API, up to ten by
// hand-off), its sign-in forms and the hosts it is reached on.
#pragma once

#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"

namespace tolvara {

struct DeviantArtHosts {
  std::string web = "https://www.deviantart.com";  // the site, its sign-in and its API
};

[[nodiscard]] PlatformDescriptor deviantArtDescriptor(const DeviantArtHosts& hosts = {});
[[nodiscard]] PlatformDescriptor deviantArtHandoffDescriptor(const DeviantArtHosts& hosts = {});
[[nodiscard]] std::vector<ConnectSpec> deviantArtConnectSpecs(const DeviantArtHosts& hosts = {});

}  // namespace tolvara
