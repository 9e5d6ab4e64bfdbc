// An address in the usual written-back form of an RFC 3986 parser, so that two spellings of one
// address compare equal: the variant resolver uses it to see whether a post's link is already
// in the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// Scheme and host in lower case, a default port (80 for http, 443 for https) or an empty one
// dropped, dot segments removed from the path of an address with a scheme, and every component
// percent-encoded as RFC 3986 allows (escapes in upper case, unreserved characters decoded).
// Nothing when the text does not parse: a bad scheme, a port that is not a number, an IPv6
// literal without its "]".
[[nodiscard]] std::optional<std::string> standardUriForm(std::string_view text);

}  // namespace tolvara
