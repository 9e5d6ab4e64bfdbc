// One JSON file in the data folder. Writes go to a temporary file of their own beside it, are
// flushed and renamed over the file, so a crash or a reader sees the old or the new content,
// never half of each. One writer per file at a time, across threads and processes (FileLock);
// file-system errors that waiting can mend get a few retries, the others fail at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "storage/file_lock.h"
#include "util/json.h"

namespace tolvara {

// Identifies one version of a file. Beyond the modification time and size, the inode (every
// write renames a new file into place), a per-process count of this process's writes and the
// lock file's count of every process's writes make a change visible even when it lands within
// the file system's time resolution.
// A write given up because another process kept the file's lock past the wait limit. The
// message names the file, its lock file and what the user can do.
class FileLockedError : public std::filesystem::filesystem_error {
 public:
  FileLockedError(const std::filesystem::path& file, const std::filesystem::path& lockFile,
                  std::chrono::milliseconds waited);
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct FileStamp {
  std::int64_t modifiedNs = 0;
  std::uintmax_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t writes = 0;
  std::uint64_t generation = 0;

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

  // `lockWait` bounds the wait for a lock another process holds; every JsonFile of one path in
  // the process shares one lock, made with the bound of the first of them.
  JsonFile(std::filesystem::path path, int writeAttempts, RetryWait wait = {},
           std::chrono::milliseconds lockWait = FileLock::kDefaultWaitLimit);

  const std::filesystem::path& path() const { return path_; }
  int writeAttempts() const { return writeAttempts_; }

  // The most a file read back may hold; a larger one is refused unread.
  static constexpr std::uint64_t kMaxReadBytes = 256 * 1024 * 1024;

  // nullopt for a missing or blank file. Read only as a regular file (readRegularFile): a link,
  // a FIFO, a device or a file above kMaxReadBytes is refused at once with filesystem_error,
  // without waiting on it. Passing I/O errors are retried before filesystem_error is thrown;
  // lasting ones (a folder in its place, no permission) and bad JSON (JsonReadError, also for
  // nesting deeper than json::kMaxNesting) are thrown at once.
  [[nodiscard]] std::optional<Json> read() const;

  // Encodes `value` now, then writes it; returns once it is on disk. Throws the last
  // std::filesystem::filesystem_error when every attempt failed or the error will not pass
  // (then without retrying), FileLockedError when another process kept the lock; the file keeps
  // its old content. New files (the file, its lock and temporary files) are private to the user. A
  // value nested deeper than json::kMaxNesting is refused with std::invalid_argument, since it
  // could not be read back.
  void write(const Json& value) const;

  // Nothing when the file does not exist.
  [[nodiscard]] std::optional<FileStamp> stamp() const;

  // Holds this file's write lock, shared by every JsonFile of the same path in the process and
  // taken as an advisory lock against other processes, across a read-modify-write.
  // Re-entrant: read and write may be called while it is held.
  [[nodiscard]] std::unique_lock<FileLock> lock() const;

  // Copies the file beside itself under a ".damaged-<time>" name before a rewrite drops parts
  // it could not read; answers the copy's file name.
  [[nodiscard]] std::string keepCopy() const;

  // True for a file-system error that waiting cannot mend (a folder in the file's place, no
  // permission, a read-only or full-size-limited file system).
  [[nodiscard]] static bool isLasting(const std::error_code& error);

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
