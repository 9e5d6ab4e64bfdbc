#include "media/caption_render.h"

#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "media/caption_geometry.h"
#include "media/caption_layout.h"
#include "media/emoji_support.h"
#include "media/pixel_frame.h"
#include "media/pixel_frame_filters.h"
#include "media/pixel_frame_words.h"
#include "media/png_encoder.h"
#include "media/text_card_font.h"

namespace tolvara {

namespace {

// The blurred copy of the photo behind a band, in pixels of a frame 1080 wide.
constexpr double kBandBackdropBlur = 48;
constexpr int kBandPngLevel = 6;

int nearestPixel(double value) {
  return static_cast<int>(std::round(value));
}

// The photo laid into the band form's picture rectangle: cut to its shape from the centre when
// cropping, else the whole photo contained and centred.
void placeInPicture(RgbFrame& frame, const PhotoPixels& photo, const QRectF& rect,
                    PhotoFitMode fit) {
  const double pw = photo.width;
  const double ph = photo.height;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  QRectF source(0, 0, pw, ph);
  if (fit == PhotoFitMode::crop) {
    left = nearestPixel(rect.left());
    top = nearestPixel(rect.top());
    width = nearestPixel(rect.right()) - left;
    height = nearestPixel(rect.bottom()) - top;
    const double scale = std::max(width / pw, height / ph);
    const double sw = width / scale;
    const double sh = height / scale;
    source = QRectF((pw - sw) / 2, (ph - sh) / 2, sw, sh);
  } else {
    const double s = std::min(rect.width() / pw, rect.height() / ph);
    width = std::max(1, nearestPixel(pw * s));
    height = std::max(1, nearestPixel(ph * s));
    left = nearestPixel(rect.left() + (rect.width() - width) / 2);
    top = nearestPixel(rect.top() + (rect.height() - height) / 2);
  }
  if (width <= 0 || height <= 0) return;
  const QByteArray layer =
      resample(photo.rgba, photo.width, photo.height, 4, width, height, source);
  frame.draw(layer, width, height, left, top, true);
}

}  // namespace

TextCardFont captionFontFor(TextCardFont font, std::string_view platformId) {
  return textCardFontOn(font, platformId);
}

CaptionComposeJob captionedPhotoJob(const PhotoPixels& photo, PhotoFitMode fit, TextCardFont font,
                                    std::optional<double> frameAspect, std::string_view platformId,
                                    const CaptionStyle& style, const QString& words) {
  // Above the photo needs a frame shape; without one the caption goes near the bottom.
  const bool band = style.placement == CaptionPlacement::blockAbove && frameAspect;
  const QSize frame = band ? captionFrameSize(*frameAspect) : QSize(photo.width, photo.height);
  EmojiSupport::prepare(words, QStringLiteral("the caption on the photo"));

  CaptionComposeJob job;
  job.photo = photo;
  job.width = frame.width();
  job.height = frame.height();
  job.fit = fit;
  const double photoAspect = static_cast<double>(photo.width) / photo.height;
  if (band) {
    const CaptionInsets safe = captionSafeArea(platformId, *frameAspect);
    job.words = rasterizeWordsLayer(frame.width(), frame.height(), [&](QPainter& painter) {
      CaptionBlockLayout layout = CaptionBlockLayout::measure(
          photoAspect, font, QSizeF(frame), safe, style, words, fit == PhotoFitMode::crop);
      job.pictureRect = layout.pictureRect();
      layout.paintWords(painter);
      layout.dispose();
    });
  } else {
    const CaptionOverlayPainter overlay(words, font, style,
                                        captionSafeArea(platformId, photoAspect));
    job.words = rasterizeWordsLayer(frame.width(), frame.height(), [&](QPainter& painter) {
      overlay.paint(painter, QSizeF(frame));
    });
  }
  if (style.background != CaptionBackground::none) job.backgroundArgb = style.backgroundFill();
  return job;
}

QByteArray composeCaptionedPhoto(const CaptionComposeJob& job) {
  RgbFrame frame(job.width, job.height);
  const PhotoPixels& photo = job.photo;
  if (!job.pictureRect) {
    // JPEG has no alpha: transparency flattens onto black.
    frame.draw(photo.rgba, photo.width, photo.height, 0, 0);
  } else {
    if (job.fit == PhotoFitMode::color) {
      frame.fillVerticalGradient(photo.topEdgeColour, photo.bottomEdgeColour);
    } else {
      frame.coverWith(photo.rgba, photo.width, photo.height,
                      kBandBackdropBlur * job.width / kCaptionReferenceWidth);
    }
    if (job.backgroundArgb) frame.blendColor(*job.backgroundArgb);
    placeInPicture(frame, photo, *job.pictureRect, job.fit);
  }
  frame.draw(job.words, job.width, job.height, 0, 0);
  return frame.encodeJpeg();
}

QFuture<std::optional<CaptionedPhoto>> renderCaptionedPhoto(
    QObject* context, const QByteArray& photoBytes, PhotoFitMode fit, TextCardFont font,
    std::optional<double> frameAspect, std::string_view platformId, const CaptionStyle& style,
    const QString& words) {
  return decodePhotoPixels(photoBytes, kCaptionPhotoSide)
      .then(context,
            [fit, font, frameAspect, platform = std::string(platformId), style,
             words](std::optional<PhotoPixels> pixels) {
              if (!pixels) {
                return QtFuture::makeReadyFuture(std::optional<CaptionedPhoto>());
              }
              CaptionComposeJob job =
                  captionedPhotoJob(*pixels, fit, font, frameAspect, platform, style, words);
              return QtConcurrent::run([job = std::move(job)] {
                return std::optional<CaptionedPhoto>(
                    CaptionedPhoto{composeCaptionedPhoto(job), job.width, job.height});
              });
            })
      .unwrap();
}

CaptionBlockOverlay renderCaptionBlockOverlay(std::string_view platformId,
                                              const CaptionStyle& style, const QString& words,
                                              std::optional<double> videoAspect,
                                              double frameAspect) {
  const QSize frame = captionVideoFrameSize(frameAspect);
  EmojiSupport::prepare(words, QStringLiteral("the caption on the video"));
  const TextCardFont font = captionFontFor(style.font, platformId);
  const CaptionInsets safe = captionSafeArea(platformId, frameAspect);
  const std::uint32_t background = style.opaqueBackgroundArgb();

  QImage picture(frame, QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) throw PictureReadBackError("Could not read back the caption block");
  picture.fill(Qt::transparent);
  QRectF videoRect;
  {
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    CaptionBlockLayout layout =
        CaptionBlockLayout::measure(videoAspect, font, QSizeF(frame), safe, style, words);
    // A crisp edge: a half-covered last row would let the video's background through.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(layout.bandRect(), QColor::fromRgba(background));
    painter.setRenderHint(QPainter::Antialiasing, true);
    layout.paintWords(painter);
    videoRect = layout.pictureRect();
    layout.dispose();
  }
  const auto png = encodePaethPng(picture, kBandPngLevel);
  if (!png || png->isEmpty()) throw PictureReadBackError("Could not read back the caption block");
  return {*png, frame.width(), frame.height(), videoRect, background};
}

}  // namespace tolvara
