#include "media/video_reader.h"

#include <QBuffer>

#include <algorithm>

#include "media/ffmpeg_video_frames.h"

namespace tolvara {

std::optional<QVariantMap> probeVideo(const std::string& path) {
  const auto file = FfmpegVideoFile::open(path);
  if (!file || file->storedWidth() <= 0 || file->storedHeight() <= 0) return std::nullopt;
  return QVariantMap{{QStringLiteral("width"), file->storedWidth()},
                     {QStringLiteral("height"), file->storedHeight()},
                     {QStringLiteral("rotation"), file->rotation()},
                     {QStringLiteral("durationMs"), static_cast<qlonglong>(file->durationMs())},
                     {QStringLiteral("hasAudio"), file->hasAudio()}};
}

std::optional<QVariantMap> grabVideoFrame(const std::string& path, std::int64_t positionMs,
                                          int maxSide) {
  const auto file = FfmpegVideoFile::open(path);
  if (!file) return std::nullopt;
  std::int64_t at = std::max<std::int64_t>(0, positionMs);
  // A position at or past the end takes a frame just before it instead of failing.
  const std::int64_t duration = file->durationMs();
  if (duration > 0 && at >= duration) at = std::max<std::int64_t>(0, duration - 100);
  auto still = file->stillAt(at, std::clamp(maxSide, 16, 4096));
  if (!still || still->image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!still->image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  return QVariantMap{{QStringLiteral("png"), png},
                     {QStringLiteral("width"), still->image.width()},
                     {QStringLiteral("height"), still->image.height()},
                     {QStringLiteral("positionMs"), static_cast<qlonglong>(still->positionMs)}};
}

}  // namespace tolvara
