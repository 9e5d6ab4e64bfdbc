// Where the sync file lives, seen by the sync engine: read with a version tag, a conditional
// replacement (the only guard between devices), a usability check, and the side copies that
// cloud apps leave when two devices write at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// The name every backend keeps the sync file under.
inline constexpr std::string_view kSyncFileName = "TOLVARA.tolvarasync";

struct SyncBlob {
  std::vector<std::uint8_t> bytes;
  // Passed back to `write` as the expected version.
  std::optional<std::string> version;
};

// What a look at the sync file's version found, without reading the file.
struct SyncVersionLook {
  // False when this store cannot tell the version without reading the whole file.
  bool known = false;
  // The version `read` would answer now; nothing when there is no sync file.
  std::optional<std::string> version;

  bool operator==(const SyncVersionLook&) const = default;
};

struct SyncSideCopy {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // What the store read it as, kept where the bytes may be let go of (a folder: their digest):
  // removing the copy then still leaves one changed since it was read.
  std::optional<std::string> version = std::nullopt;
};

// The file changed since the expected version; nothing was written.
class SyncConflict : public std::runtime_error {
 public:
  SyncConflict()
      : std::runtime_error("SyncConflict: the sync file changed while TOLVARA was writing it") {}
};

class SyncBackendException : public std::runtime_error {
 public:
  SyncBackendException(std::string message, bool retryable)
      : std::runtime_error(message), retryable_(retryable) {}
  // A complete sentence for the user.
  std::string message() const { return what(); }
  // True when a later attempt may succeed (network, busy or failing server, missing drive).
  bool retryable() const { return retryable_; }
  std::string toString() const { return "SyncBackendException: " + message(); }

 private:
  bool retryable_;
};

// What the claims on posts assume of a folder kept in step by a cloud app: a write reaches the
// cloud and every other device's copy within this. An app that stays behind longer (offline,
// paused) can let two devices that both saw no claim publish the same post.
inline constexpr std::chrono::minutes kSyncMirrorDeliveryBound{5};

// Blocking, like every core service; the engine calls one method at a time.
class SyncBackend {
 public:
  virtual ~SyncBackend() = default;

  // True when the store itself refuses a stale conditional write, so nothing can come
  // between the version test and the replacement.
  virtual bool atomicWrites() const = 0;
  // The longest a write takes to show in every other device's reads, and their writes in this
  // device's: nothing for a store every device reads itself; a folder that a cloud app mirrors
  // is assumed to deliver within kSyncMirrorDeliveryBound.
  virtual std::chrono::milliseconds deliveryDelay() const { return kSyncMirrorDeliveryBound; }
  // Proves the place can be used with the engine's credentials; throws SyncBackendException.
  virtual void check() = 0;
  // Nothing when there is no sync file yet.
  virtual std::optional<SyncBlob> read() = 0;
  // The file's current version, found cheaply (a status or a HEAD request, never the bytes), so
  // that a device can look often and read only what changed. Throws SyncBackendException as
  // `read` does; a store that cannot tell answers an unknown look.
  virtual SyncVersionLook lookVersion() { return {}; }
  // Replaces the file only when its current version equals `expectedVersion` (nothing: the
  // file must not exist yet) and answers the new version. Throws SyncConflict on a mismatch,
  // SyncBackendException for other failures.
  virtual std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                           const std::optional<std::string>& expectedVersion) = 0;
  virtual std::vector<SyncSideCopy> conflictCopies() { return {}; }
  // Hands the side copies to `take` one at a time. A store that can reads each only in its turn
  // and lets it go once `take` returns, so that no more than one copy is held at once; by
  // default, those `conflictCopies` answers.
  virtual void eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) {
    for (SyncSideCopy& copy : conflictCopies()) take(copy);
  }
  // Deletes one copy after the engine merged it.
  virtual void removeConflictCopy(const SyncSideCopy& copy) { (void)copy; }

 protected:
  // For a store that hands its copies over one at a time: all of them at once, for
  // `conflictCopies`.
  std::vector<SyncSideCopy> collectConflictCopies() {
    std::vector<SyncSideCopy> copies;
    eachConflictCopy([&](SyncSideCopy& copy) { copies.push_back(std::move(copy)); });
    return copies;
  }
};

// A name that adds anything between the sync file's stem and its extension ("TOLVARA 2.
// tolvarasync", "TOLVARA (conflicted copy).tolvarasync"); case-sensitive; never the file
// itself nor a hidden name such as the check file, and never a name with path parts ("/", "\\",
// "..", NUL).
bool isSyncConflictCopyName(std::string_view name, std::string_view fileName = kSyncFileName);

}  // namespace tolvara
