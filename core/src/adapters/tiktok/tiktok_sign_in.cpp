// Connecting a TikTok account with the user's own developer app (OAuth with TikTok's PKCE form
// through the loopback relay), renewing its short-lived token, and revoking it.
#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/tiktok/tiktok_adapter.h"
#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "util/url.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::string tiktokValue(const FormValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

bool isTikTokLoopback(const std::string& address) {
  const auto url = Url::parse(address);
  return url && (url->scheme == "http" || url->scheme == "https") && url->port &&
         (url->host == "127.0.0.1" || url->host == "localhost");
}

std::string secretOf(const AccountSecrets& secrets, const char* key) {
  const auto found = secrets.find(key);
  return found == secrets.end() ? std::string() : found->second;
}

}  // namespace

ConnectResult TikTokAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  ConnectedAccount account;
  account.id = uuidV4();
  account.platformId = "tiktok";
  account.tier = tier;
  account.createdAt = settings_.clock();
  if (tier == PlatformTier::handoff) {
    const std::string name = tiktokValue(values, "display_name");
    account.displayName = name.empty() ? "TikTok" : name;
    return ConnectResult{.account = std::move(account)};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("TikTok does not support the " + std::string(enumLabel(tier)) + " tier");
  }
  const std::string clientKey = tiktokValue(values, "client_key");
  if (clientKey.empty()) {
    throw ConnectException("Enter the client key of your TikTok app", "client_key");
  }
  const std::string clientSecret = tiktokValue(values, "client_secret");
  if (clientSecret.empty()) {
    throw ConnectException("Enter the client secret of your TikTok app", "client_secret");
  }
  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::byokApi));
  if (!isTikTokLoopback(redirect)) {
    throw ConnectException(
        "TikTok only accepts http://127.0.0.1:PORT redirects for apps like TOLVARA (got " +
        redirect + "). Connect this account from TOLVARA on a computer.");
  }
  try {
    if (!context.authBroker()) throw std::logic_error("No browser sign-in is available here");
    const AuthorizationRequest request =
        buildTikTokAuthorizationRequest(settings_.hosts, clientKey, redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const TikTokEndpoints endpoints{settings_.hosts};
    const OAuth2Client reader{.authorizationEndpoint = endpoints.authorize(),
                              .tokenEndpoint = endpoints.token(),
                              .clientId = clientKey};
    const std::string code = reader.extractCode(landed, request);
    const OAuthTokens tokens = tiktokTokenRequest(context, settings_.hosts,
                                                  {{"client_key", clientKey},
                                                   {"client_secret", clientSecret},
                                                   {"code", code},
                                                   {"grant_type", "authorization_code"},
                                                   {"redirect_uri", redirect},
                                                   {"code_verifier", request.pkce->verifier}});
    const Json data =
        tiktokCall(context, "GET", endpoints.userInfo(), tokens.accessToken, "TikTok user info");
    const Json* userAt = lenient_json::at(data, "user");
    const Json user = userAt != nullptr && userAt->is_object() ? *userAt : Json::object();
    const std::string name =
        lenient_json::text(lenient_json::at(user, "display_name")).value_or("");
    account.displayName = name.empty() ? "TikTok" : name;
    if (auto avatar = lenient_json::text(lenient_json::at(user, "avatar_url"))) {
      account.avatarUrl = *avatar;
    }
    std::string openId = lenient_json::text(lenient_json::at(user, "open_id")).value_or("");
    if (openId.empty()) {
      openId = lenient_json::text(lenient_json::at(tokens.raw, "open_id")).value_or("");
    }
    Json config = Json::object();
    config["clientKey"] = clientKey;
    if (!openId.empty()) config["openId"] = openId;
    account.config = std::move(config);
    return ConnectResult{.account = std::move(account),
                         .secrets = tiktokTokensToSecrets(tokens, {{"client_secret", clientSecret}},
                                                          settings_.clock())};
  } catch (const AdapterException& failure) {
    throw ConnectException(failure.error().message);
  } catch (const OAuthException& failure) {
    throw ConnectException(
        "TikTok sign-in failed: " +
        failure.description().value_or(failure.error().value_or(failure.message())));
  }
}

std::optional<AccountSecrets> TikTokAdapter::refreshSecrets(const ConnectedAccount& account,
                                                            const AccountSecrets& secrets,
                                                            AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "No TikTok token stored; reconnect the account"});
  }
  const Timestamp now = settings_.clock();
  if (!tokens->isExpired(now, std::chrono::minutes(10))) return std::nullopt;
  const auto ends = parseTimestamp(secretOf(secrets, "refresh_expires_at"));
  if (!tokens->refreshToken || tokens->refreshToken->empty() || (ends && *ends <= now)) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "TikTok sign-in expired; reconnect the account"});
  }
  const std::string clientKey =
      lenient_json::text(lenient_json::at(account.config, "clientKey")).value_or("");
  const std::string clientSecret = secretOf(secrets, "client_secret");
  if (clientKey.empty() || clientSecret.empty()) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "TikTok client key/secret missing; reconnect the account"});
  }
  context.log().info("Refreshing TikTok access token");
  const OAuthTokens renewed = tiktokTokenRequest(context, settings_.hosts,
                                                 {{"client_key", clientKey},
                                                  {"client_secret", clientSecret},
                                                  {"grant_type", "refresh_token"},
                                                  {"refresh_token", *tokens->refreshToken}});
  return tiktokTokensToSecrets(renewed, secrets, now);
}

bool TikTokAdapter::renewsEarly(const ConnectedAccount& account, const AccountSecrets& secrets,
                                Timestamp now) const {
  if (account.tier != PlatformTier::byokApi) return false;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || tokens->isExpired(now) || !tokens->isExpired(now, std::chrono::minutes(10))) {
    return false;
  }
  if (!tokens->refreshToken || tokens->refreshToken->empty()) return false;
  const auto ends = parseTimestamp(secretOf(secrets, "refresh_expires_at"));
  if (ends && *ends <= now) return false;
  return !lenient_json::text(lenient_json::at(account.config, "clientKey")).value_or("").empty() &&
         !secretOf(secrets, "client_secret").empty();
}

void TikTokAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                               AdapterContext& context) {
  const std::string token = secretOf(secrets, "access_token");
  const std::string clientKey =
      lenient_json::text(lenient_json::at(account.config, "clientKey")).value_or("");
  const std::string clientSecret = secretOf(secrets, "client_secret");
  if (account.tier != PlatformTier::byokApi || token.empty() || clientKey.empty() ||
      clientSecret.empty()) {
    return;
  }
  try {
    (void)context.http().postForm(
        TikTokEndpoints{settings_.hosts}.revoke(),
        {{"client_key", clientKey}, {"client_secret", clientSecret}, {"token", token}},
        {.throwOnError = false});
  } catch (const std::exception& failure) {
    context.log().warn("TikTok token revoke failed: " + TolvaraHttp::transportMessage(failure));
  }
}

}  // namespace tolvara
