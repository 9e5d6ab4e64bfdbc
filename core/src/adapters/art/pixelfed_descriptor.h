// The network description of a Pixelfed server with its own limits put in, used for accounts of
// the Pixelfed adapter, which shares the Mastodon server profile.
#pragma once

#include "adapters/mastodon/mastodon_server_profile.h"
#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor pixelfedDescriptorFor(const MastodonInstanceProfile& profile);

}  // namespace tolvara
