#include "sync/sync_engine.h"

#include <algorithm>
#include <utility>

#include "backup/backup_exception.h"
#include "sync/sync_file.h"
#include "sync/sync_hash.h"
#include "sync/sync_merge.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

// Lineages left behind that a device remembers: more than a user ever deletes the file in the
// time an old copy of it might lie about.
constexpr std::size_t kFormerLineagesKept = 16;

// The lineages a file's lineage took the place of: the one it was made after and those it names.
std::set<std::string> lineagesReplacedBy(const SyncLineage& lineage) {
  std::set<std::string> ids(lineage.replaces.begin(), lineage.replaces.end());
  if (lineage.after && !lineage.after->empty()) ids.insert(*lineage.after);
  return ids;
}

// `first` and then `more`, each id once, no more than a device remembers of lineages left.
std::vector<std::string> boundedLineages(std::vector<std::string> first,
                                         const std::vector<std::string>& more) {
  for (const auto& id : more) {
    if (std::find(first.begin(), first.end(), id) == first.end()) first.push_back(id);
  }
  if (first.size() > kFormerLineagesKept) first.resize(kFormerLineagesKept);
  return first;
}

// Accounts before their secrets, both before the posts that point to them.
int applyRank(const std::string& key) {
  const std::string prefix = syncKeyPrefix(key);
  if (prefix == sync_prefix::kAccount) return 0;
  if (prefix == sync_prefix::kSecrets) return 1;
  if (prefix == sync_prefix::kPost) return 2;
  return 3;
}

std::vector<std::string> byApplyRank(std::vector<std::string> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return applyRank(a) < applyRank(b);
  });
  return keys;
}

// Deletions the other way round: an account's keys go while the account is still here, where
// the keychain's source still sees them.
std::vector<std::string> byDeletionRank(std::vector<std::string> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return applyRank(a) > applyRank(b);
  });
  return keys;
}

const Json* liveValue(const std::map<std::string, SyncRecord>& records, const std::string& key) {
  auto found = records.find(key);
  if (found == records.end() || found->second.deleted()) return nullptr;
  return found->second.value();
}

const SyncRecord* recordOf(const std::map<std::string, SyncRecord>& records,
                           const std::string& key) {
  auto found = records.find(key);
  return found == records.end() ? nullptr : &found->second;
}

const Json* itemValue(const std::map<std::string, SyncItem>& items, const std::string& key) {
  auto found = items.find(key);
  return found == items.end() ? nullptr : &found->second.value;
}

// A source over a copy of the real one's items: stores nothing where the real one keeps them.
class SimulatedSource : public SyncSource {
 public:
  SimulatedSource(std::shared_ptr<SyncSource> real, std::map<std::string, SyncItem> items)
      : real_(std::move(real)), items_(std::move(items)) {}

  std::string prefix() const override { return real_->prefix(); }
  bool handles(const std::string& id) const override { return real_->handles(id); }
  bool appliesDeletions() const override { return real_->appliesDeletions(); }
  std::map<std::string, SyncItem> snapshot() override { return items_; }
  // The items as the dry run left them, handed over rather than copied.
  std::map<std::string, SyncItem> take() { return std::move(items_); }
  std::map<std::string, std::string> storedHashes(const std::vector<std::string>& ids) override {
    std::map<std::string, std::string> hashes;
    for (const std::string& id : ids) {
      if (auto found = items_.find(id); found != items_.end()) {
        hashes[id] = syncHash(found->second.value);
      }
    }
    return hashes;
  }
  // Compares with the one item, where the fallback would copy every item for each one received.
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override {
    auto found = items_.find(id);
    const std::optional<std::string> now =
        found == items_.end() ? std::nullopt
                              : std::optional<std::string>(syncHash(found->second.value));
    if (now != expected) return false;
    apply(id, value);
    return true;
  }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    auto existing = items_.find(id);
    const std::optional<Timestamp> at =
        existing == items_.end() ? std::nullopt : existing->second.at;
    if (value) {
      items_[id] = SyncItem{*value, at};
    } else if (real_->appliesDeletions()) {
      items_.erase(id);
    } else {
      items_[id] = SyncItem{Json(), at};
    }
  }
  std::optional<Json> joinMerge(const std::string& id, const Json& here, const Json& there,
                                bool hereWins) override {
    return real_->joinMerge(id, here, there, hereWins);
  }
  std::optional<Json> remapAccountIds(const std::string& id, const Json& value,
                                      const SyncAccountIdMap& accountIds) override {
    return real_->remapAccountIds(id, value, accountIds);
  }

 private:
  std::shared_ptr<SyncSource> real_;
  std::map<std::string, SyncItem> items_;
};

}  // namespace

SyncEngine::SyncEngine(SyncBackend& backend, BackupCipher& cipher, SyncDeviceInfo deviceInfo,
                       std::string deviceId, std::vector<std::shared_ptr<SyncSource>> sources,
                       SyncStateStore& stateStore, SyncEngineOptions options)
    : backend_(backend),
      cipher_(cipher),
      deviceInfo_(std::move(deviceInfo)),
      deviceId_(std::move(deviceId)),
      stateStore_(stateStore),
      secrets_(options.secrets),
      clock_(options.clock ? std::move(options.clock) : Clock(systemClock)),
      log_(options.log ? std::move(*options.log) : Logger("sync")),
      pause_(std::move(options.pause)),
      lineageId_(options.lineageId ? std::move(options.lineageId)
                                   : std::function<std::string()>(uuidV4)) {
  // A later source with the same prefix replaces an earlier one.
  for (auto& source : sources) {
    if (source) sources_[source->prefix()] = std::move(source);
  }
  if (!pause_) {
    pause_ = [this](std::chrono::milliseconds length) {
      std::unique_lock guard(pauseMutex_);
      pauseWake_.wait_for(guard, length, [] { return false; });
    };
  }
  SyncSignInRenewal::Wait renewalWait = std::move(options.renewalWait);
  if (!renewalWait) {
    renewalWait = [this](std::chrono::seconds length) {
      std::unique_lock guard(pauseMutex_);
      pauseWake_.wait_for(guard, length, [] { return false; });
    };
  }
  SyncSignInRenewal::PassSoon passSoon = std::move(options.passSoon);
  if (!passSoon) passSoon = [this] { passOnOwnThread(); };
  claims_ = std::make_unique<SyncPublishClaims>(*this, deviceId_, clock_, log_);
  // Asked at each check: S3 and WebDAV learn that their writes are plain only from answers.
  renewal_ = std::make_unique<SyncSignInRenewal>(
      *this, secrets_, [this] { return backend_.atomicWrites(); }, deviceId_, clock_, log_,
      std::move(renewalWait), std::move(passSoon));
  noteUnrecordedLandings();
  finishUnfinishedMerge();
}

// A pass that died between storing a received item and noting that it landed leaves the item
// here with nothing to say so; once it is deleted here, the next pass would take the file's
// value for news and bring it back. Told apart at start, before anything here can change it:
// an item found with the value the pass was receiving landed, any other never did.
void SyncEngine::noteUnrecordedLandings() {
  try {
    SyncState state = SyncState::fromJson(stateStore_.read());
    std::map<std::string, std::map<std::string, SyncItem>> snapshots;
    bool found = false;
    for (const auto& [key, noted] : state.receiving) {
      if (state.landed.contains(key)) continue;
      SyncSource* source = sourceOf(key);
      if (!source) continue;
      const std::string prefix = syncKeyPrefix(key);
      if (!snapshots.contains(prefix)) snapshots[prefix] = source->snapshot();
      const auto& items = snapshots.at(prefix);
      auto item = items.find(syncKeyId(key));
      if (item == items.end()) continue;
      const std::string hash = syncHash(item->second.value);
      const SyncStateKey* hashKey = stateStore_.hashKey();
      if (hash == noted ||
          (hashKey && isKeyedSyncHash(noted) && hashKey->keyed(key, hash) == noted)) {
        state.landed.insert(key);
        landedHere_[key] = hash;
        found = true;
      }
    }
    if (found) stateStore_.write(state.toJson());
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not check what an unfinished sync stored: ") + error.what());
  }
}

// A pass that stored the account a duplicate merge keeps and died before it removed this
// device's own connection it retired leaves both here: the same account twice, and removing
// either leaves the other, so the account the user removed stays. At start the merge is
// finished here where it is certain what it was: the retired connection goes, when it is as the
// pass found it and the surviving account is here as the pass stored it. The merged value then
// counts as this device's write over the file's value it was made from, so it reaches the file
// when the pass's write did not, a later deletion here goes to the file, and a deletion made
// elsewhere meanwhile meets it as a concurrent edit.
void SyncEngine::finishUnfinishedMerge() {
  try {
    SyncState state = SyncState::fromJson(stateStore_.read());
    if (state.retiring.empty()) return;
    const SyncStateKey* hashKey = stateStore_.hashKey();
    std::map<std::string, std::map<std::string, SyncItem>> snapshots;
    auto hashHere = [&](const std::string& key) -> std::optional<std::string> {
      SyncSource* source = sourceOf(key);
      if (!source) return std::nullopt;
      const std::string prefix = syncKeyPrefix(key);
      if (!snapshots.contains(prefix)) snapshots[prefix] = source->snapshot();
      auto item = snapshots.at(prefix).find(syncKeyId(key));
      if (item == snapshots.at(prefix).end()) return std::nullopt;
      return syncHash(item->second.value);
    };
    auto holds = [&](const std::string& key, const std::string& noted) {
      const std::optional<std::string> here = hashHere(key);
      return here && (*here == noted ||
                      (hashKey && isKeyedSyncHash(noted) && hashKey->keyed(key, *here) == noted));
    };
    std::vector<std::string> retire;
    for (const auto& [key, noted] : state.retiring) {
      if (!hashHere(key)) continue;
      if (!holds(key, noted)) return;
      // The survivor's record of the same kind must be here, as the pass was storing it when
      // it took it from the file: an account's keys renewed here live on only in the
      // survivor's, and without them the account would be left with no sign-in here.
      auto link = state.aliases.find(syncKeyId(key));
      if (link == state.aliases.end()) return;
      const std::string survivor = syncKey(syncKeyPrefix(key), link->second.into);
      if (!hashHere(survivor)) return;
      if (auto stored = state.receiving.find(survivor);
          stored != state.receiving.end() && !holds(survivor, stored->second)) {
        return;
      }
      retire.push_back(key);
    }
    // What the pass stored of the survivor: noted as landed, or found stored just before the
    // write, which notes it as sent. Anything else may not have landed: nothing is finished.
    std::set<std::string> survivorKeys = state.mergedOverNothing;
    for (const auto& [key, over] : state.mergedOver) survivorKeys.insert(key);
    std::map<std::string, std::string> stored;
    for (const std::string& key : survivorKeys) {
      auto receiving = state.receiving.find(key);
      auto sending = state.sending.find(key);
      std::optional<std::string> merged;
      if (receiving != state.receiving.end() && state.landed.contains(key)) {
        merged = receiving->second;
      } else if (receiving == state.receiving.end() && sending != state.sending.end()) {
        merged = sending->second;
      }
      if (!merged || !holds(key, *merged)) return;
      stored[key] = *merged;
    }
    for (const std::string& key : byDeletionRank(retire)) {
      sourceOf(key)->apply(syncKeyId(key), std::nullopt);
    }
    for (const auto& [key, merged] : stored) {
      if (auto over = state.mergedOver.find(key); over != state.mergedOver.end()) {
        state.base[key] = over->second;
      } else {
        state.base.erase(key);
      }
      state.receiving.erase(key);
      state.arriving.erase(key);
      state.landed.erase(key);
      state.sending[key] = merged;
      landedHere_.erase(key);
    }
    state.retiring.clear();
    state.mergedOver.clear();
    state.mergedOverNothing.clear();
    stateStore_.write(state.toJson());
    for (const std::string& key : retire) {
      log_.info(key + " was merged by a sync that did not finish; removed here now");
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not finish what an unfinished sync merged: ") + error.what());
  }
}

SyncEngine::~SyncEngine() {
  std::thread pushing;
  {
    std::lock_guard guard(pushMutex_);
    pushAgain_ = false;
    pushing = std::move(pushThread_);
  }
  if (pushing.joinable()) pushing.join();
}

void SyncEngine::passOnOwnThread() {
  {
    std::lock_guard guard(cacheMutex_);
    if (disposed_) return;
  }
  std::lock_guard guard(pushMutex_);
  if (pushing_) {
    pushAgain_ = true;
    return;
  }
  if (pushThread_.joinable()) pushThread_.join();
  pushing_ = true;
  pushThread_ = std::thread([this] {
    for (;;) {
      try {
        sync();
      } catch (const std::exception& error) {
        log_.warn(std::string("Could not share the renewed sign-in yet: ") + error.what());
      }
      std::lock_guard again(pushMutex_);
      if (!pushAgain_) {
        pushing_ = false;
        return;
      }
      pushAgain_ = false;
    }
  });
}

SyncReport SyncEngine::sync() {
  try {
    SyncReport report;
    {
      std::lock_guard guard(lock_);
      refuseAfterLeaving();
      try {
        Pass done = syncLoop();
        claims_->notice(done.remote.document);
        report = done.report;
      } catch (...) {
        notePass(false);
        throw;
      }
      notePass(true);
    }
    notifyPass();
    return report;
  } catch (...) {
    notifyPass();
    throw;
  }
}

SyncFileLook SyncEngine::look() {
  std::lock_guard guard(lock_);
  refuseAfterLeaving();
  const SyncVersionLook now = backend_.lookVersion();
  if (!now.known) return SyncFileLook::unknown;
  std::lock_guard cache(cacheMutex_);
  if (!seen_) return SyncFileLook::changed;
  if (!seen_->known) return SyncFileLook::unknown;
  if (seen_->version != now.version) return SyncFileLook::changed;
  // Nothing came since the last read: a write that shows next came after this look.
  lastLookedAt_ = clock_();
  return SyncFileLook::unchanged;
}

// The claims on posts assume a bound on how late a write shows on the other devices; a cloud
// that is later than that would let two devices that both saw no claim publish one post. The
// delay is seen here: another device writes at its "seenAt", and its write shows here some time
// later. So the claims wait for the longest of the latest delays when that is longer than the
// bound, never shorter: a slower cloud makes a take-over later instead of double.
std::chrono::milliseconds SyncEngine::deliveryDelay() const {
  const std::chrono::milliseconds bound = backend_.deliveryDelay();
  if (bound <= std::chrono::milliseconds::zero() || deliveries_.empty()) return bound;
  const auto longest =
      std::max_element(deliveries_.begin(), deliveries_.end(),
                       [](const Delivery& a, const Delivery& b) { return a.late < b.late; });
  return std::max(bound, longest->late);
}

// A write of another device shows in the file, or in a copy beside it, as a "seenAt" of its own
// not noted here before. It was made at that time by its writer's clock and is here now, so it
// took as long as the difference, when this device looked at the file shortly before and the
// clocks agree. A clock behind this one would make it look later: where the write shows this
// device's own entry it was made after that, and took no longer than since then. A write of a
// device that had not met this one yet shows no such entry; once a write of that device shows
// this one's, its clock is known to be ahead by no more than the difference of the two entries,
// and what its writes took is bounded by that, those noted before included: a writer whose clock
// is a day behind would otherwise look a day late at first contact, and every claim here would
// wait two days. A clock ahead gives no delay at all.
void SyncEngine::noteDeliveries(const SyncDocument& document) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const Timestamp now = clock_();
  const bool watched = lastLookedAt_ && now - *lastLookedAt_ <= kSyncDeliveryWatch;
  auto own = document.devices.find(deviceId_);
  for (const auto& [id, device] : document.devices) {
    if (id == deviceId_) continue;
    auto noted = deliveryNoted_.find(id);
    if (noted != deliveryNoted_.end() && noted->second >= device.seenAt) continue;
    deliveryNoted_[id] = device.seenAt;
    if (!deliveriesPrimed_ || !watched) continue;
    auto late = duration_cast<milliseconds>(now - device.seenAt);
    if (own != document.devices.end() && own->second.seenAt <= now) {
      late = std::min(late, duration_cast<milliseconds>(now - own->second.seenAt));
    }
    if (auto ahead = clockAheadAtMost_.find(id); ahead != clockAheadAtMost_.end()) {
      late = std::min(late, duration_cast<milliseconds>(now - device.seenAt + ahead->second));
    }
    if (late <= milliseconds::zero()) continue;
    deliveries_.push_back(Delivery{id, device.seenAt, now, late});
    if (deliveries_.size() > kSyncDeliverySamples) deliveries_.pop_front();
  }
}

// A write of another device that shows this device's "seen" was made after that time, at its
// writer's "seen": the writer's clock is ahead by at most the difference, behind by at least it
// when that is negative. A "seen" of another device later than now here was made before now: its
// clock is ahead by at least the difference. The first showing of a device bounds nothing else,
// as its write may be old. Only the latest write of each device counts for what it says for sure,
// so that a clock set right ends the finding.
void SyncEngine::noteClocks(const SyncDocument& document) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const Timestamp now = clock_();
  auto own = document.devices.find(deviceId_);
  auto writer = document.devices.find(document.writtenBy);
  if (own != document.devices.end() && writer != document.devices.end() &&
      writer->first != deviceId_) {
    const Timestamp::duration ahead = writer->second.seenAt - own->second.seenAt;
    auto [known, added] = clockAheadAtMost_.try_emplace(writer->first, ahead);
    if (added || ahead < known->second) {
      known->second = ahead;
      for (Delivery& each : deliveries_) {
        if (each.device != writer->first) continue;
        each.late =
            std::min(each.late, duration_cast<milliseconds>(each.noted - each.madeAt + ahead));
      }
    }
    auto [behind, first] =
        clockBehindAtLeast_.try_emplace(writer->first, ClockBound{writer->second.seenAt, -ahead});
    if (!first && writer->second.seenAt > behind->second.madeAt) {
      behind->second = ClockBound{writer->second.seenAt, -ahead};
    }
  }
  for (const auto& [id, device] : document.devices) {
    if (id == deviceId_) continue;
    auto [bound, first] = clockAheadAtLeast_.try_emplace(id, ClockBound{device.seenAt, {}});
    if (first || device.seenAt > bound->second.madeAt) {
      bound->second = ClockBound{device.seenAt, device.seenAt - now};
    }
  }
}

// What the latest bounds say for sure beyond what the claims bear, told once per device and way.
void SyncEngine::noteClockDisagreements(const SyncDocument& document) {
  std::vector<SyncClockDisagreement> found;
  const auto add = [&](const std::string& id, bool ahead, Timestamp::duration atLeast) {
    // A device that left the file is no longer one to name.
    if (id == deviceId_ || atLeast <= kSyncClockDisagreementBorne || !document.devices.contains(id))
      return;
    found.push_back(
        SyncClockDisagreement{id, ahead, std::chrono::floor<std::chrono::minutes>(atLeast)});
  };
  for (const auto& [id, bound] : clockAheadAtLeast_) add(id, true, bound.atLeast);
  for (const auto& [id, bound] : clockBehindAtLeast_) add(id, false, bound.atLeast);
  for (const SyncClockDisagreement& each : found) {
    if (!clockWarned_.emplace(each.deviceId, each.ahead).second) continue;
    auto device = document.devices.find(each.deviceId);
    log_.warn(describeSyncClockDisagreement(
        each, device != document.devices.end() ? device->second.label : std::string()));
  }
  std::lock_guard guard(cacheMutex_);
  clockDisagreements_ = std::move(found);
}

std::vector<SyncClockDisagreement> SyncEngine::clockDisagreements() const {
  std::lock_guard guard(cacheMutex_);
  return clockDisagreements_;
}

void SyncEngine::warnIfLate() {
  deliveriesPrimed_ = true;
  const std::chrono::milliseconds delay = deliveryDelay();
  if (delay > backend_.deliveryDelay() && delay > deliveryWarned_) {
    deliveryWarned_ = delay;
    log_.warn("The sync folder delivers changes up to " +
              std::to_string(std::chrono::duration_cast<std::chrono::minutes>(delay).count()) +
              " minutes late; a shared scheduled post waits as long before it goes out, so that " +
              "only one device publishes it");
  }
}

void SyncEngine::notifyPass() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard guard(cacheMutex_);
    if (disposed_) return;
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener();
}

std::map<std::string, SyncDeviceInfo> SyncEngine::devices() const {
  std::lock_guard guard(cacheMutex_);
  return cached_ ? cached_->devices : std::map<std::string, SyncDeviceInfo>{};
}

void SyncEngine::addPassListener(std::function<void()> listener) {
  std::lock_guard guard(cacheMutex_);
  if (!disposed_) listeners_.push_back(std::move(listener));
}

void SyncEngine::dispose() {
  std::lock_guard guard(cacheMutex_);
  disposed_ = true;
  listeners_.clear();
}

bool SyncEngine::mayPublish(const Post& post, bool haveFiles) {
  return answer(post, haveFiles).publish;
}

SyncPublishAnswer SyncEngine::answer(const Post& post, bool haveFiles) {
  if (left_) return {};
  SyncPublishAnswer answer = claims_->answer(post, haveFiles);
  // Left while asking: the posts of the group are another device's now.
  if (left_) return {};
  // While the file is older than what this device saw, neither it nor what this device last
  // knew tells who publishes: another device may hold the post's claim in the newer state
  // (and take over this device's, which looks gone to it). The post waits here.
  if (fileBehind_) {
    log_.warn("Not publishing post " + post.id + " here while the sync file is older than " +
              "what this device saw");
    return {};
  }
  return answer;
}

void SyncEngine::refuseAfterLeaving() const {
  if (left_) throw SyncBackendException("Sync is off on this device.", false);
}

std::vector<std::string> SyncEngine::sharedScheduled(const SyncDocument& document) {
  std::vector<std::string> shared;
  const bool others = std::any_of(document.devices.begin(), document.devices.end(),
                                  [&](const auto& device) { return device.first != deviceId_; });
  auto posts = sources_.find(std::string(sync_prefix::kPost));
  if (!others || posts == sources_.end()) return shared;
  for (const auto& [id, item] : posts->second->snapshot()) {
    const Json* status = item.value.is_object() && item.value.contains("status")
                             ? &item.value.at("status")
                             : nullptr;
    if (!status || *status != "scheduled") continue;
    auto record = document.records.find(syncKey(sync_prefix::kPost, id));
    if (record == document.records.end() || record->second.deleted()) continue;
    if (syncPostStatus(record->second) == "scheduled") shared.push_back(id);
  }
  return shared;
}

SyncLeaving SyncEngine::leave() {
  std::lock_guard guard(lock_);
  SyncLeaving leaving;
  std::optional<SyncDocument> known;
  try {
    for (int attempt = 1;; ++attempt) {
      try {
        SyncDocument document = pass();
        known = document.copy();
        const Timestamp now = clock_();
        // The device seen last is the likeliest to be there when the posts fall due.
        std::optional<std::string> heir;
        Timestamp heirSeen{};
        for (const auto& [id, device] : document.devices) {
          if (id == deviceId_ || (heir && device.seenAt <= heirSeen)) continue;
          heir = id;
          heirSeen = device.seenAt;
        }
        leaving.unschedule = sharedScheduled(document);
        bool changed = false;
        for (const std::string& postId : leaving.unschedule) {
          auto claim = document.claims.find(postId);
          // A claim marked publishing may be going out right now: it stays until it is old.
          if (!heir || claim == document.claims.end() || claim->second.by != deviceId_ ||
              claim->second.publishing) {
            continue;
          }
          claim->second = SyncClaim{*heir, now, false};
          changed = true;
        }
        if (changed) write(document);
        leaving.handedOver = true;
        break;
      } catch (const SyncConflict&) {
        if (attempt >= kSyncClaimTries) throw;
      }
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not hand this device's scheduled posts to another device: ") +
              error.what());
    if (!known) known = cachedDocument();
    if (known) {
      leaving.unschedule = sharedScheduled(*known);
    } else {
      // Nothing read this session: the posts agreed with the file when another device was
      // in it are the shared ones.
      const SyncState state = SyncState::fromJson(stateStore_.read());
      SyncDocument remembered;
      for (const auto& [id, seen] : state.seen)
        remembered.devices[id] = SyncDeviceInfo{{}, {}, {}, seen};
      auto posts = sources_.find(std::string(sync_prefix::kPost));
      if (posts != sources_.end()) {
        for (const auto& [id, item] : posts->second->snapshot()) {
          const std::string key = syncKey(sync_prefix::kPost, id);
          if (state.base.contains(key))
            remembered.records.emplace(key, SyncRecord::of(item.value, Timestamp{}, deviceId_));
        }
      }
      leaving.unschedule = sharedScheduled(remembered);
    }
  }
  left_ = true;
  return leaving;
}

std::optional<SecretMap> SyncEngine::renew(const ConnectedAccount& account,
                                           const SecretMap& secrets,
                                           const SyncSignInRenewal::RenewNow& renewNow,
                                           const SyncSignInRenewal::ShouldRenew& shouldRenew) {
  return renewal_->renew(account, secrets, renewNow, shouldRenew);
}

SyncPlan SyncEngine::plan() {
  SyncState state = SyncState::fromJson(stateStore_.read());
  return makePlan(std::move(state), pullFile());
}

void SyncEngine::execute(SyncPlan& plan) {
  executePlan(plan);
}

SyncPreview SyncEngine::preview() {
  std::lock_guard guard(lock_);
  SyncPreviewPass pass;
  pass.deviceId = deviceId_;
  std::vector<std::shared_ptr<SyncSource>> simulated;
  std::vector<std::shared_ptr<SimulatedSource>> copies;
  for (const auto& [prefix, source] : sources_) {
    auto items = source->snapshot();
    for (const auto& [id, item] : items) pass.itemsBefore[syncKey(prefix, id)] = item.value;
    copies.push_back(std::make_shared<SimulatedSource>(source, std::move(items)));
    simulated.push_back(copies.back());
  }

  // The file is parsed here once, its bytes let go of as they are read, and the dry run starts
  // from it as from a file it knows; the copies come from the store one at a time.
  std::optional<SyncBlob> blob = backend_.read();
  if (blob) {
    pass.fileBefore = openSyncFile(cipher_, std::move(blob->bytes));
    blob->bytes = {};
    if (!blob->version) blob->version = "dry-run-0";
  }
  SimulatedSyncBackend backend(blob, backend_);
  std::optional<Json> state = stateStore_.read();
  const SyncStateKey* hashKey = stateStore_.hashKey();
  MemorySyncStateStore store(state ? std::optional<Json>(Json::parse(state->dump())) : std::nullopt,
                             hashKey ? std::optional<SyncStateKey>(*hashKey) : std::nullopt);

  SyncEngineOptions options;
  options.clock = clock_;
  options.log = Logger("sync.dry-run");
  SyncEngine dryRun(backend, cipher_, deviceInfo_, deviceId_, std::move(simulated), store,
                    std::move(options));
  dryRun.dryRun_ = true;
  if (blob) {
    std::lock_guard known(dryRun.cacheMutex_);
    dryRun.cached_ = pass.fileBefore.copy();
    dryRun.cachedVersion_ = blob->version;
  }
  SyncPlan plan = dryRun.plan();
  pass.pulled = plan.pulled.document.copy();
  pass.pulled.records = plan.remote;
  dryRun.execute(plan);
  dryRun.dispose();

  for (const auto& source : copies) {
    for (auto& [id, item] : source->take()) {
      pass.itemsAfter[syncKey(source->prefix(), id)] = std::move(item.value);
    }
  }
  if (backend.takeWritten()) {
    // The document as the dry run wrote it, which it keeps as the file it knows.
    std::lock_guard known(dryRun.cacheMutex_);
    pass.fileAfter = std::move(*dryRun.cached_);
  } else if (blob) {
    pass.fileAfter = pass.fileBefore.copy();
  }

  SyncPreview preview;
  compareSyncPreview(std::move(pass), preview);
  preview.seed = plan.seed;
  preview.here = plan.here;
  preview.file = plan.file;
  preview.sentKeys = plan.sentKeys;
  preview.merges = plan.merges;
  preview.localMerges = plan.localMerges;
  return preview;
}

// --- file steps --------------------------------------------------------------------------

SyncDocument SyncEngine::pass() {
  refuseAfterLeaving();
  Pass done;
  try {
    done = syncLoop();
  } catch (...) {
    notePass(false);
    throw;
  }
  notePass(true);
  claims_->notice(done.remote.document);
  lastPulled_ = done.remote;
  return std::move(done.remote.document);
}

SyncDocument SyncEngine::pull() {
  refuseAfterLeaving();
  lastPulled_ = pullFile();
  return lastPulled_.document.copy();
}

void SyncEngine::write(const SyncDocument& document) {
  refuseAfterLeaving();
  SyncDocument written = document.copy();
  lastPulled_.version = writeFile(lastPulled_, written, writeTime(written));
  lastPulled_.exists = true;
  lastPulled_.copies.clear();
  lastPulled_.copyDevices.clear();
  lastPulled_.copyWriters.clear();
  lastPulled_.document = std::move(written);
}

void SyncEngine::forgetVersion() {
  std::lock_guard guard(cacheMutex_);
  cachedVersion_.reset();
}

std::optional<SyncDocument> SyncEngine::cachedDocument() const {
  std::lock_guard guard(cacheMutex_);
  return cached_;
}

void SyncEngine::notePass(bool read) {
  std::lock_guard guard(cacheMutex_);
  const Timestamp now = clock_();
  // A long silence (asleep, or nothing asked while the storage was down) is a break too.
  if (!read) {
    readingSince_.reset();
  } else if (!readingSince_ || !lastRead_ || now - *lastRead_ > kSyncSeenRefresh) {
    readingSince_ = now;
  }
  if (read) lastRead_ = now;
}

std::optional<Timestamp> SyncEngine::readingSince() const {
  std::lock_guard guard(cacheMutex_);
  // Before its first pass an engine has watched nothing; the pass the claim runs sets it.
  return readingSince_ ? readingSince_ : std::optional<Timestamp>(clock_());
}

std::optional<SyncFileSteps::RememberedClaim> SyncEngine::rememberedClaim(
    const std::string& postId) const {
  const SyncState state = SyncState::fromJson(stateStore_.read());
  auto claim = state.claims.find(postId);
  if (claim == state.claims.end()) return std::nullopt;
  RememberedClaim remembered{SyncClaim{claim->second, Timestamp{}, false}, std::nullopt, false};
  if (auto seen = state.seen.find(claim->second); seen != state.seen.end()) {
    remembered.deviceSeen = seen->second;
  }
  remembered.otherDevices = std::any_of(state.seen.begin(), state.seen.end(),
                                        [&](const auto& each) { return each.first != deviceId_; });
  return remembered;
}

std::map<std::string, SyncClaimShown> SyncEngine::claimsShown() const {
  return SyncState::fromJson(stateStore_.read()).claimsShown;
}

void SyncEngine::rememberClaimsShown(const std::map<std::string, SyncClaimShown>& shown) {
  SyncState state = SyncState::fromJson(stateStore_.read());
  if (state.claimsShown == shown) return;
  state.claimsShown = shown;
  stateStore_.write(state.toJson());
}

// --- the pass ----------------------------------------------------------------------------

SyncEngine::Pass SyncEngine::syncLoop() {
  for (int attempt = 0;; ++attempt) {
    try {
      return syncOnce();
    } catch (const SyncConflict&) {
      if (attempt + 1 >= kSyncPassTries) throw;
      forgetVersion();
      pause_(kSyncConflictPause * (attempt + 1));
    }
  }
}

SyncEngine::Pass SyncEngine::syncOnce() {
  SyncPlan plan = this->plan();
  return executePlan(plan);
}

namespace {

// What a document holds besides the devices' entries.
std::string hashWithoutDevices(const SyncDocument& document) {
  SyncDocument held = document.copy();
  held.devices.clear();
  return held.contentHash();
}

// Whether the writer of `document` had the live `record` before it when it wrote. A record's
// time is its writer's clock, and so is that writer's "seenAt" in every file that carried it
// since, which is no earlier: a document that shows the writer as of before the record never
// had it.
bool sawRecord(const SyncDocument& document, const SyncRecord& record) {
  auto writer = document.devices.find(record.by());
  return writer != document.devices.end() && writer->second.seenAt >= record.at();
}

// This device's own last write, folded back in, against the file's record of the same key: an
// edit outlives a deletion that never saw it, whichever is later, as in a pass. The write may be
// in no copy at all (a file put back to an earlier version lost it for good), and then this fold
// is all that carries it: by the later-wins rule of copies, a deletion made here would undo on
// every device an edit made elsewhere without it, and a deletion made elsewhere an edit here.
std::optional<bool> ownWriteOverEdit(const std::string& key, const SyncDocument& file,
                                     const SyncRecord& inFile, const SyncDocument& own,
                                     const SyncRecord& written) {
  const std::string prefix = syncKeyPrefix(key);
  // An account's keys go with its deletion; a merged account's tombstone is the merge's.
  if (prefix == sync_prefix::kSecrets || prefix == sync_prefix::kAlias) return std::nullopt;
  if (written.deleted() && !inFile.deleted() && !written.mergedInto() && !sawRecord(own, inFile)) {
    return false;
  }
  if (!written.deleted() && inFile.deleted() && !inFile.mergedInto() && !sawRecord(file, written)) {
    return true;
  }
  return std::nullopt;
}

// Folds a conflict copy (or this device's own write that became one) into the pulled document,
// noting the accounts only it brought.
void foldSideCopy(SyncPulledFile& pulled, const SyncDocument& theirs, bool ownWrite = false) {
  for (const auto& [key, record] : theirs.records) {
    if (syncKeyPrefix(key) == sync_prefix::kAccount && !pulled.document.records.contains(key)) {
      pulled.newAccountIds.insert(syncKeyId(key));
    }
  }
  const SyncDocument before = pulled.document.copy();
  pulled.document.absorb(
      theirs,
      [&](const std::string& key, const SyncRecord& mine,
          const SyncRecord& copied) -> std::optional<bool> {
        if (ownWrite) {
          if (auto taken = ownWriteOverEdit(key, before, mine, theirs, copied)) return taken;
        }
        // A later edit in a copy never takes a post's status back (published to scheduled):
        // the post would be due again and go out a second time.
        if (syncKeyPrefix(key) == sync_prefix::kPost && !mine.deleted() && !copied.deleted()) {
          const int mineRank = syncPostStatusRank(*mine.value());
          const int copiedRank = syncPostStatusRank(*copied.value());
          if (mineRank != copiedRank) return copiedRank > mineRank;
          return std::nullopt;
        }
        if (syncKeyPrefix(key) != sync_prefix::kSecrets) return std::nullopt;
        return preferSyncCopy(key, before, theirs);
      });
  mergeSyncAccountEdits(pulled.document, before, theirs);
}

// The same entry: its value (by hash), time, writer and kind.
bool sameSyncRecord(const SyncRecord& a, const SyncRecord& b) {
  return a.deleted() == b.deleted() && a.hash() == b.hash() && a.at() == b.at() &&
         a.by() == b.by() && a.mergedInto() == b.mergedInto();
}

// The time of the newest write a document shows: its writer's "seenAt".
std::optional<Timestamp> newestSeen(const SyncDocument& document) {
  std::optional<Timestamp> newest;
  for (const auto& [id, device] : document.devices) {
    if (!newest || device.seenAt > *newest) newest = device.seenAt;
  }
  return newest;
}

}  // namespace

// Tombstones go after kSyncTombstoneLifetime, so a file or copy written before the last pass
// here minus that lifetime may hold items whose deletion nobody remembers any more: merged in,
// they would come back. Such a file is a restored or replayed one, since every pass rewrites the
// file at least once a quarter hour.
std::optional<Timestamp> SyncEngine::pruneHorizon() const {
  const SyncState state = SyncState::fromJson(stateStore_.read());
  if (!state.lastSyncAt) return std::nullopt;
  return *state.lastSyncAt - kSyncTombstoneLifetime;
}

SyncPulledFile SyncEngine::pullFile() {
  SyncPulledFile pulled;
  const std::optional<Timestamp> horizon = pruneHorizon();
  auto beforeHorizon = [&](const SyncDocument& document) {
    const std::optional<Timestamp> written = newestSeen(document);
    return horizon && written && *written < *horizon;
  };
  auto blob = backend_.read();
  {
    std::lock_guard guard(cacheMutex_);
    // A file read without a version cannot be compared with a later look.
    seen_ = blob && !blob->version ? SyncVersionLook{}
                                   : SyncVersionLook{true, blob ? blob->version : std::nullopt};
  }
  if (blob) {
    pulled.exists = true;
    pulled.version = blob->version;
    std::optional<SyncDocument> cached;
    {
      std::lock_guard guard(cacheMutex_);
      if (blob->version && blob->version == cachedVersion_ && cached_) cached = cached_->copy();
    }
    // Its bytes are let go of as they are read, or at once when the file is known.
    pulled.document = cached ? std::move(*cached) : openSyncFile(cipher_, std::move(blob->bytes));
    std::vector<std::uint8_t>().swap(blob->bytes);
    if (beforeHorizon(pulled.document)) {
      log_.warn("The sync file was written before deletions this device no longer remembers: " +
                std::string("not using it"));
      fileBehind_ = true;
      throw SyncFileBehind();
    }
  }
  auto noteMain = [&] {
    if (pulled.main) return;
    pulled.main = pulled.document.copy();
    pulled.mainRecordsHash = hashWithoutDevices(pulled.document);
  };
  // How late the writes came, from the file and from each copy as its writer made it.
  const bool noteLate = backend_.deliveryDelay() > std::chrono::milliseconds::zero();
  if (pulled.exists) noteClocks(pulled.document);
  if (noteLate && pulled.exists) noteDeliveries(pulled.document);
  // A post a copy holds exactly as the file does changes nothing when folded in: left out as it
  // is read, so that a copy of a large file is not held whole beside the file.
  const auto foldNeeds = [&](const std::string& key, const SyncRecord& record) {
    if (syncKeyPrefix(key) != sync_prefix::kPost) return true;
    auto held = pulled.document.records.find(key);
    return held == pulled.document.records.end() || !sameSyncRecord(held->second, record);
  };
  // One copy at a time, each let go of as it is read: the file and one copy at most are held.
  backend_.eachConflictCopy([&](SyncSideCopy& copy) {
    noteMain();
    try {
      const SyncDocument theirs = openSyncFile(cipher_, std::move(copy.bytes), foldNeeds);
      if (beforeHorizon(theirs)) {
        log_.warn("Not merging " + copy.name + ": it was written before deletions this device " +
                  "no longer remembers");
        return;
      }
      noteClocks(theirs);
      if (noteLate) noteDeliveries(theirs);
      foldSideCopy(pulled, theirs);
      pulled.copies.push_back(std::move(copy));
      pulled.copyDevices.push_back(theirs.devices);
      pulled.copyWriters.push_back(theirs.writtenBy);
    } catch (const BackupException& error) {
      log_.warn("Not merging " + copy.name + ": " + error.message());
    }
  });
  if (noteLate) {
    lastLookedAt_ = clock_();
    warnIfLate();
  }
  if (!dryRun_) noteClockDisagreements(pulled.document);
  if (ownWriteUnshown(pulled)) {
    noteMain();
    // What the copy will bring, without its claims and leases: those act only once the file
    // itself shows them, so a claim the storage set aside is made again and waits again.
    SyncDocument own = ownWrite_->copy();
    own.claims.clear();
    own.leases.clear();
    foldSideCopy(pulled, own, true);
    pulled.ownWriteFolded = true;
    log_.info("The sync file moved on without this device's last write: merging it back in");
  }
  refuseOlderFile(pulled);
  return pulled;
}

// A cloud that makes conflict copies on its server keeps the file another device uploaded first
// and sets this device's clashing write aside as a copy, which comes back only later, through
// the cloud. Meanwhile the file shows this device as of its write before, older than it last
// wrote, and would be refused as an older file. It is none when it is of the same lineage as
// that write and shows another device newer than the write did: a file from before the write
// would show none newer, since the write was made from it.
// The write is then what the copy will bring, and is folded in as the copy would be. Forgotten
// once a file shows it, and on a restart: the copy then settles it when it arrives.
bool SyncEngine::ownWriteUnshown(const SyncPulledFile& pulled) {
  if (!ownWrite_ || !pulled.exists) return false;
  auto written = ownWrite_->devices.find(deviceId_);
  auto shown = pulled.document.devices.find(deviceId_);
  if (written == ownWrite_->devices.end() ||
      (shown != pulled.document.devices.end() && shown->second.seenAt >= written->second.seenAt)) {
    ownWrite_.reset();
    return false;
  }
  const auto& lineage = pulled.document.lineage;
  if ((lineage ? lineage->id : std::string()) !=
      (ownWrite_->lineage ? ownWrite_->lineage->id : std::string())) {
    return false;
  }
  // The file itself, without the copies beside it.
  const SyncDocument& inFile = pulled.main ? *pulled.main : pulled.document;
  return std::any_of(inFile.devices.begin(), inFile.devices.end(), [&](const auto& each) {
    if (each.first == deviceId_) return false;
    auto theirs = ownWrite_->devices.find(each.first);
    return theirs == ownWrite_->devices.end() || each.second.seenAt > theirs->second.seenAt;
  });
}

// A file in which a device was last seen earlier than this device already saw it (itself
// included, as it last wrote), or that lacks a device it saw there, is an older state: a
// restored or replayed copy, or a write the storage lost. Taking it would bring back what was
// deleted since, undo edits and make published posts due again, and writing over it would bury
// the newer state. So it is used neither way; every pass says so until a newer file appears or
// the user sets sync up again. No file at all holds nothing old: this device sends its own.
//
// A file made anew after the old one was deleted starts a lineage of its own and lacks every
// device that has not written it yet; it is not an older file. It is told apart by its lineage:
// one this device never saw, of a generation no lower than the one it knew. Any copy of an
// earlier file is of an earlier generation or of a lineage this device left, and is refused as
// before; the devices a file made anew does show must still be no older than seen here.
void SyncEngine::refuseOlderFile(SyncPulledFile& pulled) const {
  fileBehind_ = false;
  pulled.madeAnew = false;
  if (!pulled.exists) return;
  const SyncState state = SyncState::fromJson(stateStore_.read());
  const std::optional<SyncLineage>& lineage = pulled.document.lineage;
  auto refuse = [&](const std::string& why) {
    log_.warn(why + ": not using it");
    fileBehind_ = true;
    throw SyncFileBehind();
  };
  const std::int64_t generation = state.lineage ? state.lineage->generation : 0;
  pulled.concurrentLineage = false;
  if (lineage && (!state.lineage || state.lineage->id != lineage->id)) {
    // Every lineage this device's file took the place of, and those it left itself.
    std::set<std::string> replaced(state.formerLineages.begin(), state.formerLineages.end());
    if (state.lineage) replaced.merge(lineagesReplacedBy(*state.lineage));
    const std::set<std::string> theirs = lineagesReplacedBy(*lineage);
    if (replaced.contains(lineage->id)) {
      // A file of a lineage this one took the place of is an older one, unless it moved on
      // since: devices that kept to it without learning of the merge (the write that told them
      // became a conflict copy) write on in it. It shows one of them newer than seen here, and
      // merges again, into the same lineage as before.
      const bool movedOn = std::any_of(
          pulled.document.devices.begin(), pulled.document.devices.end(), [&](const auto& each) {
            auto seen = state.seen.find(each.first);
            return each.first != deviceId_ &&
                   (seen == state.seen.end() || each.second.seenAt > seen->second);
          });
      if (!state.lineage || !movedOn) {
        refuse("The sync file is a copy of one made before the file this device last used");
      }
      pulled.madeAnew = true;
      pulled.concurrentLineage = true;
    } else if (state.lineage && theirs.contains(state.lineage->id)) {
      // Made by a device that synced with a file of this device's lineage and found it gone.
      pulled.madeAnew = true;
    } else if (state.lineage &&
               (std::any_of(theirs.begin(), theirs.end(),
                            [&](const std::string& id) { return replaced.contains(id); }) ||
                (lineage->after && lineage->after->empty() && state.lineage->after &&
                 state.lineage->after->empty()))) {
      // Made anew at about the same time as this device's own file, after the same earlier
      // one: devices that each found the file gone before any saw another's. Neither is older;
      // both lineages merge into one, the same on every device whatever the cloud kept (see
      // makePlan), and a device whose own lineage has a higher generation is no exception.
      pulled.madeAnew = true;
      pulled.concurrentLineage = true;
    } else {
      if (lineage->generation < generation) {
        refuse("The sync file is a copy of one made before the file this device last used");
      }
      // Two devices that each began a file at once (before either saw the other's) made
      // theirs after nothing: the one kept is taken by the usual rule, once it shows them both.
      pulled.madeAnew = lineage->generation > generation && lineage->after &&
                        *lineage->after == (state.lineage ? state.lineage->id : std::string());
    }
  }
  for (const auto& [id, seenAt] : state.seen) {
    auto device = pulled.document.devices.find(id);
    // No device's entry ever leaves the file: one missing is one the file never had yet,
    // unless the file was made anew since.
    const bool missing = device == pulled.document.devices.end();
    // A file made anew shows its maker's knowledge of the others, which may be older.
    if (pulled.madeAnew) continue;
    if (!missing && device->second.seenAt >= seenAt) continue;
    refuse("The sync file shows " + id + " as of " +
           (missing ? std::string("never") : formatTimestamp(device->second.seenAt)) +
           ", older than " + formatTimestamp(seenAt) + " seen here");
  }
  if (pulled.madeAnew) {
    log_.info("The sync file was made anew since this device last synced: merging with it");
  }
}

// A file gone after this device used one (deleted by someone, or lost by a cloud client) is
// made anew with what this device knew of the group: every device as last seen and every claim
// and live lease. Made of this device's own items alone, it would show this device alone, and
// every shared post due would go out here at once, also where its holder publishes it. A file
// another device made anew at the same time gets what this device knew and it lacks, the same
// way; a claim it holds stays as it holds it.
void SyncEngine::carryKnownGroup(SyncDocument& document, const SyncState& state) const {
  const std::optional<SyncDocument> cached = cachedDocument();
  if (cached) {
    for (const auto& [id, device] : cached->devices) {
      auto [held, added] = document.devices.try_emplace(id, device);
      if (!added && held->second.seenAt < device.seenAt) held->second = device;
    }
    for (const auto& [postId, claim] : cached->claims) document.claims.try_emplace(postId, claim);
    for (const auto& [key, lease] : cached->leases) {
      auto [held, added] = document.leases.try_emplace(key, lease);
      if (!added && held->second.until < lease.until) held->second = lease;
    }
  }
  for (const auto& [id, seenAt] : state.seen) {
    auto [device, added] = document.devices.try_emplace(id, SyncDeviceInfo{{}, {}, {}, seenAt});
    if (!added && device->second.seenAt < seenAt) device->second = device->second.seen(seenAt);
  }
  for (const auto& [postId, by] : state.claims) {
    document.claims.try_emplace(postId, SyncClaim{by, state.lastSyncAt.value_or(clock_()), false});
  }
}

SyncSource* SyncEngine::sourceOf(const std::string& key) const {
  auto found = sources_.find(syncKeyPrefix(key));
  return found == sources_.end() ? nullptr : found->second.get();
}

SyncPlan SyncEngine::makePlan(SyncState state, SyncPulledFile pulled) {
  SyncPlan plan;
  plan.now = clock_();
  const Timestamp now = plan.now;
  plan.fileHash = pulled.document.contentHash();
  plan.remote = pulled.document.records;
  plan.joining = !state.joined;

  std::vector<std::string> keys;
  std::set<std::string> seenKeys;
  auto addKey = [&](const std::string& key) {
    if (seenKeys.insert(key).second) keys.push_back(key);
  };

  std::vector<Json> localAccounts;
  std::set<std::string> localAccountIds;
  for (const auto& [prefix, source] : sources_) {
    for (auto& [id, item] : source->snapshot()) {
      const std::string key = syncKey(prefix, id);
      if (prefix == sync_prefix::kAccount) {
        localAccounts.push_back(item.value);
        localAccountIds.insert(id);
      }
      plan.localItems.insert_or_assign(key, std::move(item));
    }
  }
  state.settleKeyedHashes(
      stateStore_.hashKey(),
      [&](const std::string& key) -> std::optional<std::string> {
        auto local = plan.localItems.find(key);
        if (local == plan.localItems.end()) return std::nullopt;
        return syncHash(local->second.value);
      },
      [&](const std::string& key) { return recordOf(pulled.document.records, key); });
  // What an unfinished pass stored from the file is what both sides held then. An item that
  // was new here and is here now arrived with that pass, whatever it was edited to since.
  // One that landed and is gone now was deleted here since it arrived.
  for (const auto& [key, hash] : state.receiving) {
    auto local = plan.localItems.find(key);
    auto landedHere = landedHere_.find(key);
    if (landedHere != landedHere_.end() && landedHere->second == hash) state.landed.insert(key);
    if (state.landed.contains(key) ||
        (local != plan.localItems.end() &&
         (state.arriving.contains(key) || syncHash(local->second.value) == hash))) {
      state.base[key] = hash;
    }
  }
  // What an unfinished pass wrote is what both sides held, once the file shows it arrived.
  // A new item it wrote that is gone here since was deleted here, whatever the file shows: the
  // write may still turn up (a conflict copy, a late upload, a file put back to before it), and
  // then it would pass for news. Agreed on what was written, the deletion goes to the file. An
  // item agreed before keeps that base, which the file may still hold; what was written of it is
  // noted as sent and deleted since, so that the write turning up later is no news either.
  auto own = pulled.document.devices.find(deviceId_);
  const bool sendingLanded = state.sendingAt && own != pulled.document.devices.end() &&
                             own->second.seenAt >= *state.sendingAt;
  for (const auto& [key, hash] : state.sending) {
    const SyncRecord* record = recordOf(pulled.document.records, key);
    if (sendingLanded || (record && !record->deleted() && record->hash() == hash) ||
        (!plan.localItems.contains(key) && !state.base.contains(key))) {
      state.base[key] = hash;
    } else if (!plan.localItems.contains(key) && state.base.at(key) != hash) {
      state.sentDeleted[key] = hash;
    }
  }
  plan.usedNotes = !state.receiving.empty() || !state.sending.empty() || !state.retiring.empty() ||
                   !state.mergedOver.empty() || !state.mergedOverNothing.empty();
  state.retiring.clear();
  state.mergedOver.clear();
  state.mergedOverNothing.clear();
  state.receiving.clear();
  state.arriving.clear();
  state.landed.clear();
  state.sending.clear();
  state.sendingAt.reset();
  for (const auto& [key, item] : plan.localItems) addKey(key);
  plan.here = SyncSideSummary::ofAccounts(localAccounts);

  const Timestamp linkCutoff = now - kSyncTombstoneLifetime;
  SyncAccountLinks rememberedLinks;
  for (const auto& [retired, alias] : state.aliases) {
    if (alias.at < linkCutoff) continue;
    plan.recentLinks[retired] = alias;
    rememberedLinks[retired] = alias.into;
  }

  SyncDocument& document = pulled.document;
  // No file: the one this pass writes starts a lineage of its own, which takes the place of
  // every lineage the last one did.
  if (!pulled.exists) {
    document.lineage =
        SyncLineage{lineageId_(), (state.lineage ? state.lineage->generation : 0) + 1,
                    state.lineage ? std::optional<std::string>(state.lineage->id)
                                  : (state.joined ? std::optional<std::string>("") : std::nullopt)};
    if (state.lineage) {
      const std::set<std::string> before = lineagesReplacedBy(*state.lineage);
      document.lineage->replaces =
          boundedLineages({}, std::vector<std::string>(before.begin(), before.end()));
    }
    if (state.joined) carryKnownGroup(document, state);
  }
  // Two lineages made anew concurrently become one: the one with the smaller id, on every
  // device, naming the other among those it replaced, so that a file of the other met later
  // is an older one everywhere. Whichever the cloud kept, the devices end on the same.
  if (pulled.concurrentLineage && document.lineage && state.lineage) {
    const SyncLineage& mine = *state.lineage;
    const SyncLineage& theirs = *document.lineage;
    const bool keepMine = mine.id < theirs.id;
    SyncLineage kept = keepMine ? mine : theirs;
    const SyncLineage& other = keepMine ? theirs : mine;
    kept.generation = std::max(mine.generation, theirs.generation);
    const std::set<std::string> replacedByOther = lineagesReplacedBy(other);
    kept.replaces = boundedLineages(boundedLineages({other.id}, kept.replaces),
                                    {replacedByOther.begin(), replacedByOther.end()});
    std::erase(kept.replaces, kept.id);
    log_.info("The sync file was made anew on another device too: merging both into one");
    document.lineage = std::move(kept);
    carryKnownGroup(document, state);
  }
  // A file made anew shows its maker's knowledge of the group, which may be older than this
  // device's: what this device saw of each device stays seen.
  if (pulled.madeAnew) {
    for (const auto& [id, seenAt] : state.seen) {
      auto device = document.devices.find(id);
      if (device != document.devices.end() && device->second.seenAt < seenAt) {
        device->second = device->second.seen(seenAt);
      }
    }
  }
  std::map<std::string, Json> fileAccounts;
  std::vector<Json> fileAccountValues;
  for (const auto& [key, record] : document.records) {
    if (syncKeyPrefix(key) != sync_prefix::kAccount || record.deleted()) continue;
    if (record.value() && record.value()->is_object()) {
      fileAccounts[syncKeyId(key)] = *record.value();
      fileAccountValues.push_back(*record.value());
    }
  }
  const SyncAccountLinks twins = pairSyncTwins(
      fileAccounts, recordedSyncLinks(document, rememberedLinks), plan.joining,
      [&](const std::string& id) { return pulled.newAccountIds.contains(id); },
      [](const std::string&) { return true; }, {});
  plan.file = SyncSideSummary::ofAccounts(fileAccountValues);
  plan.file.accounts -= static_cast<int>(twins.size());

  if (plan.joining) plan.seed = state.seed ? *state.seed : chooseSyncSeed(plan.file, plan.here);
  bool newDevice = false;
  if (!plan.joining) {
    for (const auto& [id, device] : document.devices) {
      if (id != deviceId_ && (!state.seen.contains(id) || state.meeting.contains(id))) {
        newDevice = true;
      }
    }
  }

  for (const auto& [key, record] : document.records) addKey(key);
  for (const auto& [key, hash] : state.base) addKey(key);

  for (const std::string& key : keys) {
    SyncSource* source = sourceOf(key);
    const std::string id = syncKeyId(key);
    if (!source || !source->handles(id)) continue;
    SyncKeyContext context;
    context.now = now;
    context.deviceId = deviceId_;
    context.joining = plan.joining;
    context.hereSeeds = plan.seed == SyncSeed::thisDevice;
    context.newDevice = newDevice;
    context.appliesDeletions = source->appliesDeletions();
    context.localAccount = itemValue(plan.localItems, syncKey(sync_prefix::kAccount, id));
    context.fileAccount = liveValue(plan.remote, syncKey(sync_prefix::kAccount, id));
    context.localSecrets = itemValue(plan.localItems, syncKey(sync_prefix::kSecrets, id));
    context.fileSecrets = recordOf(plan.remote, syncKey(sync_prefix::kSecrets, id));
    context.joinMerge = [source, id](const Json& here, const Json& there, bool hereWins) {
      return source->joinMerge(id, here, there, hereWins);
    };
    auto local = plan.localItems.find(key);
    auto base = state.base.find(key);
    std::optional<std::string> baseHash =
        base == state.base.end() ? std::nullopt : std::optional<std::string>(base->second);
    // A value this device wrote and deleted since, met in the file: agreed on, so the deletion
    // goes to the file.
    if (auto sent = state.sentDeleted.find(key);
        sent != state.sentDeleted.end() && local == plan.localItems.end()) {
      const SyncRecord* record = recordOf(plan.remote, key);
      if (record && !record->deleted() && record->hash() == sent->second) baseHash = sent->second;
    }
    // The keys of an account that left this device without being deleted here stay out of
    // sight: when the file brings the account back, their absence is no deletion made here.
    if (syncKeyPrefix(key) == sync_prefix::kSecrets && !context.localAccount &&
        context.fileAccount && !state.base.contains(syncKey(sync_prefix::kAccount, id))) {
      baseHash.reset();
    }
    // A file made anew holds what its maker held, which may be older than what was agreed
    // here: a value that differs from the agreed one is a concurrent write, for the conflict
    // rules to decide, and an item deleted here since stays deleted.
    if (pulled.madeAnew && baseHash) {
      const SyncRecord* record = recordOf(plan.remote, key);
      if (record && (record->deleted() || record->hash() != *baseHash)) {
        if (local != plan.localItems.end()) {
          baseHash.reset();
        } else if (!record->deleted()) {
          baseHash = record->hash();
        }
      }
    }
    const SyncKeyDecision decision =
        decideSyncKey(key, local == plan.localItems.end() ? nullptr : &local->second,
                      recordOf(document.records, key), baseHash, context);
    if (decision.conflict) ++plan.conflicts;
    if (decision.fileRecord) document.records.insert_or_assign(key, *decision.fileRecord);
    if (decision.sent) plan.sentKeys.insert(key);
    if (decision.apply) plan.applies[key] = *decision.apply;
    if (decision.newBase) plan.newBase[key] = *decision.newBase;
  }

  dropKeysOfDeletedAccounts(plan, state.base, document);

  SyncDuplicateMergeInput input;
  input.now = now;
  input.deviceId = deviceId_;
  input.joining = plan.joining;
  input.pulled = &plan.remote;
  input.newAccountIds = pulled.newAccountIds;
  input.localAccountIds = localAccountIds;
  input.rememberedLinks = rememberedLinks;
  input.remapAccountIds = [this](const std::string& key, const Json& value,
                                 const SyncAccountLinks& resolved) -> std::optional<Json> {
    SyncSource* source = sourceOf(key);
    if (!source || !source->handles(syncKeyId(key))) return std::nullopt;
    return source->remapAccountIds(syncKeyId(key), value, resolved);
  };
  SyncDuplicateMerge merged = mergeSyncDuplicates(document, input, plan.sentKeys);
  for (const auto& [retired, into] : merged.localLinks) plan.recentLinks[retired] = {into, now};
  for (const auto& [retired, link] : merged.recordedLinks) {
    if (!plan.recentLinks.contains(retired) && link.first >= linkCutoff) {
      plan.recentLinks[retired] = {link.second, link.first};
    }
  }
  for (const auto& [key, value] : merged.writes) {
    plan.applies.erase(key);
    if (value) {
      plan.newBase[key] = syncHash(*value);
    } else {
      plan.newBase.erase(key);
    }
  }
  plan.mergeWrites = std::move(merged.writes);
  plan.merges = std::move(merged.merges);
  for (const auto& [retired, into] : plan.merges) {
    if (localAccountIds.contains(retired) && localAccountIds.contains(into)) {
      plan.localMerges.insert(retired);
    }
  }

  pruneSyncDocument(document, now, deviceId_, renewal_->heldRenewals());
  std::erase_if(plan.newBase, [&](const auto& entry) {
    return !document.records.contains(entry.first) && !plan.localItems.contains(entry.first);
  });
  addDefaultSyncClaims(document, now);

  plan.received = static_cast<int>(plan.applies.size() + plan.mergeWrites.size());
  plan.sent = static_cast<int>(plan.sentKeys.size());
  plan.state = std::move(state);
  plan.pulled = std::move(pulled);
  return plan;
}

// An account's keys belong to it: where the account's deletion holds in the file after the
// decisions, and the account is not kept here, its keys go too, here and in the file, also keys
// renewed here or elsewhere meanwhile and keys this device's store keeps out of sight while the
// account is away. So no sign-in outlives the account in a keychain or the file, and none comes
// back when a later edit of the account brings the account back. Accounts merged into another
// are left to the duplicate merge, which moves their keys.
void SyncEngine::dropKeysOfDeletedAccounts(SyncPlan& plan,
                                           const std::map<std::string, std::string>& base,
                                           SyncDocument& document) const {
  SyncSource* keys = sourceOf(syncKey(sync_prefix::kSecrets, ""));
  if (!keys) return;
  for (const auto& [accountKey, record] : document.records) {
    if (syncKeyPrefix(accountKey) != sync_prefix::kAccount || !record.deleted() ||
        record.mergedInto()) {
      continue;
    }
    const std::string id = syncKeyId(accountKey);
    auto stored = plan.applies.find(accountKey);
    if (stored != plan.applies.end() && stored->second) continue;
    if (!keys->handles(id)) continue;
    const std::string key = syncKey(sync_prefix::kSecrets, id);
    auto fileKeys = document.records.find(key);
    if (fileKeys != document.records.end() && !fileKeys->second.deleted()) {
      fileKeys->second = SyncRecord::tombstone(plan.now, deviceId_);
      plan.sentKeys.insert(key);
    }
    // Deleted here only where this device held them at the last agreement or holds them now,
    // so that an old deletion is not received again on every pass.
    if (plan.localItems.contains(key) || base.contains(key)) {
      plan.applies[key] = std::nullopt;
    } else {
      plan.applies.erase(key);
    }
    plan.newBase.erase(key);
  }
}

SyncEngine::Pass SyncEngine::executePlan(SyncPlan& plan) {
  std::map<std::string, std::string>& newBase = plan.newBase;
  auto restoreBase = [&](const std::string& key) {
    auto previous = plan.state.base.find(key);
    if (previous == plan.state.base.end()) {
      newBase.erase(key);
    } else {
      newBase[key] = previous->second;
    }
  };

  // Taken, not copied: a large join holds every value it receives there.
  std::map<std::string, std::optional<Json>> writes = std::move(plan.applies);
  plan.applies.clear();
  std::vector<std::string> heldDeletions;
  for (const auto& [key, value] : plan.mergeWrites) {
    if (value) {
      writes[key] = value;
    } else {
      heldDeletions.push_back(key);
    }
  }
  std::vector<std::string> puts;
  std::vector<std::string> deletions;
  for (const auto& [key, value] : writes) (value ? puts : deletions).push_back(key);
  std::vector<std::string> ordered = byApplyRank(std::move(puts));
  for (auto& key : byDeletionRank(std::move(deletions))) ordered.push_back(std::move(key));

  // Noted before anything is stored, so that a pass that stores the file's values and then
  // loses the race for the write, or dies, does not take them for edits made here next time.
  // Values exactly as the file held them; and what the duplicate merge stores over an item that
  // was new here or unchanged since the last agreement: left unnoted, a pass that dies would
  // leave it looking like an edit made here, which outlives a deletion and beats a later edit.
  // Agreed like that, the next pass takes the file's value for it and merges again. A merge over
  // an edit made here stays unnoted: agreeing to it would let the file's older value win.
  SyncState noted = plan.state;
  for (const auto& [key, value] : writes) {
    if (!value) continue;
    const Json* pulled = liveValue(plan.remote, key);
    auto local = plan.localItems.find(key);
    auto base = plan.state.base.find(key);
    const bool agreedHere =
        local == plan.localItems.end()
            ? base == plan.state.base.end()
            : base != plan.state.base.end() && base->second == syncHash(local->second.value);
    if ((pulled && syncHash(*pulled) == syncHash(*value)) ||
        (plan.mergeWrites.contains(key) && agreedHere)) {
      noted.receiving[key] = syncHash(*value);
      if (local == plan.localItems.end()) noted.arriving.insert(key);
    }
    // The merge puts only the surviving account and its keys under these prefixes.
    const std::string prefix = syncKeyPrefix(key);
    if (plan.mergeWrites.contains(key) &&
        (prefix == sync_prefix::kAccount || prefix == sync_prefix::kSecrets)) {
      if (pulled) {
        noted.mergedOver[key] = syncHash(*pulled);
      } else {
        noted.mergedOverNothing.insert(key);
      }
    }
  }
  // This device's own connections the merge retires, as they are here now.
  for (const auto& [retired, into] : plan.merges) {
    for (const std::string_view prefix : {sync_prefix::kAccount, sync_prefix::kSecrets}) {
      const std::string key = syncKey(prefix, retired);
      auto local = plan.localItems.find(key);
      auto write = plan.mergeWrites.find(key);
      if (local == plan.localItems.end() || write == plan.mergeWrites.end() || write->second ||
          recordOf(plan.remote, key)) {
        continue;
      }
      noted.retiring[key] = syncHash(local->second.value);
    }
  }
  if (!noted.retiring.empty()) noted.aliases = plan.recentLinks;
  // What is stored here from now on is as new as the file shows every device: a later file
  // that shows one of them earlier, or not at all, is an older state, to be refused even when
  // this pass never gets to save what it saw. Otherwise a post stored here from a file that
  // showed another device's claim could, after a restart, meet a file from before that device
  // and be claimed and published here too. Devices new here stay new to the next pass.
  if (!noted.receiving.empty() || !noted.retiring.empty()) {
    for (const auto& [id, device] : plan.pulled.document.devices) {
      auto [seen, added] = noted.seen.try_emplace(id, device.seenAt);
      if (added && id != deviceId_) noted.meeting.insert(id);
      if (seen->second < device.seenAt) seen->second = device.seenAt;
    }
    stateStore_.write(noted.toJson());
  }

  // The retired copies go only once the surviving account is here: its put may be a plain
  // apply of the file's record rather than a write of the merge itself.
  std::set<std::string> survivors;
  for (const auto& [retired, into] : plan.merges) survivors.insert(into);
  auto guardsMerge = [&](const std::string& key) {
    if (plan.mergeWrites.contains(key)) return true;
    const std::string prefix = syncKeyPrefix(key);
    return (prefix == sync_prefix::kAccount || prefix == sync_prefix::kSecrets) &&
           survivors.contains(syncKeyId(key));
  };
  bool mergeFailed = false;
  std::map<std::string, std::vector<std::string>> landed;
  // Decided from the snapshot: stored only if the item is still as it was then, so that a post
  // marked published, or an edit saved, meanwhile is never overwritten. The next pass decides
  // again from the old base.
  auto expectedOf = [&](const std::string& key) {
    auto before = plan.localItems.find(key);
    return before == plan.localItems.end()
               ? std::nullopt
               : std::optional<std::string>(syncHash(before->second.value));
  };
  auto changedHere = [&](const std::string& key) {
    log_.info(key + " changed here while syncing; it is decided again next time");
    restoreBase(key);
    if (guardsMerge(key)) mergeFailed = true;
  };
  auto stored = [&](const std::string& key, bool put) {
    if (put) landed[syncKeyPrefix(key)].push_back(syncKeyId(key));
    // Noted at once, so that a pass that dies further on leaves a deletion made here later
    // recognisable as one. The key alone: the whole state for each item made a large join
    // cost the square of its items.
    if (noted.receiving.contains(key)) {
      // Kept in memory too, for a next pass in this process when the note cannot be saved.
      landedHere_[key] = noted.receiving.at(key);
      noted.landed.insert(key);
      stateStore_.noteLanded(key, noted.receiving.at(key));
    }
  };
  // A value handed to its source is let go of here: a store that keeps it whole (the dry run's)
  // would otherwise hold every received value twice by the end.
  auto release = [&](const std::string& key) {
    if (std::optional<Json>& value = writes.at(key)) *value = Json();
  };
  auto storeOne = [&](const std::string& key) {
    SyncSource* source = sourceOf(key);
    if (!source) return;
    const bool put = writes.at(key).has_value();
    try {
      const bool done = source->applyIf(syncKeyId(key), writes.at(key), expectedOf(key));
      release(key);
      if (!done) {
        changedHere(key);
        return;
      }
      stored(key, put);
    } catch (const std::exception& error) {
      release(key);
      log_.warn("Could not store " + key + " from the sync file: " + error.what());
      restoreBase(key);
      if (guardsMerge(key)) mergeFailed = true;
    }
  };
  for (std::size_t next = 0; next < ordered.size();) {
    // The puts that follow of one source go to it together, for a source that stores many at
    // once. They are noted once all are stored: a death in between leaves each as it is found
    // at the next start, as one before the note of a single item does.
    SyncSource* source = sourceOf(ordered[next]);
    std::size_t end = next;
    std::vector<SyncSource::PutIf> puts;
    while (source && end < ordered.size() && writes.at(ordered[end]) &&
           sourceOf(ordered[end]) == source) {
      const std::string& key = ordered[end];
      puts.push_back(SyncSource::PutIf{syncKeyId(key), &*writes.at(key), expectedOf(key)});
      ++end;
    }
    std::optional<std::vector<bool>> answers;
    if (puts.size() > 1) {
      try {
        answers = source->applyAllIf(puts);
      } catch (const std::exception& error) {
        // None was stored: each is tried alone, so that one the store refuses holds back no
        // other.
        log_.warn(std::string("Could not store ") + std::to_string(puts.size()) +
                  " items from the sync file at once; trying each: " + error.what());
      }
    }
    const std::size_t until = std::max(end, next + 1);
    if (!answers || answers->size() != puts.size()) {
      for (; next < until; ++next) storeOne(ordered[next]);
      continue;
    }
    for (std::size_t n = 0; n < puts.size(); ++n) {
      const std::string& key = ordered[next + n];
      release(key);
      if (!(*answers)[n]) {
        changedHere(key);
        continue;
      }
      try {
        stored(key, true);
      } catch (const std::exception& error) {
        log_.warn("Could not store " + key + " from the sync file: " + error.what());
        restoreBase(key);
        if (guardsMerge(key)) mergeFailed = true;
      }
    }
    next = until;
  }

  // A source may refuse silently or store a normalised value: the base follows what is here.
  for (const auto& [prefix, ids] : landed) {
    const auto stored = sources_.at(prefix)->storedHashes(ids);
    for (const std::string& id : ids) {
      const std::string key = syncKey(prefix, id);
      auto hash = stored.find(id);
      if (hash == stored.end()) {
        log_.warn(key + " from the sync file did not land here; trying again next time");
        restoreBase(key);
        if (guardsMerge(key)) mergeFailed = true;
      } else {
        newBase[key] = hash->second;
      }
    }
  }

  SyncPulledFile& pulled = plan.pulled;
  SyncDocument& document = pulled.document;
  const Timestamp writeAt = writeTime(document);
  noteBeforeWriting(plan, noted, writeAt);
  auto own = document.devices.find(deviceId_);
  const std::string content = document.contentHash();
  // Conflict copies, and this device's own write that became one, make a write only when they
  // brought the file something besides the "seen" of devices it holds: every device looks after
  // its own.
  // Carried on by every device that meets them, the "seen" of the others would make each such
  // write clash with the next over a late cloud, and every clash another copy, for as long as
  // the devices run. The "seen" this device refreshes is its own as the file itself shows it:
  // a refresh the storage set aside is made again.
  const std::optional<SyncDocument>& folded = pulled.main;
  const SyncDocument& inFile = folded ? *folded : document;
  auto ownInFile = inFile.devices.find(deviceId_);
  // With copies folded in, what the pass changed is judged against the file itself (below):
  // against the file and the copies, what the pass drops of a copy (a lease run out, the claim
  // on a post since published) would look like news, and a copy kept would make every pass
  // write.
  const bool ownNews = (!folded && content != plan.fileHash) ||
                       (!pulled.exists && !document.records.empty()) ||
                       own == document.devices.end() || ownInFile == inFile.devices.end() ||
                       plan.now - ownInFile->second.seenAt >= kSyncSeenRefresh;
  // A device the file itself lacks (its first write set aside) is news: none of its later
  // writes could be taken here otherwise.
  const bool foldNews =
      folded &&
      (hashWithoutDevices(document) != pulled.mainRecordsHash ||
       std::any_of(document.devices.begin(), document.devices.end(),
                   [&](const auto& each) { return !inFile.devices.contains(each.first); }));
  const bool mustWrite = ownNews || foldNews;
  std::optional<std::string> version = pulled.version;
  if (mustWrite) {
    version = writeFile(pulled, document, writeAt);
  } else {
    {
      std::lock_guard guard(cacheMutex_);
      // The file as it is, without the "seen" the copies alone hold.
      cached_ = inFile.copy();
      cachedVersion_ = pulled.version;
    }
    // A copy that holds a later "seen" of a device than the file stays until that device's own
    // write shows it: taken away here, the device would find its write gone and the file older
    // than it last wrote. Every other copy holds nothing the file lacks.
    for (std::size_t n = 0; n < pulled.copies.size(); ++n) {
      const auto& devices = pulled.copyDevices.at(n);
      const bool later = std::any_of(devices.begin(), devices.end(), [&](const auto& each) {
        auto shown = inFile.devices.find(each.first);
        return shown == inFile.devices.end() || shown->second.seenAt < each.second.seenAt;
      });
      if (!later && copyMayGo(pulled, n)) backend_.removeConflictCopy(pulled.copies[n]);
    }
  }

  for (const auto& [retired, into] : plan.merges) {
    log_.info("Account " + retired + " is " + into + " in the sync file: merged into one");
  }
  if (!mergeFailed) {
    for (const std::string& key : byApplyRank(heldDeletions)) {
      SyncSource* source = sourceOf(key);
      if (!source) continue;
      try {
        source->apply(syncKeyId(key), std::nullopt);
      } catch (const std::exception& error) {
        log_.warn("Could not remove the merged copy " + key + " here yet: " + error.what());
      }
    }
  }

  SyncState state;
  state.base = newBase;
  state.joined = true;
  state.lastSyncAt = plan.now;
  for (const auto& [postId, claim] : document.claims) state.claims[postId] = claim.by;
  // Not written, what is seen of the devices is what the file itself shows: a "seen" only a
  // copy held would make the next file from another device look older.
  for (const auto& [id, device] : (mustWrite ? document : inFile).devices) {
    state.seen[id] = device.seenAt;
  }
  state.aliases = plan.recentLinks;
  state.claimsShown = plan.state.claimsShown;
  state.lineage = document.lineage ? document.lineage : plan.state.lineage;
  state.formerLineages = plan.state.formerLineages;
  if (plan.state.lineage && state.lineage && plan.state.lineage->id != state.lineage->id) {
    state.formerLineages.push_back(plan.state.lineage->id);
    if (state.formerLineages.size() > kFormerLineagesKept) {
      state.formerLineages.erase(state.formerLineages.begin());
    }
  }
  // A lineage left once and merged into again is this device's own once more.
  if (state.lineage) std::erase(state.formerLineages, state.lineage->id);
  stateStore_.write(state.toJson());
  landedHere_.clear();

  if (plan.received > 0 || plan.sent > 0) {
    std::string line =
        "Synced: " + std::to_string(plan.received) + " in, " + std::to_string(plan.sent) + " out";
    if (plan.conflicts > 0) line += ", " + std::to_string(plan.conflicts) + " on both sides";
    log_.info(line);
  }

  Pass done;
  done.report = SyncReport{plan.now, plan.received, plan.sent, plan.conflicts};
  done.remote.document = document.copy();
  done.remote.version = version;
  done.remote.exists = pulled.exists || mustWrite;
  return done;
}

// Saved before the file is written, so that a pass that dies or loses the race from here on
// leaves a state that still tells a deletion made here afterwards from news of the file: the
// values stored here exactly as the file held them are agreed now, and the values this pass
// writes and holds here are agreed once the file shows them.
void SyncEngine::noteBeforeWriting(const SyncPlan& plan, const SyncState& noted,
                                   Timestamp writeAt) {
  SyncState settled = noted;
  for (const auto& [key, hash] : noted.receiving) {
    auto here = plan.newBase.find(key);
    if (here == plan.newBase.end() || here->second != hash) continue;
    settled.base[key] = hash;
    settled.receiving.erase(key);
    settled.arriving.erase(key);
    settled.landed.erase(key);
  }
  for (const auto& [key, record] : plan.pulled.document.records) {
    if (record.deleted()) continue;
    auto here = plan.newBase.find(key);
    if (here == plan.newBase.end() || here->second != record.hash()) continue;
    const SyncRecord* before = recordOf(plan.remote, key);
    if (before && !before->deleted() && before->hash() == record.hash()) continue;
    settled.sending[key] = record.hash();
    settled.sendingAt = writeAt;
  }
  // Notes this plan used up go too, so that they never speak for a later write.
  if (settled != noted || (plan.usedNotes && noted.receiving.empty())) {
    stateStore_.write(settled.toJson());
  }
}

Timestamp SyncEngine::writeTime(const SyncDocument& document) const {
  Timestamp at = clock_();
  auto own = document.devices.find(deviceId_);
  if (own != document.devices.end() && at <= own->second.seenAt) {
    at = own->second.seenAt + std::chrono::microseconds(1);
  }
  return at;
}

std::optional<std::string> SyncEngine::writeFile(SyncPulledFile& pulled, SyncDocument& document,
                                                 Timestamp writeAt) {
  document.devices[deviceId_] = deviceInfo_.seen(writeAt);
  std::vector<std::uint8_t> bytes;
  if (!dryRun_) bytes = sealSyncFile(cipher_, document, deviceId_, writeAt);
  auto version = backend_.write(bytes, pulled.exists ? pulled.version : std::nullopt);
  document.writtenBy = deviceId_;
  ownWrite_ = document.copy();
  {
    std::lock_guard guard(cacheMutex_);
    cached_ = document.copy();
    cachedVersion_ = version;
    // A write that answered no version is read again by the next pass to learn it.
    if (version) {
      seen_ = SyncVersionLook{true, version};
    } else {
      seen_.reset();
    }
  }
  for (std::size_t n = 0; n < pulled.copies.size(); ++n) {
    if (copyMayGo(pulled, n)) backend_.removeConflictCopy(pulled.copies[n]);
  }
  return version;
}

// A conflict copy of this device's own write may be all the others ever get of that write: a
// cloud client that uploads late may not have sent the copy up yet, and the file this device
// merged it into may clash on its way up in turn. Taken away here, the copy never goes up, and
// the others, missing this device's "seen" and what it published, take it for gone. So it stays
// (merged again on each pass, which makes no write when it brings nothing new) until a file
// another device wrote shows this device as late as the copy does, or no other device was seen
// for as long as a device counts as active and the folder's delivery takes (a write of one still
// there may take that long), when nobody is left to miss it.
bool SyncEngine::copyMayGo(const SyncPulledFile& pulled, std::size_t n) const {
  if (pulled.copyWriters.at(n) != deviceId_) return true;
  const auto& copied = pulled.copyDevices.at(n);
  auto own = copied.find(deviceId_);
  if (own == copied.end()) return true;
  const SyncDocument& inFile = pulled.main ? *pulled.main : pulled.document;
  const Timestamp since = clock_() - kSyncActiveWindow - deliveryDelay();
  const bool othersActive = std::any_of(
      inFile.devices.begin(), inFile.devices.end(),
      [&](const auto& each) { return each.first != deviceId_ && each.second.seenAt >= since; });
  if (!othersActive) return true;
  if (inFile.writtenBy.empty() || inFile.writtenBy == deviceId_) return false;
  auto shown = inFile.devices.find(deviceId_);
  return shown != inFile.devices.end() && shown->second.seenAt >= own->second.seenAt;
}

}  // namespace tolvara
