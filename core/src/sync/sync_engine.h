// Keeps this device's synced items and the shared sync file in step, one pass at a time: read
// the file, decide key by key what moves which way, store what this device receives, write the
// file back with a conditional write when anything changed, and remember what both sides
// agreed on. Publish claims and renewal leases run their file steps through the same lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "storage/secret_store.h"
#include "sync/account_identity.h"
#include "sync/account_merge.h"
#include "sync/join_preview.h"
#include "sync/publish_claims.h"
#include "sync/sign_in_renewal.h"
#include "sync/sync_backend.h"
#include "sync/sync_document.h"
#include "sync/sync_file_steps.h"
#include "sync/sync_source.h"
#include "sync/sync_state_store.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class BackupCipher;

// A pass rewrites the file when this device's own "seenAt" in it is this old.
inline constexpr std::chrono::minutes kSyncSeenRefresh{15};
// A pass that lost the race to another device is tried this many times in all.
inline constexpr int kSyncPassTries = 5;
inline constexpr std::chrono::milliseconds kSyncConflictPause{200};
// Another device's write counts towards how late the folder delivers only when this device had
// looked at the file no longer than this before it showed: else it may have come long before.
inline constexpr std::chrono::minutes kSyncDeliveryWatch{5};
// How many of the latest such delays the claims' wait follows.
inline constexpr std::size_t kSyncDeliverySamples = 32;

struct SyncReport {
  Timestamp at{};
  int received = 0;
  int sent = 0;
  int conflicts = 0;
};

// The file as one pass pulled it, with the conflict copies merged into it.
struct SyncPulledFile {
  SyncDocument document;
  std::optional<std::string> version;
  bool exists = false;
  std::vector<SyncSideCopy> copies;
  // The devices' entries of each of them, and who wrote each.
  std::vector<std::map<std::string, SyncDeviceInfo>> copyDevices;
  std::vector<std::string> copyWriters;
  // The file itself, before the copies (or this device's own write) were folded in, and what it
  // holds besides the devices' entries; set when anything was folded in.
  std::optional<SyncDocument> main;
  std::string mainRecordsHash;
  std::set<std::string> newAccountIds;
  // The file was made anew since this device last agreed with one (a lineage it never saw,
  // not older than the one it knew): what it lacks is no deletion, what it holds may be older.
  bool madeAnew = false;
  // Made anew concurrently with the file this device used, after the same earlier one.
  bool concurrentLineage = false;
  // This device's last write, which the file does not show, was folded in as the conflict copy
  // it became.
  bool ownWriteFolded = false;
};

// What one pass decided, before anything was stored or written.
struct SyncPlan {
  Timestamp now{};
  SyncState state;
  SyncPulledFile pulled;
  // The file's records as pulled.
  std::map<std::string, SyncRecord> remote;
  std::map<std::string, SyncItem> localItems;
  bool joining = false;
  std::optional<SyncSeed> seed;
  SyncSideSummary here;
  SyncSideSummary file;
  std::set<std::string> localMerges;
  std::map<std::string, SyncAlias> recentLinks;
  std::string fileHash;
  // Writes of the duplicate merge (nothing inside: delete here).
  std::map<std::string, std::optional<Json>> mergeWrites;
  // What this device stores (nothing inside: delete here).
  std::map<std::string, std::optional<Json>> applies;
  std::map<std::string, std::string> newBase;
  // The stored state still holds the notes of an unfinished pass, which this plan used up.
  bool usedNotes = false;
  std::set<std::string> sentKeys;
  int received = 0;
  int sent = 0;
  int conflicts = 0;
  SyncAccountLinks merges;
};

// What leaving the sync group did about the scheduled posts this device shares with others.
struct SyncLeaving {
  // Posts scheduled here that the file shares with another device: another device publishes
  // them, so they must stop being scheduled here.
  std::vector<std::string> unschedule;
  // True once the file carried the claims to their new holder. False when the file was out of
  // reach: the others then wait until this device looks stale before they take over.
  bool handedOver = false;
};

// What a look at the storage's version says about the sync file since this engine last read or
// wrote it.
enum class SyncFileLook {
  unchanged,
  // Another device wrote it (or it came or went): a pass has something to read.
  changed,
  // The store cannot tell without reading the file.
  unknown,
};

// A timed pause between tries; the default waits on the engine's own condition.
using SyncPause = std::function<void(std::chrono::milliseconds)>;

struct SyncEngineOptions {
  // Where account keys live; needed only by renew.
  SecretStore* secrets = nullptr;
  Clock clock = systemClock;
  std::optional<Logger> log;
  SyncPause pause;
  // The wait between looks at another device's renewal.
  SyncSignInRenewal::Wait renewalWait;
  // Starts a pass without waiting for it, after a renewal made without the file; default: a
  // pass on a thread of the engine's own.
  SyncSignInRenewal::PassSoon passSoon;
  // The id of each lineage this device starts; default: a random (version 4) UUID.
  std::function<std::string()> lineageId;
};

// The sync file is older than what this device already saw of it; nothing of it is used.
class SyncFileBehind : public SyncBackendException {
 public:
  SyncFileBehind()
      : SyncBackendException(
            "The sync file is older than what this device last saw, so it was not used.", false) {}
};

// Its file steps are private: claims and leases reach them through SyncFileSteps.
class SyncEngine : public SyncFileSteps {
 public:
  SyncEngine(SyncBackend& backend, BackupCipher& cipher, SyncDeviceInfo deviceInfo,
             std::string deviceId, std::vector<std::shared_ptr<SyncSource>> sources,
             SyncStateStore& stateStore, SyncEngineOptions options = {});
  ~SyncEngine() override;

  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // One pass under the engine's lock, repeated after a lost race; throws backend and
  // envelope errors, and SyncConflict after the last try.
  SyncReport sync();
  // Asks the backend for the file's version only, never its bytes, under the engine's lock, and
  // compares it with what this engine last read or wrote. Throws backend errors.
  SyncFileLook look();
  // The devices of the file as this engine last read or wrote it.
  std::map<std::string, SyncDeviceInfo> devices() const;
  // The other devices whose clocks disagree with this one's by more than the claims bear, as
  // far as the file has shown for sure.
  std::vector<SyncClockDisagreement> clockDisagreements() const;
  // Called after every pass, whether it succeeded or not, until dispose.
  void addPassListener(std::function<void()> listener);
  void dispose();

  bool mayPublish(const Post& post, bool haveFiles);
  // Leaves the sync group: a last pass, then this device's claims on shared scheduled posts go
  // to the device seen most recently. From then on nothing reaches the file and mayPublish
  // answers false. Never throws for the file; the caller unschedules the posts it names.
  SyncLeaving leave();
  // mayPublish, with whether a refused post waits for another device while the file is away.
  SyncPublishAnswer answer(const Post& post, bool haveFiles);
  std::optional<SecretMap> renew(const ConnectedAccount& account, const SecretMap& secrets,
                                 const SyncSignInRenewal::RenewNow& renewNow,
                                 const SyncSignInRenewal::ShouldRenew& shouldRenew);

  // What joining the file would do here: a whole pass against copies of the file, the sources
  // and the state, under the engine's lock. Nothing is stored or written anywhere.
  SyncPreview preview();

  // The decision step and the step that carries it out, for a dry run over copies; the
  // caller holds no lock of this engine.
  SyncPlan plan();
  void execute(SyncPlan& plan);

 private:
  struct Pass {
    SyncReport report;
    SyncPulledFile remote;
  };

  // SyncFileSteps, all with lock() held.
  std::mutex& lock() override { return lock_; }
  SyncDocument pass() override;
  SyncDocument pull() override;
  void write(const SyncDocument& document) override;
  void forgetVersion() override;
  std::optional<SyncDocument> cachedDocument() const override;
  std::optional<RememberedClaim> rememberedClaim(const std::string& postId) const override;
  std::optional<Timestamp> readingSince() const override;
  // The backend's bound, or the longest delay seen lately when that is longer.
  std::chrono::milliseconds deliveryDelay() const override;
  std::map<std::string, SyncClaimShown> claimsShown() const override;
  void rememberClaimsShown(const std::map<std::string, SyncClaimShown>& shown) override;
  // Keeps readingSince: set by the first pass that read the file, cleared by one that failed.
  void notePass(bool read);

  Pass syncLoop();
  Pass syncOnce();
  SyncPulledFile pullFile();
  void refuseOlderFile(SyncPulledFile& pulled) const;
  // Notes how late the writes of other devices that `document` (the file or a copy, as written)
  // shows for the first time came.
  void noteDeliveries(const SyncDocument& document);
  // Says so once the delay seen grows past the backend's bound.
  void warnIfLate();
  // Learns what `document` (the file or a copy, as written) shows of other devices' clocks.
  void noteClocks(const SyncDocument& document);
  // Keeps the disagreements of the clocks and says each new one; `document` gives the names.
  void noteClockDisagreements(const SyncDocument& document);
  // Whether the pulled file moved on without this device's last write (see the definition).
  bool ownWriteUnshown(const SyncPulledFile& pulled);
  // A file or copy whose newest write is older than this may hold deletions pruned since.
  std::optional<Timestamp> pruneHorizon() const;
  SyncPlan makePlan(SyncState state, SyncPulledFile pulled);
  void dropKeysOfDeletedAccounts(SyncPlan& plan, const std::map<std::string, std::string>& base,
                                 SyncDocument& document) const;
  Pass executePlan(SyncPlan& plan);
  void noteBeforeWriting(const SyncPlan& plan, const SyncState& noted, Timestamp writeAt);
  // The time a write of `document` gives this device in "devices": now, but always after the
  // time the document holds for it, so that each write of this device has a time of its own.
  Timestamp writeTime(const SyncDocument& document) const;
  std::optional<std::string> writeFile(SyncPulledFile& pulled, SyncDocument& document,
                                       Timestamp writeAt);
  // Whether the pulled file's copy `n` may be taken away now that it is merged.
  bool copyMayGo(const SyncPulledFile& pulled, std::size_t n) const;
  void carryKnownGroup(SyncDocument& document, const SyncState& state) const;
  SyncSource* sourceOf(const std::string& key) const;
  void notifyPass();
  // A pass on the engine's own thread; a request while one runs makes it run once more.
  void passOnOwnThread();
  void refuseAfterLeaving() const;
  void noteUnrecordedLandings();
  void finishUnfinishedMerge();
  // The shared scheduled posts of `document` that are scheduled here.
  std::vector<std::string> sharedScheduled(const SyncDocument& document);

  SyncBackend& backend_;
  BackupCipher& cipher_;
  SyncDeviceInfo deviceInfo_;
  std::string deviceId_;
  std::map<std::string, std::shared_ptr<SyncSource>> sources_;
  SyncStateStore& stateStore_;
  SecretStore* secrets_;
  Clock clock_;
  Logger log_;
  SyncPause pause_;
  std::function<std::string()> lineageId_;

  std::mutex lock_;
  // Guards the cache and the listeners, which readers outside the lock see.
  mutable std::mutex cacheMutex_;
  // The last file read was older than what this device saw.
  mutable std::atomic<bool> fileBehind_ = false;
  std::optional<SyncDocument> cached_;
  std::optional<std::string> cachedVersion_;
  // The file's version as this engine last read or wrote it, whatever became of the pass;
  // unknown when the read gave no version. None before the first read.
  std::optional<SyncVersionLook> seen_;
  // How late the folder delivers, as seen here, all with lock_ held: the time of each other
  // device's write last noted, when this engine last knew the file as it is, and the latest
  // delays.
  std::map<std::string, Timestamp> deliveryNoted_;
  bool deliveriesPrimed_ = false;
  std::optional<Timestamp> lastLookedAt_;
  // One delay seen: whose write, made when by its writer's clock, and noted when by this one.
  struct Delivery {
    std::string device;
    Timestamp madeAt;
    Timestamp noted;
    std::chrono::milliseconds late;
  };
  std::deque<Delivery> deliveries_;
  // For each other device, how far its clock is ahead of this one's at most, learnt from its
  // writes that showed this device's entry.
  std::map<std::string, Timestamp::duration> clockAheadAtMost_;
  // For each other device, what its latest write says for sure of its clock: ahead of this one
  // by at least, and behind it by at least (where its write showed this device's entry).
  struct ClockBound {
    Timestamp madeAt;
    Timestamp::duration atLeast{};
  };
  std::map<std::string, ClockBound> clockAheadAtLeast_;
  std::map<std::string, ClockBound> clockBehindAtLeast_;
  std::set<std::pair<std::string, bool>> clockWarned_;
  // Guarded by cacheMutex_.
  std::vector<SyncClockDisagreement> clockDisagreements_;
  std::chrono::milliseconds deliveryWarned_{};
  // This device's last write to the file, until a file shows it; with lock_ held.
  std::optional<SyncDocument> ownWrite_;
  // The file as the last file step saw it, for the writes of claims and leases.
  SyncPulledFile lastPulled_;
  std::vector<std::function<void()>> listeners_;
  bool disposed_ = false;
  std::mutex pauseMutex_;
  std::condition_variable pauseWake_;

  // The engine of a preview's dry run: what it writes is kept as the document, never sealed,
  // since the preview reads it straight back. Sealing a file near the parse budget held its
  // JSON tree and its text on top of the parsed file and the items.
  bool dryRun_ = false;
  // Set once this device left the group: no file step runs any more.
  std::atomic<bool> left_{false};
  // Set once a pass read the file and none failed since; a device has not watched the file
  // before its first pass.
  std::optional<Timestamp> readingSince_;
  std::optional<Timestamp> lastRead_;
  std::mutex pushMutex_;
  std::thread pushThread_;
  bool pushing_ = false;
  bool pushAgain_ = false;

  // Key to the received hash of items a pass of this process stored, until a pass ends.
  std::map<std::string, std::string> landedHere_;

  std::unique_ptr<SyncPublishClaims> claims_;
  std::unique_ptr<SyncSignInRenewal> renewal_;
};

}  // namespace tolvara
