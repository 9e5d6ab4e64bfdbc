#include "media/media_engine.h"

#include "media/video_preview_frames.h"
#include "platform/engine_plugin.h"
#include "state/renditions/video_frames.h"

namespace tolvara {

MediaEngine* mediaEngine(std::string* error) {
  const EnginePlugin plugin =
      openEnginePlugin("media_engine", kMediaEngineEntry, "TOLVARA's video engine");
  MediaEngine* engine = nullptr;
  std::string why = plugin.error;
  if (plugin.entry) {
    using Entry = MediaEngine* (*)(int);
    engine = reinterpret_cast<Entry>(plugin.entry)(kMediaEngineInterface);
    if (!engine)
      why = "TOLVARA's video engine does not belong to this version. Reinstall TOLVARA to use it.";
  }
  if (!engine && error) *error = why;
  return engine;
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
