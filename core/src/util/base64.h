// Standard and URL-safe base64 (RFC 4648) over OpenSSL, as the sign-in protocols use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// Standard alphabet with "=" padding.
std::string base64Encode(std::string_view bytes);
// URL-safe alphabet ("-" and "_") with "=" padding kept.
std::string base64UrlEncode(std::string_view bytes);
// URL-safe alphabet with every "=" removed.
std::string base64UrlEncodeUnpadded(std::string_view bytes);
// Reads URL-safe base64, adding missing "=" first; nothing for anything else.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace tolvara
