// Sound formats we handle: a canonical MIME type each, the aliases files arrive with, and one
// file extension per canonical type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// The canonical sound MIME type for a type or one of its aliases (parameters after ";" dropped,
// case and surrounding white space ignored), or nothing for anything else.
[[nodiscard]] std::optional<std::string> canonicalAudioMimeType(
    std::optional<std::string_view> mimeType);

// The file extension of a canonical sound type ("mp3", "m4a", ...); "bin" for any other text.
[[nodiscard]] std::string audioExtensionFor(std::string_view mimeType);

// The short label of a canonical sound type ("MP3", "M4A", ...), or nothing.
[[nodiscard]] std::optional<std::string_view> audioFormatLabelOfType(std::string_view mimeType);

}  // namespace tolvara
