// OAuth 2.0 authorization-code flow with PKCE S256 (RFC 6749, RFC 7636), one instance per
// network app: authorization URL, redirect parsing, code exchange and refresh.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_broker.h"
#include "auth/oauth_tokens.h"
#include "auth/pkce_pair.h"
#include "auth/sign_in_redirect.h"
#include "http/tolvara_http.h"
#include "util/enum_names.h"

namespace tolvara {

// Where the client credentials go on token requests; some servers insist on Basic and still
// want client_id in the body.
enum class ClientAuth { body, basic, basicAndBodyClientId };

template <>
struct EnumTraits<ClientAuth> {
  static constexpr std::array<std::string_view, 3> names{"body", "basic", "basicAndBodyClientId"};
};

struct AuthorizationRequest {
  std::string url;  // the page to open
  std::string state;
  std::optional<PkcePair> pkce;
};

struct OAuth2Client {
  std::string authorizationEndpoint;  // its own query parameters are kept
  std::string tokenEndpoint;
  std::string clientId;
  std::optional<std::string> clientSecret{};  // empty counts as none in the form
  std::vector<std::string> scopes{};
  std::string scopeSeparator = " ";
  bool usePkce = true;
  ClientAuth clientAuth = ClientAuth::body;
  QueryParameters extraAuthorizationParams{};  // appended last, so they can override ours
  QueryParameters extraTokenParams{};          // token requests (code and refresh) alike
  HttpHeaders tokenHeaders{};                  // token requests (code and refresh) alike

  [[nodiscard]] AuthorizationRequest buildAuthorizationUrl(const std::string& redirectUrl) const;
  // The code of the redirect's query (or, with an empty query, its fragment). Throws
  // OAuthException when the redirect carries an error, a different state or no code.
  [[nodiscard]] std::string extractCode(const std::string& redirectUrl,
                                        const AuthorizationRequest& request) const;
  // As `extractCode`, except that for the out-of-band address a code that came without a state
  // and without an error is taken as it is: a code the user pasted carries no state.
  [[nodiscard]] std::string codeFromCallback(const std::string& callback,
                                             const AuthorizationRequest& request,
                                             const std::string& redirectUrl) const;
  // Throws OAuthException when the token endpoint refuses; transport failures pass through.
  OAuthTokens exchangeCode(const TolvaraHttp& http, const std::string& code,
                           const std::string& redirectUrl,
                           std::optional<Timestamp> now = std::nullopt,
                           const std::optional<PkcePair>& pkce = std::nullopt) const;
  OAuthTokens refresh(const TolvaraHttp& http, const std::string& refreshToken,
                      std::optional<Timestamp> now = std::nullopt) const;
  // The whole flow through the broker, which gets 300 seconds.
  OAuthTokens authorize(const TolvaraHttp& http, AuthBroker& broker,
                        const std::string& redirectUrl) const;

 private:
  OAuthTokens token(const TolvaraHttp& http, FormFields form, std::optional<Timestamp> now) const;
};

}  // namespace tolvara
