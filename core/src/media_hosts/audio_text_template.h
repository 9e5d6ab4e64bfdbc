// Fills "{artist} – {title} ({album}, {year})"-style templates from sound tags. Missing values
// take their separator or whole bracket group with them, so no "()" or dangling " – ".
#pragma once

#include <optional>
#include <string>

#include "model/audio_tags.h"

namespace tolvara {

// The rendered template, trimmed; the empty text when every placeholder is empty.
[[nodiscard]] std::string renderAudioText(const std::string& templateText, const AudioTags& tags);
// The value of one placeholder ("title", "artist", "album", "albumArtist", "year", "genre",
// "track"), or nothing.
[[nodiscard]] std::optional<std::string> audioTextTokenValue(const std::string& name,
                                                             const AudioTags& tags);

}  // namespace tolvara
