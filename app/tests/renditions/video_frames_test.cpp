// Preview stills read through the host's engine: where they are taken, which frame wins, and how
// a frame's brightness is measured.
#include "state/renditions/video_frames.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "rendition_fixture.h"

namespace tolvara {
namespace {

using testing::FakeRenditionVideo;

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QImage filled(const QColor& colour, int width = 64, int height = 36) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Left half black, right half white: bright on average and far from flat.
QImage lively(int width = 64, int height = 36) {
  QImage image = filled(Qt::black, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) image.setPixel(x, y, qRgb(255, 255, 255));
  }
  return image;
}

VideoFrame frameOf(const QImage& image, std::int64_t positionMs) {
  return VideoFrame{pngOf(image), image.width(), image.height(), positionMs};
}

TEST(FrameLuminance, MeasuresSampledBrightnessOfAPng) {
  const auto grey = frameLuminance(pngOf(filled(QColor(100, 100, 100))));
  ASSERT_TRUE(grey);
  EXPECT_NEAR(grey->mean, 100, 1e-9);
  EXPECT_NEAR(grey->variance, 0, 1e-9);

  const auto halves = frameLuminance(pngOf(lively()));
  ASSERT_TRUE(halves);
  EXPECT_NEAR(halves->mean, 127.5, 1e-9);
  EXPECT_NEAR(halves->variance, 127.5 * 127.5, 1e-6);

  // Weighted channels: pure red, green and blue.
  EXPECT_NEAR(frameLuminance(pngOf(filled(QColor(255, 0, 0))))->mean, 0.299 * 255, 1e-9);
  EXPECT_NEAR(frameLuminance(pngOf(filled(QColor(0, 255, 0))))->mean, 0.587 * 255, 1e-9);
  EXPECT_NEAR(frameLuminance(pngOf(filled(QColor(0, 0, 255))))->mean, 0.114 * 255, 1e-9);

  EXPECT_FALSE(frameLuminance(QByteArray("not a picture")));
  EXPECT_FALSE(frameLuminance(QByteArray()));
}

class ReadPreviewFrameTest : public ::testing::Test {
 protected:
  // Numbers the picker draws, in order.
  std::function<double()> draws(std::vector<double> values) {
    auto next = std::make_shared<std::size_t>(0);
    return [values = std::move(values), next] { return values.at((*next)++ % values.size()); };
  }

  FakeRenditionVideo video;
  std::vector<std::int64_t> asked;
};

TEST_F(ReadPreviewFrameTest, TakesTheFirstLivelyFrameBetweenATenthAndNineTenths) {
  video.onProbe = [](const std::string&) { return VideoProbe{64, 36, 0, 10'000, false}; };
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    // Dark, flat, unreadable, then lively.
    if (asked.size() == 1) return frameOf(filled(QColor(5, 5, 5)), position);
    if (asked.size() == 2) return frameOf(filled(QColor(200, 200, 200)), position);
    if (asked.size() == 3) return std::nullopt;
    return frameOf(lively(), position);
  };
  const auto frame = readPreviewFrame(video, "/v.mp4", draws({0.0, 0.5, 0.99999, 0.25}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->positionMs, 3'000);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1'000, 5'000, 9'000, 3'000}));
}

TEST_F(ReadPreviewFrameTest, AnswersTheLivelierOfDullFramesAfterFourTries) {
  video.onProbe = [](const std::string&) { return VideoProbe{64, 36, 0, 10'000, false}; };
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    if (asked.size() == 2) {
      // Dark but varied: the best of a dull lot.
      QImage image = filled(Qt::black);
      for (int x = 0; x < 64; x += 2) image.setPixel(x, 10, qRgb(30, 30, 30));
      return frameOf(image, position);
    }
    if (asked.size() == 4) return std::nullopt;
    return frameOf(filled(Qt::black), position);
  };
  const auto frame = readPreviewFrame(video, "/v.mp4", draws({0.1, 0.2, 0.3, 0.4}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1'800, 2'600, 3'400, 4'200}));
  EXPECT_EQ(frame->positionMs, 2'600);
  const auto luminance = frameLuminance(frame->png);
  ASSERT_TRUE(luminance);
  EXPECT_GT(luminance->variance, 0) << "the varied frame, not the first black one";
}

TEST_F(ReadPreviewFrameTest, AnAllBlackVideoGivesItsBlackFrame) {
  video.onProbe = [](const std::string&) { return VideoProbe{64, 36, 0, 10'000, false}; };
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    return frameOf(filled(Qt::black), position);
  };
  const auto frame = readPreviewFrame(video, "/v.mp4", draws({0.1, 0.2, 0.3, 0.4}));
  ASSERT_TRUE(frame);
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(frame->positionMs, asked.front());
}

TEST_F(ReadPreviewFrameTest, AVideoWithoutLengthGivesItsFirstMeasuredFrame) {
  video.onProbe = [](const std::string&) { return VideoProbe{64, 36, 0, 0, false}; };
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    if (asked.size() == 1) return std::nullopt;
    return frameOf(filled(Qt::black), position);
  };
  const auto frame = readPreviewFrame(video, "/v.mp4");
  ASSERT_TRUE(frame);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{0, 0}));
}

TEST_F(ReadPreviewFrameTest, NothingWhenTheVideoCannotBeRead) {
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    return std::nullopt;
  };
  EXPECT_FALSE(readPreviewFrame(video, "/v.mp4"));
  EXPECT_TRUE(asked.empty()) << "no probe, no frames asked";

  video.onProbe = [](const std::string&) { return VideoProbe{64, 36, 0, 10'000, false}; };
  EXPECT_FALSE(readPreviewFrame(video, "/v.mp4"));
  EXPECT_EQ(asked.size(), 4u);

  // Frames that are not pictures are tried again, then given up.
  asked.clear();
  video.onFrame = [this](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    asked.push_back(position);
    return VideoFrame{QByteArray("garbage"), 64, 36, position};
  };
  EXPECT_FALSE(readPreviewFrame(video, "/v.mp4"));
  EXPECT_EQ(asked.size(), 4u);
}

TEST(VideoPreviewFrameProvider, ReadsEachVideoOnce) {
  auto video = std::make_shared<FakeRenditionVideo>();
  std::atomic<int> probes = 0;
  video->onProbe = [&](const std::string&) {
    ++probes;
    return VideoProbe{64, 36, 0, 0, false};
  };
  video->onFrame = [](const std::string&, std::int64_t position) -> std::optional<VideoFrame> {
    return frameOf(lively(), position);
  };
  VideoPreviewFrameProvider frames(video);
  EXPECT_TRUE(frames.get("a", "/a.mp4"));
  EXPECT_TRUE(frames.get("a", "/a.mp4"));
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(frames.get("b", "/a.mp4"));
  EXPECT_EQ(probes, 2) << "keyed by attachment and path";
  frames.invalidate("a", "/a.mp4");
  EXPECT_TRUE(frames.get("a", "/a.mp4"));
  EXPECT_EQ(probes, 3);
  EXPECT_FALSE(VideoPreviewFrameProvider(nullptr).get("a", "/a.mp4"));
}

}  // namespace
}  // namespace tolvara
