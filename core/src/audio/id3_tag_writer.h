// Writes track details as one ID3v2.4 tag (no padding, no unsynchronisation) in front of MPEG
// audio, replacing every ID3v2 tag the file already starts with.
#pragma once

#include <optional>
#include <string_view>

#include "audio/byte_reader.h"
#include "model/audio_tags.h"

namespace tolvara {

// The complete tag. The picture's type is taken from its bytes when they are PNG or JPEG, else
// `pictureMime`, else "image/jpeg". Throws AudioFormatError when a frame or the tag is too
// large for its size field or the picture type cannot be written in Latin-1.
[[nodiscard]] Bytes buildId3v24Tag(const AudioTags& tags, std::optional<ByteSpan> picture,
                                   std::optional<std::string_view> pictureMime);

// The new tag, then the file from the end of its leading ID3v2 tags (a leading tag that claims
// to run past the end of the file is kept). Anything after the audio stays as it was.
[[nodiscard]] Bytes embedId3v24Tag(ByteSpan file, const AudioTags& tags,
                                   std::optional<ByteSpan> picture,
                                   std::optional<std::string_view> pictureMime);

}  // namespace tolvara
