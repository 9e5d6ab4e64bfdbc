// Stills of videos for thumbnails. Reading a frame takes the host's media engine, so the
// application installs the reader at start; until one is installed (and in tests) a video has no
// still and its thumbnail shows the placeholder tile.
#pragma once

#include <QImage>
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

// The longest side of a still asked of the media engine.
inline constexpr int kVideoStillMaxSide = 640;

}  // namespace tolvara
