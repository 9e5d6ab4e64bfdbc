// The sync file in a local folder that a cloud-drive app keeps in step with other devices.
// The version tag is the file's modification time in microseconds and its size; the test and
// the replacement are two steps, so another device's app may come between them (conflict
// copies cover that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "backup/backup_envelope.h"
#include "sync/sync_backend.h"

namespace tolvara {

// No sync file or copy above the envelope's own bound is read at all.
inline constexpr std::uint64_t kFolderSyncFileMaxSize = kEnvelopeMaxSize;
// What one pass reads of the copies beside the sync file: the smallest first, at most this
// many, and, where they are held together (`conflictCopies`), beyond the first at most this many
// bytes together; `eachConflictCopy` holds one at a time.
inline constexpr std::size_t kFolderSyncCopiesPerPass = 16;
inline constexpr std::uint64_t kFolderSyncCopiesByteBudget = kEnvelopeMaxSize;

class FolderSyncBackend : public SyncBackend {
 public:
  using Random = std::function<std::uint32_t()>;

  explicit FolderSyncBackend(std::filesystem::path folder,
                             std::string fileName = std::string(kSyncFileName), Random random = {});

  bool atomicWrites() const override { return false; }
  void check() override;
  std::optional<SyncBlob> read() override;
  SyncVersionLook lookVersion() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;
  std::vector<SyncSideCopy> conflictCopies() override;
  void eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) override;
  void removeConflictCopy(const SyncSideCopy& copy) override;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path filePath() const { return folder_ / fileName_; }

  // Runs between reading the sync file and taking the version of what was read: lets a test
  // replace the file at the worst moment.
  void afterReadForTest(std::function<void()> hook) { afterRead_ = std::move(hook); }

 private:
  std::filesystem::path folder_;
  std::string fileName_;
  Random random_;
  struct CopyName {
    std::uintmax_t size;
    std::string name;
  };
  // The copies beside the sync file, smallest first.
  std::vector<CopyName> copyNames() const;
  // Nothing when it cannot be read now; it stays and is tried on the next pass.
  std::optional<SyncSideCopy> readCopy(const std::string& name) const;

  std::function<void()> afterRead_;
};

}  // namespace tolvara
