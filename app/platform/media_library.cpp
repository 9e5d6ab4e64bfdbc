#include "platform/media_library.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "audio/tag_reader.h"
#include "model/audio_format.h"
#include "platform/app_storage.h"
#include "util/ascii.h"
#include "util/cancellation_signal.h"
#include "util/clock.h"
#include "util/uuid.h"

namespace tolvara {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& soundExtensions() {
  static const std::vector<std::string> list{"mp3",  "m4a",  "wav", "flac", "aif",
                                             "aiff", "aifc", "ogg", "oga",  "opus"};
  return list;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The extension of a file name without its dot, lower-cased; "" when there is none.
std::string extensionOf(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string::npos || dot + 1 >= base.size()) return "";
  return lower(base.substr(dot + 1));
}

std::string extensionForMime(const std::string& mimeType) {
  if (mimeType.starts_with("audio/")) {
    const std::string ext = audioExtensionFor(mimeType);
    if (ext != "bin") return ext;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(mimeType));
  const QString suffix = type.preferredSuffix();
  if (suffix == "jpeg") return "jpg";
  return suffix.isEmpty() ? std::string() : suffix.toStdString();
}

// The MIME type the platform's tables give for the name and the first bytes.
std::optional<std::string> lookupMime(const std::string& fileName, const std::string& header) {
  const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(
      QString::fromStdString(fileName), QByteArray::fromStdString(header));
  if (!type.isValid() || type.isDefault()) return std::nullopt;  // octet-stream: nothing known
  return type.name().toStdString();
}

// A file being written that goes again unless it was kept.
struct PartialFile {
  explicit PartialFile(fs::path p) : path(std::move(p)) {}
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() {
    if (kept) return;
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  fs::path path;
  bool kept = false;
};

// A file descriptor closed on every way out.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// A whole file mapped read-only; an empty file maps to no bytes.
class MappedFile {
 public:
  explicit MappedFile(const fs::path& path) {
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) throw fs::filesystem_error("cannot open", path, lastError());
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw fs::filesystem_error("cannot read", path, lastError());
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ == 0) return;
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (data == MAP_FAILED) throw fs::filesystem_error("cannot map", path, lastError());
    data_ = data;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  ByteSpan bytes() const {
    return data_ ? ByteSpan(static_cast<const std::uint8_t*>(data_), size_) : ByteSpan();
  }

 private:
  static std::error_code lastError() { return {errno, std::generic_category()}; }
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// One buffer of this size is all the memory a copy takes.
constexpr std::size_t kCopyChunk = 1 << 20;

// Copies `source` to `target` (created new, user-only, flushed) chunk by chunk; the cancel is
// looked at before every chunk. Answers the bytes copied.
std::uint64_t copyInChunks(const fs::path& source, const std::string& fileName,
                           const fs::path& target, const CopyProgress& progress,
                           const CancellationSignal* cancel) {
  const OpenFile in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) throw std::runtime_error("Could not read " + fileName);
  struct stat info {};
  const std::uint64_t total = ::fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode)
                                  ? static_cast<std::uint64_t>(info.st_size)
                                  : 0;
  const OpenFile out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.fd < 0)
    throw fs::filesystem_error("cannot create", target, {errno, std::generic_category()});
  std::vector<char> chunk(kCopyChunk);
  std::uint64_t copied = 0;
  for (;;) {
    if (cancel) cancel->throwIfCancelled();
    const ssize_t n = ::read(in.fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Could not read " + fileName);
    }
    if (n == 0) break;
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(n)) {
      const ssize_t w =
          ::write(out.fd, chunk.data() + written, static_cast<std::size_t>(n) - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        throw fs::filesystem_error("cannot write", target, {errno, std::generic_category()});
      }
      written += static_cast<std::size_t>(w);
    }
    copied += static_cast<std::uint64_t>(n);
    if (progress) progress(copied, total);
  }
  if (cancel) cancel->throwIfCancelled();
  if (::fsync(out.fd) != 0)
    throw fs::filesystem_error("cannot flush", target, {errno, std::generic_category()});
  return copied;
}

}  // namespace

UnsupportedMediaException::UnsupportedMediaException(std::string fileName,
                                                     std::optional<std::string> mimeType)
    : std::runtime_error(fileName + " is not an image, video or sound file (" +
                         mimeType.value_or("unknown type") + ")"),
      fileName_(std::move(fileName)),
      mimeType_(std::move(mimeType)) {}

MediaLibrary::MediaLibrary(std::shared_ptr<AppStorage> storage, AudioProber probe, Logger log)
    : storage_(std::move(storage)), probe_(std::move(probe)), log_(std::move(log)) {}

struct MediaLibrary::Recognised {
  std::string mimeType;
  std::string extension;
  std::optional<AudioProbeResult> probed;
};

MediaLibrary::Recognised MediaLibrary::recognise(ByteSpan bytes, const std::string& fileName,
                                                 const std::optional<std::string>& mimeHint) const {
  const std::string extension = extensionOf(fileName);
  const bool soundByName = std::find(soundExtensions().begin(), soundExtensions().end(),
                                     extension) != soundExtensions().end();
  const bool soundByHint = mimeHint && canonicalAudioMimeType(*mimeHint).has_value();
  std::optional<AudioProbeResult> probed;
  if ((soundByName || soundByHint) && probe_) probed = probe_(bytes, fileName, mimeHint);

  const auto* first = reinterpret_cast<const char*>(bytes.data());
  const std::string header(first, std::min<std::size_t>(bytes.size(), 64));
  std::optional<std::string> mime;
  if (probed) mime = probed->mimeType;
  if (!mime) mime = lookupMime(fileName, header);
  if (!mime) mime = mimeHint;
  if (mime && *mime == "image/jpg") mime = "image/jpeg";
  if (mime && mime->starts_with("audio/")) mime = canonicalAudioMimeType(*mime);
  if (!mime) throw UnsupportedMediaException(fileName, std::nullopt);
  if (!mime->starts_with("image/") && !mime->starts_with("video/") &&
      !mime->starts_with("audio/")) {
    throw UnsupportedMediaException(fileName, mime);
  }
  std::string ext = extension;
  if (ext.empty()) ext = extensionForMime(*mime);
  if (ext.empty()) ext = "bin";
  return Recognised{*mime, ext, probed};
}

MediaAttachment MediaLibrary::describe(const Recognised& recognised, const std::string& id,
                                       const fs::path& path, ByteSpan bytes,
                                       const std::string& fileName) {
  MediaAttachment attachment;
  attachment.id = id;
  attachment.path = path.string();
  attachment.mimeType = recognised.mimeType;
  attachment.sizeBytes = static_cast<std::int64_t>(bytes.size());
  attachment.fileName = fileName;

  if (const auto& probed = recognised.probed) {
    attachment.audioCodec = probed->codec;
    attachment.durationMs = probed->durationMs;
    try {
      AudioTagExtraction found = readAudioTags(bytes);
      if (!found.isEmpty()) {
        AudioTags tags = found.tags;
        if (found.cover && found.coverMimeType) {
          try {
            const std::string cover(found.cover->begin(), found.cover->end());
            const fs::path coverPath = saveCover(cover, *found.coverMimeType);
            tags = tags.withCover(coverPath.string(), *found.coverMimeType);
          } catch (const std::exception& error) {
            log_.warn(std::string("Could not keep the cover of a sound file: ") + error.what());
          }
        }
        attachment.audioTags = tags;
      }
    } catch (const std::exception& error) {
      log_.warn(std::string("Could not read the tags of a sound file: ") + error.what());
    }
  }

  if (recognised.mimeType.starts_with("image/")) {
    // Only the header is read for the size; the pixels are not decoded.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid()) {
      attachment.width = size.width();
      attachment.height = size.height();
    }
  }
  return attachment;
}

MediaAttachment MediaLibrary::importBytes(const std::string& bytes, const std::string& fileName,
                                          const std::optional<std::string>& mimeHint,
                                          const BeforeWrite& beforeWrite) {
  const ByteSpan span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const Recognised recognised = recognise(span, fileName, mimeHint);
  const std::string id = uuidV7(systemClock());
  if (beforeWrite) beforeWrite(newMediaFilePath(storage_->root(), id, recognised.extension));
  const fs::path path = storage_->saveMedia(id, recognised.extension, bytes);
  return describe(recognised, id, path, span, fileName);
}

MediaAttachment MediaLibrary::importFile(const fs::path& source, const std::string& fileName,
                                         const std::optional<std::string>& mimeHint,
                                         const CopyProgress& progress,
                                         const CancellationSignal* cancel) {
  const std::string id = uuidV7(systemClock());
  makePrivateFolder(storage_->mediaFolder());
  PartialFile partial(storage_->mediaFolder() / (id + ".tmp"));
  const std::uint64_t copied = copyInChunks(source, fileName, partial.path, progress, cancel);
  // What the bytes are is read from the copy, mapped: only the pages the probe, the tag reader
  // and the picture header look at are ever loaded.
  const MappedFile mapped(partial.path);
  const Recognised recognised = recognise(mapped.bytes(), fileName, mimeHint);
  if (cancel) cancel->throwIfCancelled();
  const fs::path path = storage_->mediaFolder() / (id + "." + recognised.extension);
  fs::rename(partial.path, path);
  partial.kept = true;
  MediaAttachment attachment = describe(recognised, id, path, mapped.bytes(), fileName);
  attachment.sizeBytes = static_cast<std::int64_t>(copied);
  return attachment;
}

std::string MediaLibrary::read(const MediaAttachment& attachment) const {
  return storage_->readMedia(attachment.path);
}

void MediaLibrary::discard(const MediaAttachment& attachment) const {
  storage_->deleteMedia(attachment.path);
}

fs::path MediaLibrary::saveCover(const std::string& bytes, const std::string& mimeType) {
  std::string ext = extensionForMime(mimeType);
  if (ext.empty()) ext = "jpg";
  return storage_->saveMedia(uuidV7(systemClock()), ext, bytes);
}

std::uintmax_t MediaLibrary::totalBytes() const {
  return storage_->mediaBytes();
}

fs::path newMediaFilePath(const fs::path& dataFolder, const std::string& stem,
                          const std::string& extension) {
  const std::string dotted = extension.starts_with('.') ? extension : "." + extension;
  return dataFolder / "media" / (stem + dotted);
}

void writeMediaFileSync(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  writeFileFlushed(path, bytes);
}

void deleteMediaFile(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);  // a missing file is fine
}

std::uintmax_t mediaFileLength(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

fs::path saveBackgroundImage(const fs::path& dataFolder, const std::string& bytes,
                             const std::string& extension) {
  const fs::path folder = dataFolder / "appearance";
  fs::create_directories(folder);
  std::string ext = lower(extension.starts_with('.') ? extension.substr(1) : extension);
  const auto micros = systemClock().time_since_epoch().count();
  const fs::path path = folder / ("background-" + std::to_string(micros) + "." + ext);
  writeFileFlushed(path, bytes);
  return path;
}

void deleteBackgroundImage(const fs::path& dataFolder, const fs::path& path) {
  if (!isInsideFolder(path, dataFolder / "appearance")) return;
  std::error_code error;
  fs::remove(path, error);
}

std::optional<std::string> readBackgroundImage(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return std::nullopt;
  return AppStorage(path.parent_path()).readMedia(path);
}

}  // namespace tolvara
