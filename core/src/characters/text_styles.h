// "Styled" plain text made of ordinary Unicode characters (mathematical letters, circled,
// upside down, combining strokes, Zalgo): the 26 styles of the character panel and the way back
// to plain text, driven by the mapping tables of the "text_styles.json" asset.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/enum_names.h"

namespace tolvara {

enum class TextStyleMethod { table, upsideDown, combining };

template <>
struct EnumTraits<TextStyleMethod> {
  static constexpr std::array<std::string_view, 3> names{"table", "upsideDown", "combining"};
};

enum class TextStyleKind {
  bold,
  italic,
  boldItalic,
  script,
  boldScript,
  fraktur,
  boldFraktur,
  doubleStruck,
  sans,
  sansBold,
  sansItalic,
  sansBoldItalic,
  monospace,
  fullwidth,
  circled,
  circledNegative,
  squared,
  squaredNegative,
  parenthesized,
  superscript,
  subscript,
  smallCaps,
  upsideDown,
  strikethrough,
  underline,
  zalgo,
};

template <>
struct EnumTraits<TextStyleKind> {
  static constexpr std::array<std::string_view, 26> names{"bold",          "italic",
                                                          "boldItalic",    "script",
                                                          "boldScript",    "fraktur",
                                                          "boldFraktur",   "doubleStruck",
                                                          "sans",          "sansBold",
                                                          "sansItalic",    "sansBoldItalic",
                                                          "monospace",     "fullwidth",
                                                          "circled",       "circledNegative",
                                                          "squared",       "squaredNegative",
                                                          "parenthesized", "superscript",
                                                          "subscript",     "smallCaps",
                                                          "upsideDown",    "strikethrough",
                                                          "underline",     "zalgo"};
  static constexpr std::array<std::string_view, 26> labels{"Bold",
                                                           "Italic",
                                                           "Bold italic",
                                                           "Script",
                                                           "Bold script",
                                                           "Fraktur",
                                                           "Bold fraktur",
                                                           "Double-struck",
                                                           "Sans-serif",
                                                           "Sans-serif bold",
                                                           "Sans-serif italic",
                                                           "Sans-serif bold italic",
                                                           "Monospace",
                                                           "Fullwidth",
                                                           "Circled",
                                                           "Filled circles",
                                                           "Squared",
                                                           "Filled squares",
                                                           "Parenthesized",
                                                           "Superscript",
                                                           "Subscript",
                                                           "Small capitals",
                                                           "Upside down",
                                                           "Strikethrough",
                                                           "Underline",
                                                           "Zalgo"};
};

inline constexpr std::array<TextStyleKind, 26> kAllTextStyleKinds = [] {
  std::array<TextStyleKind, 26> kinds{};
  for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<TextStyleKind>(i);
  return kinds;
}();

[[nodiscard]] TextStyleMethod methodOf(TextStyleKind kind);
[[nodiscard]] std::span<const std::string_view> searchWordsOf(TextStyleKind kind);
// Whether the kind fits every word typed into the panel's search field (empty query: true).
[[nodiscard]] bool matches(TextStyleKind kind, std::string_view query);

class TextStyles {
 public:
  using Table = std::unordered_map<std::string, std::string>;

  TextStyles(std::map<std::string, Table> tables, Table upsideDownForms,
             std::vector<std::int64_t> zalgoAbove, std::vector<std::int64_t> zalgoBelow);

  // Throws JsonReadError on a missing or mistyped member.
  [[nodiscard]] static TextStyles fromJson(const nlohmann::ordered_json& json);

  [[nodiscard]] std::string apply(std::string_view text, TextStyleKind kind) const;
  [[nodiscard]] std::string plain(std::string_view text) const;
  [[nodiscard]] std::string upsideDown(std::string_view text) const;
  [[nodiscard]] std::string zalgo(std::string_view text) const;

  [[nodiscard]] const std::map<std::string, Table>& tables() const { return tables_; }
  [[nodiscard]] const Table& upsideDownForms() const { return upsideDown_; }
  [[nodiscard]] const std::vector<std::int64_t>& zalgoAbove() const { return zalgoAbove_; }
  [[nodiscard]] const std::vector<std::int64_t>& zalgoBelow() const { return zalgoBelow_; }
  [[nodiscard]] const Table& unstyled() const { return unstyled_; }
  [[nodiscard]] const std::set<std::int64_t>& zalgoMarks() const { return zalgoMarks_; }

 private:
  std::map<std::string, Table> tables_;
  Table upsideDown_;
  std::vector<std::int64_t> zalgoAbove_;
  std::vector<std::int64_t> zalgoBelow_;
  Table unstyled_;
  std::set<std::int64_t> zalgoMarks_;
};

}  // namespace tolvara
