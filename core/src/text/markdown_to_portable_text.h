// Converts Markdown (a CommonMark subset) into Portable Text blocks: text blocks with spans,
// decorators and link definitions, code blocks, images and breaks. Never fails; Markdown it
// does not understand stays literal text.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolvara {

// Block keys are `keyPrefix` and a number counted over the conversion ("p0", "p1", ...).
[[nodiscard]] std::vector<nlohmann::ordered_json> markdownToPortableText(
    std::string_view markdown, std::string_view keyPrefix);

}  // namespace tolvara
