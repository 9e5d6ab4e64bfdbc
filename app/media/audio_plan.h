// How a sound goes to each network: the original file, a standard copy, a video of the sound,
// or nothing; which quality and standard format apply; what the composer's preview shows before
// anything is made (placeholders); and how a track's title and length are written. The sound
// renditions take the same decisions, so the preview and the published result agree.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/audio_duration_text.h"
#include "model/audio_tags.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "model/validation_issue.h"

namespace tolvara {

enum class AudioRoute { original, standardCopy, video, none };

// Lossless only when chosen and the sound itself is lossless.
[[nodiscard]] AudioQuality effectiveAudioQuality(AudioQuality quality,
                                                 const MediaAttachment& sound);

// "mp3" when the device can write it, else "m4a", else none (the device cannot convert sound).
[[nodiscard]] std::optional<std::string> standardAudioFormat(
    const std::vector<std::string>& formats);

// "audio/mpeg" for "mp3", "audio/mp4" for "m4a"; no other format has one.
[[nodiscard]] std::optional<std::string> standardAudioMimeType(
    const std::optional<std::string>& format);

// A standard copy is needed for anything but MP3.
[[nodiscard]] bool standardNeedsCopy(const MediaAttachment& sound);

[[nodiscard]] AudioRoute audioRouteFor(const MediaRules& rules, const MediaAttachment& sound,
                                       AudioQuality quality, bool canMakeVideo,
                                       const std::optional<std::string>& standardMimeType);

// The media the preview shows for the network and at most one note.
[[nodiscard]] std::pair<std::vector<MediaAttachment>, std::vector<ValidationIssue>> previewAudio(
    const std::vector<MediaAttachment>& media, const MediaAttachment& sound,
    const PlatformDescriptor& descriptor, AudioQuality quality, bool canMakeVideo,
    const std::optional<std::string>& format);

// The post title, else the tags' artist and title, else the file name without its extension,
// else "Untitled track".
[[nodiscard]] std::string audioTrackTitle(const MediaAttachment& sound,
                                          const std::optional<std::string>& postTitle = {},
                                          const std::optional<AudioTags>& tags = {});

}  // namespace tolvara
