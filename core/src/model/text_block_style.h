// The shape a block of a post's words had in the document it came from (a heading and its level,
// a list or a quotation), so that blogs can show it while networks of plain text get the words
// alone. A style names its block by the block's words: a block the user rewrites simply becomes a
// paragraph.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class TextBlockKind { heading, list, quote };

template <>
struct EnumTraits<TextBlockKind> {
  static constexpr std::array<std::string_view, 3> names{"heading", "list", "quote"};
};

struct TextBlockStyle {
  std::string text{};  // the block's words, as blockKey gives them
  TextBlockKind kind = TextBlockKind::heading;
  std::int64_t level = 1;  // headings: 1 is the top level

  bool operator==(const TextBlockStyle&) const = default;

  // The level held to what HTML has, 1 to 6.
  [[nodiscard]] int htmlLevel() const;
  [[nodiscard]] Json toJson() const;
};

using TextBlockStyles = std::vector<TextBlockStyle>;

namespace text_block_styles {

// A block's words as styles name them: trimmed, each line without trailing white space.
[[nodiscard]] std::string blockKey(std::string_view block);
// The style of the block with these words, or nullptr.
[[nodiscard]] const TextBlockStyle* find(const TextBlockStyles& styles, std::string_view block);

// The marker a document's reader put in front of a list item ("\u2022", "3.", "b)"): its length
// with the spaces after it, and its number when it is one.
struct ListMarker {
  std::size_t length = 0;
  std::optional<std::int64_t> number{};
};
[[nodiscard]] std::optional<ListMarker> listMarker(std::string_view item);
// Whether every item of a list is numbered.
[[nodiscard]] bool isNumberedList(const std::vector<std::string>& items);

// A quotation's words as a network without quote blocks shows them, as an article's quote is
// flattened: between “ and ”, unless they already stand between quotation marks.
[[nodiscard]] std::string quotationText(std::string_view words);
// A quotation block's words without the quotation marks around them, for a quote block.
[[nodiscard]] std::string quotationWords(std::string_view block);

[[nodiscard]] Json toJson(const TextBlockStyles& styles);
// Tolerant: an entry that is not a style (a kind this build does not know, a missing text) is
// left out, never an error.
[[nodiscard]] TextBlockStyles fromJson(const Json& json);

}  // namespace text_block_styles

}  // namespace tolvara
