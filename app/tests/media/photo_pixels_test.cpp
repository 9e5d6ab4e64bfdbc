// Photos decoded for composing: the size cap (large photos decoded at reduced size), EXIF
// orientation, luminance, edge colours, alpha, bad bytes, and the on-screen preview image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "media/media_fixtures.h"
#include "media/photo_pixels.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using media_fixtures::encoded;

QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

int byteAt(const PhotoPixels& p, int x, int y, int c) {
  return static_cast<std::uint8_t>(p.rgba.at((y * p.width + x) * 4 + c));
}

TEST(PhotoPixels, CapsTheLongerSide) {
  struct Case {
    const char* what;
    QSize source;
    int cap;
    QSize result;
  } const cases[] = {
      {"a card background of 4032 x 3024", {4032, 3024}, kCardPhotoSide, {1920, 1440}},
      {"4000 x 3000 under 1920", {4000, 3000}, 1920, {1920, 1440}},
      {"a tall photo under the caption cap", {3000, 4500}, kCaptionPhotoSide, {1440, 2160}},
      {"small photos keep their size", {50, 30}, 1920, {50, 30}},
      {"an odd ratio rounds each side", {1001, 3}, 500, {500, 1}},
  };
  for (const Case& c : cases) {
    const QByteArray jpeg =
        encoded(filled(c.source.width(), c.source.height(), QColor(90, 120, 30)), "jpeg", 80);
    const auto pixels = readPhotoPixels(jpeg, c.cap);
    ASSERT_TRUE(pixels) << c.what;
    EXPECT_EQ(QSize(pixels->width, pixels->height), c.result) << c.what;
    EXPECT_EQ(pixels->rgba.size(), c.result.width() * c.result.height() * 4) << c.what;
    EXPECT_NEAR(byteAt(*pixels, pixels->width / 2, pixels->height / 2, 1), 120, 3) << c.what;
  }
}

TEST(PhotoPixels, TurnsExifOrientedPhotosUpright) {
  // Stored 80 x 40 with a red left half; orientation 6 asks for a quarter turn clockwise, so the
  // upright photo is 40 x 80 with red on top.
  QImage stored = filled(80, 40, Qt::blue);
  QPainter(&stored).fillRect(0, 0, 40, 40, Qt::red);
  const QByteArray turned = media_fixtures::withExifOrientation(encoded(stored, "jpeg", 95), 6);
  for (const int cap : {1920, 40}) {
    const auto pixels = readPhotoPixels(turned, cap);
    ASSERT_TRUE(pixels);
    const int scale = cap == 40 ? 2 : 1;
    EXPECT_EQ(pixels->width, 40 / scale) << cap;
    EXPECT_EQ(pixels->height, 80 / scale) << cap;
    EXPECT_GT(byteAt(*pixels, 5 / scale, 10 / scale, 0), 200) << "red on top, cap " << cap;
    EXPECT_GT(byteAt(*pixels, 5 / scale, 70 / scale, 2), 200) << "blue below, cap " << cap;
  }
}

TEST(PhotoPixels, LuminanceEdgeColoursAndAlpha) {
  const auto white = readPhotoPixels(encoded(filled(30, 20, Qt::white), "png"), 1920);
  ASSERT_TRUE(white);
  EXPECT_DOUBLE_EQ(white->luminance, 1.0);
  const auto black = readPhotoPixels(encoded(filled(300, 200, Qt::black), "png"), 1920);
  ASSERT_TRUE(black);
  EXPECT_DOUBLE_EQ(black->luminance, 0.0);

  // Top half red, bottom half blue, 200 x 200: the thumbnail is 64 x 64 and its bands say so.
  QImage halves = filled(200, 200, Qt::blue);
  QPainter(&halves).fillRect(0, 0, 200, 100, Qt::red);
  const auto split = readPhotoPixels(encoded(halves, "png"), 1920);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->topEdgeColour, 0xFFFF0000u);
  EXPECT_EQ(split->bottomEdgeColour, 0xFF0000FFu);
  EXPECT_NEAR(split->luminance, (0.2126 + 0.0722) / 2, 1e-3);
  bool opaque = true;
  for (int i = 3; i < split->rgba.size(); i += 4) opaque &= split->rgba.at(i) == char(0xFF);
  EXPECT_TRUE(opaque) << "a photo without transparency has alpha 255 everywhere";

  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(QColor(255, 0, 0, 0));
  clear.setPixelColor(1, 1, QColor(0, 255, 0, 100));
  const auto holed = readPhotoPixels(encoded(clear, "png"), 1920);
  ASSERT_TRUE(holed);
  EXPECT_EQ(byteAt(*holed, 0, 0, 3), 0);
  EXPECT_EQ(byteAt(*holed, 1, 1, 3), 100) << "straight alpha is kept";
  EXPECT_EQ(byteAt(*holed, 1, 1, 1), 255) << "colour is not premultiplied";
}

TEST(PhotoPixels, BadBytesGiveNothing) {
  EXPECT_FALSE(readPhotoPixels(QByteArray(), 1920));
  EXPECT_FALSE(readPhotoPixels(QByteArray("not an image at all"), 1920));
  EXPECT_FALSE(readPhotoPixels(encoded(filled(20, 20, Qt::red), "jpeg").left(40), 1920));
  EXPECT_FALSE(readPhotoPixels(media_fixtures::pngHeaderOnly(20000, 20000), 1920))
      << "more pixels than the budget";
}

TEST(PhotoPixels, DecodesInAWorkerAndPreviews) {
  auto future = decodePhotoPixels(encoded(filled(60, 40, QColor(10, 200, 30)), "png"), 1920);
  ASSERT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }));
  const auto pixels = future.result();
  ASSERT_TRUE(pixels);
  auto preview = previewImageOf(*pixels);
  ASSERT_TRUE(testing_support::waitUntil([&] { return preview.isFinished(); }));
  const QImage image = preview.result();
  EXPECT_EQ(image.size(), QSize(60, 40));
  EXPECT_EQ(image.pixelColor(59, 39), QColor(10, 200, 30));
}

}  // namespace
}  // namespace tolvara
