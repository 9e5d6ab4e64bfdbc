// Video stills read with the FFmpeg libraries: open a local file, decode one frame near a
// position, and hand it over as a QImage, upright and no larger than asked.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvara {

class FfmpegVideoFile {
 public:
  // Null for an unreadable file or one without a decodable video stream. Only local files are
  // opened: a path that names a network protocol is refused.
  static std::unique_ptr<FfmpegVideoFile> open(const std::string& path);
  ~FfmpegVideoFile();
  FfmpegVideoFile(const FfmpegVideoFile&) = delete;
  FfmpegVideoFile& operator=(const FfmpegVideoFile&) = delete;

  // 0 when the container does not tell.
  std::int64_t durationMs() const;
  // Clockwise turn (0, 90, 180, 270) that shows the stored picture upright.
  int rotation() const;
  // The stored picture size, before the turn.
  int storedWidth() const;
  int storedHeight() const;
  bool hasAudio() const;

  struct Still {
    QImage image;
    std::int64_t positionMs = 0;  // of the frame taken
  };
  // The frame shown at `positionMs` (the last one when the position lies past the end), turned
  // upright and scaled so that its longest side is at most `maxSide`; nothing when none decodes.
  std::optional<QImage> frameAt(std::int64_t positionMs, int maxSide);
  // The same, with the time of the frame taken.
  std::optional<Still> stillAt(std::int64_t positionMs, int maxSide);

  struct Handles;

 private:
  explicit FfmpegVideoFile(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace tolvara
