// Fitting a 12-megapixel JPEG (4000 x 3000) to a 1080 px rule: the whole job from bytes to the
// encoded copy, with the reduced-size decode the plan allows, against decoding the same JPEG at
// full size (the baseline in the same process). Prints the median of 15 runs against the
// target of 150 ms. Then one 1080 x 1350 text card over the same photo: decoded at reduced size,
// composed with the default background (blur, dimming) and its words, encoded; target 250 ms.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QFont>
#include <QPainter>

#include "bench_timing.h"
#include "media/photo_fitter.h"
#include "media/photo_pixels.h"
#include "media/pixel_frame_words.h"
#include "media/text_card_background.h"

namespace {

QByteArray twelveMegapixelJpeg() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      line[x] = qRgb((x * 255) / 3999, (y * 255) / 2999, ((x ^ y) * 7) & 0xFF);
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(image);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  using namespace tolvara;
  const QByteArray jpeg = twelveMegapixelJpeg();

  PhotoFit rule;  // a feed rule: 4:5 to 1.91:1, at most 1080 + 1350 px of sides, 8 MB
  rule.minAspect = 0.8;
  rule.maxAspect = 1.91;
  rule.maxSideSum = 1080 + 810;
  rule.maxBytes = 8 * 1024 * 1024;
  rule.mimeTypes = std::set<std::string>{"image/jpeg", "image/png"};
  const PhotoFitJob job = photoFitJobFor(jpeg, "image/jpeg", rule, PhotoFitMode::pad);

  int width = 0;
  const double fit = tolvara::bench::medianMs(15, [&] {
    const auto photo = runPhotoFitJob(job);
    width = photo ? photo->width : -1;
  });
  const double fullDecode = tolvara::bench::medianMs(15, [&] {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    (void)reader.read();
  });
  const QByteArray words = rasterizeWordsLayer(1080, 1350, [](QPainter& painter) {
    QFont font;
    font.setPixelSize(72);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(92, 92, 896, 1166), Qt::AlignCenter | Qt::TextWordWrap,
                     "A card over a twelve-megapixel photo, composed in one worker");
  });
  TextCardBackground background;
  background.photo.id = "photo";
  int cardBytes = 0;
  const double card = tolvara::bench::medianMs(15, [&] {
    const auto pixels = readPhotoPixels(jpeg, kCardPhotoSide);
    if (!pixels) return;
    const auto job =
        TextCardComposeJob::forBackground(background, 0xFF000000u, 1080, 1350, *pixels, words);
    cardBytes = static_cast<int>(composeTextCard(job).size());
  });

  std::printf("photo fit 4000x3000 JPEG -> %d px wide: median %.1f ms (target <= 150 ms)\n", width,
              fit);
  std::printf("full-size decode of the same JPEG: median %.1f ms (fit / decode = %.2f)\n",
              fullDecode, fit / fullDecode);
  std::printf(
      "text card 1080x1350 over the same photo (%d bytes): median %.1f ms (target <= 250 "
      "ms; card / decode = %.2f)\n",
      cardBytes, card, card / fullDecode);
  return fit <= 150 && card <= 250 ? 0 : 1;
}
