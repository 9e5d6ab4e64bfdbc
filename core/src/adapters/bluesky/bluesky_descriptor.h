// The network description of Bluesky: limits in graphemes and bytes, media, rate limits and
// the two post options (content label, link card).
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor blueskyDescriptor();

}  // namespace tolvara
