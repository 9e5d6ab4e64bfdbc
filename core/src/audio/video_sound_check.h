// Tells from the container structure alone (never decoding) whether an MP4/QuickTime or
// WebM/Matroska video carries a sound track.
#pragma once

#include <optional>

#include "audio/byte_reader.h"

namespace tolvara {

// True: a sound track was found. False: the track list was read whole and has none. None:
// not a recognised video, or its track list is missing or cut off.
[[nodiscard]] std::optional<bool> videoHasSound(ByteSpan file) noexcept;

}  // namespace tolvara
