// What EmDash sites take: titled posts in Portable Text with photos and videos from the site's
// media library, tags, and the options of a post.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

// The start of every personal API token an EmDash site makes.
inline constexpr const char* kEmDashTokenPrefix = "ec_pat_";

[[nodiscard]] PlatformDescriptor emDashDescriptor();

}  // namespace tolvara
