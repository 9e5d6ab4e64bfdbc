#include "state/renditions/video_frames.h"

#include <algorithm>
#include <exception>
#include <random>

#include "state/renditions/rendition_video.h"

namespace tolvara {

std::optional<VideoFrame> readPreviewFrame(RenditionVideo& video, const std::string& path,
                                           std::function<double()> random, const Logger& log) {
  const auto probe = video.probe(path);
  if (!probe) return std::nullopt;
  return pickRepresentativeFrame<VideoFrame>(
      probe->durationMs,
      [&video, &path](std::int64_t position) { return video.frameAt(path, position); },
      [&log, &path](const VideoFrame& frame) -> std::optional<FrameLuminance> {
        try {
          return frameLuminance(frame.png);
        } catch (const std::exception& error) {
          log.debug("Could not measure a frame of " + path + ": " + error.what());
          return std::nullopt;
        }
      },
      std::move(random));
}

VideoPreviewFrameProvider::VideoPreviewFrameProvider(std::shared_ptr<RenditionVideo> video)
    : video_(std::move(video)) {}

std::optional<VideoFrame> VideoPreviewFrameProvider::get(const std::string& attachmentId,
                                                         const std::string& path) {
  if (!video_) return std::nullopt;
  return frames_.get({attachmentId, path},
                     [this, &path] { return readPreviewFrame(*video_, path); });
}

void VideoPreviewFrameProvider::invalidate(const std::string& attachmentId,
                                           const std::string& path) {
  frames_.invalidate({attachmentId, path});
}

}  // namespace tolvara
