#include "media/video_preview_frames.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace tolvara {

namespace {
std::mutex& videoFrameReaderMutex() {
  static std::mutex mutex;
  return mutex;
}
VideoFrameReader& videoFrameReaderSlot() {
  static VideoFrameReader reader;
  return reader;
}

constexpr int kVideoStillTries = 4;
constexpr double kLivelyMeanAtLeast = 16;
constexpr double kLivelyVarianceAtLeast = 40;
}  // namespace

void installVideoFrameReader(VideoFrameReader reader) {
  const std::lock_guard lock(videoFrameReaderMutex());
  videoFrameReaderSlot() = std::move(reader);
}

std::optional<QImage> readVideoPreviewFrame(const std::string& path) {
  VideoFrameReader reader;
  {
    const std::lock_guard lock(videoFrameReaderMutex());
    reader = videoFrameReaderSlot();
  }
  if (!reader) return std::nullopt;
  try {
    auto frame = reader(path);
    if (frame && frame->isNull()) return std::nullopt;
    return frame;
  } catch (...) {
    return std::nullopt;
  }
}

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

std::optional<QImage> pickVideoStill(
    std::int64_t durationMs, const std::function<std::optional<QImage>(std::int64_t)>& frameAt,
    std::function<double()> random) {
  if (!random) {
    random = [engine = std::mt19937(std::random_device{}())]() mutable {
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
  }
  std::optional<QImage> best;
  double bestVariance = -1;
  for (int attempt = 0; attempt < kVideoStillTries; ++attempt) {
    const std::int64_t position = durationMs > 0
                                      ? std::llround(static_cast<double>(durationMs) *
                                                     (0.1 + 0.8 * std::clamp(random(), 0.0, 1.0)))
                                      : 0;
    auto frame = frameAt(position);
    if (!frame || frame->isNull()) continue;
    const auto luminance = frameLuminance(*frame);
    if (!luminance) continue;
    if (luminance->mean >= kLivelyMeanAtLeast && luminance->variance >= kLivelyVarianceAtLeast)
      return frame;
    if (luminance->variance > bestVariance) {
      bestVariance = luminance->variance;
      best = std::move(frame);
    }
    // Without a length there is nowhere else to look.
    if (durationMs <= 0) break;
  }
  return best;
}

}  // namespace tolvara
