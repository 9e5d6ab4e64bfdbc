// The steps of the sync engine that publish claims and renewal leases run through, and a plain
// implementation straight over a backend.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sync/sync_backend.h"
#include "sync/sync_document.h"
#include "sync/sync_state_store.h"
#include "util/clock.h"

namespace tolvara {

class BackupCipher;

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
    // The file showed another device besides this one.
    bool otherDevices = false;
  };
  virtual std::optional<RememberedClaim> rememberedClaim(const std::string& postId) const = 0;
  // Since when this device has read the file without a break; nothing: not known to be short.
  virtual std::optional<Timestamp> readingSince() const { return std::nullopt; }
  // How long another device's write may take to show here (nothing: at once).
  virtual std::chrono::milliseconds deliveryDelay() const { return {}; }
  // Since when this device's claims showed in its file, as last remembered; kept where a
  // restart finds them.
  virtual std::map<std::string, SyncClaimShown> claimsShown() const { return {}; }
  virtual void rememberClaimsShown(const std::map<std::string, SyncClaimShown>&) {}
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
  std::chrono::milliseconds deliveryDelay() const override { return backend_.deliveryDelay(); }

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

}  // namespace tolvara
