// The PKCE verifier and S256 challenge of one OAuth 2 sign-in (RFC 7636), and the random
// state that ties the redirect to the request.
#pragma once

#include <string>

namespace tolvara {

struct PkcePair {
  std::string verifier;
  std::string challenge;

  bool operator==(const PkcePair&) const = default;

  // verifier: 32 random bytes, base64url without "="; challenge: SHA-256 of it, the same way.
  static PkcePair generate();
  // The S256 challenge of a verifier.
  static std::string challengeOf(const std::string& verifier);
};

// 12 random bytes, base64url without "=" (16 characters).
std::string randomState();

}  // namespace tolvara
