// Replacing every occurrence of a text, left to right, without rescanning what was put in.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

// `text` with each non-overlapping `from` replaced by `to`; unchanged when `from` is empty.
[[nodiscard]] std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace tolvara
