#include "storage/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tolvara {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int code) {
  throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

int openRegularFile(const fs::path& path, std::uint64_t maxBytes, struct stat& info) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) fail("cannot query", path, errno);
  if (S_ISLNK(entry.st_mode)) fail("is a link, which TOLVARA does not follow", path, ELOOP);
  if (S_ISDIR(entry.st_mode)) fail("cannot read", path, EISDIR);
  if (!S_ISREG(entry.st_mode)) fail("is not a regular file", path, EINVAL);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ELOOP) fail("is a link, which TOLVARA does not follow", path, ELOOP);
    fail("cannot open", path, errno);
  }
  if (::fstat(fd.get(), &info) != 0) fail("cannot query", path, errno);
  if (!S_ISREG(info.st_mode)) fail("is not a regular file", path, EINVAL);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    fail("is larger than such a file can be", path, EFBIG);
  }
  return fd.release();
}

std::optional<std::string> readRegularFile(const fs::path& path, std::uint64_t maxBytes) {
  struct stat info {};
  int opened = -1;
  try {
    opened = openRegularFile(path, maxBytes, info);
  } catch (const fs::filesystem_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
    throw;
  }
  const Descriptor fd(opened);
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) fail("is larger than such a file can be", path, EFBIG);
  }
  return text;
}

bool isRefusedFile(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return false;
  }
  return error.value() == ELOOP || error.value() == EISDIR || error.value() == EINVAL ||
         error.value() == EFBIG;
}

}  // namespace tolvara
