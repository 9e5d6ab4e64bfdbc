#include "media/video_preview_frames.h"

#include <mutex>

namespace tolvara {

namespace {
std::mutex& videoFrameReaderMutex() {
  static std::mutex mutex;
  return mutex;
}
VideoFrameReader& videoFrameReaderSlot() {
  static VideoFrameReader reader;
  return reader;
}
}  // namespace

void installVideoFrameReader(VideoFrameReader reader) {
  const std::lock_guard lock(videoFrameReaderMutex());
  videoFrameReaderSlot() = std::move(reader);
}

std::optional<QImage> readVideoPreviewFrame(const std::string& path) {
  VideoFrameReader reader;
  {
    const std::lock_guard lock(videoFrameReaderMutex());
    reader = videoFrameReaderSlot();
  }
  if (!reader) return std::nullopt;
  try {
    auto frame = reader(path);
    if (frame && frame->isNull()) return std::nullopt;
    return frame;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tolvara
