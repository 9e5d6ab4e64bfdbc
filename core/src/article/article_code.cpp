#include "article/article_code.h"

#include <algorithm>

#include "util/whitespace.h"

namespace tolvara {

std::string codeFence(std::string_view code) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(longest < 3 ? 3 : longest + 1, '`');
}

std::string cleanCodeLanguage(const std::optional<std::string>& language) {
  if (!language) return {};
  std::string out;
  for (const char c : trimSpace(*language)) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '+' || c == '#' || c == '.' || c == '-';
    if (kept) out += c;
  }
  return out;
}

}  // namespace tolvara
