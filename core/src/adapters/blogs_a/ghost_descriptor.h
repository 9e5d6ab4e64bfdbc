// What Ghost takes: titled posts and articles as HTML that Ghost turns into editor cards,
// pictures and sound files (no video), tags, site-held schedules, and the options of a post.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor ghostDescriptor();

}  // namespace tolvara
