// What the program asks of the video engine (FFmpeg, in a plugin module opened on first use):
// stills and facts of videos, and the jobs that write videos and sound files.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/composition_error.h"

namespace tolvara {

// One file being written on a worker thread (see the engine's MediaWriterJob).
class MediaJob {
 public:
  using Completion = std::function<void(std::optional<CompositionError>)>;
  virtual ~MediaJob() = default;
  // Runs the job on a worker thread of its own; `completion` is called there exactly once.
  virtual void start(Completion completion) = 0;
  // Runs the job on the calling thread; nothing on success, else the error that ended it.
  [[nodiscard]] virtual std::optional<CompositionError> run() = 0;
  // From 0 to 1; any thread may read it.
  [[nodiscard]] virtual double progress() const = 0;
  // Asks the job to stop; it ends with a cancelled error within a fraction of a second.
  virtual void cancel() = 0;
  [[nodiscard]] virtual bool cancelRequested() const = 0;
};

// An open video read for stills.
class VideoStillSource {
 public:
  virtual ~VideoStillSource() = default;
  // 0 when the container does not tell.
  [[nodiscard]] virtual std::int64_t durationMs() const = 0;
  // The frame shown at `positionMs`, upright, its longest side at most `maxSide`.
  [[nodiscard]] virtual std::optional<QImage> frameAt(std::int64_t positionMs, int maxSide) = 0;
};

// The engine's services. Every call blocks: call it from a worker, never the UI thread. The job
// constructors inspect their inputs and throw CompositionError with the user's sentence.
class MediaEngine {
 public:
  // Null for an unreadable file or one without a decodable video stream.
  [[nodiscard]] virtual std::unique_ptr<VideoStillSource> openVideo(const std::string& path) = 0;
  // "width", "height" (stored size), "rotation", "durationMs", "hasAudio".
  [[nodiscard]] virtual std::optional<QVariantMap> probeVideo(const std::string& path) = 0;
  // "png", "width", "height", "positionMs".
  [[nodiscard]] virtual std::optional<QVariantMap> grabVideoFrame(const std::string& path,
                                                                  std::int64_t positionMs,
                                                                  int maxSide) = 0;

  [[nodiscard]] virtual std::shared_ptr<MediaJob> transcode(const std::string& input,
                                                            const std::string& output,
                                                            std::int64_t videoBitrate,
                                                            std::int64_t audioBitrate,
                                                            int maxSide) = 0;
  [[nodiscard]] virtual std::shared_ptr<MediaJob> audioVideo(const std::string& audio,
                                                             const std::string& output,
                                                             const QImage& image, QSize frame,
                                                             std::int64_t audioBitrate,
                                                             int frameRate) = 0;
  [[nodiscard]] virtual std::shared_ptr<MediaJob> framesVideo(
      const std::vector<std::string>& paths, const std::vector<std::int64_t>& counts,
      const std::string& output, QSize frame, int frameRate) = 0;
  [[nodiscard]] virtual std::shared_ptr<MediaJob> transcodeAudio(const std::string& input,
                                                                 const std::string& output,
                                                                 std::int64_t bitrate) = 0;
  [[nodiscard]] virtual std::shared_ptr<MediaJob> compose(const std::string& input,
                                                          const std::string& output,
                                                          const QImage& overlay, QSize frame,
                                                          QRect videoRect,
                                                          std::uint32_t backgroundRgb) = 0;

 protected:
  // The module's one engine lives as long as the process.
  ~MediaEngine() = default;
};

// The interface the program was built with; a module built with another answers null.
inline constexpr int kMediaEngineInterface = 1;
// The module's entry point: `MediaEngine* tolvaraMediaEngine(int interfaceVersion)`.
inline constexpr const char* kMediaEngineEntry = "tolvaraMediaEngine";

// The engine, opened on first use; null when it cannot be, with the user's sentence in `error`.
[[nodiscard]] MediaEngine* mediaEngine(std::string* error = nullptr);

// A representative still of the video at `path` read through the engine: the reader the
// program installs for thumbnails. Nothing when the engine or the file cannot be read.
[[nodiscard]] std::optional<QImage> readEngineVideoStill(const std::string& path);

}  // namespace tolvara
