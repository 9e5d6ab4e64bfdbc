// Writes track details as an iTunes-style item list into the "moov" box of an MP4/M4A file,
// moving every chunk offset that points past the movie box by the box's change in length.
#pragma once

#include <optional>
#include <string_view>

#include "audio/byte_reader.h"
#include "model/audio_tags.h"

namespace tolvara {

// Returns a new file; the input is left alone. Throws AudioFormatError on a damaged box
// structure instead of clamping sizes: a guessed repair could corrupt the upload.
[[nodiscard]] Bytes embedMp4Metadata(ByteSpan file, const AudioTags& tags,
                                     std::optional<ByteSpan> picture,
                                     std::optional<std::string_view> pictureMime);

}  // namespace tolvara
