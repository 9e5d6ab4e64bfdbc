// What a post's sound tags mean for the files it sends: the caption line of a sound file,
// and the tags each medium (or a rendition made from it) effectively carries once the post's
// own per-medium tags are laid over the file's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/audio_tags.h"
#include "model/media_attachment.h"
#include "model/post.h"

namespace tolvara {

// The "artist – title" line of the attachment's tags, or nothing without tags or words.
[[nodiscard]] std::optional<std::string> audioCaption(const MediaAttachment& media);

// The tags of the sound file the medium is (or was made from), overridden by the post's
// "audioDetails" entry for it; nothing when that source is no sound file or no field is set.
[[nodiscard]] std::optional<AudioTags> effectiveAudioTagsOf(const Post& post,
                                                            const MediaAttachment& medium);

// The media, same length and order, each sound file (or rendition of one) carrying its
// effective tags; a sound file left with no effective tags loses the ones it had.
[[nodiscard]] std::vector<MediaAttachment> withEffectiveAudioTags(
    const Post& post, const std::vector<MediaAttachment>& media);

}  // namespace tolvara
