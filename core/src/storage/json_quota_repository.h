// The quota events in "quota.json", in the order they were recorded. Read once; before each
// save a change by another store is read in first, and events older than the longest rule
// window are dropped so the file does not grow without end.
#pragma once

#include <chrono>
#include <vector>

#include "storage/cached_json_file.h"
#include "storage/quota_repository.h"
#include "util/clock.h"

namespace tolvara {

class JsonQuotaRepository : public QuotaRepository {
 public:
  // The longest window of any rule a network declares today (X counts posts per 30 days).
  static constexpr std::chrono::seconds kDefaultRetention{30 * 24 * 3600};

  // `retention`: events older than now minus this are dropped at each save; the composition
  // root passes the longest window of all registered descriptors' rules.
  JsonQuotaRepository(JsonFile file, Clock clock = systemClock,
                      std::chrono::seconds retention = kDefaultRetention);

  void record(const QuotaEvent& event) override;
  [[nodiscard]] std::int64_t countSince(const std::string& accountId, const std::string& ruleId,
                                        Timestamp since) override;
  [[nodiscard]] std::optional<Timestamp> oldestSince(const std::string& accountId,
                                                     const std::string& ruleId,
                                                     Timestamp since) override;

 private:
  using Events = std::vector<QuotaEvent>;

  CachedJsonFile<Events> file_;
  Clock clock_;
  std::chrono::seconds retention_;
};

}  // namespace tolvara
