// The read-only services of the video engine: the facts of a video ("probe") and one upright
// picture of it at a time ("frame"), as the maps the video channel answers. Nothing when the
// file is not a readable video.
#pragma once

#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

namespace tolvara {

// "width", "height" (stored size), "rotation", "durationMs", "hasAudio".
[[nodiscard]] std::optional<QVariantMap> probeVideo(const std::string& path);
// "png", "width", "height", "positionMs": the frame near `positionMs` (near the end when the
// position lies past it), fitted into a square of `maxSide`.
[[nodiscard]] std::optional<QVariantMap> grabVideoFrame(const std::string& path,
                                                        std::int64_t positionMs, int maxSide);

}  // namespace tolvara
