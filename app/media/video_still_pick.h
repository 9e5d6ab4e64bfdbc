// Picks a still that represents a video for previews and thumbnails: a few random tries in the
// middle of the video, the first frame that is neither dark nor flat, else the liveliest.
#pragma once

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tolvara {

// Mean and variance of the luminance (0 … 255) over at most about 64 × 64 evenly spread samples.
struct FrameLuminance {
  double mean = 0;
  double variance = 0;
};
// Nothing for an empty picture.
[[nodiscard]] std::optional<FrameLuminance> frameLuminance(const QImage& frame);
// Nothing when the bytes are no PNG picture or it is empty.
[[nodiscard]] std::optional<FrameLuminance> frameLuminance(const QByteArray& png);

inline constexpr int kPreviewFrameTries = 4;
inline constexpr double kLivelyMeanAtLeast = 16;
inline constexpr double kLivelyVarianceAtLeast = 40;

// A fresh, unseeded source of numbers in [0, 1).
[[nodiscard]] std::function<double()> unseededRandom();

// The picking rule for any kind of frame. A video of unknown length (0) gives its first measured
// frame. `frameAt` answers the frame at a position in milliseconds, `measure` its luminance
// (nothing: the frame does not count); `random` a number in [0, 1) (unseeded when empty).
template <typename Frame>
[[nodiscard]] std::optional<Frame> pickRepresentativeFrame(
    std::int64_t durationMs, const std::function<std::optional<Frame>(std::int64_t)>& frameAt,
    const std::function<std::optional<FrameLuminance>(const Frame&)>& measure,
    std::function<double()> random = {}) {
  if (!random) random = unseededRandom();
  std::optional<Frame> best;
  double bestVariance = -1;
  for (int attempt = 0; attempt < kPreviewFrameTries; ++attempt) {
    const double share = std::min(std::max(random(), 0.0), 1.0);
    const std::int64_t position =
        durationMs > 0 ? std::llround(static_cast<double>(durationMs) * (0.1 + 0.8 * share)) : 0;
    auto frame = frameAt(position);
    if (!frame) continue;
    const auto luminance = measure(*frame);
    if (!luminance) continue;
    if (luminance->mean >= kLivelyMeanAtLeast && luminance->variance >= kLivelyVarianceAtLeast) {
      return frame;
    }
    if (luminance->variance > bestVariance) {
      bestVariance = luminance->variance;
      best = std::move(frame);
    }
    // Without a length there is nowhere else to look.
    if (durationMs <= 0) break;
  }
  return best;
}

// The same rule over decoded pictures (the thumbnails' own reader).
[[nodiscard]] std::optional<QImage> pickVideoStill(
    std::int64_t durationMs, const std::function<std::optional<QImage>(std::int64_t)>& frameAt,
    std::function<double()> random = {});

}  // namespace tolvara
