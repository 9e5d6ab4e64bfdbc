#include "state/renditions/gif_videos.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "media/rendition_keys.h"
#include "rendition_fixture.h"

namespace tolvara {
namespace {

using media_fixtures::GifFrameSpec;

QByteArray gifWithDelays(int width, int height, const std::vector<int>& hundredths) {
  std::vector<GifFrameSpec> frames;
  for (const int delay : hundredths) {
    frames.push_back({.width = width, .height = height, .delayHundredths = delay});
  }
  return media_fixtures::gif(width, height, frames);
}

// Keeps every frame request whole, and whether its frame files were there when it came.
class FramesRecorder : public testing::FakeRenditionVideo {
 public:
  std::vector<VideoFramesRequest> requests;
  bool framesWereWritten = true;

  void renderFramesVideo(const VideoFramesRequest& request) override {
    requests.push_back(request);
    for (const auto& path : request.framePaths) {
      framesWereWritten = framesWereWritten && std::filesystem::file_size(path) > 0;
    }
    FakeRenditionVideo::renderFramesVideo(request);
  }
};

class MakeGifVideo : public testing::RenditionFixture {
 protected:
  std::optional<MediaAttachment> make(const QByteArray& bytes, const PhotoFit& rule) {
    const MediaAttachment gif = importMedia(bytes.toStdString(), "loop.gif");
    return makeGifVideo(services, gif, bytes, rule, PhotoFitMode::crop, engine,
                        Logger("gif-videos"));
  }

  FramesRecorder engine;
};

TEST_F(MakeGifVideo, DrawsEachFrameUsedOnceAndLetsTheEngineRepeatIt) {
  PhotoFit rule;
  rule.minAspect = 1.0;
  rule.maxAspect = 1.0;
  // 0.1 s, 0.2 s, 0.1 s: 12 video frames a loop at 30 fps, looped to at least five seconds.
  const auto video = make(gifWithDelays(30, 20, {10, 20, 10}), rule);
  ASSERT_TRUE(video);
  ASSERT_EQ(engine.requests.size(), 1u);
  const VideoFramesRequest& request = engine.requests[0];
  EXPECT_TRUE(engine.framesWereWritten);
  const PixelSize size = gifVideoFrameSize(30, 20, rule, PhotoFitMode::crop);
  EXPECT_EQ(request.frameWidth, size.width);
  EXPECT_EQ(request.frameHeight, size.height);
  EXPECT_EQ(request.outputPath, video->path);

  const std::filesystem::path folder = services.storage->mediaFolder();
  ASSERT_GE(request.framePaths.size(), 3u);
  EXPECT_EQ(request.framePaths[0], (folder / (video->id + "-frame-0.png")).string());
  EXPECT_EQ(request.framePaths[1], (folder / (video->id + "-frame-1.png")).string());
  EXPECT_EQ(request.framePaths[2], (folder / (video->id + "-frame-2.png")).string());
  EXPECT_EQ(
      (std::vector<std::int64_t>(request.frameCounts.begin(), request.frameCounts.begin() + 3)),
      (std::vector<std::int64_t>{3, 6, 3}));
  std::int64_t total = 0;
  for (const auto count : request.frameCounts) total += count;
  EXPECT_EQ(total, 13 * 12);
  EXPECT_EQ(video->durationMs, 5200);
  EXPECT_EQ(video->fitKey, gifVideoKey(rule, PhotoFitMode::crop));

  // Only the GIF and its video remain.
  std::vector<std::string> expected{std::filesystem::path(video->path).filename().string()};
  for (const auto& name : mediaFiles()) {
    if (name.ends_with(".gif")) expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(mediaFiles(), expected);
}

TEST_F(MakeGifVideo, AStillOrUnreadableGifMakesNoVideo) {
  EXPECT_FALSE(make(gifWithDelays(10, 10, {10}), PhotoFit{}));
  EXPECT_FALSE(make(QByteArray("GIF89a"), PhotoFit{}));
  EXPECT_TRUE(engine.requests.empty());
}

TEST(GifVideoStandIn, ShowsTheGifAsTheVideoItWillBecomeWithoutBeingStorable) {
  MediaAttachment gif{.id = "g",
                      .path = "/data/media/g.gif",
                      .mimeType = "image/gif",
                      .sizeBytes = 900,
                      .altText = "Waving",
                      .fileName = "wave.gif"};
  const GifAnimation animation{.width = 40, .height = 20, .delaysMs = {500, 500}};
  PhotoFit rule;
  rule.maxAspect = 1.0;

  const MediaAttachment standIn = gifVideoStandIn(gif, animation, rule, PhotoFitMode::pad);
  const PixelSize size = gifVideoFrameSize(40, 20, rule, PhotoFitMode::pad);
  EXPECT_EQ(standIn.id, "g");
  EXPECT_EQ(standIn.path, gif.path);
  EXPECT_EQ(standIn.mimeType, "video/mp4");
  EXPECT_EQ(standIn.width, size.width);
  EXPECT_EQ(standIn.height, size.height);
  EXPECT_EQ(standIn.durationMs, 5000);
  EXPECT_EQ(standIn.sizeBytes, gifVideoSizeEstimate(5000));
  EXPECT_EQ(standIn.altText, "Waving");
  EXPECT_EQ(standIn.fileName, "wave (video).mp4");
  EXPECT_FALSE(standIn.generated);
  EXPECT_EQ(standIn.derivedFrom, "g");
  EXPECT_EQ(standIn.fitKey, std::nullopt);

  // The attachment's own size, when known, wins over the file's screen.
  gif.width = 20;
  gif.height = 20;
  const PixelSize square = gifVideoFrameSize(20, 20, rule, PhotoFitMode::pad);
  EXPECT_EQ(gifVideoStandIn(gif, animation, rule, PhotoFitMode::pad).width, square.width);
}

class GifAnimations : public testing::RenditionFixture {};

TEST_F(GifAnimations, AreReadOncePerPathAndKeptWithinTheCapacity) {
  const MediaAttachment first = importMedia(gifWithDelays(8, 6, {10, 30}).toStdString(), "a.gif");
  const MediaAttachment second = importMedia(gifWithDelays(4, 4, {5, 5}).toStdString(), "b.gif");
  GifAnimationProvider provider(services.storage, 1);

  const GifAnimation expected{.width = 8, .height = 6, .delaysMs = {100, 300}};
  EXPECT_EQ(provider.animationOf(first.path), expected);
  std::filesystem::remove(first.path);
  EXPECT_EQ(provider.animationOf(first.path), expected);  // kept, not read again

  ASSERT_TRUE(provider.animationOf(second.path));  // the first goes to make room
  EXPECT_EQ(provider.animationOf(first.path), std::nullopt);
}

TEST_F(GifAnimations, AnswerNothingForAFileThatIsNoGif) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  const MediaAttachment png =
      importMedia(media_fixtures::encoded(image, "png").toStdString(), "still.png");
  GifAnimationProvider provider(services.storage);
  EXPECT_EQ(provider.animationOf(png.path), std::nullopt);
  EXPECT_EQ(provider.animationOf(
                (std::filesystem::path(services.storage->mediaFolder()) / "missing.gif").string()),
            std::nullopt);
}

}  // namespace
}  // namespace tolvara
