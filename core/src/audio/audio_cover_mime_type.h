// The type of a cover picture from its first bytes: only PNG and JPEG count as covers to embed.
#pragma once

#include <optional>
#include <string_view>

#include "audio/byte_reader.h"

namespace tolvara {

// "image/png" for the PNG signature, "image/jpeg" for a JPEG start, else none.
[[nodiscard]] std::optional<std::string_view> audioCoverMimeTypeOf(ByteSpan bytes);

}  // namespace tolvara
