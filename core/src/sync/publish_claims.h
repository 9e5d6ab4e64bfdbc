// Who publishes a scheduled post and who renews a single-use sign-in: every device holds the
// same data, so both are settled through the sync file's claims and leases.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "model/post.h"
#include "sync/sync_document.h"
#include "sync/sync_file_steps.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

// A device seen more recently counts as active; a claim's device unseen longer counts as
// gone; a post this far past its time is overdue; a publishing claim younger still counts.
inline constexpr std::chrono::minutes kSyncActiveWindow{30};
inline constexpr std::chrono::minutes kSyncLeaseLength{2};
inline constexpr std::chrono::minutes kSyncRefusalMemory{2};
inline constexpr int kSyncClaimTries = 4;

// Another device's clock may run ahead of this one's. A time it wrote beyond now plus this,
// and not yet placed on this clock, counts as the moment it first showed here: taken as a time
// still to come, a departed device would look active, and its claim busy, for as long as its
// clock was ahead.
inline constexpr std::chrono::minutes kSyncClockTolerance{2};

// The times other devices stamped, as this device can place them on its own clock. Each write of
// a device was made before it first showed here, so a "seen" time of it that showed anew says
// its clock is behind this one by at most the difference; the least such difference places its
// later times no earlier than they were made. Compared with this clock as they stand, the times
// of a clock a day behind would make an active device look gone a day long, and a device whose
// own clock is a day ahead would find every other one gone.
class SyncOtherClocks {
 public:
  // Notes the times of `document` that showed here for the first time.
  void notice(const SyncDocument& document, Timestamp now);
  // The latest moment on this clock that `at`, stamped by `deviceId`'s clock, can stand for,
  // never later than now. A device not placed yet: a time noted beyond now plus the tolerance
  // counts from when it first showed here, one unknown as now.
  [[nodiscard]] Timestamp asSeenHere(const std::string& deviceId, Timestamp at,
                                     Timestamp now) const;
  // The same for the "at" of a claim on `postId`, stamped by its claimant's clock.
  [[nodiscard]] Timestamp claimAsSeenHere(const std::string& postId, const SyncClaim& claim,
                                          Timestamp now) const;

 private:
  struct Shown {
    Timestamp at;
    Timestamp since;  // when `at` first showed here
  };
  [[nodiscard]] static Timestamp unplaced(const Shown* shown, Timestamp at, Timestamp now);

  std::map<std::string, Shown> devices_;
  std::map<std::string, Shown> claims_;
  // Device to how far behind this clock its clock is at most.
  std::map<std::string, Timestamp::duration> behindAtMost_;
};

// Another device's clock, known for sure to disagree with this one's by more than the claims
// bear. Each device publishes the posts it holds by its own clock, and the others take a post
// over only once its holder is gone and the post half an hour overdue: a holder whose clock is
// further behind publishes late, one further ahead publishes early, and sync cannot tell which
// clock is right.
inline constexpr std::chrono::minutes kSyncClockDisagreementBorne = kSyncActiveWindow;

struct SyncClockDisagreement {
  std::string deviceId;
  // The other device's clock is ahead of this one's; else behind.
  bool ahead = false;
  // By at least this much.
  std::chrono::minutes atLeast{};
  bool operator==(const SyncClockDisagreement&) const = default;
};

// The sentence for the user, naming the other device by its label.
[[nodiscard]] std::string describeSyncClockDisagreement(const SyncClockDisagreement& disagreement,
                                                        const std::string& label);

enum class SyncClaimVerdict {
  mine,    // this device holds the claim and is publishing
  take,    // this device may take or confirm the claim
  others,  // another device may publish
};

// `readingSince`: since when this device has read the file without a break (nothing: long
// enough). Another device counts as gone only once this one watched the file for the whole
// window: right after an outage, a device unseen for half an hour was as likely cut off too.
[[nodiscard]] SyncClaimVerdict syncClaimVerdict(const SyncDocument& document, const Post& post,
                                                bool haveFiles, const std::string& deviceId,
                                                Timestamp now,
                                                std::optional<Timestamp> readingSince = {},
                                                const SyncOtherClocks& clocks = {});

// What this device does with a due post, and why it waits when it does.
struct SyncPublishAnswer {
  bool publish = false;
  // The file could not be read and the post is shared with another device: it waits for the
  // file, as that device may publish it meanwhile or later.
  bool waitsForOtherDevice = false;
  bool operator==(const SyncPublishAnswer&) const = default;
};

class SyncPublishClaims {
 public:
  SyncPublishClaims(SyncFileSteps& steps, std::string deviceId, Clock clock, Logger logger);

  // True when this device publishes the post now; a false is remembered for two minutes.
  bool mayPublish(const Post& post, bool haveFiles) { return answer(post, haveFiles).publish; }
  SyncPublishAnswer answer(const Post& post, bool haveFiles);

  // Takes the renewal lease on the account's sign-in for two minutes; false while another
  // device's lease is live.
  bool takeLease(const std::string& accountId);

  // Called with every document a pass of this device read or left in the file: notes since when
  // each of this device's claims shows there. Called with the steps' lock held.
  void notice(const SyncDocument& document);

 private:
  SyncPublishAnswer decideOffline(const Post& post);
  // Reads the held claims from the steps once; with refusalsMutex_ held.
  void loadHeld();
  // Takes or confirms this device's claim on the post; nothing: it publishes now, else the
  // time the claim may have settled.
  std::optional<Timestamp> takeClaim(SyncDocument& document, const std::string& postId,
                                     Timestamp now);
  // Nothing once this device's claim on the post has shown in its file long enough that the
  // claim of any device that saw none has arrived here too; else the time it will have.
  std::optional<Timestamp> unsettledUntil(const std::string& postId, const SyncClaim& claim,
                                          Timestamp now);

  SyncFileSteps& steps_;
  std::string deviceId_;
  Clock clock_;
  Logger logger_;
  // Guards the refusals and the held claims.
  std::mutex refusalsMutex_;
  std::map<std::string, Timestamp> refusals_;
  // Post id to this device's claim on it and since when it shows here; read from the steps'
  // memory at first use and kept there, so that a restart does not start the wait again.
  std::map<std::string, SyncClaimShown> held_;
  bool heldLoaded_ = false;
  // Kept by notice, with the steps' lock held.
  SyncOtherClocks clocks_;
};

// Takes the renewal lease on the account's sign-in for two minutes, under the steps' lock;
// false while another device's lease is live or the file kept changing.
[[nodiscard]] bool takeSyncLease(SyncFileSteps& steps, const std::string& accountId,
                                 const std::string& deviceId, const Clock& clock);

}  // namespace tolvara
