#include "quota/quota_tracker.h"

#include <algorithm>

namespace tolvara {

QuotaTracker::QuotaTracker(QuotaRepository& repository, Logger logger, Clock clock)
    : repository_(repository),
      clock_(clock ? std::move(clock) : Clock(systemClock)),
      logger_(std::move(logger)) {}

std::vector<QuotaRule> QuotaTracker::rulesFor(const ConnectedAccount& account,
                                              const PlatformDescriptor& descriptor) {
  std::vector<QuotaRule> rules;
  for (const QuotaRule& rule : descriptor.quotas) {
    if (!rule.tier || *rule.tier == account.tier) rules.push_back(rule);
  }
  return rules;
}

std::chrono::seconds QuotaTracker::longestWindow(
    const std::vector<PlatformDescriptor>& descriptors) {
  std::chrono::seconds longest{0};
  for (const PlatformDescriptor& descriptor : descriptors) {
    for (const QuotaRule& rule : descriptor.quotas) longest = std::max(longest, rule.window);
  }
  return longest;
}

std::vector<QuotaStatus> QuotaTracker::status(const ConnectedAccount& account,
                                              const PlatformDescriptor& descriptor) {
  const Timestamp now = clock_();
  std::vector<QuotaStatus> statuses;
  for (const QuotaRule& rule : rulesFor(account, descriptor)) {
    const Timestamp since = now - rule.window;
    QuotaStatus status;
    status.rule = rule;
    status.used = repository_.countSince(account.id, rule.id, since);
    if (const auto oldest = repository_.oldestSince(account.id, rule.id, since)) {
      status.resetsAt = *oldest + rule.window;
    }
    auto override = account.quotaOverrides.find(rule.id);
    status.limit = override != account.quotaOverrides.end() ? override->second : rule.limit;
    statuses.push_back(std::move(status));
  }
  return statuses;
}

std::optional<QuotaStatus> QuotaTracker::firstExceeded(const ConnectedAccount& account,
                                                       const PlatformDescriptor& descriptor,
                                                       std::int64_t needed) {
  for (QuotaStatus& status : this->status(account, descriptor)) {
    if (status.used + needed > status.limit) return std::move(status);
  }
  return std::nullopt;
}

void QuotaTracker::record(const ConnectedAccount& account, const PlatformDescriptor& descriptor,
                          std::int64_t count) {
  const Timestamp now = clock_();
  for (const QuotaRule& rule : rulesFor(account, descriptor)) {
    repository_.record(QuotaEvent{account.id, rule.id, now, count});
  }
  logger_.debug("Recorded " + std::to_string(count) + " call(s) for " + account.displayName);
}

}  // namespace tolvara
