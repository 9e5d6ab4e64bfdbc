#include "auth/oauth_tokens.h"

#include <charconv>

#include "util/clock.h"

namespace tolvara {
namespace {

// Beyond a century either way the answer is nonsense, and the sum with now could overflow the
// time type: such a value counts as unreadable.
constexpr std::int64_t kMaxExpiresIn = std::int64_t{36'525} * 86'400;

std::optional<std::int64_t> expiresIn(const Json& map) {
  const Json* value = json::member(map, "expires_in");
  if (!value) return std::nullopt;
  std::int64_t seconds = 0;
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxExpiresIn)) {
      return std::nullopt;
    }
    seconds = value->get<std::int64_t>();
  } else if (value->is_number_integer()) {
    seconds = value->get<std::int64_t>();
  } else {
    const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  if (seconds > kMaxExpiresIn || seconds < -kMaxExpiresIn) return std::nullopt;
  return seconds;
}

}  // namespace

OAuthTokens OAuthTokens::fromTokenResponse(const Json& map, std::optional<Timestamp> now) {
  OAuthTokens tokens;
  tokens.accessToken = json::requireString(map, "access_token");
  tokens.refreshToken = json::optionalString(map, "refresh_token");
  tokens.tokenType = json::optionalString(map, "token_type").value_or("Bearer");
  tokens.scope = json::optionalString(map, "scope");
  tokens.raw = map;
  if (const auto seconds = expiresIn(map)) {
    tokens.expiresAt = now.value_or(systemClock()) + std::chrono::seconds(*seconds);
  }
  return tokens;
}

std::optional<OAuthTokens> OAuthTokens::fromSecrets(const SecretMap& secrets) {
  const auto access = secrets.find("access_token");
  if (access == secrets.end()) return std::nullopt;
  OAuthTokens tokens;
  tokens.accessToken = access->second;
  if (const auto it = secrets.find("refresh_token"); it != secrets.end()) {
    tokens.refreshToken = it->second;
  }
  if (const auto it = secrets.find("expires_at"); it != secrets.end()) {
    tokens.expiresAt = parseTimestamp(it->second);
  }
  if (const auto it = secrets.find("token_type"); it != secrets.end()) {
    tokens.tokenType = it->second;
  }
  if (const auto it = secrets.find("scope"); it != secrets.end()) tokens.scope = it->second;
  return tokens;
}

SecretMap OAuthTokens::toSecrets(SecretMap base) const {
  base["access_token"] = accessToken;
  if (refreshToken) base["refresh_token"] = *refreshToken;
  if (expiresAt) base["expires_at"] = formatTimestamp(*expiresAt);
  base["token_type"] = tokenType;
  if (scope) base["scope"] = *scope;
  return base;
}

bool OAuthTokens::isExpired(Timestamp now, std::chrono::seconds leeway) const {
  return expiresAt && now + leeway > *expiresAt;
}

std::map<std::string, std::string> OAuthTokens::authorizationHeader() const {
  return {{"Authorization", tokenType + " " + accessToken}};
}

}  // namespace tolvara
