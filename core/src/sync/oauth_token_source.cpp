#include "sync/oauth_token_source.h"

#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "sync/sync_backend.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kExpired =
    "The Google sign-in expired or was revoked: sign in again in Settings > Sync.";

}  // namespace

OAuthTokenSource::OAuthTokenSource(OAuth2Client client, TolvaraHttp http, SecretMap tokens,
                                   Save save, Clock clock, Logger log)
    : client_(std::move(client)),
      http_(std::move(http)),
      save_(std::move(save)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      tokens_(std::move(tokens)) {}

OAuth2Client OAuthTokenSource::googleDriveClient(const std::string& clientId,
                                                 const std::optional<std::string>& clientSecret,
                                                 const GoogleOAuthEndpoints& endpoints) {
  OAuth2Client client;
  client.authorizationEndpoint = endpoints.authorization;
  client.tokenEndpoint = endpoints.token;
  client.clientId = trimSpace(clientId);
  if (clientSecret && !trimSpace(*clientSecret).empty()) {
    client.clientSecret = trimSpace(*clientSecret);
  }
  client.scopes = {"https://www.googleapis.com/auth/drive.file"};
  client.scopeSeparator = " ";
  client.usePkce = true;
  client.clientAuth = ClientAuth::body;
  client.extraAuthorizationParams = {{"access_type", "offline"}, {"prompt", "consent"}};
  return client;
}

SecretMap OAuthTokenSource::tokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

std::string OAuthTokenSource::accessToken(bool forceRefresh) {
  std::shared_future<std::string> pending;
  bool mine = false;
  {
    std::lock_guard lock(mutex_);
    if (refreshing_) {
      pending = *refreshing_;
    } else {
      if (!forceRefresh) {
        const auto stored = OAuthTokens::fromSecrets(tokens_);
        if (stored && !stored->isExpired(clock_(), std::chrono::seconds(300))) {
          return stored->accessToken;
        }
      }
      std::promise<std::string> promise;
      pending = promise.get_future().share();
      refreshing_ = pending;
      mine = true;
      // The promise is kept by this caller, which fulfils it below.
      promise_ = std::move(promise);
    }
  }
  if (!mine) return pending.get();
  std::promise<std::string> promise;
  {
    std::lock_guard lock(mutex_);
    promise = std::move(promise_);
  }
  try {
    std::string token = refresh();
    promise.set_value(token);
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  {
    std::lock_guard lock(mutex_);
    refreshing_.reset();
  }
  return pending.get();
}

std::string OAuthTokenSource::refresh() {
  const auto refreshToken = [&]() -> std::optional<std::string> {
    std::lock_guard lock(mutex_);
    const auto found = tokens_.find("refresh_token");
    if (found == tokens_.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }();
  if (!refreshToken) throw SyncBackendException(std::string(kExpired), false);

  log_.info("Renewing the Google sign-in for sync");
  OAuthTokens renewed;
  try {
    renewed = client_.refresh(http_, *refreshToken, clock_());
  } catch (const OAuthException& failure) {
    if (failure.statusCode() == 429) {
      throw SyncBackendException(
          "Google is rate limiting sign-in renewals; TOLVARA tries again shortly.", true);
    }
    if (failure.isGrantRejected()) {
      log_.warn(std::string("Google refused to renew the sync sign-in: ") + failure.what());
      throw SyncBackendException(std::string(kExpired), false);
    }
    const std::string detail =
        failure.description().value_or(failure.error().value_or(failure.message()));
    throw SyncBackendException("Could not renew the Google sign-in right now (" + detail +
                                   "); TOLVARA tries again shortly.",
                               true);
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw SyncBackendException(
        "Could not reach Google to renew the sign-in: " + TolvaraHttp::transportMessage(failure),
        true);
  }

  SecretMap updated;
  {
    std::lock_guard lock(mutex_);
    updated = renewed.toSecrets(tokens_);
    if (!renewed.expiresAt) updated.erase("expires_at");
    tokens_ = updated;
  }
  try {
    if (save_) save_(updated);
  } catch (const std::exception& failure) {
    log_.warn(std::string("Could not save the renewed Google sign-in: ") + failure.what());
  }
  return renewed.accessToken;
}

}  // namespace tolvara
