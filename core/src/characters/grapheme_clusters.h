// Extended grapheme clusters (Unicode text segmentation, through ICU) of UTF-8 and UTF-16
// texts; every cut the text engine makes between "characters" goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// Cluster boundaries in UTF-16 code units: 0, each inner boundary, and the text's length
// (just {0} for the empty text).
[[nodiscard]] std::vector<size_t> graphemeBoundaries(std::u16string_view text);

[[nodiscard]] std::vector<std::u16string> graphemeClusters(std::u16string_view text);
[[nodiscard]] std::vector<std::string> graphemeClusters(std::string_view utf8);

[[nodiscard]] size_t graphemeCount(std::u16string_view text);
[[nodiscard]] size_t graphemeCount(std::string_view utf8);

}  // namespace tolvara
