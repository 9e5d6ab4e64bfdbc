// Per-network choice of how paragraph bindings are shown.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

// How a network shows paragraph bindings. none: ignored; markers: paragraphs end with their
// media's numbers, media sorted by paragraph; sections: a bound paragraph, then its photos and
// videos.
enum class ParagraphMediaStyle { none, markers, sections };

template <>
struct EnumTraits<ParagraphMediaStyle> {
  static constexpr std::array<std::string_view, 3> names{"none", "markers", "sections"};
};

}  // namespace tolvara
