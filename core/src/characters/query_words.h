// The words of a search query as the character panel reads them: lower-cased (full Unicode),
// split at runs of white space, empty pieces dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// The white space of regular-expression "\s" (ECMAScript set).
[[nodiscard]] bool isPatternSpace(char32_t c);

// Splits at runs of white space and drops empty pieces; the case is kept.
[[nodiscard]] std::vector<std::string> splitAtWhitespace(std::string_view text);

[[nodiscard]] std::vector<std::string> queryWords(std::string_view query);

}  // namespace tolvara
