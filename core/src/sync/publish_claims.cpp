#include "sync/publish_claims.h"

#include <algorithm>
#include <utility>

#include "sync/sync_merge.h"

namespace tolvara {

void SyncOtherClocks::notice(const SyncDocument& document, Timestamp now) {
  std::map<std::string, Shown> devices;
  for (const auto& [id, device] : document.devices) {
    auto known = devices_.find(id);
    if (known != devices_.end() && known->second.at == device.seenAt) {
      devices.insert(*known);
      continue;
    }
    // The first time a device shows says nothing of its clock: its write may be old. A newer
    // write showing here was made since.
    if (known != devices_.end()) {
      const Timestamp::duration behind = now - device.seenAt;
      auto [least, added] = behindAtMost_.try_emplace(id, behind);
      if (!added && behind < least->second) least->second = behind;
    }
    devices[id] = Shown{device.seenAt, now};
  }
  devices_ = std::move(devices);
  std::map<std::string, Shown> claims;
  for (const auto& [postId, claim] : document.claims) {
    auto known = claims_.find(postId);
    claims[postId] = known != claims_.end() && known->second.at == claim.at ? known->second
                                                                            : Shown{claim.at, now};
  }
  claims_ = std::move(claims);
}

Timestamp SyncOtherClocks::unplaced(const Shown* shown, Timestamp at, Timestamp now) {
  if (shown && shown->at == at) return at > shown->since + kSyncClockTolerance ? shown->since : at;
  return at > now + kSyncClockTolerance ? now : at;
}

Timestamp SyncOtherClocks::asSeenHere(const std::string& deviceId, Timestamp at,
                                      Timestamp now) const {
  if (auto behind = behindAtMost_.find(deviceId); behind != behindAtMost_.end()) {
    return std::min(now, at + behind->second);
  }
  auto shown = devices_.find(deviceId);
  return unplaced(shown != devices_.end() ? &shown->second : nullptr, at, now);
}

Timestamp SyncOtherClocks::claimAsSeenHere(const std::string& postId, const SyncClaim& claim,
                                           Timestamp now) const {
  if (auto behind = behindAtMost_.find(claim.by); behind != behindAtMost_.end()) {
    return std::min(now, claim.at + behind->second);
  }
  auto shown = claims_.find(postId);
  return unplaced(shown != claims_.end() ? &shown->second : nullptr, claim.at, now);
}

namespace {

std::string amount(std::chrono::minutes length) {
  const auto say = [](long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
  };
  if (length >= std::chrono::days(1)) return say(length / std::chrono::days(1), "day");
  if (length >= std::chrono::hours(1)) return say(length / std::chrono::hours(1), "hour");
  return say(length.count(), "minute");
}

}  // namespace

std::string describeSyncClockDisagreement(const SyncClockDisagreement& disagreement,
                                          const std::string& label) {
  const std::string name = label.empty() ? "another device" : "“" + label + "”";
  // A lower bound, said in whole units rounded down, so that it stays true.
  return "The clock of " + name + " is at least " + amount(disagreement.atLeast) + " " +
         (disagreement.ahead ? "ahead of" : "behind") +
         " this computer's: each of them publishes the scheduled posts it holds by its own " +
         "clock, so one of them publishes too early or too late. Set the right time on the one " +
         "that is wrong.";
}

SyncClaimVerdict syncClaimVerdict(const SyncDocument& document, const Post& post, bool haveFiles,
                                  const std::string& deviceId, Timestamp now,
                                  std::optional<Timestamp> readingSince,
                                  const SyncOtherClocks& clocks) {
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
  const bool gone =
      device == document.devices.end() ||
      clocks.asSeenHere(claim->second.by, device->second.seenAt, now) < now - kSyncActiveWindow;
  const bool stale = watched && gone;
  const bool overdue = post.scheduledAt && *post.scheduledAt < now - kSyncActiveWindow;
  const bool busy = claim->second.publishing &&
                    clocks.claimAsSeenHere(post.id, claim->second, now) > now - kSyncActiveWindow;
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
  std::optional<Timestamp> askAgainAt;
  try {
    std::lock_guard guard(steps_.lock());
    for (int attempt = 1;; ++attempt) {
      try {
        SyncDocument document = steps_.pass();
        notice(document);
        const Timestamp now = clock_();
        const SyncClaimVerdict verdict = syncClaimVerdict(document, post, haveFiles, deviceId_, now,
                                                          steps_.readingSince(), clocks_);
        if (verdict == SyncClaimVerdict::take) {
          askAgainAt = takeClaim(document, post.id, now);
          answer = !askAgainAt;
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
    Timestamp until = clock_() + kSyncRefusalMemory;
    if (askAgainAt && *askAgainAt < until) until = *askAgainAt;
    refusals_[post.id] = until;
  }
  return {answer, false};
}

// Over a storage that delivers late, two devices may each write a claim before the other's
// arrives, and each would find only its own. So, while another device shares the file, a claim
// is written first and acted on only once it has shown here for twice the delivery delay: by
// then the claim of any device that saw none has arrived (it wrote within one delay of ours
// being written, and its write took at most one more), and the storage kept one of them for
// every device. The default claim of a post scheduled that far ahead settles before it is due,
// so the post still goes out on time. Alone in the file, or over a store every device reads
// itself, the first write wins at once.
std::optional<Timestamp> SyncPublishClaims::takeClaim(SyncDocument& document,
                                                      const std::string& postId, Timestamp now) {
  const bool others = std::any_of(document.devices.begin(), document.devices.end(),
                                  [&](const auto& device) { return device.first != deviceId_; });
  if (others && steps_.deliveryDelay() > std::chrono::milliseconds::zero()) {
    auto claim = document.claims.find(postId);
    if (claim == document.claims.end() || claim->second.by != deviceId_) {
      document.claims[postId] = SyncClaim{deviceId_, now, false};
      steps_.write(document);
      notice(document);
      logger_.info("Claimed post " + postId + "; it goes out once no other claim arrives");
      return now + 2 * steps_.deliveryDelay();
    }
    if (auto until = unsettledUntil(postId, claim->second, now)) return until;
  }
  document.claims[postId] = SyncClaim{deviceId_, now, true};
  steps_.write(document);
  return std::nullopt;
}

void SyncPublishClaims::notice(const SyncDocument& document) {
  const Timestamp now = clock_();
  clocks_.notice(document, now);
  std::lock_guard guard(refusalsMutex_);
  loadHeld();
  const auto before = held_;
  std::erase_if(held_, [&](const auto& entry) {
    auto claim = document.claims.find(entry.first);
    return claim == document.claims.end() || claim->second.by != deviceId_ ||
           claim->second.at != entry.second.at;
  });
  for (const auto& [postId, claim] : document.claims) {
    if (claim.by == deviceId_) held_.emplace(postId, SyncClaimShown{claim.at, now});
  }
  if (held_ != before) steps_.rememberClaimsShown(held_);
}

void SyncPublishClaims::loadHeld() {
  if (heldLoaded_) return;
  held_ = steps_.claimsShown();
  heldLoaded_ = true;
}

std::optional<Timestamp> SyncPublishClaims::unsettledUntil(const std::string& postId,
                                                           const SyncClaim& claim, Timestamp now) {
  std::lock_guard guard(refusalsMutex_);
  loadHeld();
  auto held = held_.find(postId);
  const Timestamp since =
      held != held_.end() && held->second.at == claim.at ? held->second.since : now;
  const Timestamp settles = since + 2 * steps_.deliveryDelay();
  if (settles <= now) return std::nullopt;
  return settles;
}

// Without the file nothing shows whether another device is publishing: a device that is
// merely cut off from the storage looks gone, so taking its claims would publish twice. Nor
// does this device publish a shared post it holds: if it left the group before the file came
// back, nothing would ever tell the others, and they would take the post once it looks gone.
// Only posts the file does not share with another device go out here; the rest wait for it.
SyncPublishAnswer SyncPublishClaims::decideOffline(const Post& post) {
  std::optional<std::string> holder;
  bool others = false;
  if (auto cached = steps_.cachedDocument()) {
    auto record = cached->records.find(syncKey(sync_prefix::kPost, post.id));
    if (record == cached->records.end()) return {true, false};
    if (record->second.deleted() || syncPostStatus(record->second) != "scheduled") return {};
    auto claim = cached->claims.find(post.id);
    if (claim != cached->claims.end()) holder = claim->second.by;
    others = std::any_of(cached->devices.begin(), cached->devices.end(),
                         [&](const auto& device) { return device.first != deviceId_; });
  } else if (auto remembered = steps_.rememberedClaim(post.id)) {
    holder = remembered->claim.by;
    others = remembered->otherDevices;
  }
  if (!holder || (*holder == deviceId_ && !others)) return {true, false};
  logger_.info("Post " + post.id + " waits until the sync file can be read again, so that " +
               "only one device publishes it");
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
