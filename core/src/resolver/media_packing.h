// Splits media into consecutive per-post groups within the network's limits (photos, videos,
// total, mixing, GIFs alone). Pure grouping: nothing dropped, reordered or altered; choosing
// what to drop is the caller's job.
#pragma once

#include <functional>
#include <vector>

#include "model/media_attachment.h"
#include "model/media_rules.h"

namespace tolvara {

using MediaTest = std::function<bool(const MediaAttachment&)>;

// `isVideo` picks the media that count against `maxVideos` (default: kind video); all others
// count against `maxImages`. Every post is non-empty; read in order they give back `media`.
[[nodiscard]] std::vector<std::vector<MediaAttachment>> packMediaIntoPosts(
    const std::vector<MediaAttachment>& media, const MediaRules& rules,
    const MediaTest& isVideo = {});

}  // namespace tolvara
