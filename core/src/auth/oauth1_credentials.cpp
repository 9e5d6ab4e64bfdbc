#include "auth/oauth1_credentials.h"

namespace tolvara {
namespace {

constexpr const char* kConsumerKey = "oauth1_consumer_key";
constexpr const char* kConsumerSecret = "oauth1_consumer_secret";
constexpr const char* kToken = "oauth1_token";
constexpr const char* kTokenSecret = "oauth1_token_secret";

std::string valueOf(const SecretMap& secrets, const char* key) {
  const auto found = secrets.find(key);
  return found == secrets.end() ? std::string() : found->second;
}

}  // namespace

std::optional<OAuth1Credentials> OAuth1Credentials::fromSecrets(const SecretMap& secrets) {
  OAuth1Credentials credentials{valueOf(secrets, kConsumerKey), valueOf(secrets, kConsumerSecret),
                                valueOf(secrets, kToken), valueOf(secrets, kTokenSecret)};
  if (credentials.consumerKey.empty() || credentials.consumerSecret.empty() ||
      credentials.token.empty() || credentials.tokenSecret.empty()) {
    return std::nullopt;
  }
  return credentials;
}

SecretMap OAuth1Credentials::toSecrets(SecretMap base) const {
  base[kConsumerKey] = consumerKey;
  base[kConsumerSecret] = consumerSecret;
  base[kToken] = token;
  base[kTokenSecret] = tokenSecret;
  return base;
}

}  // namespace tolvara
