// An address in the usual written-back form of an RFC 3986 parser, so that two spellings of one
// address compare equal: the variant resolver uses it to see whether a post's link is already
// in the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// RFC 3986 normalisation, for comparing addresses: lower-case scheme and host, default or empty
// port dropped, dot segments resolved (with a scheme), escapes upper-cased and unreserved ones
// decoded. nullopt if it does not parse (bad scheme, non-numeric port, unclosed IPv6 "[").
[[nodiscard]] std::optional<std::string> standardUriForm(std::string_view text);

}  // namespace tolvara
