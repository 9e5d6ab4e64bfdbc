#include "media/video_still_pick.h"

#include <random>

namespace tolvara {

std::optional<FrameLuminance> frameLuminance(const QImage& frame) {
  if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
  const int xStep = std::max(1, frame.width() / 64);
  const int yStep = std::max(1, frame.height() / 64);
  double sum = 0;
  double squares = 0;
  long n = 0;
  for (int y = yStep / 2; y < frame.height(); y += yStep) {
    for (int x = xStep / 2; x < frame.width(); x += xStep) {
      const QRgb pixel = frame.pixel(x, y);
      const double luma = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
      sum += luma;
      squares += luma * luma;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  const double mean = sum / static_cast<double>(n);
  return FrameLuminance{mean, std::max(0.0, squares / static_cast<double>(n) - mean * mean)};
}

std::optional<FrameLuminance> frameLuminance(const QByteArray& png) {
  return frameLuminance(QImage::fromData(png, "PNG"));
}

std::function<double()> unseededRandom() {
  return [engine = std::mt19937(std::random_device{}())]() mutable {
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  };
}

std::optional<QImage> pickVideoStill(
    std::int64_t durationMs, const std::function<std::optional<QImage>(std::int64_t)>& frameAt,
    std::function<double()> random) {
  return pickRepresentativeFrame<QImage>(
      durationMs,
      [&frameAt](std::int64_t position) -> std::optional<QImage> {
        auto frame = frameAt(position);
        if (frame && frame->isNull()) return std::nullopt;
        return frame;
      },
      [](const QImage& frame) { return frameLuminance(frame); }, std::move(random));
}

}  // namespace tolvara
