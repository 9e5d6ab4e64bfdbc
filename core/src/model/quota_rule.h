// One rate limit of a network: so many calls within a window, for one tier or every tier.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/platform_tier.h"

namespace tolvara {

struct QuotaRule {
  std::string id{};  // platform id, ".", rule name: "bluesky.posts_per_hour"
  std::int64_t limit = 0;
  std::chrono::seconds window{0};
  std::string note{};
  std::optional<PlatformTier> tier{};  // absent: the rule applies to every account

  bool operator==(const QuotaRule&) const = default;
};

}  // namespace tolvara
