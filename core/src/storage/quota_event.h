// A "quota.json" entry: uses counted against one rate rule.
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct QuotaEvent {
  std::string accountId;
  std::string ruleId;
  Timestamp at{};
  std::int64_t count = 1;

  bool operator==(const QuotaEvent&) const = default;

  [[nodiscard]] Json toJson() const;
  // "accountId" and "ruleId" must be text, "at" ISO-8601 text; "count" absent or null is 1.
  static QuotaEvent fromJson(const Json& json);
};

}  // namespace tolvara
