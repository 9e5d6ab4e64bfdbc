#include "storage/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>

namespace tolvara {

namespace {

std::uint64_t readCount(int fd) {
  std::uint64_t count = 0;
  char bytes[sizeof count];
  ssize_t n = 0;
  do {
    n = ::pread(fd, bytes, sizeof bytes, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof bytes)) return 0;
  std::memcpy(&count, bytes, sizeof count);
  return count;
}

// Polls for the lock until `limit` has passed: a process that keeps it (hung, or a stranger
// that opened the file) must not block every write for ever. Answers 0 or the error number.
int lockWithin(int fd, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  std::chrono::milliseconds pause(1);
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock guard(mutex);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) return error;
    const auto now = Clock::now();
    if (now >= deadline) return FileLock::kHeldElsewhere;
    // Nothing signals a release across processes; a timed wait paces the polls.
    const auto until = std::min(deadline, now + pause);
    while (never.wait_until(guard, until) != std::cv_status::timeout) {
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

}  // namespace

FileLock::FileLock(std::filesystem::path lockPath, std::chrono::milliseconds waitLimit)
    : lockPath_(std::move(lockPath)), waitLimit_(waitLimit) {}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

void FileLock::lock() {
  mutex_.lock();
  if (depth_++ > 0 || lockPath_.empty()) return;
  // A folder that cannot hold the lock file (missing rights, a folder in its place) leaves the
  // lock to this process: reads go on, and a write asks again through holdFileLock.
  (void)holdFileLock();
}

int FileLock::holdFileLock() {
  std::lock_guard guard(mutex_);
  if (lockPath_.empty() || fd_ >= 0) return 0;
  if (gaveUpWaiting_) return kHeldElsewhere;
  // Opened afresh for every outermost lock, so that a forked child never shares the lock of its
  // parent (flock belongs to the open file, which a fork would share).
  std::error_code ignored;
  std::filesystem::create_directories(lockPath_.parent_path(), ignored);
  int fd = -1;
  do {
    // Private to the user: anyone who can open the file can take its lock.
    fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  if (const int error = lockWithin(fd, waitLimit_); error != 0) {
    ::close(fd);
    if (error == kHeldElsewhere) gaveUpWaiting_ = true;
    return error;
  }
  fd_ = fd;
  return 0;
}

void FileLock::unlock() {
  if (--depth_ == 0) {
    gaveUpWaiting_ = false;
    // Closing the file releases the flock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  mutex_.unlock();
}

std::uint64_t FileLock::generation() const {
  if (lockPath_.empty()) return 0;
  std::lock_guard guard(mutex_);
  if (fd_ >= 0) return readCount(fd_);
  const int fd = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::uint64_t count = readCount(fd);
  ::close(fd);
  return count;
}

void FileLock::advance() {
  if (fd_ < 0) return;
  const std::uint64_t next = readCount(fd_) + 1;
  char bytes[sizeof next];
  std::memcpy(bytes, &next, sizeof next);
  ssize_t n = 0;
  do {
    n = ::pwrite(fd_, bytes, sizeof bytes, 0);
  } while (n < 0 && errno == EINTR);
}

}  // namespace tolvara
