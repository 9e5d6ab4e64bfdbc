// Who publishes a scheduled post and who renews a single-use sign-in: every device holds the
// same data, so both are settled through the sync file's claims and leases.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "model/post.h"
#include "sync/sync_backend.h"
#include "sync/sync_document.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class BackupCipher;

// A device seen more recently counts as active; a claim's device unseen longer counts as
// gone; a post this far past its time is overdue; a publishing claim younger still counts.
inline constexpr std::chrono::minutes kSyncActiveWindow{30};
inline constexpr std::chrono::minutes kSyncLeaseLength{2};
inline constexpr std::chrono::minutes kSyncRefusalMemory{2};
inline constexpr int kSyncClaimTries = 4;

enum class SyncClaimVerdict {
  mine,    // this device holds the claim and is publishing
  take,    // this device may take or confirm the claim
  others,  // another device may publish
};

[[nodiscard]] SyncClaimVerdict syncClaimVerdict(const SyncDocument& document, const Post& post,
                                                bool haveFiles, const std::string& deviceId,
                                                Timestamp now);

// The steps of the sync engine that claims and leases run through. Every call is made with
// lock() held.
class SyncFileSteps {
 public:
  virtual ~SyncFileSteps() = default;
  virtual std::mutex& lock() = 0;
  // A whole pass; answers the document it left in the file.
  virtual SyncDocument pass() = 0;
  // The file's current document (empty when there is none), remembering its version.
  virtual SyncDocument pull() = 0;
  // Writes the document over the version last pulled; throws SyncConflict.
  virtual void write(const SyncDocument& document) = 0;
  virtual void forgetVersion() = 0;
  virtual std::optional<SyncDocument> cachedDocument() const = 0;
  // The claim on the post this device last saw, with the claiming device's last "seen".
  struct RememberedClaim {
    SyncClaim claim;
    std::optional<Timestamp> deviceSeen;
  };
  virtual std::optional<RememberedClaim> rememberedClaim(const std::string& postId) const = 0;
};

// SyncFileSteps straight over a backend: a pass pulls the file and records this device as
// seen in it.
class BackendSyncFileSteps : public SyncFileSteps {
 public:
  BackendSyncFileSteps(SyncBackend& backend, BackupCipher& cipher, std::string deviceId,
                       SyncDeviceInfo device, Clock clock);

  std::mutex& lock() override { return mutex_; }
  SyncDocument pass() override;
  SyncDocument pull() override;
  void write(const SyncDocument& document) override;
  void forgetVersion() override { version_.reset(); }
  std::optional<SyncDocument> cachedDocument() const override { return cached_; }
  std::optional<RememberedClaim> rememberedClaim(const std::string& postId) const override;

 private:
  SyncBackend& backend_;
  BackupCipher& cipher_;
  std::string deviceId_;
  SyncDeviceInfo device_;
  Clock clock_;
  std::mutex mutex_;
  std::optional<std::string> version_;
  bool pulled_ = false;
  std::optional<SyncDocument> cached_;
};

class SyncPublishClaims {
 public:
  SyncPublishClaims(SyncFileSteps& steps, std::string deviceId, Clock clock, Logger logger);

  // True when this device publishes the post now; a false is remembered for two minutes.
  bool mayPublish(const Post& post, bool haveFiles);

  // Takes the renewal lease on the account's sign-in for two minutes; false while another
  // device's lease is live.
  bool takeLease(const std::string& accountId);

 private:
  bool decideOffline(const Post& post, bool haveFiles, Timestamp now);

  SyncFileSteps& steps_;
  std::string deviceId_;
  Clock clock_;
  Logger logger_;
  std::mutex refusalsMutex_;
  std::map<std::string, Timestamp> refusals_;
};

// Takes the renewal lease on the account's sign-in for two minutes, under the steps' lock;
// false while another device's lease is live or the file kept changing.
[[nodiscard]] bool takeSyncLease(SyncFileSteps& steps, const std::string& accountId,
                                 const std::string& deviceId, const Clock& clock);

// "X", "Tumblr", "TikTok", "DeviantArt", "Pixelfed" for their network ids; any other id as it is.
[[nodiscard]] std::string syncNetworkName(const std::string& networkId);

}  // namespace tolvara
