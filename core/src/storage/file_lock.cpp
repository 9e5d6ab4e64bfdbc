#include "storage/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

FileLock::FileLock(std::filesystem::path lockPath) : lockPath_(std::move(lockPath)) {}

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
  // Opened afresh for every outermost lock, so that a forked child never shares the lock of its
  // parent (flock belongs to the open file, which a fork would share).
  std::error_code ignored;
  std::filesystem::create_directories(lockPath_.parent_path(), ignored);
  int fd = -1;
  do {
    fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void FileLock::unlock() {
  if (--depth_ == 0 && fd_ >= 0) {
    // Closing the file releases the flock.
    ::close(fd_);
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
