// The network description of Mastodon-compatible servers: the constant one, and the one with a
// connected server's own limits put in.
#pragma once

#include "adapters/mastodon/mastodon_server_profile.h"
#include "model/platform_descriptor.h"

namespace tolvara {

// The vanilla Mastodon rules, for a server not yet known.
[[nodiscard]] PlatformDescriptor mastodonDescriptor();
// The constant with the limits, types and scheduling of this server.
[[nodiscard]] PlatformDescriptor mastodonDescriptorFor(const MastodonInstanceProfile& profile);

}  // namespace tolvara
