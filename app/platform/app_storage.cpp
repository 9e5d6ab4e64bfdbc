#include "platform/app_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tolvara {

namespace fs = std::filesystem;

namespace {

// Every file-system failure of a media write reaches the caller as filesystem_error.
[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

void writeFileFlushed(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno("cannot create", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      throwErrno("cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    throwErrno("cannot flush", path);
  }
  ::close(fd);
}

bool isInsideFolder(const fs::path& path, const fs::path& folder) {
  const fs::path p = fs::absolute(path).lexically_normal();
  const fs::path f = fs::absolute(folder).lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return pi != p.end() && !pi->empty();
}

AppStorage::AppStorage(fs::path root, JsonFile::RetryWait retryWait)
    : root_(std::move(root)), retryWait_(std::move(retryWait)) {}

std::optional<Json> AppStorage::readJson(const std::string& name) const {
  const JsonFile file(root_ / name, JsonFile::kMainFileWriteAttempts, retryWait_);
  std::optional<Json> value;
  try {
    value = file.read();
  } catch (const JsonReadError&) {
    return std::nullopt;  // text that is not JSON reads as a missing file
  }
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

void AppStorage::writeJson(const std::string& name, const Json& value) const {
  const JsonFile file(root_ / name, JsonFile::kMainFileWriteAttempts, retryWait_);
  file.write(value);
}

bool AppStorage::keepDamagedCopy(const std::string& name) const {
  std::error_code error;
  const fs::path from = root_ / name;
  if (!fs::is_regular_file(from, error)) return false;
  fs::copy_file(from, root_ / (name + ".bad"), fs::copy_options::overwrite_existing, error);
  return !error;
}

fs::path AppStorage::saveMedia(const std::string& stem, const std::string& extension,
                               const std::string& bytes) const {
  const std::string dotted = extension.starts_with('.') ? extension : "." + extension;
  makePrivateFolder(mediaFolder());
  const fs::path path = mediaFolder() / (stem + dotted);
  writeFileFlushed(path, bytes);
  return path;
}

std::string AppStorage::readMedia(const fs::path& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) throwErrno("cannot open", path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throwErrno("cannot read", path);
  return bytes;
}

void AppStorage::deleteMedia(const fs::path& path) const {
  if (!isInsideFolder(path, mediaFolder())) return;
  fs::remove(path);
}

std::uintmax_t AppStorage::mediaBytes() const {
  std::error_code error;
  if (!fs::is_directory(mediaFolder(), error)) return 0;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(mediaFolder())) {
    if (entry.is_symlink()) continue;
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

fs::path defaultDataFolder() {
  // GenericDataLocation honours $XDG_DATA_HOME and falls back to ~/.local/share.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return fs::path(base.toStdString()) / "tolvara";
}

void makePrivateFolder(const fs::path& folder) {
  const fs::path absolute = fs::absolute(folder).lexically_normal();
  fs::path path;
  for (const fs::path& part : absolute) {
    if (part.empty()) continue;  // a trailing separator
    path /= part;
    // mkdir sets the mode as it creates, so the folder is never open to others meanwhile.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) continue;
    const int error = errno;
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) continue;  // a folder we may not write, such as "/"
    throw fs::filesystem_error("cannot create folder", path,
                               std::error_code(error, std::generic_category()));
  }
  if (!fs::is_directory(absolute)) {
    throw fs::filesystem_error("cannot create folder", absolute,
                               std::make_error_code(std::errc::not_a_directory));
  }
}

void tightenDataFolder(const fs::path& folder) {
  constexpr mode_t kOthers = S_IRWXG | S_IRWXO;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if ((info.st_mode & kOthers) == 0) return;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    struct stat entry {};
    // lstat: a link is never followed to tighten what it points at.
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
    if ((entry.st_mode & kOthers) != 0) (void)::chmod(it->path().c_str(), entry.st_mode & 07700);
  }
  (void)::chmod(folder.c_str(), info.st_mode & 07700);
}

std::shared_ptr<AppStorage> openAppStorage(const std::optional<fs::path>& root) {
  const fs::path folder = root.value_or(defaultDataFolder());
  makePrivateFolder(folder);
  tightenDataFolder(folder);
  makePrivateFolder(folder / "media");
  return std::make_shared<AppStorage>(folder);
}

std::vector<MediaFileInfo> listMediaFiles(const fs::path& dataFolder) {
  std::vector<MediaFileInfo> files;
  const fs::path media = dataFolder / "media";
  std::error_code error;
  if (!fs::is_directory(media, error)) return files;
  for (const auto& entry : fs::directory_iterator(media)) {
    std::error_code entryError;
    if (entry.is_symlink(entryError) || !entry.is_regular_file(entryError)) continue;
    const auto modified = entry.last_write_time(entryError);
    if (entryError) continue;
    files.push_back({entry.path(), modified});
  }
  return files;
}

std::size_t deleteExpiredShareExports(std::chrono::seconds maxAge,
                                      std::optional<fs::file_time_type> now,
                                      const std::optional<fs::path>& temporaryDir) {
  const fs::path base = temporaryDir.value_or(fs::temp_directory_path());
  const fs::path share = base / "tolvara-share";
  std::error_code error;
  if (!fs::is_directory(share, error)) return 0;
  const auto cutoff = now.value_or(fs::file_time_type::clock::now()) - maxAge;

  std::size_t deleted = 0;
  std::vector<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(share, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code entryError;
    if (it->is_symlink(entryError)) continue;
    if (it->is_directory(entryError)) {
      folders.push_back(it->path());
      continue;
    }
    if (!it->is_regular_file(entryError)) continue;
    const auto modified = it->last_write_time(entryError);
    if (entryError || modified >= cutoff) continue;
    if (fs::remove(it->path(), entryError) && !entryError) ++deleted;
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  for (const auto& folder : folders) {
    std::error_code folderError;
    if (fs::is_empty(folder, folderError) && !folderError) fs::remove(folder, folderError);
  }
  return deleted;
}

bool filesExist(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    std::error_code error;
    if (!fs::exists(path, error)) return false;
  }
  return true;
}

std::string deviceHostName() {
  return QSysInfo::machineHostName().toStdString();
}

}  // namespace tolvara
