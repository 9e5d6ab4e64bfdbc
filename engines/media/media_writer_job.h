// One video or sound file written by the host: feeds that each produce one kind of sample
// (pictures, sound) are pumped into one MPEG-4 writer on a worker thread, the latest written
// time is kept for progress, and the file appears under its name only when it is complete. On
// any failure or cancel the half-written file is removed before the completion is called.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/composition_error.h"
#include "media/media_engine.h"

namespace tolvara {

class MediaOutput;

class MediaWriterJob final : public MediaJob {
 public:
  // One writer input. `appendNext` appends the next sample (or a few that arrive together) and
  // answers the time reached in seconds, or nothing once the feed has ended (it has then flushed
  // its encoder). It throws CompositionError when reading or writing fails.
  struct Feed {
    std::function<std::optional<double>()> appendNext;
  };

  // The static constructors inspect their inputs and answer a job ready to start, or throw
  // CompositionError. Each removes an existing file at `output` first.
  static std::shared_ptr<MediaWriterJob> transcode(const std::string& input,
                                                   const std::string& output,
                                                   std::int64_t videoBitrate,
                                                   std::int64_t audioBitrate, int maxSide);
  static std::shared_ptr<MediaWriterJob> audioVideo(const std::string& audio,
                                                    const std::string& output, const QImage& image,
                                                    QSize frame, std::int64_t audioBitrate,
                                                    int frameRate);
  static std::shared_ptr<MediaWriterJob> framesVideo(const std::vector<std::string>& paths,
                                                     const std::vector<std::int64_t>& counts,
                                                     const std::string& output, QSize frame,
                                                     int frameRate);
  static std::shared_ptr<MediaWriterJob> transcodeAudio(const std::string& input,
                                                        const std::string& output,
                                                        std::int64_t bitrate);
  // A captioned video: every frame of `input`, stretched into `videoRect` (top-left origin)
  // over `background` (0xRRGGBB), with `overlay` scaled over the whole frame.
  static std::shared_ptr<MediaWriterJob> compose(const std::string& input,
                                                 const std::string& output, const QImage& overlay,
                                                 QSize frame, QRect videoRect,
                                                 std::uint32_t backgroundRgb);

  // Built by the constructors above: `output` owns the writer and its encoders.
  MediaWriterJob(std::unique_ptr<MediaOutput> output, std::vector<Feed> feeds, double duration,
                 std::shared_ptr<void> keepAlive = {});
  ~MediaWriterJob() override;
  MediaWriterJob(const MediaWriterJob&) = delete;
  MediaWriterJob& operator=(const MediaWriterJob&) = delete;

  // Runs the job on a worker thread of its own; `completion` is called there exactly once.
  void start(Completion completion) override;
  // Runs the job on the calling thread; nothing on success, else the error that ended it.
  [[nodiscard]] std::optional<CompositionError> run() override;
  // From 0 to 1, the latest written time over the duration; any thread may read it.
  [[nodiscard]] double progress() const override;
  // Asks the job to stop; it ends with a cancelled error within a fraction of a second.
  void cancel() override;
  [[nodiscard]] bool cancelRequested() const override { return cancelled_.load(); }

 private:
  std::unique_ptr<MediaOutput> output_;
  std::shared_ptr<void> keepAlive_;  // sources the feeds read from: destroyed after the feeds
  std::vector<Feed> feeds_;
  double duration_ = 0;
  mutable std::mutex lock_;
  double written_ = 0;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ran_{false};
  std::thread worker_;
};

}  // namespace tolvara
