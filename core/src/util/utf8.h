// UTF-8/UTF-16 helpers. Positions crossing our interfaces are UTF-16 code units (what Qt
// counts in); each function's name says which unit it uses.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `pos` and advances it; malformed bytes give U+FFFD (one byte).
char32_t decodeUtf8At(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, char32_t c);
// Decodes the code point at UTF-16 unit `pos` and advances past it; a lone surrogate is
// returned as it stands (one unit).
char32_t decodeUtf16At(std::u16string_view text, size_t& pos);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

size_t utf16Length(std::string_view utf8);
size_t codePointCount(std::string_view utf8);

}  // namespace tolvara
