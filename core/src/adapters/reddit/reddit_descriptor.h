// What TOLVARA knows about Reddit before any request: limits, tiers and the post options.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor redditDescriptor();

}  // namespace tolvara
