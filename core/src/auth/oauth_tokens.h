// The OAuth 2 token set of one account, as the token endpoint answers it and as it is kept in
// the account's secrets map.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "storage/secret_store.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct OAuthTokens {
  std::string accessToken;
  std::optional<std::string> refreshToken{};
  std::optional<Timestamp> expiresAt{};
  std::string tokenType = "Bearer";
  std::optional<std::string> scope{};
  Json raw = Json::object();  // the token endpoint's whole answer; not stored

  bool operator==(const OAuthTokens&) const = default;

  // "expires_in" as a number or its decimal text gives an expiry from `now` (the current time
  // when absent). Throws JsonReadError when "access_token" is not text.
  static OAuthTokens fromTokenResponse(const Json& map,
                                       std::optional<Timestamp> now = std::nullopt);
  // Nothing without "access_token"; an unreadable "expires_at" gives no expiry.
  static std::optional<OAuthTokens> fromSecrets(const SecretMap& secrets);
  // A copy of `base` with this set's keys; keys this set lacks keep their stored values.
  [[nodiscard]] SecretMap toSecrets(SecretMap base = {}) const;
  // True when the expiry is known and lies before now + leeway.
  [[nodiscard]] bool isExpired(Timestamp now,
                               std::chrono::seconds leeway = std::chrono::seconds(120)) const;
  // {"Authorization": "<tokenType> <accessToken>"}
  [[nodiscard]] std::map<std::string, std::string> authorizationHeader() const;
};

}  // namespace tolvara
