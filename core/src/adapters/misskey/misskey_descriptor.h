// The network description of the Misskey family: per-instance text and file limits (read when
// the account connects), media, the hourly note rate and the note options.
#pragma once

#include "model/connected_account.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr const char* kMisskeyHubPage = "https://misskey-hub.net/en/servers/";

[[nodiscard]] PlatformDescriptor misskeyDescriptor();
// The constant description with the limits the account's server reported at sign-in.
[[nodiscard]] PlatformDescriptor misskeyDescriptorFor(const ConnectedAccount& account);

}  // namespace tolvara
