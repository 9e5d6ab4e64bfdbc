#include "documents/local_images_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "util/percent_encoding.h"
#include "util/url.h"

namespace tolvara {

namespace {

// Closes the descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto fileIt = file.begin();
  for (auto it = folder.begin(); it != folder.end(); ++it, ++fileIt) {
    if (it->empty()) continue;  // the trailing "" of a path ending in "/"
    if (fileIt == file.end() || *fileIt != *it) return false;
  }
  return fileIt != file.end();
}

// The file's bytes when it is a regular file of at most kLocalImageMaxBytes. Opened without
// blocking, so a FIFO put in the picture's place cannot hang the reading worker.
std::optional<QByteArray> readRegularFile(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size > kLocalImageMaxBytes) return std::nullopt;
  QByteArray bytes;
  bytes.resize(static_cast<qsizetype>(info.st_size));
  qsizetype done = 0;
  // A file that grows while it is read is cut at the size it had, never beyond the cap.
  while (done < bytes.size()) {
    const auto got =
        ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

}  // namespace

ImageLoader localImageLoader(const std::filesystem::path& folder) {
  return [folder](const std::string& reference) -> std::optional<QByteArray> {
    const auto parts = UrlParts::split(reference);
    if (!parts || !parts->scheme.empty() || parts->hasAuthority) return std::nullopt;
    const std::string relative = percentDecode(parts->path, false);
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    std::error_code error;
    const auto base = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    const auto file = std::filesystem::canonical(base / relative, error);
    if (error || !isInside(file, base)) return std::nullopt;
    return readRegularFile(file);
  };
}

}  // namespace tolvara
