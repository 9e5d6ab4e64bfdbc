#include "media/video_shrink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tolvara {

namespace {

constexpr double kLimitShare = 0.96;
constexpr double kRetryFactor = 0.85;
constexpr double kRichSoundAbove = 1'000'000;
constexpr std::int64_t kMinVideoBitrate = 64'000;
constexpr std::array<std::int64_t, 7> kSideLadder{1920, 1280, 960, 720, 640, 480, 360};
constexpr double kMinBitsPerPixel = 0.05;
constexpr double kAssumedFrameRate = 30;

std::int64_t evenClampedSide(double side) {
  const auto even = 2 * static_cast<std::int64_t>(std::llround(side / 2));
  return std::clamp<std::int64_t>(even, 16, 4096);
}

}  // namespace

std::string VideoShrinkPlan::toString() const {
  return "VideoShrinkPlan(video " + std::to_string(videoBitrate) + " bit/s, audio " +
         std::to_string(audioBitrate) + " bit/s, max side " + std::to_string(maxSide) + ")";
}

std::size_t VideoShrinkPlanHash::operator()(const VideoShrinkPlan& plan) const noexcept {
  const std::hash<std::int64_t> hash;
  std::size_t seed = hash(plan.videoBitrate);
  for (const std::int64_t part : {plan.audioBitrate, plan.maxSide}) {
    seed ^= hash(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

std::optional<VideoShrinkPlan> planVideoShrink(std::int64_t durationMs, std::int64_t height,
                                               std::int64_t maxBytes, std::int64_t width,
                                               int attempt, bool hasAudio) {
  if (maxBytes <= 0 || durationMs <= 0 || width <= 0 || height <= 0 || attempt < 0) {
    return std::nullopt;
  }
  const double total = static_cast<double>(maxBytes) * kLimitShare *
                       std::pow(kRetryFactor, attempt) * 8 /
                       (static_cast<double>(durationMs) / 1000);
  const std::int64_t audio = !hasAudio ? 0 : total >= kRichSoundAbove ? 128'000 : 96'000;
  const double videoRate = std::floor(total - static_cast<double>(audio));
  if (videoRate < static_cast<double>(kMinVideoBitrate)) return std::nullopt;
  const auto video = static_cast<std::int64_t>(videoRate);

  const auto longSide = static_cast<double>(std::max(width, height));
  const auto shortSide = static_cast<double>(std::min(width, height));
  double side = std::min(longSide, 1920.0);
  for (const std::int64_t rung : kSideLadder) {
    if (static_cast<double>(rung) >= side) continue;
    const double other = std::max(1.0, shortSide * side / longSide);
    const double bitsPerPixel = videoRate / (side * other * kAssumedFrameRate);
    if (bitsPerPixel >= kMinBitsPerPixel) break;
    side = static_cast<double>(rung);
  }
  return VideoShrinkPlan{video, audio, static_cast<std::int64_t>(side)};
}

PixelSize shrunkFrameSize(std::int64_t width, std::int64_t height, std::int64_t maxSide) {
  const std::int64_t longSide = std::max(width, height);
  const double scale =
      longSide > 0 ? std::min(1.0, static_cast<double>(maxSide) / static_cast<double>(longSide))
                   : 1.0;
  return PixelSize{evenClampedSide(static_cast<double>(width) * scale),
                   evenClampedSide(static_cast<double>(height) * scale)};
}

}  // namespace tolvara
