// ASCII-only case mapping and comparison for protocol text (header names, schemes, hosts,
// media types, keys). Bytes outside A-Z and a-z, UTF-8 included, pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] constexpr bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hex digit of either case; -1 for any other byte.
[[nodiscard]] constexpr int asciiHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[nodiscard]] std::string asciiLower(std::string_view text);
[[nodiscard]] std::string asciiUpper(std::string_view text);
// True when the two differ at most in the case of ASCII letters.
[[nodiscard]] bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace tolvara
