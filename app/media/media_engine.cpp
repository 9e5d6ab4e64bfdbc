#include "media/media_engine.h"

#include "media/video_preview_frames.h"
#include "media/video_still_pick.h"
#include "platform/engine_plugin.h"

namespace tolvara {

MediaEngine* mediaEngine(std::string* error) {
  return makeFromEnginePlugin<MediaEngine>("media_engine", kMediaEngineEntry,
                                           "TOLVARA's video engine", kMediaEngineInterface, error);
}

std::optional<QImage> readEngineVideoStill(const std::string& path) {
  MediaEngine* engine = mediaEngine();
  if (!engine) return std::nullopt;
  const auto file = engine->openVideo(path);
  if (!file) return std::nullopt;
  return pickVideoStill(file->durationMs(), [&file](std::int64_t positionMs) {
    return file->frameAt(positionMs, kVideoStillMaxSide);
  });
}

}  // namespace tolvara
