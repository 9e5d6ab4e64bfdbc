// A still that represents a video, read through the host's engine, and the preview stills by
// attachment, each read once.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "media/video_compositor_client.h"
#include "media/video_still_pick.h"
#include "platform/app_log.h"
#include "state/renditions/cached_answers.h"
#include "util/logger.h"

namespace tolvara {

class RenditionVideo;

// A representative still of the video at `path`, read through the host's engine; nothing when
// the engine cannot read it. Runs on a worker.
[[nodiscard]] std::optional<VideoFrame> readPreviewFrame(
    RenditionVideo& video, const std::string& path, std::function<double()> random = {},
    const Logger& log = appLogger("video-frames"));

// Preview stills by attachment id and path, each read once (concurrent askers share the read)
// until forgotten. Ask from a worker.
class VideoPreviewFrameProvider {
 public:
  explicit VideoPreviewFrameProvider(std::shared_ptr<RenditionVideo> video);

  [[nodiscard]] std::optional<VideoFrame> get(const std::string& attachmentId,
                                              const std::string& path);
  void invalidate(const std::string& attachmentId, const std::string& path);

 private:
  std::shared_ptr<RenditionVideo> video_;
  CachedAnswers<std::pair<std::string, std::string>, std::optional<VideoFrame>> frames_;
};

}  // namespace tolvara
