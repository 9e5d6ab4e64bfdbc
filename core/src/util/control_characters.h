// Post text never carries C0 control characters other than tab, line feed and carriage
// return: formatters use some of them as private markers, and networks and Nostr tools escape
// them differently, so text is cleaned where it enters (typing, pasting, stored posts, drafts,
// imports).
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

// U+0000–U+001F other than U+0009, U+000A and U+000D.
constexpr bool isRemovedControlCharacter(char32_t c) {
  return c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r';
}

// True when the UTF-8 text holds a character that removeControlCharacters takes out.
bool hasRemovedControlCharacters(std::string_view utf8);

// The UTF-8 text without those characters; everything else, malformed bytes included, is
// kept byte for byte (a control character is one byte in UTF-8 and never inside a sequence).
std::string removeControlCharacters(std::string_view utf8);

}  // namespace tolvara
