// The arithmetic of a smaller copy of a video: which video and sound bit rates and which largest
// frame side let a video of a given length fit a byte limit and stay watchable. The host's video
// engine makes the copy from this plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/photo_fit.h"

namespace tolvara {

struct VideoShrinkPlan {
  std::int64_t videoBitrate = 0;  // bit/s; below the floor there is no plan
  std::int64_t audioBitrate = 0;  // bit/s: 128,000, 96,000, or 0 without a sound track
  std::int64_t maxSide = 0;       // px, largest side of the copy's frame

  bool operator==(const VideoShrinkPlan&) const = default;

  // "VideoShrinkPlan(video 6272000 bit/s, audio 128000 bit/s, max side 1920)"
  [[nodiscard]] std::string toString() const;
};

struct VideoShrinkPlanHash {
  std::size_t operator()(const VideoShrinkPlan& plan) const noexcept;
};

// `width` and `height` are the displayed size; `attempt` counts retries from 0, each lowering
// the budget. Nothing when the inputs are impossible or the video would get under 64 kbit/s.
[[nodiscard]] std::optional<VideoShrinkPlan> planVideoShrink(std::int64_t durationMs,
                                                             std::int64_t height,
                                                             std::int64_t maxBytes,
                                                             std::int64_t width, int attempt = 0,
                                                             bool hasAudio = true);

// The even frame size of the copy; never larger than the video itself.
[[nodiscard]] PixelSize shrunkFrameSize(std::int64_t width, std::int64_t height,
                                        std::int64_t maxSide);

}  // namespace tolvara
