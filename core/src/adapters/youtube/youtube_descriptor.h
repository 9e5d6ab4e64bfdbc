// What YouTube takes (one video per post), the reduced rules of a channel that may not upload
// long videos, the two channel plans, and the category table the checks share.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "adapters/subscription_plans.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr const char* kYouTubeFreePlan = "free";
inline constexpr const char* kYouTubeLongUploadsPlan = "long_uploads";

// (value, label) of YouTube's video categories, in menu order.
[[nodiscard]] const std::vector<std::pair<std::string, std::string>>& youtubeCategories();

[[nodiscard]] PlatformDescriptor youtubeDescriptor(const std::string& webRoot);
// The descriptor of a channel held to 15 minutes.
[[nodiscard]] PlatformDescriptor youtubeStandardDescriptor(const std::string& webRoot);
[[nodiscard]] SubscriptionPlans youtubePlans();

}  // namespace tolvara
