// The quota repository of demo mode: a list of events in memory.
#pragma once

#include <mutex>

#include "storage/quota_repository.h"

namespace tolvara {

class InMemoryQuotaRepository : public QuotaRepository {
 public:
  void record(const QuotaEvent& event) override;
  [[nodiscard]] std::int64_t countSince(const std::string& accountId, const std::string& ruleId,
                                        Timestamp since) override;
  [[nodiscard]] std::optional<Timestamp> oldestSince(const std::string& accountId,
                                                     const std::string& ruleId,
                                                     Timestamp since) override;

 private:
  std::mutex mutex_;
  std::vector<QuotaEvent> events_;
};

}  // namespace tolvara
