// Stills of videos for thumbnails. Reading a frame takes the host's media engine, so the
// application installs the reader at start; until one is installed (and in tests) a video has no
// still and its thumbnail shows the placeholder tile.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvara {

// Called on a worker thread with the video's path; nothing when no frame could be read.
using VideoFrameReader = std::function<std::optional<QImage>(const std::string& path)>;

// Replaces the reader; an empty function removes it.
void installVideoFrameReader(VideoFrameReader reader);

// Runs on the calling (worker) thread. A reader that throws counts as no frame.
[[nodiscard]] std::optional<QImage> readVideoPreviewFrame(const std::string& path);

// Mean and variance of the luminance (0 … 255) over at most about 64 × 64 evenly spread samples;
// nothing for an empty picture.
struct FrameLuminance {
  double mean = 0;
  double variance = 0;
};
[[nodiscard]] std::optional<FrameLuminance> frameLuminance(const QImage& frame);

// The longest side of a still asked of the media engine.
inline constexpr int kVideoStillMaxSide = 640;

// A still that says something about the video: a few tries at random points between a tenth and
// nine tenths of its length, taking the first frame that is neither dark nor flat, else the
// liveliest one seen. A video of unknown length (0) gives its first frame. `frameAt` answers the
// frame at a position in milliseconds; `random` a number in [0, 1) (a fresh random source when
// empty).
[[nodiscard]] std::optional<QImage> pickVideoStill(
    std::int64_t durationMs, const std::function<std::optional<QImage>(std::int64_t)>& frameAt,
    std::function<double()> random = {});

}  // namespace tolvara
