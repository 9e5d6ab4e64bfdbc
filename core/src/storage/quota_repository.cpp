#include "storage/quota_repository.h"

namespace tolvara {

QuotaRepository::~QuotaRepository() = default;

std::int64_t countEventsSince(const std::vector<QuotaEvent>& events, const std::string& accountId,
                              const std::string& ruleId, Timestamp since) {
  std::int64_t total = 0;
  for (const QuotaEvent& event : events) {
    if (event.accountId == accountId && event.ruleId == ruleId && event.at >= since) {
      total += event.count;
    }
  }
  return total;
}

std::optional<Timestamp> oldestEventSince(const std::vector<QuotaEvent>& events,
                                          const std::string& accountId, const std::string& ruleId,
                                          Timestamp since) {
  std::optional<Timestamp> oldest;
  for (const QuotaEvent& event : events) {
    if (event.accountId == accountId && event.ruleId == ruleId && event.at >= since &&
        (!oldest || event.at < *oldest)) {
      oldest = event.at;
    }
  }
  return oldest;
}

}  // namespace tolvara
