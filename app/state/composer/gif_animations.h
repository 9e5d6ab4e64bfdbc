// The timings of the GIFs the composer shows: whether a GIF moves, and the video a network that
// takes no GIF gets of it, are shown from them. Each file is read once, in the background:
// previews ask while they rebuild and are told to rebuild when the answer arrives.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "media/gif_video.h"

namespace tolvara {

class GifAnimationProvider;

class GifAnimations : public QObject {
  Q_OBJECT

 public:
  explicit GifAnimations(std::shared_ptr<GifAnimationProvider> provider, QObject* parent = nullptr);

  // None until the file has been read, and for a file that is no readable GIF; the first ask
  // starts the read.
  [[nodiscard]] std::optional<GifAnimation> animation(const std::string& path);

 Q_SIGNALS:
  void changed();

 private:
  std::shared_ptr<GifAnimationProvider> provider_;
  std::map<std::string, std::optional<GifAnimation>> known_;
};

}  // namespace tolvara
