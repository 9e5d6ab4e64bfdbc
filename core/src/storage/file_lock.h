// Serialises the read-modify-writes of one data file: a recursive mutex among the threads of
// this process, and an advisory lock (flock on "<file>.lock" beside the file) among processes
// that share the data folder, such as a second start or a background run.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace tolvara {

class FileLock {
 public:
  // How long a lock held by another process is waited for before the holder is given up on.
  static constexpr std::chrono::milliseconds kDefaultWaitLimit{10'000};
  // What holdFileLock answers when another process kept the lock past the wait limit.
  static constexpr int kHeldElsewhere = EWOULDBLOCK;

  // An empty path locks within this process only (a store kept in memory).
  explicit FileLock(std::filesystem::path lockPath = {},
                    std::chrono::milliseconds waitLimit = kDefaultWaitLimit);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Re-entrant within one thread. The cross-process lock is taken on the outermost lock.
  void lock();
  void unlock();

  // With the lock held: takes the cross-process lock if the outermost lock could not (the lock
  // file could not be opened then). Answers 0 once it is held, else the error number:
  // kHeldElsewhere when another process kept it for the whole wait limit (not waited for again
  // until the outermost lock is released). A write needs it: without the lock another process's
  // write could be lost.
  int holdFileLock();

  // A count that every write under the lock advances, kept in the lock file: it shows another
  // process's write even when the file's size and time stamp look unchanged. 0 while unknown.
  [[nodiscard]] std::uint64_t generation() const;
  // With the lock held: advances the count after a write.
  void advance();

  [[nodiscard]] const std::filesystem::path& lockPath() const { return lockPath_; }
  [[nodiscard]] std::chrono::milliseconds waitLimit() const { return waitLimit_; }

 private:
  std::filesystem::path lockPath_;
  std::chrono::milliseconds waitLimit_;
  mutable std::recursive_mutex mutex_;
  int depth_ = 0;               // guarded by mutex_
  int fd_ = -1;                 // the open lock file while the outermost lock is held
  bool gaveUpWaiting_ = false;  // this outermost hold already waited the whole limit in vain
};

}  // namespace tolvara
