#include "util/whitespace.h"

#include "util/utf8.h"

namespace tolvara {

bool isTrimmedSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isEcmaScriptSpace(char32_t c) {
  return c != 0x85 && isTrimmedSpace(c);
}

namespace {

size_t leadingSpaceBytes(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const char32_t c = decodeUtf8At(text, next);
    if (!isTrimmedSpace(c)) break;
    pos = next;
  }
  return pos;
}

size_t trailingStart(std::string_view text, size_t floor) {
  size_t end = text.size();
  while (end > floor) {
    size_t start = end;
    if (!isTrimmedSpace(decodeUtf8Before(text, start, floor))) break;
    end = start;
  }
  return end;
}

}  // namespace

std::string trimSpace(std::string_view text) {
  const size_t start = leadingSpaceBytes(text);
  const size_t end = trailingStart(text, start);
  return std::string(text.substr(start, end - start));
}

std::string trimSpaceStart(std::string_view text) {
  return std::string(text.substr(leadingSpaceBytes(text)));
}

std::string trimSpaceEnd(std::string_view text) {
  return std::string(text.substr(0, trailingStart(text, 0)));
}

bool isBlank(std::string_view text) {
  return leadingSpaceBytes(text) == text.size();
}

}  // namespace tolvara
