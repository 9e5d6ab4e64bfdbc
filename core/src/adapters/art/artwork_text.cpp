#include "adapters/art/artwork_text.h"

#include "util/joined.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string artworkTitle(const PostVariant& variant, std::optional<std::size_t> maxUtf16) {
  std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) {
    const std::string text = trimSpace(variant.text);
    title = trimSpace(text.substr(0, text.find('\n')));
  }
  if (!maxUtf16 || *maxUtf16 == 0) return title;
  const std::u16string units = toUtf16(title);
  if (units.size() <= *maxUtf16) return title;
  std::size_t keep = *maxUtf16 - 1;
  // Never split a surrogate pair: the half would not survive the way back to UTF-8.
  if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
  return trimSpaceEnd(toUtf8(units.substr(0, keep))) + "\u2026";
}

std::string artworkDescription(const PostVariant& variant) {
  if (variant.threadParts.size() > 1) return trimSpace(joined(variant.threadParts, "\n\n"));
  return trimSpace(variant.text);
}

}  // namespace tolvara
