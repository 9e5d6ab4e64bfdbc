#include "resolver/variant_title.h"

#include <fmt/format.h>

#include <algorithm>

#include "characters/grapheme_clusters.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string cutToUtf16Units(std::string_view text, std::ptrdiff_t limit) {
  if (limit <= 0) return {};
  const std::u16string units = toUtf16(text);
  if (static_cast<std::ptrdiff_t>(units.size()) <= limit) return std::string(text);
  size_t end = 0;
  for (const size_t boundary : graphemeBoundaries(units)) {
    if (static_cast<std::ptrdiff_t>(boundary) > limit) break;
    end = boundary;
  }
  return toUtf8(std::u16string_view(units).substr(0, end));
}

std::string numberedTitle(std::string_view title, size_t index, size_t total,
                          const TextRules& rules) {
  const std::string label = fmt::format(" ({}/{})", index + 1, total);
  const auto labelLength = static_cast<std::ptrdiff_t>(label.size());  // ASCII only
  const auto titleLength = static_cast<std::ptrdiff_t>(utf16Length(title));
  if (!rules.maxTitleLength || titleLength + labelLength <= *rules.maxTitleLength) {
    return std::string(title) + label;
  }
  const std::ptrdiff_t room = std::max<std::ptrdiff_t>(0, *rules.maxTitleLength - labelLength - 1);
  return trimSpaceEnd(cutToUtf16Units(title, room)) + "…" + label;
}

}  // namespace tolvara
