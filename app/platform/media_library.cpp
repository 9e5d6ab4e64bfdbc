#include "platform/media_library.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>

#include "audio/tag_reader.h"
#include "model/audio_format.h"
#include "platform/app_storage.h"
#include "util/ascii.h"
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

}  // namespace

UnsupportedMediaException::UnsupportedMediaException(std::string fileName,
                                                     std::optional<std::string> mimeType)
    : std::runtime_error(fileName + " is not an image, video or sound file (" +
                         mimeType.value_or("unknown type") + ")"),
      fileName_(std::move(fileName)),
      mimeType_(std::move(mimeType)) {}

MediaLibrary::MediaLibrary(std::shared_ptr<AppStorage> storage, AudioProbe probe, Logger log)
    : storage_(std::move(storage)), probe_(std::move(probe)), log_(std::move(log)) {}

MediaAttachment MediaLibrary::importBytes(const std::string& bytes, const std::string& fileName,
                                          const std::optional<std::string>& mimeHint) {
  const std::string extension = extensionOf(fileName);
  const bool soundByName = std::find(soundExtensions().begin(), soundExtensions().end(),
                                     extension) != soundExtensions().end();
  const bool soundByHint = mimeHint && canonicalAudioMimeType(*mimeHint).has_value();
  std::optional<AudioProbeResult> probed;
  if ((soundByName || soundByHint) && probe_) probed = probe_(bytes);

  const std::string header = bytes.substr(0, std::min<std::size_t>(bytes.size(), 64));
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

  const std::string id = uuidV7(systemClock());
  std::string ext = extension;
  if (ext.empty()) ext = extensionForMime(*mime);
  if (ext.empty()) ext = "bin";
  const fs::path path = storage_->saveMedia(id, ext, bytes);

  MediaAttachment attachment;
  attachment.id = id;
  attachment.path = path.string();
  attachment.mimeType = *mime;
  attachment.sizeBytes = static_cast<std::int64_t>(bytes.size());
  attachment.fileName = fileName;

  if (probed) {
    attachment.audioCodec = probed->codec;
    attachment.durationMs = probed->durationMs;
    try {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      AudioTagExtraction found = readAudioTags(ByteSpan(data, bytes.size()));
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

  if (mime->starts_with("image/")) {
    // Only the header is read for the size; the pixels are not decoded.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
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
