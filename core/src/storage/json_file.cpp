#include "storage/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <string>
#include <system_error>

#include <date/date.h>

#include "storage/regular_file.h"
#include "util/secure_random.h"
#include "util/whitespace.h"

namespace tolvara {

namespace fs = std::filesystem;

struct JsonFile::Shared {
  Shared(fs::path lockPath, std::chrono::milliseconds lockWait)
      : lock(std::move(lockPath), lockWait) {}
  FileLock lock;
  std::atomic<std::uint64_t> writes{0};
  bool sweptLeftovers = false;  // guarded by `lock`
};

namespace {

std::chrono::milliseconds retryDelay(int retry) {
  return std::min(std::chrono::milliseconds(100) * retry, std::chrono::milliseconds(2000));
}

// One lock and write count per file path, for every JsonFile of that path in the process.
std::shared_ptr<JsonFile::Shared> sharedFor(const fs::path& path,
                                            std::chrono::milliseconds lockWait) {
  static std::mutex registryMutex;
  static std::map<fs::path, std::weak_ptr<JsonFile::Shared>> registry;
  std::error_code error;
  fs::path key = fs::weakly_canonical(path, error);
  if (error) key = fs::absolute(path).lexically_normal();
  std::lock_guard lock(registryMutex);
  auto& slot = registry[key];
  auto shared = slot.lock();
  if (!shared) {
    fs::path lockPath = path;
    lockPath += ".lock";
    shared = std::make_shared<JsonFile::Shared>(std::move(lockPath), lockWait);
    slot = shared;
  }
  return shared;
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// A temporary name no other writer uses, in this process or another: a shared name would let
// one writer truncate or rename another's half-written file.
fs::path temporaryFor(const fs::path& path) {
  static std::atomic<std::uint64_t> counter{0};
  fs::path temp = path;
  temp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
          std::to_string(secureRandomBelow(1'000'000'000)) + ".tmp";
  return temp;
}

// Closes a POSIX file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void writeAll(int fd, const std::string& text, const fs::path& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno("cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Makes the rename itself durable. Best effort: the new content is already in place, so a
// failure here must not report the write as failed.
void syncFolder(const fs::path& folder) {
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

// Removes temporary files a writer left behind when it died mid-write. Runs under the file's
// lock, which every writer holds, so none of them belongs to a write still under way.
void removeLeftovers(const fs::path& path) {
  const std::string name = path.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), error), end;
       !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() >= name.size() + 4 && entry.starts_with(name + ".") &&
        entry.ends_with(".tmp") && it->is_regular_file(error)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// "<file>.damaged-<UTC time>", numbered when that name is taken.
fs::path damagedName(const fs::path& path) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string stamp = date::format("%Y%m%dT%H%M%SZ", now);
  for (int n = 1;; ++n) {
    fs::path target = path;
    target += ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    if (!fs::exists(target)) return target;
  }
}

}  // namespace

FileLockedError::FileLockedError(const fs::path& file, const fs::path& lockFile,
                                 std::chrono::milliseconds waited)
    : fs::filesystem_error("cannot lock", lockFile,
                           std::make_error_code(std::errc::resource_unavailable_try_again)),
      message_(file.filename().string() +
               " could not be saved: another program has held its lock " + "file \"" +
               lockFile.string() + "\" for " +
               std::to_string(std::max<std::int64_t>(1, waited.count() / 1000)) +
               " s. Close any other TOLVARA using this data folder, or end the program that " +
               "holds that file, then try again.") {}

JsonFile::JsonFile(fs::path path, int writeAttempts, RetryWait wait,
                   std::chrono::milliseconds lockWait)
    : path_(std::move(path)),
      writeAttempts_(std::max(1, writeAttempts)),
      wait_(wait ? std::move(wait) : RetryWait(defaultRetryWait)),
      shared_(sharedFor(path_, lockWait)) {}

void JsonFile::defaultRetryWait(std::chrono::milliseconds delay) {
  // Nothing cancels a retry wait; a timed wait keeps it off the plain sleep.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  const auto until = std::chrono::steady_clock::now() + delay;
  while (never.wait_until(lock, until) != std::cv_status::timeout) {
  }
}

bool JsonFile::isLasting(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return false;
  }
  switch (error.value()) {
    case EISDIR:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case EFBIG:
    case ENAMETOOLONG:
    case ELOOP:
      return true;
    default:
      return false;
  }
}

std::string JsonFile::encode(const Json& value) {
  return value.dump(2);
}

std::optional<Json> JsonFile::read() const {
  std::string text;
  for (int retry = 0;; ++retry) {
    try {
      std::optional<std::string> read = readRegularFile(path_, kMaxReadBytes);
      if (!read) return std::nullopt;
      text = std::move(*read);
      break;
    } catch (const fs::filesystem_error& error) {
      if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
      if (isLasting(error.code()) || isRefusedFile(error.code()) || retry >= kReadAttempts - 1) {
        throw;
      }
      wait_(retryDelay(retry + 1));
    }
  }
  if (isBlank(text)) return std::nullopt;
  try {
    return json::parseText(text);
  } catch (const JsonReadError& error) {
    throw JsonReadError(path_.filename().string() + " " + error.what());
  }
}

void JsonFile::writeOnce(const std::string& text) const {
  const fs::path folder = path_.parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  const fs::path temp = temporaryFor(path_);
  {
    // Private from its creation: a mode set afterwards would leave a moment to open it.
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) throwErrno("cannot create", temp);
    try {
      writeAll(fd.get(), text, temp);
      if (::fsync(fd.get()) != 0) throwErrno("cannot flush", temp);
      if (::close(fd.release()) != 0) throwErrno("cannot close", temp);
    } catch (...) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw;
    }
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    std::error_code ignored;
    fs::remove(temp, ignored);
    errno = error;
    throwErrno("cannot rename", temp);
  }
  syncFolder(folder);
}

void JsonFile::write(const Json& value) const {
  if (json::nestingOf(value) > json::kMaxNesting) {
    throw std::invalid_argument(path_.filename().string() + " would nest deeper than " +
                                std::to_string(json::kMaxNesting) + " levels");
  }
  const std::string text = encode(value);
  std::lock_guard lock(shared_->lock);
  for (int retry = 0;; ++retry) {
    const int lockError = shared_->lock.holdFileLock();
    // Already waited for: more attempts would only keep the caller waiting.
    if (lockError == FileLock::kHeldElsewhere) {
      throw FileLockedError(path_, shared_->lock.lockPath(), shared_->lock.waitLimit());
    }
    try {
      if (lockError != 0) {
        throw fs::filesystem_error("cannot lock", shared_->lock.lockPath(),
                                   std::error_code(lockError, std::generic_category()));
      }
      if (!shared_->sweptLeftovers) {
        shared_->sweptLeftovers = true;
        removeLeftovers(path_);
      }
      writeOnce(text);
      shared_->writes.fetch_add(1);
      shared_->lock.advance();
      return;
    } catch (const fs::filesystem_error& error) {
      if (isLasting(error.code()) || retry >= writeAttempts_ - 1) throw;
      wait_(retryDelay(retry + 1));
    }
  }
}

std::optional<FileStamp> JsonFile::stamp() const {
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::uintmax_t>(info.st_size);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.writes = shared_->writes.load();
  stamp.generation = shared_->lock.generation();
  return stamp;
}

std::unique_lock<FileLock> JsonFile::lock() const {
  return std::unique_lock(shared_->lock);
}

std::string JsonFile::keepCopy() const {
  std::lock_guard lock(shared_->lock);
  const fs::path target = damagedName(path_);
  // Not a rename: the file stays in place for the rewrite that follows.
  fs::copy_file(path_, target);
  syncFolder(path_.parent_path());
  return target.filename().string();
}

std::string JsonFile::setAside() const {
  std::lock_guard lock(shared_->lock);
  const fs::path target = damagedName(path_);
  fs::rename(path_, target);
  syncFolder(path_.parent_path());
  shared_->writes.fetch_add(1);
  shared_->lock.advance();
  return target.filename().string();
}

JsonFile::ReadOperation JsonFile::readOperation() const {
  return [file = *this] { return file.read(); };
}

JsonFile::WriteOperation JsonFile::writeOperation() const {
  return [file = *this](const Json& value) { file.write(value); };
}

}  // namespace tolvara
