// What the host's video engine says about this device and about the videos the composer shows:
// whether it makes and shrinks videos, which sound formats it writes, and each video's length.
// Each fact is asked once, the engine reads files off the UI thread; previews ask while they
// rebuild and are told to rebuild when an answer arrives.
#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvara {

class VideoCompositor;

class VideoDeviceFacts : public QObject {
  Q_OBJECT

 public:
  explicit VideoDeviceFacts(VideoCompositor& compositor, QObject* parent = nullptr);

  // None until the video has been probed (and when it cannot be read); the first ask probes.
  [[nodiscard]] std::optional<std::int64_t> durationMs(const std::string& path);
  // False until the engine has answered.
  [[nodiscard]] bool videosSupported();
  // Empty until the engine has answered.
  [[nodiscard]] std::vector<std::string> audioFormats();

 Q_SIGNALS:
  void changed();

 private:
  void announce();

  VideoCompositor& compositor_;
  std::map<std::string, std::optional<std::int64_t>> durations_;
  bool supportAsked_ = false;
  bool supported_ = false;
  bool formatsAsked_ = false;
  std::vector<std::string> formats_;
};

}  // namespace tolvara
