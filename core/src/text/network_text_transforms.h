// Protects kaomoji in texts bound for networks that read Markdown: every face of the catalogue
// that holds ASCII punctuation is escaped (CommonMark) or wrapped as literal text (MFM); code
// and everything else in the text stay as written.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/platform_descriptor.h"
#include "util/enum_names.h"

namespace tolvara {

enum class MarkdownDialect { none, commonMark, chat, mfm };

template <>
struct EnumTraits<MarkdownDialect> {
  static constexpr std::array<std::string_view, 4> names{"none", "commonMark", "chat", "mfm"};
};

// "MarkdownDialect." followed by the value's name.
[[nodiscard]] std::string toString(MarkdownDialect dialect);

// A range of UTF-16 code units, end exclusive.
struct TextSpan {
  size_t start = 0;
  size_t end = 0;

  bool operator==(const TextSpan&) const = default;
};

struct NetworkTextTransforms {
  [[nodiscard]] static MarkdownDialect dialectOf(const PlatformDescriptor& descriptor);
  [[nodiscard]] static std::string adapt(std::string_view text,
                                         const PlatformDescriptor& descriptor);
  // Sorted by start, never overlapping; with `skipCode`, spans inside code are left out.
  [[nodiscard]] static std::vector<TextSpan> kaomojiSpans(std::string_view text,
                                                          bool skipCode = false);
  [[nodiscard]] static std::vector<TextSpan> kaomojiSpans(std::u16string_view text,
                                                          bool skipCode = false);
  [[nodiscard]] static std::string escapeKaomojiForCommonMark(std::string_view text);
  [[nodiscard]] static std::string plainKaomojiForMfm(std::string_view text);
  [[nodiscard]] static bool isAsciiPunctuation(char16_t unit);
  // Fenced blocks, then inline code spans that overlap no fenced block.
  [[nodiscard]] static std::vector<TextSpan> codeRanges(std::u16string_view text);
};

}  // namespace tolvara
