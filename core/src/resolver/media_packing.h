// Cuts an ordered list of media into consecutive posts that each keep within a network's
// per-post limits (photos, videos, total, mixing, GIFs alone). Groups only: never drops,
// reorders or changes a medium.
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
