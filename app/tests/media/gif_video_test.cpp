// GIFs as videos: structure and delays read without pixels, the 30 fps timeline, the video's
// even frame size, the size estimate, and the job that writes only the frames used; GIFs that
// would decode beyond the pixel budget are refused before any decoding.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <stdexcept>

#include "media/gif_structure.h"
#include "media/gif_video.h"
#include "media/media_fixtures.h"
#include "media/photo_fitter.h"

namespace tolvara {
namespace {

using media_fixtures::GifFrameSpec;

ByteSpan spanOf(const QByteArray& bytes) {
  return ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size()));
}

TEST(GifAnimationReading, SizeAndDelaysWithoutPixels) {
  const QByteArray bytes =
      media_fixtures::gif(4, 2, {{4, 2, 0}, {4, 2, 1}, {4, 2, 5}, {4, 2, 12}, {4, 2, 7, false}});
  const auto animation = readGifAnimation(bytes);
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->width, 4);
  EXPECT_EQ(animation->height, 2);
  // 0 and 1 hundredth mean 100 ms; a frame without a control block has delay 0 as well.
  EXPECT_EQ(animation->delaysMs, (std::vector<int>{100, 100, 50, 120, 100}));
}

TEST(GifAnimationReading, DamagedOrEmptyGifsGiveNothing) {
  const QByteArray good = media_fixtures::gif(4, 2, {{4, 2, 5}, {4, 2, 5}});
  struct Case {
    const char* what;
    QByteArray bytes;
  } const cases[] = {
      {"empty", QByteArray()},
      {"not a GIF", QByteArray("\x89PNG\r\n\x1A\n0000000000000", 21)},
      {"signature only", QByteArray("GIF89a")},
      {"cut in the screen descriptor", good.left(9)},
      {"no frames", media_fixtures::gif(4, 2, {})},
      {"zero width screen", media_fixtures::gif(0, 2, {{4, 2, 5}})},
      {"zero height screen", media_fixtures::gif(4, 0, {{4, 2, 5}})},
      {"cut inside the first frame", good.left(good.indexOf('\x2C') + 6)},
  };
  for (const auto& c : cases) EXPECT_FALSE(readGifAnimation(c.bytes)) << c.what;

  // A file cut after its first frame keeps that frame.
  const auto structure = readGifStructure(spanOf(good.left(good.size() - 12)));
  ASSERT_TRUE(structure);
  EXPECT_EQ(structure->frames.size(), 1u);
  EXPECT_FALSE(structure->complete);
}

TEST(GifVideoTimelines, FramesLastWholeVideoFrames) {
  {
    const auto timeline = gifVideoTimeline(std::vector<int>(10, 100));
    EXPECT_EQ(timeline.loops, 5);
    EXPECT_EQ(timeline.frameRate, 30);
    EXPECT_EQ(timeline.frameCount(), 150);
    EXPECT_EQ(timeline.durationMs(), 5000);
    for (const auto& entry : timeline.entries) EXPECT_EQ(entry.count, 3);
    EXPECT_EQ(timeline.framesUsed(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  {
    // 20 ms per loop: most visits fall inside one video frame and are dropped.
    const auto timeline = gifVideoTimeline({10, 10});
    EXPECT_EQ(timeline.loops, 250);
    EXPECT_EQ(timeline.durationMs(), 5000);
    EXPECT_EQ(timeline.frameCount(), 150);
    for (std::size_t i = 1; i < timeline.entries.size(); ++i) {
      EXPECT_NE(timeline.entries[i].frame, timeline.entries[i - 1].frame);
    }
  }
  {
    const auto timeline = gifVideoTimeline({90'000});
    EXPECT_EQ(timeline.loops, 1);
    EXPECT_EQ(timeline.frameCount(), 1800);
    EXPECT_EQ(timeline.entries, (std::vector<GifTimelineEntry>{{1800, 0}}));
  }
  {
    // One frame repeated merges into one entry; the 60 s cap keeps the planned loops.
    const auto timeline = gifVideoTimeline({4000});
    EXPECT_EQ(timeline.loops, 2);
    EXPECT_EQ(timeline.entries, (std::vector<GifTimelineEntry>{{240, 0}}));
    const auto capped = gifVideoTimeline({40'000, 40'000});
    EXPECT_EQ(capped.loops, 1);
    EXPECT_EQ(capped.frameCount(), 1800);
    const auto many = gifVideoTimeline(std::vector<int>(3, 1000));
    EXPECT_EQ(many.loops, 2);
    EXPECT_EQ(many.durationMs(), 6000);
  }
  EXPECT_THROW(
      {
        try {
          (void)gifVideoTimeline({});
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(), "A GIF has at least one picture");
          throw;
        }
      },
      std::invalid_argument);
}

TEST(GifVideoTimelines, FrameSizesAndEstimate) {
  PhotoFit feed;
  feed.minAspect = 0.8;
  feed.maxAspect = 1.91;
  PhotoFit square;
  square.minAspect = 1;
  square.maxAspect = 1;
  struct Case {
    int width, height;
    PhotoFit rule;
    PhotoFitMode mode;
    PixelSize size;
  } const cases[] = {
      {200, 100, PhotoFit{}, PhotoFitMode::pad, {1280, 640}},
      {3000, 3000, PhotoFit{}, PhotoFitMode::pad, {1920, 1920}},
      {500, 1000, feed, PhotoFitMode::pad, {1024, 1280}},
      {500, 1000, feed, PhotoFitMode::off, {640, 1280}},
      {300, 100, square, PhotoFitMode::crop, {1280, 1280}},
      {300, 100, square, PhotoFitMode::off, {1280, 426}},
      {0, 0, PhotoFit{}, PhotoFitMode::pad, {1280, 1280}},
      {20000, 10, PhotoFit{}, PhotoFitMode::pad, {1920, 16}},
      // 1281.5 is brought to the even 1282.
      {3840, 2563, PhotoFit{}, PhotoFitMode::pad, {1920, 1282}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gifVideoFrameSize(c.width, c.height, c.rule, c.mode), c.size)
        << c.width << "x" << c.height;
  }
  EXPECT_EQ(gifVideoSizeEstimate(5000), 1'602'500);
  EXPECT_EQ(gifVideoSizeEstimate(0), 0);
}

class GifFramesJobTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(GifFramesJobTest, WritesOnlyTheWantedFramesFramedAndOpaque) {
  // Frame 0 has a transparent colour 0: its red pixels become black.
  const QByteArray bytes =
      media_fixtures::gif(8, 4, {{8, 4, 10, true, 0}, {8, 4, 10}, {8, 4, 10}, {8, 4, 10}});
  GifFramesJob job{bytes,  32,
                   16,     PhotoFitMode::pad,
                   {0, 3}, {path("nested/a-frame-0.png"), path("nested/a-frame-3.png")}};
  ASSERT_TRUE(renderGifFramesJob(job));
  QImage first(path("nested/a-frame-0.png"));
  QImage second(path("nested/a-frame-3.png"));
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(first.size(), QSize(32, 16));
  EXPECT_FALSE(first.hasAlphaChannel());
  EXPECT_FALSE(QFile::exists(path("nested/a-frame-1.png")));
  // Pixel 0 of each row is colour 0: black where it was transparent, red where it was not.
  EXPECT_LT(qRed(first.pixel(0, 8)), 80);
  EXPECT_GT(qRed(second.pixel(0, 8)), 150);
}

TEST_F(GifFramesJobTest, FailsWithoutHalfWrittenFiles) {
  const QByteArray bytes = media_fixtures::gif(8, 4, {{8, 4, 10}, {8, 4, 10}});
  // Frame 5 does not exist: the first file stays for the caller, nothing else is written.
  GifFramesJob outside{
      bytes, 16, 16, PhotoFitMode::crop, {0, 5}, {path("f-0.png"), path("f-5.png")}};
  EXPECT_FALSE(renderGifFramesJob(outside));
  EXPECT_TRUE(QFile::exists(path("f-0.png")));
  EXPECT_FALSE(QFile::exists(path("f-5.png")));

  struct Case {
    const char* what;
    QByteArray bytes;
  } const cases[] = {
      {"empty", QByteArray()},
      {"not a GIF", QByteArray("not a picture at all")},
      {"truncated image data", bytes.left(bytes.size() - 20)},
      // 65,535 x 65,535 screen with thousands of frames: refused before decoding.
      {"huge screen", media_fixtures::gif(65535, 65535, std::vector<GifFrameSpec>(3000))},
  };
  for (const auto& c : cases) {
    GifFramesJob job{c.bytes,           16,      16,
                     PhotoFitMode::pad, {0, 99}, {path("x-0.png"), path("x-99.png")}};
    EXPECT_FALSE(renderGifFramesJob(job)) << c.what;
    EXPECT_FALSE(QFile::exists(path("x-99.png"))) << c.what;
  }
  // Only whole files are left: every PNG there decodes.
  for (const QString& name : QDir(dir_.path()).entryList({"*.png"}, QDir::Files)) {
    EXPECT_FALSE(QImage(path(name)).isNull()) << name.toStdString();
  }
}

// A screen of 32,768 x 900 with two tiny frames: each decoded frame would be 118 MB, held more
// than once while it is framed. It is refused before its first frame is decoded; a screen of
// 4,096 x 4,096 is still made.
TEST_F(GifFramesJobTest, AScreenBeyondTheFrameBudgetIsRefusedBeforeDecoding) {
  const std::vector<GifFrameSpec> tiny{{1, 1, 10}, {1, 1, 10}};
  GifFramesJob wide{media_fixtures::gif(32768, 900, tiny), 32, 16, PhotoFitMode::pad, {0, 1},
                    {path("w-0.png"), path("w-1.png")}};
  EXPECT_FALSE(renderGifFramesJob(wide));
  EXPECT_FALSE(QFile::exists(path("w-0.png")));

  GifFramesJob square{media_fixtures::gif(4096, 4096, tiny), 32, 32, PhotoFitMode::pad, {0, 1},
                      {path("s-0.png"), path("s-1.png")}};
  EXPECT_TRUE(renderGifFramesJob(square));
  EXPECT_FALSE(QImage(path("s-1.png")).isNull());
}

TEST(GifPixelBudget, CountsTheLargestFrameRectangle) {
  GifStructure gif{100, 100, {{0, 0, 10, 10, 0}}, true};
  EXPECT_TRUE(gifDecodeWithinBudget(gif, 10));
  gif.frames.push_back({60'000, 60'000, 5, 5, 0});  // grows the canvas to 60,005 squared
  EXPECT_FALSE(gifDecodeWithinBudget(gif, 1));
  EXPECT_FALSE(gifDecodeWithinBudget(GifStructure{}, 1));
  // A screen within budget with too many frames to decode.
  const GifStructure square{4096, 4096, {{0, 0, 4096, 4096, 0}}, true};
  EXPECT_TRUE(gifDecodeWithinBudget(square, 119));
  EXPECT_FALSE(gifDecodeWithinBudget(square, 120));
  EXPECT_FALSE(gifDecodeWithinBudget({4097, 4096, {{0, 0, 1, 1, 0}}, true}, 1));
}

}  // namespace
}  // namespace tolvara
