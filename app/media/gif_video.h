// Turning an animated GIF into a video: only the header and delays are read up front, frames map
// onto a fixed-rate timeline, and just the frames that timeline shows are written out as PNGs
// for the host's encoder.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/photo_fit.h"

namespace tolvara {

struct GifAnimation {
  int width = 0;                // logical screen, > 0
  int height = 0;               // > 0
  std::vector<int> delaysMs{};  // one per frame, in file order

  bool operator==(const GifAnimation&) const = default;
};

struct GifTimelineEntry {
  int count = 0;  // video frames showing it, >= 1
  int frame = 0;  // index of the GIF frame

  bool operator==(const GifTimelineEntry&) const = default;
};

struct GifVideoTimeline {
  std::vector<GifTimelineEntry> entries{};
  int frameRate = 30;
  int loops = 1;  // the planned repetitions, even when the length cap cut the last ones

  [[nodiscard]] int frameCount() const;
  [[nodiscard]] std::int64_t durationMs() const;
  // Distinct frames in order of first appearance.
  [[nodiscard]] std::vector<int> framesUsed() const;
};

// What the frame-writing job gets: plain values only.
struct GifFramesJob {
  QByteArray bytes{};
  int width = 0;
  int height = 0;
  PhotoFitMode mode = PhotoFitMode::pad;
  std::vector<int> frames{};     // ascending
  std::vector<QString> paths{};  // one per frame
};

// Nothing when the bytes are not a GIF, have no frame, or a screen without width or height.
[[nodiscard]] std::optional<GifAnimation> readGifAnimation(const QByteArray& bytes);

// Throws std::invalid_argument "A GIF has at least one picture" for an empty list.
[[nodiscard]] GifVideoTimeline gifVideoTimeline(const std::vector<int>& delaysMs);

[[nodiscard]] PixelSize gifVideoFrameSize(int width, int height, const PhotoFit& rule,
                                          PhotoFitMode mode);

[[nodiscard]] std::int64_t gifVideoSizeEstimate(std::int64_t durationMs);

// Decodes the GIF one frame at a time and writes each wanted frame, opaque and framed, as a
// PNG. False when any frame cannot be made (files written before stay for the caller), and
// before decoding when the GIF would decode beyond the pixel budget.
[[nodiscard]] bool renderGifFramesJob(const GifFramesJob& job);

}  // namespace tolvara
