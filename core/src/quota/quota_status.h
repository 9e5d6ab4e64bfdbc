// How much of one rate rule one account has used within the rule's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/quota_rule.h"
#include "util/timestamp.h"

namespace tolvara {

struct QuotaStatus {
  QuotaRule rule;
  std::int64_t used = 0;              // in the current window
  std::int64_t limit = 0;             // account override if set
  std::optional<Timestamp> resetsAt;  // sliding window: when the oldest counted call drops out

  bool operator==(const QuotaStatus&) const = default;

  // used / limit within 0.0 to 1.0; 1.0 when the limit is 0.
  [[nodiscard]] double fraction() const;
  // "mastodon.requests_per_5min: 12/300"
  [[nodiscard]] std::string toString() const;
};

}  // namespace tolvara
