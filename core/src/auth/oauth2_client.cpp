#include "auth/oauth2_client.h"

#include "auth/oauth_exception.h"
#include "util/base64.h"
#include "util/bounded_text.h"

namespace tolvara {
namespace {

// Map semantics over an ordered list: an existing name keeps its place and takes the value.
void setParameter(QueryParameters& parameters, const std::string& name, const std::string& value) {
  for (auto& parameter : parameters) {
    if (parameter.first == name) {
      parameter.second = value;
      return;
    }
  }
  parameters.emplace_back(name, value);
}

std::optional<std::string> valueOf(const QueryParameters& parameters, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : parameters) {
    if (key == name) found = value;
  }
  return found;
}

// A JSON member as text: strings as they are, other values written as JSON; null is absent.
std::optional<std::string> asText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

AuthorizationRequest OAuth2Client::buildAuthorizationUrl(const std::string& redirectUrl) const {
  AuthorizationRequest request{.url = {}, .state = randomState(), .pkce = std::nullopt};
  if (usePkce) request.pkce = PkcePair::generate();

  Url url = Url::parse(authorizationEndpoint).value_or(Url{});
  QueryParameters parameters;
  for (const auto& [name, value] : url.queryParameters()) setParameter(parameters, name, value);
  setParameter(parameters, "response_type", "code");
  setParameter(parameters, "client_id", clientId);
  setParameter(parameters, "redirect_uri", redirectUrl);
  if (!scopes.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (i > 0) joined += scopeSeparator;
      joined += scopes[i];
    }
    setParameter(parameters, "scope", joined);
  }
  setParameter(parameters, "state", request.state);
  if (request.pkce) {
    setParameter(parameters, "code_challenge", request.pkce->challenge);
    setParameter(parameters, "code_challenge_method", "S256");
  }
  for (const auto& [name, value] : extraAuthorizationParams) setParameter(parameters, name, value);
  url.query = encodeQuery(parameters);
  request.url = url.toString();
  return request;
}

std::string OAuth2Client::extractCode(const std::string& redirectUrl,
                                      const AuthorizationRequest& request) const {
  const Url url = Url::parse(redirectUrl).value_or(Url{});
  QueryParameters parameters = url.queryParameters();
  if (parameters.empty() && url.fragment && !url.fragment->empty()) {
    parameters = parseQueryString(*url.fragment);
  }
  if (const auto error = valueOf(parameters, "error")) {
    throw OAuthException("Authorization refused", error, valueOf(parameters, "error_description"));
  }
  if (valueOf(parameters, "state") != request.state) {
    throw OAuthException("State mismatch (possible CSRF); try again");
  }
  const auto code = valueOf(parameters, "code");
  if (!code || code->empty()) throw OAuthException("Redirect carried no authorization code");
  return *code;
}

std::string OAuth2Client::codeFromCallback(const std::string& callback,
                                           const AuthorizationRequest& request,
                                           const std::string& redirectUrl) const {
  if (redirectUrl == kOutOfBandRedirect) {
    const auto parsed = Url::parse(callback);
    const QueryParameters query = parsed ? parsed->queryParameters() : QueryParameters{};
    const auto code = valueOf(query, "code");
    if (!valueOf(query, "error") && !valueOf(query, "state") && code && !code->empty()) {
      return *code;
    }
  }
  return extractCode(callback, request);
}

OAuthTokens OAuth2Client::exchangeCode(const TolvaraHttp& http, const std::string& code,
                                       const std::string& redirectUrl, std::optional<Timestamp> now,
                                       const std::optional<PkcePair>& pkce) const {
  FormFields form = {
      {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectUrl}};
  if (pkce) form.emplace_back("code_verifier", pkce->verifier);
  for (const auto& [name, value] : extraTokenParams) setParameter(form, name, value);
  return token(http, std::move(form), now);
}

OAuthTokens OAuth2Client::refresh(const TolvaraHttp& http, const std::string& refreshToken,
                                  std::optional<Timestamp> now) const {
  FormFields form = {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
  for (const auto& [name, value] : extraTokenParams) setParameter(form, name, value);
  return token(http, std::move(form), now);
}

OAuthTokens OAuth2Client::authorize(const TolvaraHttp& http, AuthBroker& broker,
                                    const std::string& redirectUrl) const {
  const AuthorizationRequest request = buildAuthorizationUrl(redirectUrl);
  const std::string landed = broker.authorize(request.url, redirectUrl, std::chrono::seconds(300));
  const std::string code = codeFromCallback(landed, request, redirectUrl);
  return exchangeCode(http, code, redirectUrl, std::nullopt, request.pkce);
}

OAuthTokens OAuth2Client::token(const TolvaraHttp& http, FormFields form,
                                std::optional<Timestamp> now) const {
  HttpHeaders headers = {{"Accept", "application/json"}};
  for (const auto& [name, value] : tokenHeaders) headers[name] = value;
  const auto basic = [&] {
    return "Basic " + base64Encode(clientId + ":" + clientSecret.value_or(""));
  };
  switch (clientAuth) {
    case ClientAuth::body:
      setParameter(form, "client_id", clientId);
      if (clientSecret && !clientSecret->empty()) {
        setParameter(form, "client_secret", *clientSecret);
      }
      break;
    case ClientAuth::basic:
      headers["Authorization"] = basic();
      break;
    case ClientAuth::basicAndBodyClientId:
      headers["Authorization"] = basic();
      setParameter(form, "client_id", clientId);
      break;
  }

  const TolvaraResponse response =
      http.postForm(tokenEndpoint, form, {.headers = headers, .throwOnError = false});
  const int status = response.statusCode;
  const Json map = response.jsonMap();
  if (status >= 200 && status <= 299 && map.contains("access_token") &&
      !map["access_token"].is_null()) {
    return OAuthTokens::fromTokenResponse(map, now);
  }
  auto description = asText(map, "error_description");
  if (!description) description = firstUtf16Units(response.body(), 300);
  throw OAuthException("Token endpoint returned HTTP " + std::to_string(status),
                       asText(map, "error"), description, status);
}

}  // namespace tolvara
