// Parses "*italic*", "**bold**", "***both***" into styled runs: text cards draw them, and
// networks without markup get the text without the asterisks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

struct EmphasisRun {
  std::string text;  // never empty
  bool bold = false;
  bool italic = false;

  bool operator==(const EmphasisRun&) const = default;

  // "EmphasisRun(bold italic \"text\")", for logs.
  [[nodiscard]] std::string toString() const;
};

// Runs in text order; their texts together are the text without the emphasis asterisks.
[[nodiscard]] std::vector<EmphasisRun> parseEmphasis(std::string_view text);
[[nodiscard]] std::string stripEmphasis(std::string_view text);
[[nodiscard]] bool hasEmphasis(std::string_view text);

}  // namespace tolvara

template <>
struct std::hash<tolvara::EmphasisRun> {
  size_t operator()(const tolvara::EmphasisRun& run) const noexcept;
};
