#include "adapters/linkedin/little_text.h"

#include "text/icu_pattern.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// A "#" not glued to a word (or escaped), followed by letters or digits of any script.
const IcuPattern& hashtagPattern() {
  static const IcuPattern pattern(R"((?<![\p{L}\p{N}_\\])#([\p{L}\p{N}]+))");
  return pattern;
}

void appendEscaped(std::string& out, std::string_view stretch) {
  for (const char c : stretch) {
    if (LittleText::isReserved(c)) out.push_back('\\');
    out.push_back(c);
  }
}

}  // namespace

bool LittleText::isReserved(char c) {
  switch (c) {
    case '\\':
    case '|':
    case '{':
    case '}':
    case '@':
    case '[':
    case ']':
    case '(':
    case ')':
    case '<':
    case '>':
    case '#':
    case '*':
    case '_':
    case '~':
      return true;
    default:
      return false;
  }
}

std::string LittleText::escape(std::string_view text) {
  const std::u16string wide = toUtf16(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t done = 0;  // UTF-16 position written so far
  hashtagPattern().forEachMatchGroup(
      wide, 1, [&](size_t start, size_t, size_t groupStart, size_t groupEnd) {
        // The reserved characters are all ASCII, so escaping the UTF-8 form of a stretch is
        // the same as escaping its characters.
        appendEscaped(out, toUtf8(std::u16string_view(wide).substr(done, start - done)));
        out += '#';
        out += toUtf8(std::u16string_view(wide).substr(groupStart, groupEnd - groupStart));
        done = groupEnd;
      });
  appendEscaped(out, toUtf8(std::u16string_view(wide).substr(done)));
  return out;
}

}  // namespace tolvara
