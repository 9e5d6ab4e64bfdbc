#include "state/composer/gif_animations.h"

#include "state/background.h"
#include "state/renditions/gif_videos.h"

namespace tolvara {

GifAnimations::GifAnimations(std::shared_ptr<GifAnimationProvider> provider, QObject* parent)
    : QObject(parent), provider_(std::move(provider)) {}

std::optional<GifAnimation> GifAnimations::animation(const std::string& path) {
  const auto found = known_.find(path);
  if (found != known_.end()) return found->second;
  known_.emplace(path, std::nullopt);
  runInBackground(
      this, [provider = provider_, path] { return provider->animationOf(path); },
      [this, path](std::optional<GifAnimation> animation) {
        known_[path] = std::move(animation);
        Q_EMIT changed();
      },
      [this](std::exception_ptr) { Q_EMIT changed(); });
  return std::nullopt;
}

}  // namespace tolvara
