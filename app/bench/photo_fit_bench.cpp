// Fitting a 12-megapixel JPEG (4000 x 3000) to a 1080 px rule: the whole job from bytes to the
// encoded copy, with the reduced-size decode the plan allows, against decoding the same JPEG at
// full size (the baseline in the same process). Prints the median of 15 runs against the
// target of 150 ms. Then one 1080 x 1350 text card over the same photo: decoded at reduced size,
// composed with the default background (blur, dimming) and its words, encoded; target 250 ms.
// Last, the peak memory of fitting hostile wide photos (a 60,000 x 500 JPEG with borders for a
// 4:5 to 1.91:1 rule, and framed for a portrait sound video): target under 300 MB each.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QPainter>

#include <malloc.h>

#include "bench_result.h"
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

// A wide panorama: small on disk, 30 megapixels decoded.
QByteArray widePanoramaJpeg() {
  QImage image(60'000, 500, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x % 256, y % 256, 90);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(80);
  writer.write(image);
  return out;
}

// Resident memory of this process, in MB: the peak since the last reset, or now.
double residentMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  }
  return -1;
}

// Peak resident memory while `work` runs, above what was resident before (the kernel's peak is
// reset first). What earlier work freed goes back to the system first: pages the allocator keeps
// would be reused unseen, and a later case would read as costing nothing.
double peakMbOf(const std::function<void()>& work) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = residentMb("VmRSS:");
  work();
  return residentMb("VmHWM:") - before;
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

  tolvara::bench::Results results("app_photo_fit_bench");
  std::printf("photo fit 4000x3000 JPEG -> %d px wide: median %.1f ms\n", width, fit);
  results.atMost("photo fit, 12 MP JPEG to 1080 px, median", width > 0 ? fit : -1, 150, "ms");
  std::printf("full-size decode of the same JPEG: median %.1f ms (fit / decode = %.2f)\n",
              fullDecode, fit / fullDecode);
  std::printf(
      "text card 1080x1350 over the same photo (%d bytes): median %.1f ms (card / decode "
      "= %.2f)\n",
      cardBytes, card, card / fullDecode);
  results.atMost("text card 1080x1350 over the photo, median", cardBytes > 0 ? card : -1, 250,
                 "ms");

  const QByteArray wide = widePanoramaJpeg();
  PhotoFit feed;  // 4:5 to 1.91:1, no pixel limit
  feed.minAspect = 0.8;
  feed.maxAspect = 1.91;
  feed.mimeTypes = std::set<std::string>{"image/jpeg", "image/png"};
  struct Hostile {
    const char* what;
    std::function<std::string()> run;
  } const hostile[] = {
      {"60000x500 JPEG, colour borders for 4:5..1.91:1",
       [&] {
         const auto photo =
             runPhotoFitJob(photoFitJobFor(wide, "image/jpeg", feed, PhotoFitMode::color));
         return photo ? std::to_string(photo->width) + "x" + std::to_string(photo->height)
                      : std::string("no result");
       }},
      {"60000x500 JPEG, blurred borders for 4:5..1.91:1",
       [&] {
         const auto photo =
             runPhotoFitJob(photoFitJobFor(wide, "image/jpeg", feed, PhotoFitMode::pad));
         return photo ? std::to_string(photo->width) + "x" + std::to_string(photo->height)
                      : std::string("no result");
       }},
      {"60000x500 JPEG framed 1080x1920, colour borders",
       [&] {
         const auto png = framePhotoPngBytes(wide, 1920, PhotoFitMode::color, 1080);
         return png ? std::to_string(png->size()) + " bytes" : std::string("no result");
       }},
      {"60000x500 JPEG framed 1080x1920, blurred borders",
       [&] {
         const auto png = framePhotoPngBytes(wide, 1920, PhotoFitMode::pad, 1080);
         return png ? std::to_string(png->size()) + " bytes" : std::string("no result");
       }},
  };
  std::printf("hostile photos (%lld-byte JPEG):\n", static_cast<long long>(wide.size()));
  for (const auto& h : hostile) {
    std::string result;
    const auto started = std::chrono::steady_clock::now();
    const double peak = peakMbOf([&] { result = h.run(); });
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("  %s: %s, peak +%.0f MB, %.0f ms\n", h.what, result.c_str(), peak, ms);
    results.atMost(std::string("peak memory, ") + h.what, peak, 300, "MB", 0);
  }
  return results.exitStatus();
}
