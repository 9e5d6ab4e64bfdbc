// The title and description of an artwork, taken from a post variant; shared by every art site.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/post_variant.h"

namespace tolvara {

// The variant's title, else the first line of its text, both trimmed. Longer than `maxUtf16`
// code units: cut to one less, trailing blanks dropped, "…" appended. May be empty.
[[nodiscard]] std::string artworkTitle(const PostVariant& variant,
                                       std::optional<std::size_t> maxUtf16 = std::nullopt);
// A thread's parts joined by a blank line, else the text; trimmed.
[[nodiscard]] std::string artworkDescription(const PostVariant& variant);

}  // namespace tolvara
