// The host's video engine as the rendition steps use it: they call it from workers and wait for
// each answer, while the engine's client lives on the UI thread. It writes one file at a time;
// reading videos may go side by side. Tests put a fake in its place.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/video_compositor_client.h"

namespace tolvara {

// What the host's engine holds at most while it writes one file: it chooses its codec threads to
// stay within this, whatever the video's size.
inline constexpr std::int64_t kVideoEngineJobMemory = 300LL * 1000 * 1000;

class RenditionVideo {
 public:
  using Progress = std::function<void(double)>;

  virtual ~RenditionVideo() = default;

  // Whether the host can make videos at all; asked once per engine.
  virtual bool isSupported() = 0;
  // "mp3", "m4a"; empty when the host cannot say.
  virtual std::vector<std::string> audioOutputFormats() = 0;
  virtual std::optional<VideoProbe> probe(const std::string& path) = 0;
  virtual std::optional<VideoFrame> frameAt(const std::string& path, std::int64_t positionMs) = 0;

  // The writing jobs throw VideoCompositionException when they fail.
  virtual void compose(const VideoComposeRequest& request) = 0;
  virtual void transcode(const std::string& inputPath, const std::string& outputPath,
                         std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                         const Progress& onProgress) = 0;
  virtual void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                                const QByteArray& imagePng, int frameWidth, int frameHeight,
                                int frameRate) = 0;
  virtual void renderFramesVideo(const VideoFramesRequest& request) = 0;
  virtual void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                              const std::string& format) = 0;
};

// Over the engine's client, which must live on another thread than the caller's: every call is
// handed to the client's thread and waited for. Calling it from the client's own thread would
// wait forever, so that throws std::logic_error.
[[nodiscard]] std::shared_ptr<RenditionVideo> compositorRenditionVideo(VideoCompositor& compositor);

}  // namespace tolvara
