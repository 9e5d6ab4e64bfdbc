#include "auth/pkce_pair.h"

#include "util/base64.h"
#include "util/digest.h"
#include "util/secure_random.h"

namespace tolvara {
namespace {

std::string randomUrlText(std::size_t bytes) {
  const auto random = secureRandomBytes(bytes);
  return base64UrlEncodeUnpadded(
      std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
}

}  // namespace

PkcePair PkcePair::generate() {
  std::string verifier = randomUrlText(32);
  std::string challenge = challengeOf(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::string PkcePair::challengeOf(const std::string& verifier) {
  return base64UrlEncodeUnpadded(sha256(verifier));
}

std::string randomState() {
  return randomUrlText(12);
}

}  // namespace tolvara
