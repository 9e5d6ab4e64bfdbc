// The counted uses of networks' rate rules: from "quota.json" or, in demo mode, from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/quota_event.h"

namespace tolvara {

class QuotaRepository {
 public:
  virtual ~QuotaRepository();

  // Appends the event and stores the list.
  virtual void record(const QuotaEvent& event) = 0;
  // Sums `count`, `since` inclusive.
  [[nodiscard]] virtual std::int64_t countSince(const std::string& accountId,
                                                const std::string& ruleId, Timestamp since) = 0;
  // The earliest `at` among those events (the first of equal times), or nothing.
  [[nodiscard]] virtual std::optional<Timestamp> oldestSince(const std::string& accountId,
                                                             const std::string& ruleId,
                                                             Timestamp since) = 0;
};

// The questions above asked of a list of events.
std::int64_t countEventsSince(const std::vector<QuotaEvent>& events, const std::string& accountId,
                              const std::string& ruleId, Timestamp since);
std::optional<Timestamp> oldestEventSince(const std::vector<QuotaEvent>& events,
                                          const std::string& accountId, const std::string& ruleId,
                                          Timestamp since);

}  // namespace tolvara
