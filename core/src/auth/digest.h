// The hash primitives of the sign-in protocols (OpenSSL): SHA-256 for PKCE, HMAC-SHA1 for
// OAuth 1.0a signatures. Results are raw bytes.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

std::string sha256(std::string_view bytes);
std::string hmacSha1(std::string_view key, std::string_view bytes);

}  // namespace tolvara
