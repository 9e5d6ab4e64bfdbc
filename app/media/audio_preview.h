// How a sound goes to one network, as the composer previews it: the original file, a standard
// copy, a video of the sound, or nothing; the copies are placeholders until the post is saved.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "model/validation_issue.h"

namespace tolvara {

enum class AudioRoute { original, standardCopy, video, none };

// "mp3" when the device can write it, else "m4a", else none.
[[nodiscard]] std::optional<std::string> standardAudioFormat(
    const std::vector<std::string>& formats);

[[nodiscard]] AudioRoute audioRouteFor(const MediaRules& rules, const MediaAttachment& sound,
                                       AudioQuality quality, bool canMakeVideo,
                                       const std::optional<std::string>& standardMimeType);

// The media the preview shows for the network and at most one note.
[[nodiscard]] std::pair<std::vector<MediaAttachment>, std::vector<ValidationIssue>> previewAudio(
    const std::vector<MediaAttachment>& media, const MediaAttachment& sound,
    const PlatformDescriptor& descriptor, AudioQuality quality, bool canMakeVideo,
    const std::optional<std::string>& format);

}  // namespace tolvara
