// The post options the blog networks share, worded once so every blog reads the same.
#pragma once

#include <set>
#include <vector>

#include "model/platform_tier.h"
#include "model/post_option.h"

namespace tolvara::blog_common {

// The API tiers every blog's options apply to.
[[nodiscard]] const std::set<PlatformTier>& blogApiTiers();

[[nodiscard]] PostOption excerptOption();
[[nodiscard]] PostOption slugOption();
[[nodiscard]] PostOption featuredImageOption();
// "The text is HTML" and the older "format" option still read in its place.
[[nodiscard]] std::vector<PostOption> htmlTextOptions();

}  // namespace tolvara::blog_common
