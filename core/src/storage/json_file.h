// One JSON file in the data folder. Writes go to name + ".tmp", are flushed and renamed over
// the file, so a crash leaves the old or the new content, never half of each. One writer per
// file within the process; file-system errors get a few retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "util/json.h"

namespace tolvara {

// Identifies one version of a file. Beyond the modification time and size, the inode (every
// write renames a new file into place) and a per-process count of this process's writes make
// a change visible even when it lands within the file system's time resolution.
struct FileStamp {
  std::int64_t modifiedNs = 0;
  std::uintmax_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t writes = 0;

  bool operator==(const FileStamp&) const = default;
};

class JsonFile {
 public:
  // How one failed attempt waits before the next; replaced in tests.
  using RetryWait = std::function<void(std::chrono::milliseconds)>;
  using ReadOperation = std::function<std::optional<Json>()>;
  using WriteOperation = std::function<void(const Json&)>;

  static constexpr int kMainFileWriteAttempts = 20;   // accounts, posts, quota
  static constexpr int kRecordFileWriteAttempts = 3;  // journal, sign-in status and warnings
  static constexpr int kReadAttempts = 20;

  JsonFile(std::filesystem::path path, int writeAttempts, RetryWait wait = {});

  const std::filesystem::path& path() const { return path_; }
  int writeAttempts() const { return writeAttempts_; }

  // nullopt for a missing or blank file. I/O errors are retried before filesystem_error is
  // thrown; bad JSON throws JsonReadError at once, since retrying cannot fix it.
  [[nodiscard]] std::optional<Json> read() const;

  // Encodes `value` now, then writes it; returns once it is on disk. Throws the last
  // std::filesystem::filesystem_error when every attempt failed; the file keeps its old content.
  void write(const Json& value) const;

  // Nothing when the file does not exist.
  [[nodiscard]] std::optional<FileStamp> stamp() const;

  // Holds this file's write lock, shared by every JsonFile of the same path in the process,
  // across a read-modify-write. Re-entrant: read and write may be called while it is held.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const;

  // Renames the file out of the way, for a damaged file kept for inspection while a new one is
  // started; answers the new file name (without the folder).
  [[nodiscard]] std::string setAside() const;

  // The two operations the journal and record stores are built on.
  [[nodiscard]] ReadOperation readOperation() const;
  [[nodiscard]] WriteOperation writeOperation() const;

  // The text a value is stored as: two-space indentation, UTF-8.
  [[nodiscard]] static std::string encode(const Json& value);

  // The wait the application uses: min(100 ms × retry, 2000 ms) is passed in.
  static void defaultRetryWait(std::chrono::milliseconds delay);

  struct Shared;

 private:
  void writeOnce(const std::string& text) const;

  std::filesystem::path path_;
  int writeAttempts_;
  RetryWait wait_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tolvara
