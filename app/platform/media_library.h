// The media files of the data folder as posts use them: imported bytes become a file named by a
// new UUID version 7 and a MediaAttachment carrying what the bytes tell (type, size, picture
// size, sound codec, duration and tags with the cover kept as its own file). Calls do file work
// on the calling thread: the application layer runs them on workers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "audio/byte_reader.h"
#include "model/media_attachment.h"
#include "util/logger.h"
#include "values/audio_probe_result.h"

namespace tolvara {

class AppStorage;
class CancellationSignal;

// Bytes that are not a picture, a video or a sound file.
class UnsupportedMediaException : public std::runtime_error {
 public:
  UnsupportedMediaException(std::string fileName, std::optional<std::string> mimeType);
  const std::string& fileName() const { return fileName_; }
  const std::optional<std::string>& mimeType() const { return mimeType_; }

 private:
  std::string fileName_;
  std::optional<std::string> mimeType_;
};

// What a sound file is, from its bytes, name and reported type (`probeAudio` in the
// application; tests give their own).
using AudioProber = std::function<std::optional<AudioProbeResult>(
    ByteSpan bytes, const std::string& fileName, const std::optional<std::string>& mimeHint)>;

// How much of a file was copied; `total` is 0 when the source did not tell its size.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;

class MediaLibrary {
 public:
  // Without a probe, sound files are typed by name and content only.
  explicit MediaLibrary(std::shared_ptr<AppStorage> storage, AudioProber probe, Logger log);

  // Called with the file's path before its first byte is written.
  using BeforeWrite = std::function<void(const std::filesystem::path&)>;

  // Throws UnsupportedMediaException before anything is written. `beforeWrite` lets a caller
  // note the file somewhere that outlives a kill of the process while it is written.
  MediaAttachment importBytes(const std::string& bytes, const std::string& fileName,
                              const std::optional<std::string>& mimeHint = std::nullopt,
                              const BeforeWrite& beforeWrite = {});
  // The same for a file on disk, copied into the media folder in chunks, so memory stays flat
  // whatever its size; `progress` follows every chunk. The file is written under a temporary
  // name and only renamed once it is whole and known to be media: unsupported bytes
  // (UnsupportedMediaException), a cancel between chunks (OperationCancelledException) or any
  // read or write failure leave no file behind.
  MediaAttachment importFile(const std::filesystem::path& source, const std::string& fileName,
                             const std::optional<std::string>& mimeHint = std::nullopt,
                             const CopyProgress& progress = {},
                             const CancellationSignal* cancel = nullptr);
  // The file's bytes; errors propagate.
  [[nodiscard]] std::string read(const MediaAttachment& attachment) const;
  // Deletes the file when it lies in the media folder.
  void discard(const MediaAttachment& attachment) const;
  // A fresh file per cover, so an old post never sees its picture replaced; unknown types get
  // ".jpg".
  std::filesystem::path saveCover(const std::string& bytes, const std::string& mimeType);
  [[nodiscard]] std::uintmax_t totalBytes() const;

  [[nodiscard]] const std::shared_ptr<AppStorage>& storage() const { return storage_; }

 private:
  struct Recognised;
  Recognised recognise(ByteSpan bytes, const std::string& fileName,
                       const std::optional<std::string>& mimeHint) const;
  MediaAttachment describe(const Recognised& recognised, const std::string& id,
                           const std::filesystem::path& path, ByteSpan bytes,
                           const std::string& fileName);

  std::shared_ptr<AppStorage> storage_;
  AudioProber probe_;
  Logger log_;
};

// <dataFolder>/media/<stem><extension>; nothing is created.
[[nodiscard]] std::filesystem::path newMediaFilePath(const std::filesystem::path& dataFolder,
                                                     const std::string& stem,
                                                     const std::string& extension);
// Creates the parent folders and writes the bytes, flushed.
void writeMediaFileSync(const std::filesystem::path& path, const std::string& bytes);
// File-system errors (a missing file among them) are ignored.
void deleteMediaFile(const std::filesystem::path& path);
// 0 on a file-system error.
[[nodiscard]] std::uintmax_t mediaFileLength(const std::filesystem::path& path);

// The shell's background picture in <dataFolder>/appearance.
std::filesystem::path saveBackgroundImage(const std::filesystem::path& dataFolder,
                                          const std::string& bytes, const std::string& extension);
// Only paths inside the appearance folder are deleted.
void deleteBackgroundImage(const std::filesystem::path& dataFolder,
                           const std::filesystem::path& path);
// Nothing when the file does not exist.
[[nodiscard]] std::optional<std::string> readBackgroundImage(const std::filesystem::path& path);

}  // namespace tolvara
