#include "storage/in_memory_quota_repository.h"

namespace tolvara {

void InMemoryQuotaRepository::record(const QuotaEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

std::int64_t InMemoryQuotaRepository::countSince(const std::string& accountId,
                                                 const std::string& ruleId, Timestamp since) {
  std::lock_guard lock(mutex_);
  return countEventsSince(events_, accountId, ruleId, since);
}

std::optional<Timestamp> InMemoryQuotaRepository::oldestSince(const std::string& accountId,
                                                              const std::string& ruleId,
                                                              Timestamp since) {
  std::lock_guard lock(mutex_);
  return oldestEventSince(events_, accountId, ruleId, since);
}

}  // namespace tolvara
