#include "sync/folder_sync_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>
#include <utility>

#include "util/digest.h"
#include "util/secure_random.h"

namespace tolvara {
namespace fs = std::filesystem;
namespace {

// An operating-system failure on one path, carried to the message of the operation.
struct FileError {
  int code;
  std::string message;
};

[[noreturn]] void throwErrno(int code = errno) {
  throw FileError{code, std::system_category().message(code)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::int64_t microsecondsOf(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

std::string versionOf(const struct stat& info) {
  return std::to_string(microsecondsOf(info.st_mtim)) + ":" + std::to_string(info.st_size);
}

// The version of a regular, non-empty file; nothing when it is missing, empty or no file.
std::optional<std::string> currentVersion(const fs::path& path, struct stat* seen = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throwErrno();
  }
  if (seen) *seen = info;
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) return std::nullopt;
  return versionOf(info);
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes, int flags) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600));
  if (fd.get() < 0) throwErrno();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    done += static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0) throwErrno();
  if (::close(fd.release()) != 0) throwErrno();
}

// What a copy read held, kept in place of its bytes.
std::string digestOf(const std::vector<std::uint8_t>& bytes) {
  return sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         microsecondsOf(a.st_mtim) == microsecondsOf(b.st_mtim) &&
         microsecondsOf(a.st_ctim) == microsecondsOf(b.st_ctim);
}

// Opens one entry of the folder for reading only when it is a regular file of a size a sync
// file can have: a link is never followed, and a FIFO or device is refused before it is
// opened (and, should it be swapped in meanwhile, never waited on).
Fd openRegular(const fs::path& path, struct stat& info) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) throwErrno();
  if (S_ISLNK(entry.st_mode)) throw FileError{ELOOP, "Is a link, which TOLVARA does not follow"};
  if (S_ISDIR(entry.st_mode)) throwErrno(EISDIR);
  if (!S_ISREG(entry.st_mode)) throw FileError{EINVAL, "Is not a regular file"};
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ELOOP) throw FileError{ELOOP, "Is a link, which TOLVARA does not follow"};
    throwErrno();
  }
  if (::fstat(fd.get(), &info) != 0) throwErrno();
  if (!S_ISREG(info.st_mode)) throw FileError{EINVAL, "Is not a regular file"};
  if (static_cast<std::uint64_t>(info.st_size) > kFolderSyncFileMaxSize) {
    throw FileError{EFBIG, "Is larger than a sync file can be"};
  }
  return fd;
}

// Reads the opened file whole; false when it changed while being read (its status before
// and after differ, or it held more or fewer bytes than its size said).
bool readStable(int fd, const struct stat& before, std::vector<std::uint8_t>& bytes,
                struct stat& after) {
  const auto size = static_cast<std::size_t>(before.st_size);
  bytes.assign(size, 0);
  std::size_t done = 0;
  std::uint8_t extra = 0;
  for (;;) {
    std::uint8_t* into = done < size ? bytes.data() + done : &extra;
    const std::size_t want = done < size ? size - done : 1;
    const ssize_t got = ::read(fd, into, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    if (got == 0) break;
    if (done >= size) return false;  // it grew
    done += static_cast<std::size_t>(got);
  }
  if (done != size) return false;  // it shrank
  if (::fstat(fd, &after) != 0) throwErrno();
  return sameFile(before, after);
}

constexpr int kReadTries = 3;

// The bytes of a regular file with the status they belong to.
std::vector<std::uint8_t> readFile(const fs::path& path, struct stat* status = nullptr,
                                   const std::function<void()>& afterRead = {}) {
  for (int attempt = 0; attempt < kReadTries; ++attempt) {
    struct stat before {};
    Fd fd = openRegular(path, before);
    std::vector<std::uint8_t> bytes;
    struct stat after {};
    bool stable = readStable(fd.get(), before, bytes, after);
    if (afterRead) {
      afterRead();
      // The status of the descriptor that was read, never a fresh look at the path: a file
      // renamed into place meanwhile has another version and is read next time.
      stable = stable && ::fstat(fd.get(), &after) == 0 && sameFile(before, after);
    }
    if (stable) {
      if (status) *status = after;
      return bytes;
    }
  }
  throw FileError{EAGAIN, "It kept changing while TOLVARA read it"};
}

bool isFolder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

SyncBackendException missingFolder(const fs::path& folder) {
  return SyncBackendException("The folder " + folder.string() +
                                  " is not there. Is the cloud app running and the drive "
                                  "connected?",
                              true);
}

std::string hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

}  // namespace

FolderSyncBackend::FolderSyncBackend(fs::path folder, std::string fileName, Random random)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), random_(std::move(random)) {
  if (!random_) random_ = [] { return static_cast<std::uint32_t>(secureRandomBelow(1ull << 32)); };
}

void FolderSyncBackend::check() {
  std::error_code error;
  if (!fs::exists(folder_, error)) {
    throw SyncBackendException("The folder " + folder_.string() + " does not exist.", false);
  }
  const fs::path probe = folder_ / ("." + fileName_ + ".check");
  try {
    const std::uint8_t byte = 78;
    writeFile(probe, std::span(&byte, 1), O_TRUNC);
    if (::unlink(probe.c_str()) != 0) throwErrno();
  } catch (const FileError& failure) {
    throw SyncBackendException(
        "TOLVARA may not write in " + folder_.string() + ": " + failure.message, false);
  }
}

std::optional<SyncBlob> FolderSyncBackend::read() {
  const fs::path path = filePath();
  try {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) throwErrno();
      if (isFolder(folder_)) return std::nullopt;
      throw missingFolder(folder_);
    }
    std::vector<std::uint8_t> bytes = readFile(path, &info, afterRead_);
    if (bytes.empty()) return std::nullopt;
    return SyncBlob{std::move(bytes), versionOf(info)};
  } catch (const FileError& failure) {
    throw SyncBackendException("Could not read " + path.string() + ": " + failure.message, true);
  }
}

SyncVersionLook FolderSyncBackend::lookVersion() {
  const fs::path path = filePath();
  try {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) throwErrno();
      if (isFolder(folder_)) return {true, std::nullopt};
      throw missingFolder(folder_);
    }
    // What read refuses (a link, a folder) is left to a pass, which names it.
    if (!S_ISREG(info.st_mode)) return {};
    if (info.st_size <= 0) return {true, std::nullopt};
    return {true, versionOf(info)};
  } catch (const FileError& failure) {
    throw SyncBackendException("Could not read " + path.string() + ": " + failure.message, true);
  }
}

std::optional<std::string> FolderSyncBackend::write(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& expectedVersion) {
  const fs::path path = filePath();
  const fs::path temp = folder_ / ("." + fileName_ + "." + hex(random_()) + ".tmp");
  try {
    struct stat before {};
    const std::optional<std::string> current = currentVersion(path, &before);
    if (current != expectedVersion) throw SyncConflict();
    // Exclusive: never writes through whatever already sits under the temporary name.
    try {
      writeFile(temp, bytes, O_EXCL);
    } catch (const FileError& failure) {
      if (failure.code != EEXIST) ::unlink(temp.c_str());
      throw;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      std::error_code removeError;
      fs::remove(path, removeError);
      if (removeError || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = removeError ? removeError.value() : errno;
        ::unlink(temp.c_str());
        throwErrno(code);
      }
    }
    struct stat after {};
    std::optional<std::string> written = currentVersion(path, &after);
    // File times move only with the kernel's tick, so a quick rewrite of the same size could
    // carry a tag the file had before, and a device still holding that tag would overwrite
    // this write. Our own rewrites therefore always move the time forward.
    if (current && microsecondsOf(after.st_mtim) <= microsecondsOf(before.st_mtim)) {
      struct timespec times[2];
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = before.st_mtim;
      times[1].tv_nsec = (times[1].tv_nsec / 1000 + 1) * 1000;
      if (times[1].tv_nsec >= 1'000'000'000) {
        times[1].tv_nsec -= 1'000'000'000;
        ++times[1].tv_sec;
      }
      if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throwErrno();
      written = currentVersion(path);
    }
    return written;
  } catch (const FileError& failure) {
    throw SyncBackendException("Could not write " + path.string() + ": " + failure.message, true);
  }
}

std::vector<FolderSyncBackend::CopyName> FolderSyncBackend::copyNames() const {
  std::vector<CopyName> names;
  std::error_code error;
  fs::directory_iterator entries(folder_, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    std::error_code statusError;
    if (!isSyncConflictCopyName(name, fileName_) ||
        entry.symlink_status(statusError).type() != fs::file_type::regular) {
      continue;
    }
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(entry.path(), sizeError);
    if (sizeError || size > kFolderSyncFileMaxSize) continue;
    names.push_back({size, name});
  }
  // Smallest first, so that one huge file cannot crowd out the copies a cloud app leaves
  // (about the size of the sync file); the rest wait for the passes that follow.
  std::sort(names.begin(), names.end(), [](const CopyName& a, const CopyName& b) {
    return std::tie(a.size, a.name) < std::tie(b.size, b.name);
  });
  return names;
}

std::optional<SyncSideCopy> FolderSyncBackend::readCopy(const std::string& name) const {
  try {
    std::vector<std::uint8_t> bytes = readFile(folder_ / name);
    std::string digest = digestOf(bytes);
    return SyncSideCopy{name, std::move(bytes), std::move(digest)};
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::vector<SyncSideCopy> FolderSyncBackend::conflictCopies() {
  std::vector<SyncSideCopy> copies;
  std::uintmax_t budget = kFolderSyncCopiesByteBudget;
  for (const CopyName& candidate : copyNames()) {
    if (copies.size() >= kFolderSyncCopiesPerPass) break;
    if (!copies.empty() && candidate.size > budget) break;
    if (std::optional<SyncSideCopy> copy = readCopy(candidate.name)) {
      budget -= std::min<std::uintmax_t>(budget, copy->bytes.size());
      copies.push_back(std::move(*copy));
    }
  }
  return copies;
}

void FolderSyncBackend::eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) {
  std::size_t handed = 0;
  for (const CopyName& candidate : copyNames()) {
    if (handed >= kFolderSyncCopiesPerPass) break;
    if (std::optional<SyncSideCopy> copy = readCopy(candidate.name)) {
      ++handed;
      take(*copy);
    }
  }
}

void FolderSyncBackend::removeConflictCopy(const SyncSideCopy& copy) {
  if (!isSyncConflictCopyName(copy.name, fileName_)) return;
  // Only the copy that was merged: whatever a cloud app has put under that name since holds
  // writes nobody merged yet.
  const fs::path path = folder_ / copy.name;
  try {
    const std::vector<std::uint8_t> now = readFile(path);
    if (copy.version ? digestOf(now) != *copy.version : now != copy.bytes) return;
  } catch (const FileError&) {
    return;
  }
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace tolvara
