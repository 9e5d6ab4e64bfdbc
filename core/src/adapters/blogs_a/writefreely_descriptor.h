// What WriteFreely servers take: Markdown posts and articles with an optional title, pictures
// placed at a public address first, the hosted service's names, and the options of a post.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

// The hosted WriteFreely service and its image service.
inline constexpr const char* kWriteFreelyHostedName = "Write.as";
inline constexpr const char* kWriteFreelyHostedHost = "write.as";
inline constexpr const char* kWriteFreelyHostedAddress = "https://write.as";
inline constexpr const char* kWriteFreelyImageServiceName = "Snap.as";
inline constexpr const char* kWriteFreelyImageServiceAddress = "https://snap.as";

[[nodiscard]] PlatformDescriptor writeFreelyDescriptor();

}  // namespace tolvara
