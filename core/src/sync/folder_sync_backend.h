// The sync file in a local folder that a cloud-drive app keeps in step with other devices.
// The version tag is the file's modification time in microseconds and its size; the test and
// the replacement are two steps, so another device's app may come between them (conflict
// copies cover that).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "sync/sync_backend.h"

namespace tolvara {

class FolderSyncBackend : public SyncBackend {
 public:
  using Random = std::function<std::uint32_t()>;

  explicit FolderSyncBackend(std::filesystem::path folder,
                             std::string fileName = std::string(kSyncFileName), Random random = {});

  bool atomicWrites() const override { return false; }
  void check() override;
  std::optional<SyncBlob> read() override;
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;
  std::vector<SyncSideCopy> conflictCopies() override;
  void removeConflictCopy(const SyncSideCopy& copy) override;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path filePath() const { return folder_ / fileName_; }

 private:
  std::filesystem::path folder_;
  std::string fileName_;
  Random random_;
};

}  // namespace tolvara
