// How a network measures the length of a text (the counts themselves live in the text engine).
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class CountingRule {
  graphemes,
  utf16,
  utf8Bytes,
  weightedX,
  codePointsWithUrlWeight,
  codePoints
};

template <>
struct EnumTraits<CountingRule> {
  static constexpr std::array<std::string_view, 6> names{
      "graphemes", "utf16", "utf8Bytes", "weightedX", "codePointsWithUrlWeight", "codePoints"};
};

}  // namespace tolvara
