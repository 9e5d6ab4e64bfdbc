#include "state/composer/gif_frame_counts.h"

#include <QImageReader>

#include "state/background.h"

namespace tolvara {

int readGifFrameCount(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  if (!reader.canRead()) return 0;
  const int counted = reader.imageCount();
  if (counted > 0) return counted;
  // Some readers know the count only after reading the frames.
  int frames = 0;
  while (reader.canRead() && !reader.read().isNull()) ++frames;
  return frames;
}

GifFrameCounts::GifFrameCounts(QObject* parent) : QObject(parent) {}

std::optional<int> GifFrameCounts::frames(const std::string& path) {
  const auto found = known_.find(path);
  if (found != known_.end()) return found->second;
  known_.emplace(path, std::nullopt);
  runInBackground(
      this, [path] { return readGifFrameCount(path); },
      [this, path](int frames) {
        known_[path] = frames;
        Q_EMIT changed();
      },
      [this, path](std::exception_ptr) {
        known_[path] = 0;
        Q_EMIT changed();
      });
  return std::nullopt;
}

}  // namespace tolvara
