#include "fonts/font_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "util/digest.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// A font file beyond this is not read whole (the largest fonts are tens of megabytes).
constexpr std::uintmax_t kMaxFontFileBytes = 256u * 1024 * 1024;

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes the whole file and flushes it to disk before answering.
void writeFlushed(const fs::path& path, std::string_view bytes) {
  FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  if (file.fd < 0) throwErrno("Could not create", path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throwErrno("Could not write", path);
    written += std::size_t(n);
  }
  if (::fsync(file.fd) != 0) throwErrno("Could not flush", path);
}

// Reads a whole font file through one descriptor: opened without blocking (a path swapped to a
// FIFO after it was checked answers at once), refused unless it is a regular file within the
// limit, and read only up to the length it had when opened (a growing file is not read past).
std::optional<std::string> readWhole(const fs::path& path) {
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return std::nullopt;
  struct stat facts {};
  if (::fstat(file.fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0 ||
      std::uintmax_t(facts.st_size) > kMaxFontFileBytes)
    return std::nullopt;
  std::string bytes(std::size_t(facts.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(file.fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // failed, or cut short while it was read
    done += std::size_t(n);
  }
  return bytes;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::int64_t microsSinceEpoch(Timestamp now) {
  return std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
}

void clearOldStaging(const fs::path& directory, Timestamp now) {
  std::error_code error;
  const auto nowFile =
      fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                             std::chrono::system_clock::now() - now);
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (!it->path().filename().string().starts_with(".staging-")) continue;
    if (!it->is_directory(entryError) || entryError) continue;
    const auto modified = fs::last_write_time(it->path(), entryError);
    if (entryError) continue;
    if (nowFile - modified > std::chrono::hours(1)) removeQuietly(it->path());
  }
}

std::string noPlace(std::string_view folder) {
  return "No place for the font " + std::string(folder);
}

void writeFontFiles(const fs::path& folder, const FontFileBytes& files) {
  for (const auto& [name, bytes] : files) {
    if (!isPlainFontName(name)) throw FontStorageFailure("Not a file name: " + name);
    writeFlushed(folder / name, bytes);
  }
}

}  // namespace

bool isPlainFontName(std::string_view name) {
  if (name.empty() || name.starts_with(".")) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fs::path catalogFontsDirectory(const fs::path& dataDir) {
  return dataDir / "catalog" / "fonts";
}

fs::path fontPreviewsDirectory(const fs::path& dataDir) {
  return dataDir / "font-previews";
}

fs::path importedFontsDirectory(const fs::path& dataDir) {
  return dataDir / "fonts";
}

std::optional<fs::path> importedFontPath(const fs::path& dataDir, std::string_view fileId) {
  if (!isPlainFontName(fileId)) return std::nullopt;
  return importedFontsDirectory(dataDir) / std::string(fileId);
}

std::optional<fs::path> saveImportedFont(const fs::path& dataDir, std::string_view fileId,
                                         std::string_view bytes) {
  const auto path = importedFontPath(dataDir, fileId);
  if (!path) return std::nullopt;
  fs::create_directories(importedFontsDirectory(dataDir));
  writeFlushed(*path, bytes);
  return path;
}

std::vector<std::pair<std::string, fs::path>> listImportedFonts(const fs::path& dataDir) {
  std::vector<std::pair<std::string, fs::path>> fonts;
  std::error_code error;
  const fs::path directory = importedFontsDirectory(dataDir);
  if (!fs::exists(directory, error)) return fonts;
  for (fs::directory_iterator it(directory, error), end; it != end; it.increment(error)) {
    if (error) return {};
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || entryError || it->is_symlink(entryError)) continue;
    const std::string name = it->path().filename().string();
    if (isFontFilePath(name)) fonts.emplace_back(name, it->path());
  }
  if (error) return {};
  return fonts;
}

void saveCatalogFont(const fs::path& dataDir, std::string_view folder, const FontFileBytes& files,
                     const std::vector<std::string>& replaced, Timestamp now) {
  if (!isPlainFontName(folder)) throw FontStorageFailure(noPlace(folder));
  const fs::path root = catalogFontsDirectory(dataDir);
  fs::create_directories(root);
  clearOldStaging(root, now);
  const fs::path staging = root / (".staging-" + std::to_string(microsSinceEpoch(now)));
  const fs::path target = root / std::string(folder);
  try {
    fs::create_directory(staging);
    writeFontFiles(staging, files);
    if (fs::exists(target)) fs::remove_all(target);
    fs::rename(staging, target);
  } catch (...) {
    removeQuietly(staging);
    throw;
  }
  for (const std::string& old : replaced)
    if (old != folder) deleteCatalogFont(dataDir, old);
}

void addCatalogFontFiles(const fs::path& dataDir, std::string_view folder,
                         const FontFileBytes& files, std::string_view manifest) {
  if (!isPlainFontName(folder)) throw FontStorageFailure(noPlace(folder));
  const fs::path target = catalogFontsDirectory(dataDir) / std::string(folder);
  writeFontFiles(target, files);
  writeFlushed(target / ".manifest-next", manifest);
  fs::rename(target / ".manifest-next", target / "manifest.json");
}

void deleteCatalogFont(const fs::path& dataDir, std::string_view folder) {
  if (!isPlainFontName(folder)) return;
  const fs::path target = catalogFontsDirectory(dataDir) / std::string(folder);
  if (fs::exists(fs::symlink_status(target))) fs::remove_all(target);
}

std::optional<std::string> readCatalogFontFile(const fs::path& dataDir, std::string_view folder,
                                               std::string_view file, std::string_view sha256) {
  if (!isPlainFontName(folder) || !isPlainFontName(file)) return std::nullopt;
  const fs::path path = catalogFontsDirectory(dataDir) / std::string(folder) / std::string(file);
  if (!isOpenableFontFile(path)) return std::nullopt;
  auto bytes = readWhole(path);
  if (!bytes || sha256Hex(*bytes) != sha256) return std::nullopt;
  return bytes;
}

std::vector<Json> readCatalogManifests(const fs::path& dataDir) {
  std::vector<Json> manifests;
  std::error_code error;
  const fs::path root = catalogFontsDirectory(dataDir);
  if (!fs::exists(root, error)) return manifests;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->path().filename().string().starts_with(".")) continue;
    if (it->is_symlink(entryError) || !it->is_directory(entryError) || entryError) continue;
    const fs::path manifest = it->path() / "manifest.json";
    if (!fs::is_regular_file(manifest, entryError)) continue;
    std::ifstream in(manifest, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (auto value = json::tryParseText(text)) manifests.push_back(std::move(*value));
  }
  return manifests;
}

std::optional<std::string> readCatalogFontLicense(const fs::path& dataDir,
                                                  std::string_view folder) {
  if (!isPlainFontName(folder)) return std::nullopt;
  const fs::path path = catalogFontsDirectory(dataDir) / std::string(folder) / "LICENSE";
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const auto bytes = readWhole(path);
  if (!bytes) return std::nullopt;
  return sanitizeUtf8(*bytes);
}

void saveFontPreview(const fs::path& dataDir, std::string_view id, std::string_view bytes) {
  const std::string name = std::string(id) + ".ttf";
  if (!isPlainFontName(name)) return;
  const fs::path directory = fontPreviewsDirectory(dataDir);
  fs::create_directories(directory);
  const fs::path written = directory / name;
  writeFlushed(written, bytes);

  struct Entry {
    fs::path path;
    std::uintmax_t size;
    fs::file_time_type modified;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    entries.push_back({entry.path(), entry.file_size(), entry.last_write_time()});
    total += entries.back().size;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  for (const Entry& entry : entries) {
    if (total <= kFontPreviewCacheBytes) break;
    if (entry.path == written) continue;
    fs::remove(entry.path);
    total -= entry.size;
  }
}

std::optional<std::string> readFontPreview(const fs::path& dataDir, std::string_view id) {
  const std::string name = std::string(id) + ".ttf";
  if (!isPlainFontName(name)) return std::nullopt;
  const fs::path path = fontPreviewsDirectory(dataDir) / name;
  try {
    if (!fs::is_regular_file(path)) return std::nullopt;
    auto bytes = readWhole(path);
    if (!bytes) return std::nullopt;
    fs::last_write_time(path, fs::file_time_type::clock::now());
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void deleteFontDownloadData(const fs::path& dataDir) {
  for (const fs::path& path : {catalogFontsDirectory(dataDir), fontPreviewsDirectory(dataDir),
                               dataDir / "font-catalog.json"})
    if (fs::exists(fs::symlink_status(path))) fs::remove_all(path);
}

bool fontFileExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) && !error;
}

bool isOpenableFontFile(const fs::path& path) {
  std::error_code error;
  return isFontFilePath(path.filename().string()) && fs::is_regular_file(path, error) && !error;
}

std::vector<FontFace> readFontFacesOfFile(const fs::path& path) {
  if (!isOpenableFontFile(path)) return {};
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return {};
  const off_t length = ::lseek(file.fd, 0, SEEK_END);
  if (length < 0) return {};
  auto buffer = std::make_shared<std::string>();
  const int fd = file.fd;
  const FontRangeReader read = [fd, length, buffer](
                                   std::int64_t offset,
                                   std::int64_t size) -> std::optional<std::string_view> {
    if (offset < 0 || size < 0 || offset > length || size > length - offset) return std::nullopt;
    buffer->resize(std::size_t(size));
    std::size_t done = 0;
    while (done < std::size_t(size)) {
      const ssize_t n =
          ::pread(fd, buffer->data() + done, std::size_t(size) - done, off_t(offset) + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      done += std::size_t(n);
    }
    return std::string_view(*buffer);
  };
  return readFontFaces(read);
}

std::optional<std::string> readFontFaceBytes(const fs::path& path, int index) {
  if (!isOpenableFontFile(path)) return std::nullopt;
  const auto bytes = readWhole(path);
  if (!bytes) return std::nullopt;
  return extractFontFace(*bytes, index);
}

}  // namespace tolvara
