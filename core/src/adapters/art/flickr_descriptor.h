// Flickr's network description (every file its own photo, up to ten a post, the content-type
// option), its sign-in forms and its hosts.
#pragma once

#include <string>
#include <vector>

#include "adapters/sign_in_form.h"
#include "model/platform_descriptor.h"

namespace tolvara {

struct FlickrHosts {
  std::string web = "https://www.flickr.com";    // the site, its sign-in and the token calls
  std::string upload = "https://up.flickr.com";  // the upload service
};

[[nodiscard]] PlatformDescriptor flickrDescriptor(const FlickrHosts& hosts = {});
[[nodiscard]] std::vector<ConnectSpec> flickrConnectSpecs(const FlickrHosts& hosts = {});

}  // namespace tolvara
