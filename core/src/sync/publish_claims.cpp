#include "sync/publish_claims.h"

#include <utility>

#include "sync/sync_merge.h"

namespace tolvara {

SyncClaimVerdict syncClaimVerdict(const SyncDocument& document, const Post& post, bool haveFiles,
                                  const std::string& deviceId, Timestamp now,
                                  std::optional<Timestamp> readingSince) {
  auto record = document.records.find(syncKey(sync_prefix::kPost, post.id));
  // The file does not know the post: nobody else can publish it.
  if (record == document.records.end()) return SyncClaimVerdict::mine;
  if (record->second.deleted()) return SyncClaimVerdict::others;
  if (syncPostStatus(record->second) != "scheduled") return SyncClaimVerdict::others;
  auto claim = document.claims.find(post.id);
  if (claim == document.claims.end()) return SyncClaimVerdict::take;
  if (claim->second.by == deviceId) {
    return claim->second.publishing ? SyncClaimVerdict::mine : SyncClaimVerdict::take;
  }
  auto device = document.devices.find(claim->second.by);
  const bool watched = !readingSince || *readingSince <= now - kSyncActiveWindow;
  const bool stale = watched && (device == document.devices.end() ||
                                 device->second.seenAt < now - kSyncActiveWindow);
  const bool overdue = post.scheduledAt && *post.scheduledAt < now - kSyncActiveWindow;
  // A claim stamped ahead of this clock is younger than any window, so it stays busy.
  const bool busy = claim->second.publishing && claim->second.at > now - kSyncActiveWindow;
  return stale && overdue && haveFiles && !busy ? SyncClaimVerdict::take : SyncClaimVerdict::others;
}

SyncPublishClaims::SyncPublishClaims(SyncFileSteps& steps, std::string deviceId, Clock clock,
                                     Logger logger)
    : steps_(steps),
      deviceId_(std::move(deviceId)),
      clock_(std::move(clock)),
      logger_(std::move(logger)) {}

SyncPublishAnswer SyncPublishClaims::answer(const Post& post, bool haveFiles) {
  {
    std::lock_guard guard(refusalsMutex_);
    auto refused = refusals_.find(post.id);
    if (refused != refusals_.end()) {
      if (refused->second > clock_()) return {};
      refusals_.erase(refused);
    }
  }
  bool answer = false;
  try {
    std::lock_guard guard(steps_.lock());
    for (int attempt = 1;; ++attempt) {
      try {
        SyncDocument document = steps_.pass();
        const Timestamp now = clock_();
        const SyncClaimVerdict verdict =
            syncClaimVerdict(document, post, haveFiles, deviceId_, now, steps_.readingSince());
        if (verdict == SyncClaimVerdict::take) {
          document.claims[post.id] = SyncClaim{deviceId_, now, true};
          steps_.write(document);
          answer = true;
        } else {
          answer = verdict == SyncClaimVerdict::mine;
        }
        break;
      } catch (const SyncConflict&) {
        if (attempt >= kSyncClaimTries) throw;
      }
    }
  } catch (const std::exception& error) {
    const auto* backend = dynamic_cast<const SyncBackendException*>(&error);
    logger_.warn("Could not check the sync file before publishing (" +
                 (backend ? backend->message() : std::string(error.what())) +
                 "); using the last known state");
    return decideOffline(post);
  }
  if (!answer) {
    std::lock_guard guard(refusalsMutex_);
    refusals_[post.id] = clock_() + kSyncRefusalMemory;
  }
  return {answer, false};
}

// Without the file nothing shows whether another device is publishing: a device that is
// merely cut off from the storage looks gone, so taking its claims would publish twice. Only
// posts this device holds or that nobody holds go out here; the rest wait for the file.
SyncPublishAnswer SyncPublishClaims::decideOffline(const Post& post) {
  std::optional<std::string> holder;
  if (auto cached = steps_.cachedDocument()) {
    auto record = cached->records.find(syncKey(sync_prefix::kPost, post.id));
    if (record == cached->records.end()) return {true, false};
    if (record->second.deleted() || syncPostStatus(record->second) != "scheduled") return {};
    auto claim = cached->claims.find(post.id);
    if (claim != cached->claims.end()) holder = claim->second.by;
  } else if (auto remembered = steps_.rememberedClaim(post.id)) {
    holder = remembered->claim.by;
  }
  if (!holder || *holder == deviceId_) return {true, false};
  logger_.info("Post " + post.id + " waits for the device that holds it until the sync file " +
               "can be read again");
  return {false, true};
}

bool SyncPublishClaims::takeLease(const std::string& accountId) {
  return takeSyncLease(steps_, accountId, deviceId_, clock_);
}

bool takeSyncLease(SyncFileSteps& steps, const std::string& accountId, const std::string& deviceId,
                   const Clock& clock) {
  std::lock_guard guard(steps.lock());
  for (int attempt = 1; attempt <= kSyncClaimTries; ++attempt) {
    try {
      SyncDocument document = steps.pull();
      const Timestamp now = clock();
      auto lease = document.leases.find(accountId);
      if (lease != document.leases.end() && lease->second.by != deviceId &&
          lease->second.liveAt(now)) {
        return false;
      }
      document.leases[accountId] = SyncLease{deviceId, now + kSyncLeaseLength};
      steps.write(document);
      return true;
    } catch (const SyncConflict&) {
      steps.forgetVersion();
    }
  }
  return false;
}

}  // namespace tolvara
