// How a network shows media bound to paragraphs of the text.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

// none: media are not tied to paragraphs; markers: media go in paragraph order and each
// paragraph ends with the numbers of its media; sections: each linked paragraph is followed by
// its photos and videos.
enum class ParagraphMediaStyle { none, markers, sections };

template <>
struct EnumTraits<ParagraphMediaStyle> {
  static constexpr std::array<std::string_view, 3> names{"none", "markers", "sections"};
};

}  // namespace tolvara
