// Photos fitted to a network's rule: ratio by crop, blurred or colour borders (or not at all),
// exact sizes, pixel and side limits, the quality ladder, GIF first frames; framing into exact
// sizes; edge colours; and bad input (not decodable, empty, a header declaring too many pixels).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "media/media_fixtures.h"
#include "media/photo_fitter.h"

namespace tolvara {
namespace {

using media_fixtures::encoded;

QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y,
                     qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                          (x * 7 + y * 13) % 256));
    }
  }
  return image;
}

std::optional<FittedPhoto> fit(const QByteArray& bytes, const std::string& mime, PhotoFit rule,
                               PhotoFitMode mode) {
  return runPhotoFitJob(photoFitJobFor(bytes, mime, rule, mode));
}

QSize sizeOf(const FittedPhoto& photo) {
  return QImage::fromData(photo.bytes).size();
}

TEST(PhotoFitting, RatioAndSizeLimits) {
  PhotoFit square;
  square.minAspect = 1;
  square.maxAspect = 1;
  PhotoFit portrait;
  portrait.minAspect = 0.8;
  PhotoFit wideLimit;
  wideLimit.maxAspect = 1.91;
  wideLimit.maxPixels = 40'000;
  PhotoFit pixels;
  pixels.maxPixels = 1'000'000;
  PhotoFit exact;
  exact.exactSizes = std::vector<PixelSize>{{64, 48}, {48, 64}};
  PhotoFit sideSum;
  sideSum.maxSideSum = 700;
  sideSum.minAspect = 1;
  sideSum.maxAspect = 1;
  struct Case {
    const char* what;
    QSize source;
    PhotoFit rule;
    PhotoFitMode mode;
    QSize result;
  } const cases[] = {
      {"crop to a centred square", {400, 300}, square, PhotoFitMode::crop, {300, 300}},
      {"blurred borders to a square", {400, 300}, square, PhotoFitMode::pad, {400, 400}},
      {"colour borders to a square", {300, 400}, square, PhotoFitMode::color, {400, 400}},
      {"0.799 is within the tolerance of 0.8",
       {799, 1000},
       portrait,
       PhotoFitMode::pad,
       {799, 1000}},
      {"0.79 is reshaped", {790, 1000}, portrait, PhotoFitMode::pad, {800, 1000}},
      {"off mode changes only the size", {1000, 200}, wideLimit, PhotoFitMode::off, {447, 89}},
      {"the pixel limit is exclusive", {1000, 1000}, pixels, PhotoFitMode::pad, {999, 999}},
      {"below the pixel limit nothing changes",
       {999, 1000},
       pixels,
       PhotoFitMode::pad,
       {999, 1000}},
      {"a size that is not exact becomes the first exact size",
       {50, 50},
       exact,
       PhotoFitMode::off,
       {64, 48}},
      {"an exact size is kept", {48, 64}, exact, PhotoFitMode::off, {48, 64}},
      {"side sum after a crop", {800, 400}, sideSum, PhotoFitMode::crop, {350, 350}},
  };
  for (const auto& c : cases) {
    const auto photo = fit(encoded(gradient(c.source.width(), c.source.height()), "png"),
                           "image/png", c.rule, c.mode);
    ASSERT_TRUE(photo) << c.what;
    EXPECT_EQ(QSize(photo->width, photo->height), c.result) << c.what;
    EXPECT_EQ(sizeOf(*photo), c.result) << c.what;
  }
}

TEST(PhotoFitting, OutputTypeAndQualityLadder) {
  const QByteArray png = encoded(gradient(120, 90), "png");
  PhotoFit pngAccepted;
  pngAccepted.mimeTypes = std::set<std::string>{"image/png", "image/jpeg"};
  PhotoFit jpegOnly;
  jpegOnly.mimeTypes = std::set<std::string>{"image/jpeg"};

  const auto kept = fit(png, "image/png", pngAccepted, PhotoFitMode::pad);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->mimeType, "image/png");
  EXPECT_TRUE(kept->bytes.startsWith("\x89PNG"));
  EXPECT_EQ(photoFitJobFor(png, "image/png", pngAccepted, PhotoFitMode::pad).outputMimeType,
            "image/png");

  const auto converted = fit(png, "image/png", jpegOnly, PhotoFitMode::pad);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->mimeType, "image/jpeg");
  EXPECT_TRUE(converted->bytes.startsWith("\xFF\xD8"));

  // WebP the network accepts is still written as JPEG.
  PhotoFit webp;
  webp.mimeTypes = std::set<std::string>{"image/webp"};
  const auto fromWebp =
      fit(encoded(gradient(40, 30), "webp"), "image/webp", webp, PhotoFitMode::pad);
  ASSERT_TRUE(fromWebp);
  EXPECT_EQ(fromWebp->mimeType, "image/jpeg");

  // A byte limit below the first encoding shrinks the picture pass by pass.
  const QByteArray noisy = encoded(gradient(600, 400), "jpeg", 100);
  PhotoFit small;
  small.maxBytes = 6000;
  const auto shrunk = fit(noisy, "image/jpeg", small, PhotoFitMode::pad);
  ASSERT_TRUE(shrunk);
  EXPECT_LE(shrunk->bytes.size(), 6000);
  EXPECT_LT(shrunk->width, 600);
  EXPECT_NEAR(shrunk->height, shrunk->width * 400 / 600, 1);

  // With exact sizes there is one pass only: no result instead of shrinking.
  PhotoFit exact;
  exact.exactSizes = std::vector<PixelSize>{{600, 400}};
  exact.maxBytes = 6000;
  EXPECT_FALSE(fit(noisy, "image/jpeg", exact, PhotoFitMode::pad));
  // Twelve passes that never fit: no result.
  PhotoFit impossible;
  impossible.maxBytes = 10;
  EXPECT_FALSE(fit(noisy, "image/jpeg", impossible, PhotoFitMode::pad));
}

TEST(PhotoFitting, LargeJpegDecodedSmallerEndsAtThePlannedSize) {
  // Stored 1600 x 1200 and turned by EXIF (orientation 6): upright 1200 x 1600.
  const QByteArray jpeg =
      media_fixtures::withExifOrientation(encoded(gradient(1600, 1200), "jpeg", 90), 6);
  PhotoFit rule;
  rule.maxSideSum = 700;
  const auto photo = fit(jpeg, "image/jpeg", rule, PhotoFitMode::pad);
  ASSERT_TRUE(photo);
  EXPECT_EQ(QSize(photo->width, photo->height), QSize(300, 400));
  EXPECT_EQ(sizeOf(*photo), QSize(300, 400));
  // Upright: the stored left edge (red 0) is now the top.
  const QImage out = QImage::fromData(photo->bytes);
  EXPECT_LT(qRed(out.pixel(150, 2)), qRed(out.pixel(150, 397)));

  PhotoFit square;
  square.minAspect = 1;
  square.maxAspect = 1;
  square.maxSideSum = 400;
  const auto cropped = fit(jpeg, "image/jpeg", square, PhotoFitMode::crop);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(QSize(cropped->width, cropped->height), QSize(200, 200));
}

TEST(PhotoFitting, AnimatedGifFitsFromItsFirstFrameOverBlack) {
  using media_fixtures::GifFrameSpec;
  const QByteArray gif =
      media_fixtures::gif(2, 1, {GifFrameSpec{2, 1, 10, true, 0}, GifFrameSpec{2, 1, 10}});
  const auto first = gifFirstFrame(gif);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->hasAlphaChannel());
  EXPECT_EQ(first->pixel(0, 0), qRgb(0, 0, 0));    // transparent red
  EXPECT_EQ(first->pixel(1, 0), qRgb(0, 0, 255));  // blue
  const auto photo = fit(gif, "image/gif", PhotoFit{}, PhotoFitMode::pad);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->mimeType, "image/jpeg");
  EXPECT_EQ(QSize(photo->width, photo->height), QSize(2, 1));
}

TEST(PhotoFitting, BadInputGivesNoResult) {
  const QByteArray jpeg = encoded(gradient(64, 48), "jpeg");
  struct Case {
    const char* what;
    QByteArray bytes;
  } const cases[] = {
      {"empty", QByteArray()},
      {"not media", QByteArray("%PDF-1.4 not a picture")},
      {"corrupt", QByteArray(jpeg.left(2) + QByteArray(200, '\x55'))},
      {"header declaring 100,000 x 100,000", media_fixtures::pngHeaderOnly(100'000, 100'000)},
      {"GIF signature only", QByteArray("GIF89a")},
      {"GIF with a 65,535 squared screen",
       media_fixtures::gif(65535, 65535, std::vector<media_fixtures::GifFrameSpec>(2000))},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(fit(c.bytes, "image/jpeg", PhotoFit{}, PhotoFitMode::pad)) << c.what;
    EXPECT_FALSE(framePhotoPngBytes(c.bytes, 10, PhotoFitMode::pad, 10)) << c.what;
    EXPECT_FALSE(edgeColoursOfBytes(c.bytes, true)) << c.what;
  }
}

// A panorama only one or a few rows tall is a few kilobytes on disk, but the borders of a 4:5 to
// 1.91:1 rule would grow its canvas to 60,000 x 31,414 pixels (7.5 GB), and framing it for a
// portrait sound video to 60,000 x 106,667: the canvas is built at the size that is kept.
TEST(PhotoFitting, WidePanoramaBordersStayWithinTheCanvasBudget) {
  const QImage strip = gradient(60'000, 1);
  const QByteArray png = encoded(strip, "png");
  const QByteArray jpeg = encoded(gradient(60'000, 8), "jpeg");
  ASSERT_LT(png.size(), 400'000);
  ASSERT_LT(jpeg.size(), 400'000);
  PhotoFit feed;
  feed.minAspect = 0.8;
  feed.maxAspect = 1.91;
  feed.mimeTypes = std::set<std::string>{"image/jpeg"};
  PhotoFit limited = feed;
  limited.maxSideSum = 1080 + 566;
  struct Case {
    const char* what;
    QByteArray bytes;
    std::string mime;
    PhotoFit rule;
    PhotoFitMode mode;
  } const cases[] = {
      {"PNG, colour borders", png, "image/png", feed, PhotoFitMode::color},
      {"JPEG, blurred borders, side limit", jpeg, "image/jpeg", limited, PhotoFitMode::pad},
      {"JPEG, colour borders, side limit", jpeg, "image/jpeg", limited, PhotoFitMode::color},
      {"PNG, blurred borders, side limit", png, "image/png", limited, PhotoFitMode::pad},
  };
  for (const auto& c : cases) {
    const auto photo = fit(c.bytes, c.mime, c.rule, c.mode);
    ASSERT_TRUE(photo) << c.what;
    EXPECT_LE(static_cast<std::int64_t>(photo->width) * photo->height, kPhotoCanvasBudget)
        << c.what;
    EXPECT_NEAR(static_cast<double>(photo->width) / photo->height, 1.91, 0.01) << c.what;
    if (c.rule.maxSideSum) {
      EXPECT_LE(photo->width + photo->height, *c.rule.maxSideSum) << c.what;
    }
    EXPECT_EQ(sizeOf(*photo), QSize(photo->width, photo->height)) << c.what;
  }

  for (const PhotoFitMode mode : {PhotoFitMode::pad, PhotoFitMode::color, PhotoFitMode::off}) {
    const QImage framed = frameImage(strip, 1920, mode, 1080);
    EXPECT_EQ(framed.size(), QSize(1080, 1920));
    const auto framedPng = framePhotoPngBytes(jpeg, 1920, mode, 1080);
    ASSERT_TRUE(framedPng);
    EXPECT_EQ(QImage::fromData(*framedPng).size(), QSize(1080, 1920));
  }
  // The photo stays in the middle of its borders, its left end on the left.
  const QImage framed = frameImage(strip, 1920, PhotoFitMode::color, 1080);
  EXPECT_LT(qRed(framed.pixel(2, 959)), qRed(framed.pixel(1077, 959)));
}

QImage bands(QRgb top, QRgb middle, QRgb bottom, int width = 100, int height = 100) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(middle);
  const int band = std::max(1, static_cast<int>(std::lround(0.06 * height)));
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < band; ++y) {
      image.setPixel(x, y, top);
      image.setPixel(x, height - 1 - y, bottom);
    }
  }
  return image;
}

TEST(EdgeColourMeasure, DominantColoursOfOppositeEdges) {
  const QImage picture = bands(qRgb(200, 10, 10), qRgb(9, 9, 9), qRgb(10, 10, 200));
  EXPECT_EQ(edgeColours(picture, true), (EdgeColours{0xC80A0A, 0x0A0AC8}));
  // Left and right bands cross the top and bottom rows but are mostly the middle colour.
  EXPECT_EQ(edgeColours(picture, false), (EdgeColours{0x090909, 0x090909}));

  // A fully transparent band gives black.
  const QImage clear = bands(qRgba(255, 255, 255, 0), qRgb(50, 50, 50), qRgba(9, 200, 9, 127));
  EXPECT_EQ(edgeColours(clear, true), (EdgeColours{0, 0}));

  // The bucket's colour is the average of its samples, not the bucket's centre.
  QImage mixed(10, 100, QImage::Format_RGB32);
  mixed.fill(qRgb(0, 0, 0));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) mixed.setPixel(x, y, qRgb(x % 2 ? 33 : 35, 64, 64));
  }
  EXPECT_EQ(edgeColours(mixed, true).first, 0x224040u);

  // Equal counts: the bucket met first in row order wins.
  QImage tie(2, 50, QImage::Format_RGB32);
  tie.fill(qRgb(0, 0, 0));
  tie.setPixel(0, 0, qRgb(0, 0, 255));
  tie.setPixel(1, 0, qRgb(255, 0, 0));
  tie.setPixel(0, 1, qRgb(255, 0, 0));
  tie.setPixel(1, 1, qRgb(0, 0, 255));
  tie.setPixel(0, 2, qRgb(255, 0, 0));
  tie.setPixel(1, 2, qRgb(0, 0, 255));
  EXPECT_EQ(edgeColours(tie, true).first, 0x0000FFu);
}

TEST(EdgeColourMeasure, FromBytesReducesFirst) {
  const QByteArray png =
      encoded(bands(qRgb(200, 10, 10), qRgb(9, 9, 9), qRgb(10, 10, 200), 1200, 900), "png");
  EXPECT_EQ(edgeColoursOfBytes(png, true), (EdgeColours{0xC80A0A, 0x0A0AC8}));
}

TEST(PhotoFraming, ExactFramesInEveryMode) {
  const QImage wide = gradient(200, 100);
  for (const PhotoFitMode mode :
       {PhotoFitMode::pad, PhotoFitMode::color, PhotoFitMode::crop, PhotoFitMode::off}) {
    EXPECT_EQ(frameImage(wide, 90, mode, 160).size(), QSize(160, 90));
    EXPECT_EQ(frameImage(wide, 300, mode, 300).size(), QSize(300, 300));
  }
  // Off mode frames with blurred borders, exactly as pad mode does.
  EXPECT_EQ(frameImage(wide, 300, PhotoFitMode::off, 300),
            frameImage(wide, 300, PhotoFitMode::pad, 300));
  // Colour borders: the added rows run from the top band's colour to the bottom band's.
  const QImage framed =
      frameImage(bands(qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), 200, 100), 200,
                 PhotoFitMode::color, 200);
  EXPECT_EQ(framed.pixel(0, 0), qRgb(200, 0, 0));
  EXPECT_EQ(framed.pixel(199, 199), qRgb(0, 0, 200));

  const auto png = framePhotoPngBytes(encoded(gradient(64, 48), "png"), 50, PhotoFitMode::pad, 40);
  ASSERT_TRUE(png);
  const QImage decoded = QImage::fromData(*png);
  EXPECT_EQ(decoded.size(), QSize(40, 50));
  EXPECT_FALSE(decoded.hasAlphaChannel());
}

}  // namespace
}  // namespace tolvara
