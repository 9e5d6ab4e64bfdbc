#include "audio/tag_text.h"

#include <limits>

#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The white space of the tag readers' patterns: the core's trim set without U+0085.
bool isPatternSpace(char32_t c) {
  return c != 0x85 && isTrimmedSpace(c);
}

// Skips leading pattern white space of a UTF-8 text; returns the byte offset after it.
std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t c = decodeUtf8At(text, next);
    if (!isPatternSpace(c)) break;
    pos = next;
  }
  return pos;
}

// Reads a run of ASCII digits as a positive integer; none when it is 0 or does not fit.
std::optional<std::int64_t> positiveNumber(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value <= 0) return std::nullopt;
  return value;
}

std::string_view asText(ByteReader bytes) {
  return {reinterpret_cast<const char*>(bytes.data().data()), bytes.data().size()};
}

std::string_view digitRun(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && isAsciiDigit(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

}  // namespace

std::string latin1ToUtf8(ByteReader bytes) {
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes.size()));
  for (const std::uint8_t b : bytes.data()) appendUtf8(out, b);
  return out;
}

std::string utf16ToUtf8(ByteReader bytes, bool bigEndian) {
  const std::int64_t units = bytes.size() / 2;
  std::u16string text;
  text.reserve(static_cast<std::size_t>(units));
  for (std::int64_t i = 0; i < units; ++i) {
    text.push_back(static_cast<char16_t>(bigEndian ? bytes.u16be(i * 2) : bytes.u16le(i * 2)));
  }
  return toUtf8(text);
}

std::string utf8Lenient(ByteReader bytes) {
  return sanitizeUtf8(asText(bytes));
}

std::optional<std::string> utf8Strict(ByteReader bytes) {
  const std::string_view raw = asText(bytes);
  if (!isValidUtf8(raw)) return std::nullopt;
  return std::string(raw);
}

std::optional<std::string> cleanTagText(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string withoutNul;
  withoutNul.reserve(text->size());
  for (const char c : *text) {
    if (c != '\0') withoutNul += c;
  }
  std::string trimmed = trimSpace(withoutNul);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::int64_t> yearOf(std::string_view text) {
  std::size_t pos = skipSpace(text, 0);
  if (text.size() - pos < 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!isAsciiDigit(text[pos + i])) return std::nullopt;
  }
  return positiveNumber(text.substr(pos, 4));
}

NumberPair numberPair(std::optional<std::string_view> text) {
  if (!text) return {};
  std::size_t pos = skipSpace(*text, 0);
  const std::string_view first = digitRun(*text, pos);
  if (first.empty()) return {};
  NumberPair result{positiveNumber(first), std::nullopt};
  std::size_t rest = skipSpace(*text, pos);
  if (rest < text->size() && (*text)[rest] == '/') {
    rest = skipSpace(*text, rest + 1);
    const std::string_view second = digitRun(*text, rest);
    if (!second.empty()) result.second = positiveNumber(second);
  }
  return result;
}

std::optional<std::string> pictureMimeType(ByteReader picture, std::string_view declared) {
  const std::int64_t n = picture.size();
  if (n >= 3 && picture.at(0) == 0xFF && picture.at(1) == 0xD8 && picture.at(2) == 0xFF) {
    return "image/jpeg";
  }
  if (n >= 8 && picture.hasAt(0, "\x89PNG")) return "image/png";
  if (n >= 6 && picture.hasAt(0, "GIF8")) return "image/gif";
  if (n >= 12 && picture.hasAt(0, "RIFF") && picture.hasAt(8, "WEBP")) return "image/webp";
  if (n >= 2 && picture.hasAt(0, "BM")) return "image/bmp";
  const std::string type = asciiLower(trimSpace(declared));
  if (type == "image/jpg") return "image/jpeg";
  if (type.starts_with("image/")) return type;
  return std::nullopt;
}

}  // namespace tolvara
