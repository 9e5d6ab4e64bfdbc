// Client side of the "tolvara/video" channel. Requests are validated before they reach the host
// so bad ones fail fast with readable text; write jobs are serialised; progress only ever rises;
// host errors surface as one exception type. Use from the UI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform_channel.h"

namespace tolvara {

// The facts of a video as the host reads them: its stored size, its rotation (0, 90, 180 or
// 270), its length and whether it has sound.
struct VideoProbe {
  int width = 0;
  int height = 0;
  int rotation = 0;
  std::int64_t durationMs = 0;
  bool hasAudio = false;

  // The host's answer, or nothing when it is malformed.
  [[nodiscard]] static std::optional<VideoProbe> fromChannel(const QVariant& answer);
  // "VideoProbe(1920x1080, rotation 90, 12500ms, audio)".
  [[nodiscard]] std::string toString() const;
  bool operator==(const VideoProbe&) const = default;
};

// One picture of a video as PNG bytes.
struct VideoFrame {
  QByteArray png;
  int width = 0;
  int height = 0;
  std::int64_t positionMs = 0;

  // The host's answer, or nothing when it is malformed; `requestedMs` stands in for a missing
  // position.
  [[nodiscard]] static std::optional<VideoFrame> fromChannel(const QVariant& answer,
                                                             std::int64_t requestedMs);
};

class VideoCompositionException : public std::runtime_error {
 public:
  VideoCompositionException(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  [[nodiscard]] const std::string& code() const { return code_; }
  [[nodiscard]] std::string message() const { return what(); }
  // "VideoCompositionException(<code>): <message>".
  [[nodiscard]] std::string toString() const;

 private:
  std::string code_;
};

// A rectangle in frame pixels by its edges.
struct VideoArea {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const VideoArea&) const = default;
};

struct VideoComposeRequest {
  std::string inputPath;
  std::string outputPath;
  QByteArray overlayPng;
  int frameWidth = 0;
  int frameHeight = 0;
  VideoArea videoArea{};
  std::uint32_t backgroundRgb = 0;
};

struct VideoFramesRequest {
  std::vector<std::string> framePaths;
  std::vector<std::int64_t> frameCounts;
  std::string outputPath;
  int frameWidth = 0;
  int frameHeight = 0;
};

class VideoCompositor : public QObject {
  Q_OBJECT

 public:
  // Nothing on success.
  using Done = std::function<void(std::optional<VideoCompositionException>)>;
  using Progress = std::function<void(double)>;

  // The process's client, on the process's channels; made on first use.
  static VideoCompositor& instance();
  explicit VideoCompositor(PlatformChannels& channels, QObject* parent = nullptr);
  ~VideoCompositor() override;

  // Asked once; every later call gets the same answer.
  void isSupported(std::function<void(bool)> done);
  // The sound formats the host writes, of "mp3" and "m4a"; empty when it cannot say.
  void audioOutputFormats(std::function<void(std::vector<std::string>)> done);
  void probe(const std::string& path, std::function<void(std::optional<VideoProbe>)> done);
  void frameAt(const std::string& path, std::int64_t positionMs,
               std::function<void(std::optional<VideoFrame>)> done);

  // The writing jobs: queued behind each other, each fails with a VideoCompositionException.
  // An odd caption-frame height is made even (one pixel taller, or shorter at the top of the
  // range): caption layouts give any height, the encoder takes only even ones.
  void compose(VideoComposeRequest request, Done done);
  void transcode(const std::string& inputPath, const std::string& outputPath,
                 std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                 Progress onProgress, Done done);
  void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                        const QByteArray& imagePng, int frameWidth, int frameHeight, int frameRate,
                        Done done);
  void renderFramesVideo(VideoFramesRequest request, Done done);
  void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                      const std::string& format, Done done);
  // Stops the writing request the host is making now: its Done gets a "cancelled" error and the
  // next queued request starts. Nothing happens when none is being made.
  void cancelRunning();

  // The first problem of a request, or nothing.
  [[nodiscard]] static std::optional<std::string> validationProblem(
      const VideoComposeRequest& request);
  [[nodiscard]] static std::optional<std::string> framesVideoProblem(
      const VideoFramesRequest& request);
  // Where the video lands inside `area`: aspect kept, centred, clipped to the frame.
  [[nodiscard]] static VideoArea fittedVideoRect(const VideoProbe& probe, VideoArea area,
                                                 int frameWidth, int frameHeight);
  // The even frame side a caption layout's `side` is sent as (odd sides inside 15..4097 only).
  [[nodiscard]] static int evenCaptionFrameSide(int side);

 private:
  using Job = std::function<void(std::function<void()> finished)>;
  void enqueue(Job job);
  void startNext();
  void listenOnce();
  void runWriter(const QString& method, QVariantMap arguments, Progress onProgress, Done done,
                 std::function<void()> finished);
  void runCompose(VideoComposeRequest request, Done done, std::function<void()> finished);
  void failLater(Done done, VideoCompositionException error);

  PlatformChannels& channels_;
  enum class Support { unknown, asking, yes, no };
  Support support_ = Support::unknown;
  std::vector<std::function<void(bool)>> supportWaiters_;
  std::deque<Job> queue_;
  bool running_ = false;
  qlonglong nextId_ = 0;
  std::map<qlonglong, std::function<void(double)>> listeners_;
  std::optional<qlonglong> inFlight_;  // the writing request the host is making
  bool listening_ = false;
};

}  // namespace tolvara
