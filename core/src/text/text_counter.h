// Counts text the way the network will, since an off-by-one here means a refused post:
// graphemes, UTF-16 units, UTF-8 bytes, code points, X's weighted count, or code points with
// fixed-weight links and shortened remote mentions.
#pragma once

#include <cstddef>
#include <string_view>

#include "model/text_rules.h"

namespace tolvara {

struct TextCounter {
  static constexpr int kDefaultUrlWeight = 23;

  [[nodiscard]] static size_t count(std::string_view text, const TextRules& rules);
  // True without a maximum, else whether the count is at most `maxLength`.
  [[nodiscard]] static bool fits(std::string_view text, const TextRules& rules);

  [[nodiscard]] static size_t graphemes(std::string_view text);
  [[nodiscard]] static size_t utf16(std::string_view text);
  [[nodiscard]] static size_t utf8Bytes(std::string_view text);
  [[nodiscard]] static size_t codePoints(std::string_view text);
  [[nodiscard]] static size_t weightedX(std::string_view text, int urlWeight);
  [[nodiscard]] static size_t codePointsWithUrlWeight(std::string_view text, bool countFullMentions,
                                                      int urlWeight);
};

}  // namespace tolvara
