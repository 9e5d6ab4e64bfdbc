// Emoji tests on grapheme clusters: whether a cluster is an emoji sequence (counted once by the
// weighted count) and whether it shows as an emoji picture (text cards draw it in colour).
#pragma once

#include <string_view>

namespace tolvara {

struct EmojiClusters {
  // `cluster` is one grapheme cluster (UTF-8).
  [[nodiscard]] static bool isSequence(std::string_view cluster);
  [[nodiscard]] static bool isSequence(std::u16string_view cluster);
  [[nodiscard]] static bool isBase(char32_t codePoint);
  [[nodiscard]] static bool showsAsEmoji(std::string_view cluster);
};

}  // namespace tolvara
