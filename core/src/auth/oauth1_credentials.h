// The four OAuth 1.0a keys an account signs with, as kept in its secrets map.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "storage/secret_store.h"

namespace tolvara {

struct OAuth1Credentials {
  std::string consumerKey;
  std::string consumerSecret;
  std::string token;
  std::string tokenSecret;

  bool operator==(const OAuth1Credentials&) const = default;

  // Nothing unless all four keys are present and non-empty.
  static std::optional<OAuth1Credentials> fromSecrets(const SecretMap& secrets);
  // A copy of `base` with the four keys set; other keys are kept.
  [[nodiscard]] SecretMap toSecrets(SecretMap base = {}) const;
  // Never shows the values.
  std::string toString() const { return "OAuth1Credentials(****)"; }
};

inline std::ostream& operator<<(std::ostream& out, const OAuth1Credentials& credentials) {
  return out << credentials.toString();
}

}  // namespace tolvara
