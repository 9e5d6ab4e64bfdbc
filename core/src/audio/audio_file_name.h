// Readable, file-system-safe upload names for sound files, made from their track details.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/media_attachment.h"

namespace tolvara {

// "Artist - Title.mp3" (or whichever of the two is set) made safe; none for a medium that is no
// sound file, has no tags, or whose tags give no usable name.
[[nodiscard]] std::optional<std::string> audioTaggedFileName(const MediaAttachment& media);

// The text with path and reserved characters and control codes turned into spaces, white space
// collapsed, leading and trailing dots and spaces removed, and cut to 120 UTF-16 code units.
[[nodiscard]] std::string safeAudioFileStem(std::string_view text);

}  // namespace tolvara
