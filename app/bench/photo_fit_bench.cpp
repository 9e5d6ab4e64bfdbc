// Fitting a 12-megapixel JPEG (4000 x 3000) to a 1080 px rule: the whole job from bytes to the
// encoded copy, with the reduced-size decode the plan allows, against decoding the same JPEG at
// full size (the baseline in the same process). Prints the median of 15 runs against the
// target of 150 ms.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "media/photo_fitter.h"

namespace {

using BenchClock = std::chrono::steady_clock;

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

template <typename Work>
double medianMs(Work work) {
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    const auto start = BenchClock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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
  const double fit = medianMs([&] {
    const auto photo = runPhotoFitJob(job);
    width = photo ? photo->width : -1;
  });
  const double fullDecode = medianMs([&] {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    (void)reader.read();
  });
  std::printf("photo fit 4000x3000 JPEG -> %d px wide: median %.1f ms (target <= 150 ms)\n", width,
              fit);
  std::printf("full-size decode of the same JPEG: median %.1f ms (fit / decode = %.2f)\n",
              fullDecode, fit / fullDecode);
  return fit <= 150 ? 0 : 1;
}
