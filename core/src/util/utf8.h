// UTF-8/UTF-16 helpers. Positions crossing our interfaces are UTF-16 code units (what Qt
// counts in); each function's name says which unit it uses.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The one UTF-8 decoder of the core. Malformed bytes are replaced, never skipped or passed on:
// each gives U+FFFD and a step of one byte. Callers whose input must be well-formed ask
// isValidUtf8 instead.

// Decodes the code point at `pos` and advances it; malformed bytes give U+FFFD (one byte).
char32_t decodeUtf8At(std::string_view text, size_t& pos);
// Decodes the code point that ends at `pos` (not before `floor`) and moves `pos` to its start.
char32_t decodeUtf8Before(std::string_view text, size_t& pos, size_t floor = 0);
// Every code point of a text.
std::u32string toUtf32(std::string_view utf8);
// The text with every malformed byte replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);
// False when any byte sequence is malformed (overlong forms and surrogates included).
bool isValidUtf8(std::string_view bytes);

void appendUtf8(std::string& out, char32_t c);
// Decodes the code point at UTF-16 unit `pos` and advances past it; a lone surrogate is
// returned as it stands (one unit).
char32_t decodeUtf16At(std::u16string_view text, size_t& pos);
// Every code point of a UTF-16 text; a lone surrogate gives U+FFFD, as in toUtf8.
std::u32string toUtf32(std::u16string_view utf16);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

size_t utf16Length(std::string_view utf8);
size_t codePointCount(std::string_view utf8);

}  // namespace tolvara
