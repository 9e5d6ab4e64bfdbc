// Emoji tests on grapheme clusters, needed by X's weighted count (a sequence counts once) and
// by text cards (which draw emoji presentation in colour).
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
