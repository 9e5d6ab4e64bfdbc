// Percent-encoding (RFC 3986), the one encoder and decoder of the core. Which bytes stay as they
// are is decided on ASCII alone, never by the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// A-Z a-z 0-9 - . _ ~
[[nodiscard]] bool isUnreservedByte(char c);
// "%" followed by the byte in upper-case hexadecimal.
void appendPercentEscape(std::string& out, unsigned char byte);

// Unreserved characters kept, every other byte as %XX, a blank and "/" included. The strict
// form OAuth 1 and AWS signatures need, and the form of one path segment.
[[nodiscard]] std::string percentEncode(std::string_view text);
// JavaScript's encodeURIComponent: as percentEncode, but ! * ' ( ) are kept too.
[[nodiscard]] std::string percentEncodeComponent(std::string_view text);
// application/x-www-form-urlencoded: as percentEncode, but a blank becomes "+".
[[nodiscard]] std::string formEncode(std::string_view text);

// Escapes decoded; a "%" that does not start a valid escape is kept as written. With
// `plusAsBlank` (form and query text) a "+" reads as a blank.
[[nodiscard]] std::string percentDecode(std::string_view text, bool plusAsBlank);
// Nothing when any "%" does not start a valid escape.
[[nodiscard]] std::optional<std::string> percentDecodeStrict(std::string_view text);

}  // namespace tolvara
