// Tells from the container structure alone (never decoding) whether an MP4/QuickTime or
// WebM/Matroska video carries a sound track.
#pragma once

#include <optional>

#include "audio/byte_reader.h"

namespace tolvara {

// nullopt means "can't tell" (unknown container, track list missing or truncated); false is
// only returned after the whole track list was read without finding sound.
[[nodiscard]] std::optional<bool> videoHasSound(ByteSpan file) noexcept;

}  // namespace tolvara
