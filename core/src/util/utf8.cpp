#include "util/utf8.h"

namespace tolvara {

namespace {

bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

char32_t decodeUtf8At(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    ++pos;
    return kReplacementChar;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacementChar;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacementChar;
    }
    c = (c << 6) | (b & 0x3F);
  }
  const bool overlong =
      (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || isSurrogate(c)) {
    ++pos;
    return kReplacementChar;
  }
  pos += length;
  return c;
}

char32_t decodeUtf8Before(std::string_view text, size_t& pos, size_t floor) {
  size_t start = pos - 1;
  while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  size_t probe = start;
  const char32_t c = decodeUtf8At(text, probe);
  pos = start;
  return c;
}

std::u32string toUtf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(decodeUtf8At(utf8, pos));
  return out;
}

std::string sanitizeUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 2);
  size_t pos = 0;
  while (pos < bytes.size()) appendUtf8(out, decodeUtf8At(bytes, pos));
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t before = pos;
    // A real U+FFFD takes three bytes; a one-byte step to it marks a malformed sequence.
    if (decodeUtf8At(bytes, pos) == kReplacementChar && pos - before == 1) return false;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t decodeUtf16At(std::u16string_view text, size_t& pos) {
  const char32_t c = text[pos++];
  if (c >= 0xD800 && c <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 &&
      text[pos] <= 0xDFFF) {
    return 0x10000 + ((c - 0xD800) << 10) + (text[pos++] - 0xDC00);
  }
  return c;
}

std::u32string toUtf32(std::u16string_view utf16) {
  std::u32string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) {
    const char32_t c = decodeUtf16At(utf16, i);
    out.push_back(isSurrogate(c) ? kReplacementChar : c);
  }
  return out;
}

std::u16string toUtf16(std::string_view utf8) {
  // No byte yields more than one unit (a four-byte character makes two), so the text is written
  // into place; most of it is ASCII, copied a unit a byte.
  std::u16string out(utf8.size(), u'\0');
  char16_t* to = out.data();
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) {
      *to++ = lead;
      ++pos;
      continue;
    }
    const char32_t c = decodeUtf8At(utf8, pos);
    if (c >= 0x10000) {
      *to++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(c);
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) {
    if (utf16[i] < 0x80) {
      out += static_cast<char>(utf16[i++]);
      continue;
    }
    const char32_t c = decodeUtf16At(utf16, i);
    // A lone surrogate cannot be written as UTF-8.
    appendUtf8(out, isSurrogate(c) ? kReplacementChar : c);
  }
  return out;
}

size_t utf16Length(std::string_view utf8) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      ++count;
      continue;
    }
    count += decodeUtf8At(utf8, pos) >= 0x10000 ? 2 : 1;
  }
  return count;
}

size_t codePointCount(std::string_view utf8) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    decodeUtf8At(utf8, pos);
    ++count;
  }
  return count;
}

}  // namespace tolvara
