// The entry point of the video engine module: the program's MediaEngine over the FFmpeg
// readers and writer jobs of this folder.
#include <QtGlobal>

#include "media/ffmpeg_video_frames.h"
#include "media/media_engine.h"
#include "media/media_writer_job.h"
#include "media/video_reader.h"

namespace tolvara {
namespace {

class FfmpegStillSource final : public VideoStillSource {
 public:
  explicit FfmpegStillSource(std::unique_ptr<FfmpegVideoFile> file) : file_(std::move(file)) {}
  std::int64_t durationMs() const override { return file_->durationMs(); }
  std::optional<QImage> frameAt(std::int64_t positionMs, int maxSide) override {
    return file_->frameAt(positionMs, maxSide);
  }

 private:
  std::unique_ptr<FfmpegVideoFile> file_;
};

class FfmpegMediaEngine final : public MediaEngine {
 public:
  std::unique_ptr<VideoStillSource> openVideo(const std::string& path) override {
    auto file = FfmpegVideoFile::open(path);
    if (!file) return nullptr;
    return std::make_unique<FfmpegStillSource>(std::move(file));
  }
  std::optional<QVariantMap> probeVideo(const std::string& path) override {
    return tolvara::probeVideo(path);
  }
  std::optional<QVariantMap> grabVideoFrame(const std::string& path, std::int64_t positionMs,
                                            int maxSide) override {
    return tolvara::grabVideoFrame(path, positionMs, maxSide);
  }
  std::shared_ptr<MediaJob> transcode(const std::string& input, const std::string& output,
                                      std::int64_t videoBitrate, std::int64_t audioBitrate,
                                      int maxSide) override {
    return MediaWriterJob::transcode(input, output, videoBitrate, audioBitrate, maxSide);
  }
  std::shared_ptr<MediaJob> audioVideo(const std::string& audio, const std::string& output,
                                       const QImage& image, QSize frame, std::int64_t audioBitrate,
                                       int frameRate) override {
    return MediaWriterJob::audioVideo(audio, output, image, frame, audioBitrate, frameRate);
  }
  std::shared_ptr<MediaJob> framesVideo(const std::vector<std::string>& paths,
                                        const std::vector<std::int64_t>& counts,
                                        const std::string& output, QSize frame,
                                        int frameRate) override {
    return MediaWriterJob::framesVideo(paths, counts, output, frame, frameRate);
  }
  std::shared_ptr<MediaJob> transcodeAudio(const std::string& input, const std::string& output,
                                           std::int64_t bitrate) override {
    return MediaWriterJob::transcodeAudio(input, output, bitrate);
  }
  std::shared_ptr<MediaJob> compose(const std::string& input, const std::string& output,
                                    const QImage& overlay, QSize frame, QRect videoRect,
                                    std::uint32_t backgroundRgb) override {
    return MediaWriterJob::compose(input, output, overlay, frame, videoRect, backgroundRgb);
  }
};

}  // namespace
}  // namespace tolvara

extern "C" Q_DECL_EXPORT tolvara::MediaEngine* tolvaraMediaEngine(int interfaceVersion) {
  if (interfaceVersion != tolvara::kMediaEngineInterface) return nullptr;
  static tolvara::FfmpegMediaEngine engine;
  return &engine;
}
