// Captions made into files: captioned photos over and above portrait and landscape photos
// (compared with small reference pictures, with a tolerance), EXIF-turned photos, the band
// form's backgrounds and photo placement, the caption band PNG for videos and the frame sizes
// the video compositor accepts, and undecodable photos.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "media/caption_render.h"
#include "media/media_fixtures.h"
#include "media/photo_pixels.h"
#include "media/video_compositor_client.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using media_fixtures::encoded;

// A photo-like scene with a light sky, a dark hill and a red marker in the top-left corner.
QImage scene(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(70, 140, 220));
  sky.setColorAt(1, QColor(240, 210, 160));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 90, 50));
  p.drawEllipse(QPointF(w * 0.3, h * 1.1), w * 0.8, h * 0.45);
  p.fillRect(QRect(0, 0, w / 8, h / 8), QColor(220, 30, 30));
  return image;
}

std::optional<CaptionedPhoto> render(const QByteArray& bytes, PhotoFitMode fit,
                                     std::optional<double> frameAspect, const char* platform,
                                     const CaptionStyle& style, const QString& words) {
  QObject context;
  auto future = renderCaptionedPhoto(&context, bytes, fit, captionFontFor(style.font, platform),
                                     frameAspect, platform, style, words);
  EXPECT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }, 60000));
  return future.result();
}

void saveToLookAt(const QImage& picture, const QString& name) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
}

// Compared at a small size, where font rasterising differences wash out: the mean difference
// stays small and only a few pixels differ much. TOLVARA_UPDATE_GOLDEN=1 rewrites the reference.
void expectLooksLike(const QImage& picture, const QString& name) {
  const QString path =
      QStringLiteral(TOLVARA_SOURCE_DIR "/app/tests/media/golden/") + name + ".png";
  const QImage small = picture
                           .scaled(picture.width() / 5, picture.height() / 5, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
  if (qEnvironmentVariableIsSet("TOLVARA_UPDATE_GOLDEN")) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(small.save(path));
  }
  const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(golden.size(), small.size()) << path.toStdString();
  double total = 0;
  int far = 0;
  for (int y = 0; y < small.height(); ++y) {
    for (int x = 0; x < small.width(); ++x) {
      const QRgb a = small.pixel(x, y);
      const QRgb b = golden.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
      total += d;
      if (d > 48) ++far;
    }
  }
  const double pixels = static_cast<double>(small.width()) * small.height();
  EXPECT_LT(total / pixels, 3.0) << name.toStdString();
  EXPECT_LT(far / pixels, 0.01) << name.toStdString();
}

const QString kWords = QStringLiteral("Evening walk above the valley 🌄 with friends");

TEST(CaptionedPhoto, OverLandscapeAndPortraitPhotos) {
  const QByteArray landscape = encoded(scene(1600, 1000), "jpeg", 92);
  const auto over = render(landscape, PhotoFitMode::pad, 1.0, "x", CaptionStyle{}, kWords);
  ASSERT_TRUE(over);
  EXPECT_EQ(QSize(over->width, over->height), QSize(1600, 1000)) << "the photo's own size";
  const QImage overPicture = QImage::fromData(over->jpeg, "jpeg");
  ASSERT_EQ(overPicture.size(), QSize(1600, 1000));
  EXPECT_FALSE(over->jpeg.contains("Exif"));
  saveToLookAt(overPicture, "caption-landscape-bottom");
  expectLooksLike(overPicture, "caption-landscape-bottom");

  // A portrait photo with the band above it in a 4:5 frame, on a light band with dark words.
  const CaptionStyle band =
      CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove,
                               .textColor = 0xFF202020u,
                               .background = CaptionBackground::translucentLight,
                               .opacity = 0.8});
  const QByteArray portrait = encoded(scene(900, 1400), "jpeg", 92);
  const auto above = render(portrait, PhotoFitMode::pad, 0.8, "x", band, kWords);
  ASSERT_TRUE(above);
  EXPECT_EQ(QSize(above->width, above->height), QSize(1080, 1350)) << "the caption frame";
  const QImage abovePicture = QImage::fromData(above->jpeg, "jpeg");
  saveToLookAt(abovePicture, "caption-portrait-band");
  expectLooksLike(abovePicture, "caption-portrait-band");

  // A large photo is capped at 2160 on its longer side.
  const auto capped = render(encoded(scene(3000, 2400), "jpeg", 80), PhotoFitMode::pad,
                             std::nullopt, "x", CaptionStyle{}, QStringLiteral("Big"));
  ASSERT_TRUE(capped);
  EXPECT_EQ(QSize(capped->width, capped->height), QSize(2160, 1728));
  // Above without a frame shape goes near the bottom of the photo itself.
  const auto fallback = render(landscape, PhotoFitMode::pad, std::nullopt, "x", band, kWords);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(QSize(fallback->width, fallback->height), QSize(1600, 1000));
}

TEST(CaptionedPhoto, TurnsExifPhotosUpright) {
  // Stored landscape with the marker top-left; orientation 6 (a quarter turn clockwise) makes it
  // portrait with the marker top-right.
  const QByteArray turned =
      media_fixtures::withExifOrientation(encoded(scene(800, 500), "jpeg", 92), 6);
  const auto captioned =
      render(turned, PhotoFitMode::pad, std::nullopt, "x", CaptionStyle{}, kWords);
  ASSERT_TRUE(captioned);
  EXPECT_EQ(QSize(captioned->width, captioned->height), QSize(500, 800));
  const QImage picture = QImage::fromData(captioned->jpeg, "jpeg");
  EXPECT_GT(picture.pixelColor(490, 20).red(), 180);
  EXPECT_LT(picture.pixelColor(490, 20).green(), 80);
  saveToLookAt(picture, "caption-exif-turned");
}

TEST(CaptionedPhoto, UndecodablePhotosGiveNothing) {
  EXPECT_FALSE(
      render(QByteArray("not a photo"), PhotoFitMode::pad, 1.0, "x", CaptionStyle{}, kWords));
}

TEST(ComposeCaptionedPhoto, BandBackgroundsAndPhotoPlacement) {
  // A square photo in the tiktok picture rectangle 440..1480 of a 1080 x 1920 frame.
  QImage square(200, 200, QImage::Format_RGB32);
  square.fill(QColor(250, 250, 250));
  const auto pixels = readPhotoPixels(encoded(square, "png"), 2160);
  ASSERT_TRUE(pixels);
  CaptionComposeJob job;
  job.photo = *pixels;
  job.photo.topEdgeColour = 0xFFFF0000u;
  job.photo.bottomEdgeColour = 0xFF0000FFu;
  job.width = 1080;
  job.height = 1920;
  job.words = QByteArray(1080 * 1920 * 4, '\0');
  job.pictureRect = QRectF(0, 440, 1080, 1040);
  job.backgroundArgb = 0x80000000u;

  job.fit = PhotoFitMode::pad;
  const QImage contained = QImage::fromData(composeCaptionedPhoto(job), "jpeg");
  EXPECT_GT(contained.pixelColor(540, 960).red(), 240) << "the photo, 1040 wide";
  EXPECT_GT(contained.pixelColor(24, 960).red(), 240);
  EXPECT_NEAR(contained.pixelColor(8, 960).red(), 125, 6) << "the 20-pixel strip: blurred, dimmed";
  EXPECT_NEAR(contained.pixelColor(540, 1700).red(), 125, 6) << "below 1480";

  job.fit = PhotoFitMode::color;
  const QImage coloured = QImage::fromData(composeCaptionedPhoto(job), "jpeg");
  EXPECT_GT(coloured.pixelColor(540, 10).red(), 100) << "the top edge colour, dimmed";
  EXPECT_LT(coloured.pixelColor(540, 10).blue(), 30);
  EXPECT_GT(coloured.pixelColor(540, 1910).blue(), 100) << "the bottom edge colour";

  // Crop fills the whole rectangle, cut from the photo's centre.
  QImage striped(300, 100, QImage::Format_RGB32);
  striped.fill(Qt::blue);
  QPainter(&striped).fillRect(80, 0, 140, 100, Qt::yellow);
  job.photo = *readPhotoPixels(encoded(striped, "png"), 2160);
  job.fit = PhotoFitMode::crop;
  job.backgroundArgb.reset();
  const QImage cropped = QImage::fromData(composeCaptionedPhoto(job), "jpeg");
  for (const QPoint at : {QPoint(10, 450), QPoint(1070, 1470), QPoint(540, 960)}) {
    EXPECT_GT(cropped.pixelColor(at).red(), 220) << at.x() << "," << at.y();
    EXPECT_LT(cropped.pixelColor(at).blue(), 60) << at.x() << "," << at.y();
  }
}

TEST(CaptionBlockOverlay, ClearOutsideTheBandAndAFrameTheCompositorTakes) {
  const CaptionStyle style = CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove,
                                                      .background = CaptionBackground::solid,
                                                      .backgroundColor = 0xFF204080u,
                                                      .opacity = 1});
  for (const double frameAspect : {9.0 / 16, 0.7, 4.0 / 5, 1.91}) {
    const CaptionBlockOverlay overlay =
        renderCaptionBlockOverlay("tiktok", style, kWords, 16.0 / 9, frameAspect);
    const QImage png = QImage::fromData(overlay.png, "png");
    ASSERT_EQ(png.size(), QSize(overlay.width, overlay.height)) << frameAspect;
    VideoComposeRequest request;
    request.inputPath = "/tmp/in.mp4";
    request.outputPath = "/tmp/out.mp4";
    request.overlayPng = overlay.png;
    request.frameWidth = overlay.width;
    request.frameHeight = overlay.height;
    request.videoArea = {overlay.videoRect.left(), overlay.videoRect.top(),
                         overlay.videoRect.right(), overlay.videoRect.bottom()};
    EXPECT_EQ(VideoCompositor::validationProblem(request), std::nullopt)
        << "aspect " << frameAspect << " gives " << overlay.width << "x" << overlay.height;
    EXPECT_EQ(VideoCompositor::evenCaptionFrameSide(overlay.height), overlay.height)
        << "the compositor has nothing to correct";

    const QImage argb = png.convertToFormat(QImage::Format_ARGB32);
    const double bandBottom = overlay.videoRect.top();
    EXPECT_EQ(argb.pixelColor(5, 2), QColor(0x20, 0x40, 0x80)) << "the band is opaque";
    EXPECT_EQ(argb.pixelColor(5, static_cast<int>(std::floor(bandBottom)) - 1),
              QColor(0x20, 0x40, 0x80));
    bool clear = true;
    for (int y = static_cast<int>(std::ceil(bandBottom)) + 1; y < argb.height(); y += 7) {
      const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < argb.width(); x += 3) clear &= qAlpha(line[x]) == 0;
    }
    EXPECT_TRUE(clear) << "transparent everywhere outside the band, aspect " << frameAspect;
    EXPECT_EQ(overlay.backgroundArgb, 0xFF204080u);
  }
  const CaptionBlockOverlay tall =
      renderCaptionBlockOverlay("tiktok", style, kWords, 16.0 / 9, 9.0 / 16);
  EXPECT_EQ(tall.videoRect.left(), 0);
  EXPECT_GE(tall.videoRect.top(), 240) << "below tiktok's top buttons";
  saveToLookAt(QImage::fromData(tall.png, "png"), "caption-band-tiktok");
  EXPECT_EQ(captionFontFor(TextCardFont::platform, "tiktok"), TextCardFont::tiktokSans);
  EXPECT_EQ(captionFontFor(TextCardFont::platform, "instagram"), TextCardFont::instagramSans);
  EXPECT_EQ(captionFontFor(TextCardFont::platform, "x"), TextCardFont::original);
  EXPECT_EQ(captionFontFor(TextCardFont::arial, "tiktok"), TextCardFont::arial);
}

}  // namespace
}  // namespace tolvara
