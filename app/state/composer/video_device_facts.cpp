#include "state/composer/video_device_facts.h"

#include <QPointer>

#include "media/video_compositor_client.h"

namespace tolvara {

VideoDeviceFacts::VideoDeviceFacts(VideoCompositor& compositor, QObject* parent)
    : QObject(parent), compositor_(compositor) {}

void VideoDeviceFacts::announce() {
  // Some answers come back inside the asking call, which may be a preview rebuild.
  QMetaObject::invokeMethod(this, &VideoDeviceFacts::changed, Qt::QueuedConnection);
}

std::optional<std::int64_t> VideoDeviceFacts::durationMs(const std::string& path) {
  const auto found = durations_.find(path);
  if (found != durations_.end()) return found->second;
  durations_.emplace(path, std::nullopt);
  QPointer<VideoDeviceFacts> self(this);
  compositor_.probe(path, [self, path](std::optional<VideoProbe> probe) {
    if (!self || !probe) return;
    self->durations_[path] = probe->durationMs;
    self->announce();
  });
  return std::nullopt;
}

bool VideoDeviceFacts::videosSupported() {
  if (!supportAsked_) {
    supportAsked_ = true;
    QPointer<VideoDeviceFacts> self(this);
    compositor_.isSupported([self](bool supported) {
      if (!self || !supported) return;
      self->supported_ = true;
      self->announce();
    });
  }
  return supported_;
}

std::vector<std::string> VideoDeviceFacts::audioFormats() {
  if (!formatsAsked_) {
    formatsAsked_ = true;
    QPointer<VideoDeviceFacts> self(this);
    compositor_.audioOutputFormats([self](std::vector<std::string> formats) {
      if (!self || formats.empty()) return;
      self->formats_ = std::move(formats);
      self->announce();
    });
  }
  return formats_;
}

}  // namespace tolvara
