// A workspace for the media preparation steps: a data folder with its media folder, in-memory
// accounts and posts, fake networks the test registers, and a video engine the test scripts.
#pragma once

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/renditions/rendition_services.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "support/fake_adapter.h"
#include "support/wait_until.h"

namespace tolvara::testing {

// Records every call; each job does what its function says (by default it writes a small file
// at the output path, so the step finds a result). Safe to call from any thread.
class FakeRenditionVideo : public RenditionVideo {
 public:
  struct Call {
    std::string method;
    std::string input;
    std::string output;
  };

  bool supported = true;
  std::vector<std::string> formats{"m4a", "mp3"};
  std::function<std::optional<VideoProbe>(const std::string&)> onProbe;
  std::function<std::optional<VideoFrame>(const std::string&, std::int64_t)> onFrame;
  // Called for every writing job with its method name, input and output path; throw
  // VideoCompositionException to fail it. Unset: writes "video" to the output path.
  std::function<void(const Call&)> onWrite;

  // What renderAudioVideo was given besides its paths.
  struct AudioVideo {
    QByteArray imagePng;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameRate = 0;
  };
  [[nodiscard]] std::vector<AudioVideo> audioVideos() const {
    std::lock_guard lock(mutex_);
    return audioVideos_;
  }

  [[nodiscard]] std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  [[nodiscard]] int writes() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Call& call : calls_) count += call.output.empty() ? 0 : 1;
    return count;
  }

  bool isSupported() override { return supported; }
  std::vector<std::string> audioOutputFormats() override { return formats; }
  std::optional<VideoProbe> probe(const std::string& path) override {
    record({"probe", path, ""});
    return onProbe ? onProbe(path) : std::nullopt;
  }
  std::optional<VideoFrame> frameAt(const std::string& path, std::int64_t positionMs) override {
    record({"frameAt", path, ""});
    return onFrame ? onFrame(path, positionMs) : std::nullopt;
  }
  void compose(const VideoComposeRequest& request) override {
    write({"compose", request.inputPath, request.outputPath});
  }
  void transcode(const std::string& inputPath, const std::string& outputPath, std::int64_t,
                 std::int64_t, int, const Progress& onProgress) override {
    if (onProgress) onProgress(0.5);
    write({"transcode", inputPath, outputPath});
    if (onProgress) onProgress(1.0);
  }
  void renderAudioVideo(const std::string& audioPath, const std::string& outputPath,
                        const QByteArray& imagePng, int frameWidth, int frameHeight,
                        int frameRate) override {
    {
      std::lock_guard lock(mutex_);
      audioVideos_.push_back({imagePng, frameWidth, frameHeight, frameRate});
    }
    write({"renderAudioVideo", audioPath, outputPath});
  }
  void renderFramesVideo(const VideoFramesRequest& request) override {
    write({"renderFramesVideo",
           request.framePaths.empty() ? std::string() : request.framePaths.front(),
           request.outputPath});
  }
  void transcodeAudio(const std::string& inputPath, const std::string& outputPath,
                      const std::string&) override {
    write({"transcodeAudio", inputPath, outputPath});
  }

 private:
  void record(const Call& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  void write(const Call& call);

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<AudioVideo> audioVideos_;
};

// A picture of one colour, as PNG bytes.
[[nodiscard]] std::string pngOf(int width, int height, QColor colour = Qt::darkCyan);

// A target on the account: on its own media list and with its options when given, else on the
// post's media.
[[nodiscard]] PostTarget targetOf(const std::string& accountId,
                                  std::optional<std::vector<std::string>> mediaIds = std::nullopt,
                                  Json extra = Json::object());
// The post "post-1" with the words, media and targets.
[[nodiscard]] Post postOf(std::vector<MediaAttachment> media, std::vector<PostTarget> targets,
                          std::string text = "Low tide at dawn");
// The same with one target on the post's media for each account.
[[nodiscard]] Post postOn(std::vector<MediaAttachment> media,
                          const std::vector<std::string>& accountIds,
                          std::string text = "Low tide at dawn");

// Runs `work` on a worker while this thread turns the event loop, as the steps run in the
// application (pictures are painted on this thread).
template <typename Work>
auto onWorker(Work work) -> decltype(work()) {
  auto result = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(testing_support::waitUntil(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      60000));
  return result.get();
}

class RenditionFixture : public ::testing::Test {
 protected:
  RenditionFixture();

  // Registers a fake network under `platformId`; the test shapes its descriptor.
  std::shared_ptr<FakeAdapter> addNetwork(const std::string& platformId);
  // Stores an account of that network and answers it.
  ConnectedAccount addAccount(const std::string& id, const std::string& platformId);
  // Imports the bytes into the media folder as the user's own medium.
  MediaAttachment importMedia(const std::string& bytes, const std::string& fileName);
  // Writes the bytes into the media folder under the id, as a medium of that type.
  MediaAttachment mediaFile(const std::string& id, const std::string& extension,
                            const std::string& mime, const std::string& bytes);
  // Every file in the media folder, by file name.
  [[nodiscard]] std::vector<std::string> mediaFiles() const;

  QTemporaryDir dir;
  std::shared_ptr<AdapterRegistry> registry = std::make_shared<AdapterRegistry>();
  std::shared_ptr<InMemoryAccountRepository> accounts =
      std::make_shared<InMemoryAccountRepository>();
  std::shared_ptr<InMemoryPostRepository> posts = std::make_shared<InMemoryPostRepository>();
  std::shared_ptr<FakeRenditionVideo> video = std::make_shared<FakeRenditionVideo>();
  RenditionServices services;
};

}  // namespace tolvara::testing
