// GIFs turned into MP4 for networks that take them only as video: each frame the timeline shows
// is drawn once and the host's engine repeats it. Also the preview stand-in for such a video.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/gif_video.h"
#include "model/media_attachment.h"
#include "model/photo_fit.h"
#include "state/renditions/rendition_services.h"
#include "util/logger.h"

namespace tolvara {

// The video of the GIF under the rule and mode, written to the media folder; nothing when the
// GIF has fewer than two frames, its frames cannot be drawn or the engine fails or writes an
// empty file (logged to `log`; no file is left behind). The engine is the caller's, so one run
// asks it whether it works only once.
[[nodiscard]] std::optional<MediaAttachment> makeGifVideo(const RenditionServices& services,
                                                          const MediaAttachment& gif,
                                                          const QByteArray& bytes,
                                                          const PhotoFit& rule, PhotoFitMode mode,
                                                          RenditionVideo& video, const Logger& log);

// The GIF as the video it will become, for previews only: the GIF's own id and path, so it is
// never stored, with the size, length and an estimate of the bytes the video will have.
[[nodiscard]] MediaAttachment gifVideoStandIn(const MediaAttachment& gif,
                                              const GifAnimation& animation, const PhotoFit& rule,
                                              PhotoFitMode mode);

// The timings of GIF files by path, read once each: previews ask for them on every change.
// Media files never change under their path, so an entry stays right while it is kept; the
// least recently asked ones go beyond `capacity`. Safe to use from any thread.
class GifAnimationProvider {
 public:
  explicit GifAnimationProvider(std::shared_ptr<const AppStorage> storage,
                                std::size_t capacity = 64);

  // Nothing when the file cannot be read or is no GIF; such answers are not kept, so a file
  // that appears later is read then.
  [[nodiscard]] std::optional<GifAnimation> animationOf(const std::string& path);

 private:
  std::shared_ptr<const AppStorage> storage_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<std::string> recent_;  // most recently asked first
  std::map<std::string, std::pair<GifAnimation, std::list<std::string>::iterator>> entries_;
};

}  // namespace tolvara
