#include "util/percent_encoding.h"

#include "util/ascii.h"

namespace tolvara {
namespace {

enum class Kept { unreserved, componentMarks };

std::string encode(std::string_view text, Kept kept, bool blankAsPlus) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (isUnreservedByte(c) || (kept == Kept::componentMarks &&
                                std::string_view("!*'()").find(c) != std::string_view::npos)) {
      out.push_back(c);
    } else if (blankAsPlus && c == ' ') {
      out.push_back('+');
    } else {
      appendPercentEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// The byte of the escape at `i`, or -1 when none starts there.
int escapeAt(std::string_view text, std::size_t i) {
  if (text[i] != '%' || i + 2 >= text.size()) return -1;
  const int high = asciiHexValue(text[i + 1]);
  const int low = asciiHexValue(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

bool isUnreservedByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendPercentEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

std::string percentEncode(std::string_view text) {
  return encode(text, Kept::unreserved, false);
}

std::string percentEncodeComponent(std::string_view text) {
  return encode(text, Kept::componentMarks, false);
}

std::string formEncode(std::string_view text) {
  return encode(text, Kept::unreserved, true);
}

std::string percentDecode(std::string_view text, bool plusAsBlank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const int byte = escapeAt(text, i); byte >= 0) {
      out.push_back(static_cast<char>(byte));
      i += 2;
    } else {
      out.push_back(plusAsBlank && text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

std::optional<std::string> percentDecodeStrict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    const int byte = escapeAt(text, i);
    if (byte < 0) return std::nullopt;
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return out;
}

}  // namespace tolvara
