// A text's lines, split at each "\n"; a final "\n" leaves an empty last line, and "\r" stays in
// the line before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// Views into `text`, which must outlive them.
inline std::vector<std::string_view> lineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

inline std::vector<std::string> splitLines(std::string_view text) {
  const auto views = lineViews(text);
  return {views.begin(), views.end()};
}

}  // namespace tolvara
