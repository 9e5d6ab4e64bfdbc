// Counts each account's calls against its network's rate rules in the quota repository, and
// answers how much of each rule is used and whether a publish would exceed one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "quota/quota_status.h"
#include "storage/quota_repository.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class QuotaTracker {
 public:
  QuotaTracker(QuotaRepository& repository, Logger logger, Clock clock = systemClock);

  // Rules without a tier apply to every account; tiered ones only to that tier. Order kept.
  [[nodiscard]] static std::vector<QuotaRule> rulesFor(const ConnectedAccount& account,
                                                       const PlatformDescriptor& descriptor);

  // The longest window of any rule of the descriptors: how long quota events must be kept.
  [[nodiscard]] static std::chrono::seconds longestWindow(
      const std::vector<PlatformDescriptor>& descriptors);

  // One status per rule of rulesFor, in that order. Repository failures reach the caller.
  [[nodiscard]] std::vector<QuotaStatus> status(const ConnectedAccount& account,
                                                const PlatformDescriptor& descriptor);

  // The first status, in rule order, with used + needed above its limit; nothing when every
  // rule has room.
  [[nodiscard]] std::optional<QuotaStatus> firstExceeded(const ConnectedAccount& account,
                                                         const PlatformDescriptor& descriptor,
                                                         std::int64_t needed = 1);

  // Stores one event per applicable rule, all at the same moment, each with `count`.
  void record(const ConnectedAccount& account, const PlatformDescriptor& descriptor,
              std::int64_t count = 1);

 private:
  QuotaRepository& repository_;
  Clock clock_;
  Logger logger_;
};

}  // namespace tolvara
