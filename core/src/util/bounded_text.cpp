#include "util/bounded_text.h"

#include "util/utf8.h"

namespace tolvara {

std::string firstUtf16Units(std::string_view text, std::size_t count, bool* cut) {
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::size_t width = decodeUtf8At(text, next) >= 0x10000 ? 2 : 1;
    if (units + width > count) break;
    units += width;
    pos = next;
  }
  if (cut) *cut = pos < text.size();
  return std::string(text.substr(0, pos));
}

std::string boundedText(std::string_view text, std::size_t count) {
  bool cut = false;
  std::string kept = firstUtf16Units(text, count, &cut);
  if (cut) kept += "\u2026";
  return kept;
}

}  // namespace tolvara
