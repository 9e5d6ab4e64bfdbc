#include "state/renditions/gif_videos.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "media/rendition_keys.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/renditions/derived_copy.h"
#include "state/renditions/rendition_outputs.h"
#include "util/clock.h"
#include "util/uuid.h"

namespace tolvara {
namespace {

constexpr int kGifVideoFrameRate = 30;

}  // namespace

std::optional<MediaAttachment> makeGifVideo(const RenditionServices& services,
                                            const MediaAttachment& gif, const QByteArray& bytes,
                                            const PhotoFit& rule, PhotoFitMode mode,
                                            RenditionVideo& video, const Logger& log) {
  const auto animation = readGifAnimation(bytes);
  if (!animation || animation->delaysMs.size() < 2) return std::nullopt;
  const PixelSize size = gifVideoFrameSize(animation->width, animation->height, rule, mode);
  const GifVideoTimeline timeline = gifVideoTimeline(animation->delaysMs);

  const std::filesystem::path dataFolder = services.storage->root();
  const std::string id = uuidV7(systemClock());
  const std::filesystem::path output = newMediaFilePath(dataFolder, id, "mp4");

  std::vector<int> used = timeline.framesUsed();
  std::sort(used.begin(), used.end());
  std::map<int, std::filesystem::path> framePaths;
  GifFramesJob job{.bytes = bytes,
                   .width = static_cast<int>(size.width),
                   .height = static_cast<int>(size.height),
                   .mode = mode,
                   .frames = used};
  for (const int frame : used) {
    const auto path = newMediaFilePath(dataFolder, id + "-frame-" + std::to_string(frame), "png");
    framePaths[frame] = path;
    job.paths.push_back(QString::fromStdString(path.string()));
  }
  const auto deleteFrames = [&] {
    for (const auto& [frame, path] : framePaths) deleteMediaFile(path);
  };

  std::optional<MediaAttachment> made;
  try {
    std::vector<std::filesystem::path> written{output};
    for (const auto& [frame, path] : framePaths) written.push_back(path);
    noteRenditionOutputs(written);
    if (!renderGifFramesJob(job)) {
      deleteFrames();
      return std::nullopt;
    }
    VideoFramesRequest request;
    request.outputPath = output.string();
    request.frameWidth = static_cast<int>(size.width);
    request.frameHeight = static_cast<int>(size.height);
    for (const auto& entry : timeline.entries) {
      request.framePaths.push_back(framePaths.at(entry.frame).string());
      request.frameCounts.push_back(entry.count);
    }
    video.renderFramesVideo(request);
    const auto length = mediaFileLength(output);
    // An engine that reports success but leaves nothing behind has made no video.
    if (length == 0) throw std::runtime_error("the video file is empty");

    made = derivedCopy({.id = id,
                        .path = output.string(),
                        .mimeType = "video/mp4",
                        .sizeBytes = static_cast<std::int64_t>(length),
                        .width = size.width,
                        .height = size.height,
                        .durationMs = timeline.durationMs(),
                        .altText = gif.altText,
                        .fileName = gifVideoFileName(gif),
                        .derivedFrom = gif.id,
                        .fitKey = gifVideoKey(rule, mode),
                        .renderParameters = Json{{"kind", render_kind::gifVideo},
                                                 {"width", size.width},
                                                 {"height", size.height},
                                                 {"fps", kGifVideoFrameRate},
                                                 {"loops", timeline.loops},
                                                 {"frames", animation->delaysMs.size()}}});
  } catch (const std::exception& error) {
    log.warn("Could not make a video of " + mediumName(gif) + ": " + error.what());
    deleteMediaFile(output);
  }
  deleteFrames();
  return made;
}

MediaAttachment gifVideoStandIn(const MediaAttachment& gif, const GifAnimation& animation,
                                const PhotoFit& rule, PhotoFitMode mode) {
  const PixelSize size =
      gifVideoFrameSize(static_cast<int>(gif.width.value_or(animation.width)),
                        static_cast<int>(gif.height.value_or(animation.height)), rule, mode);
  const std::int64_t durationMs = gifVideoTimeline(animation.delaysMs).durationMs();
  MediaAttachment out;
  out.id = gif.id;
  out.path = gif.path;
  out.mimeType = "video/mp4";
  out.sizeBytes = gifVideoSizeEstimate(durationMs);
  out.width = size.width;
  out.height = size.height;
  out.durationMs = durationMs;
  out.altText = gif.altText;
  out.fileName = gifVideoFileName(gif);
  out.generated = false;
  out.derivedFrom = gif.id;
  return out;
}

GifAnimationProvider::GifAnimationProvider(std::shared_ptr<const AppStorage> storage,
                                           std::size_t capacity)
    : storage_(std::move(storage)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<GifAnimation> GifAnimationProvider::animationOf(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found != entries_.end()) {
      recent_.splice(recent_.begin(), recent_, found->second.second);
      return found->second.first;
    }
  }
  // Read outside the lock: another path's answer need not wait for this file.
  std::optional<GifAnimation> animation;
  try {
    const std::string bytes = storage_->readMedia(path);
    animation = readGifAnimation(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!animation) return std::nullopt;

  std::lock_guard lock(mutex_);
  if (!entries_.contains(path)) {
    recent_.push_front(path);
    entries_.emplace(path, std::make_pair(*animation, recent_.begin()));
    while (entries_.size() > capacity_) {
      entries_.erase(recent_.back());
      recent_.pop_back();
    }
  }
  return animation;
}

}  // namespace tolvara
