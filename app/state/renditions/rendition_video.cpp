#include "state/renditions/rendition_video.h"

#include <functional>

#include "state/renditions/ui_thread.h"

namespace tolvara {
namespace {

class CompositorRenditionVideo final : public RenditionVideo {
 public:
  explicit CompositorRenditionVideo(VideoCompositor& compositor) : compositor_(compositor) {}

  bool isSupported() override {
    return ask<bool>([](VideoCompositor& c, auto answer) { c.isSupported(answer); });
  }

  std::vector<std::string> audioOutputFormats() override {
    return ask<std::vector<std::string>>(
        [](VideoCompositor& c, auto answer) { c.audioOutputFormats(answer); });
  }

  std::optional<VideoProbe> probe(const std::string& path) override {
    return ask<std::optional<VideoProbe>>(
        [path](VideoCompositor& c, auto answer) { c.probe(path, answer); });
  }

  std::optional<VideoFrame> frameAt(const std::string& path, std::int64_t positionMs) override {
    return ask<std::optional<VideoFrame>>([path, positionMs](VideoCompositor& c, auto answer) {
      c.frameAt(path, positionMs, answer);
    });
  }

  void compose(const VideoComposeRequest& request) override {
    write([request](VideoCompositor& c, VideoCompositor::Done done) { c.compose(request, done); });
  }

  void transcode(const std::string& inputPath, const std::string& outputPath,
                 std::int64_t videoBitrate, std::int64_t audioBitrate, int maxSide,
                 const Progress& onProgress) override {
    write([=](VideoCompositor& c, VideoCompositor::Done done) {
      c.transcode(inputPath, outputPath, videoBitrate, audioBitrate, maxSide, onProgress, done);
    });
  }

  void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                        const QByteArray& imagePng, int frameWidth, int frameHeight,
                        int frameRate) override {
    write([=](VideoCompositor& c, VideoCompositor::Done done) {
      c.renderAudioVideo(audioPath, outputPath, imagePng, frameWidth, frameHeight, frameRate, done);
    });
  }

  void renderFramesVideo(const VideoFramesRequest& request) override {
    write([request](VideoCompositor& c, VideoCompositor::Done done) {
      c.renderFramesVideo(request, done);
    });
  }

  void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                      const std::string& format) override {
    write([=](VideoCompositor& c, VideoCompositor::Done done) {
      c.transcodeAudio(inputPath, outputPath, format, done);
    });
  }

 private:
  // Runs `call` on the client's thread and waits for the answer it passes on.
  template <typename T, typename Call>
  T ask(Call call) {
    VideoCompositor* compositor = &compositor_;
    return answerFromThreadOf<T>(compositor, [compositor, call](std::function<void(T)> answer) {
      call(*compositor, std::move(answer));
    });
  }

  template <typename Call>
  void write(Call call) {
    std::optional<VideoCompositionException> failure =
        ask<std::optional<VideoCompositionException>>(
            [call](VideoCompositor& c,
                   std::function<void(std::optional<VideoCompositionException>)> answer) {
              call(c, answer);
            });
    if (failure) throw *failure;
  }

  VideoCompositor& compositor_;
};

}  // namespace

std::shared_ptr<RenditionVideo> compositorRenditionVideo(VideoCompositor& compositor) {
  return std::make_shared<CompositorRenditionVideo>(compositor);
}

}  // namespace tolvara
