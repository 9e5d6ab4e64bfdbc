// Connecting a YouTube account (Google OAuth with PKCE through the loopback relay), renewing
// its sign-in, and revoking it on disconnect.
#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/subscription_plans.h"
#include "adapters/youtube/youtube_adapter.h"
#include "adapters/youtube/youtube_descriptor.h"
#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "util/ascii.h"
#include "util/timestamp.h"
#include "util/url.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kSignInExpired =
    "Your Google sign-in for YouTube expired or was revoked. Reconnect YouTube in Accounts. (If "
    "your Google Cloud app is still in \"Testing\", Google ends sign-ins after 7 days: publish it "
    "to \"In production\" under Google Auth Platform > Audience.)";

std::string signInValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isLoopback(const std::string& address) {
  const auto url = Url::parse(address);
  return url && url->scheme == "http" && url->port &&
         (url->host == "127.0.0.1" || url->host == "::1" || url->host == "localhost");
}

std::string oauthMessage(const OAuthException& failure) {
  const std::string code = failure.error().value_or("");
  const std::string description = failure.description().value_or("");
  const std::string text = asciiLower(code + " " + description);
  if (code == "access_denied") {
    return "You declined the Google sign-in. Connect again and allow access.";
  }
  if (text.find("redirect_uri") != std::string::npos) {
    return "Google rejected the sign-in address. Make sure the OAuth client type is \"Desktop "
           "app\" (Web or Android clients do not accept http://127.0.0.1:52771/callback).";
  }
  if (code == "invalid_client" || code == "unauthorized_client" ||
      text.find("client_secret") != std::string::npos) {
    return "Google did not accept the Client ID / Client secret. Copy both again from Google "
           "Auth Platform > Clients.";
  }
  std::string detail = code;
  if (!description.empty()) detail += (detail.empty() ? "" : ": ") + description;
  return "Google sign-in failed" + (detail.empty() ? std::string() : " (" + detail + ")");
}

// "refresh_expires_at" from the token answer's "refresh_token_expires_in", when it has one.
void addRefreshExpiry(AccountSecrets& secrets, const Json& raw, Timestamp now) {
  const auto seconds = lenient_json::integer(lenient_json::at(raw, "refresh_token_expires_in"));
  if (!seconds) return;
  secrets["refresh_expires_at"] = formatTimestamp(clampedLater(now, clampedSeconds(*seconds)));
}

std::string textAt(const Json& object, std::initializer_list<const char*> path) {
  const Json* at = &object;
  for (const char* key : path) {
    at = lenient_json::at(*at, key);
    if (at == nullptr) return "";
  }
  return lenient_json::text(at).value_or("");
}

}  // namespace

ConnectResult YouTubeAdapter::connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    ConnectedAccount account;
    account.id = uuidV4();
    account.platformId = "youtube";
    account.tier = PlatformTier::handoff;
    const std::string name = signInValue(values, "display_name");
    account.displayName = name.empty() ? "YouTube videos" : name;
    account.createdAt = now();
    return ConnectResult{.account = std::move(account)};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("YouTube does not support the " + std::string(enumLabel(tier)) +
                           " tier");
  }
  return connectWithBrowser(values, context);
}

ConnectResult YouTubeAdapter::connectWithBrowser(const FormValues& values,
                                                 AdapterContext& context) {
  const std::string clientId = signInValue(values, "client_id");
  const std::string clientSecret = signInValue(values, "client_secret");
  if (clientId.empty()) {
    throw ConnectException("Enter the Client ID of your Google OAuth client", "client_id");
  }
  if (!endsWith(clientId, kGoogleClientIdSuffix)) {
    throw ConnectException(
        std::string("A Google Client ID ends in \"") + kGoogleClientIdSuffix + "\"; copy it again",
        "client_id");
  }
  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::byokApi));
  if (!isLoopback(redirect)) {
    throw ConnectException(
        "Google only accepts http://127.0.0.1 sign-ins for \"Desktop app\" clients (this device "
        "offered " +
        redirect + "). Connect YouTube from TOLVARA on a computer.");
  }
  const OAuth2Client client = oauthClient(clientId, clientSecret);
  OAuthTokens tokens;
  Json channel;
  try {
    if (!context.authBroker()) throw std::logic_error("No browser sign-in is available here");
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    tokens = client.exchangeCode(context.http(), code, redirect, now(), request.pkce);
    if (tokens.scope) {
      const std::string upload = std::string(kYouTubeScopeRoot) + "/youtube.upload";
      bool granted = false;
      std::string scope = *tokens.scope + " ";
      for (std::size_t start = 0, end; (end = scope.find(' ', start)) != std::string::npos;
           start = end + 1) {
        granted = granted || scope.substr(start, end - start) == upload;
      }
      if (!granted) {
        throw ConnectException(
            "Google did not grant the YouTube upload permission. Connect again and tick every "
            "YouTube box on the consent screen.");
      }
    }
    channel = readChannel(tokens.accessToken, context);
  } catch (const AuthCancelled&) {
    throw;
  } catch (const ConnectException&) {
    throw;
  } catch (const OAuthException& failure) {
    throw ConnectException(oauthMessage(failure));
  } catch (const std::logic_error&) {
    throw ConnectException(
        "Connecting YouTube needs a browser sign-in, which is not available here");
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    throw ConnectException("Could not reach Google (" + TolvaraHttp::transportMessage(failure) +
                           "); check your connection and try again");
  }
  const std::string channelId = lenient_json::text(lenient_json::at(channel, "id")).value_or("");
  const Timestamp at = now();
  ConnectedAccount account;
  account.id = "youtube:" + channelId;
  account.platformId = "youtube";
  account.tier = PlatformTier::byokApi;
  const std::string title = textAt(channel, {"snippet", "title"});
  account.displayName = title.empty() ? "YouTube channel" : title;
  if (const std::string handle = textAt(channel, {"snippet", "customUrl"}); !handle.empty()) {
    account.handle = handle;
  }
  std::string avatar = textAt(channel, {"snippet", "thumbnails", "default", "url"});
  if (avatar.empty()) avatar = textAt(channel, {"snippet", "thumbnails", "medium", "url"});
  if (!avatar.empty()) account.avatarUrl = avatar;
  account.profileUrl = settings_.hosts.web + "/channel/" + channelId;
  account.createdAt = at;
  Json config = Json::object();
  config["clientId"] = clientId;
  config["channelId"] = channelId;
  config["redirectUri"] = redirect;
  config["canDeleteVideos"] = !tokens.scope || youtubeScopesAllowDelete(*tokens.scope);
  const std::string longUploads = textAt(channel, {"status", "longUploadsStatus"});
  std::optional<std::string> plan;
  if (longUploads == "allowed") plan = kYouTubeLongUploadsPlan;
  if (longUploads == "eligible" || longUploads == "disallowed") plan = kYouTubeFreePlan;
  if (plan) config.update(account_subscription::entries(*plan, at, SubscriptionSource::detected));
  account.config = std::move(config);
  AccountSecrets secrets = tokens.toSecrets();
  if (!clientSecret.empty()) secrets["client_secret"] = clientSecret;
  addRefreshExpiry(secrets, tokens.raw, at);
  return ConnectResult{.account = std::move(account), .secrets = std::move(secrets)};
}

Json YouTubeAdapter::readChannel(const std::string& accessToken, AdapterContext& context) const {
  const auto [name, value] = youtubeBearer(accessToken);
  TolvaraResponse answer;
  try {
    answer = context.http().send("GET", YouTubeEndpoints{settings_.hosts}.channelsMine(),
                                 {.headers = {{name, value}}, .throwOnError = false});
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    throw ConnectException("Signed in, but could not reach YouTube (" +
                           TolvaraHttp::transportMessage(failure) + "); try again");
  }
  if (answer.statusCode < 200 || answer.statusCode > 299) {
    throw ConnectException("Signed in, but YouTube refused to show your channel: " +
                           mapYouTubeError(answer, "Reading your YouTube channel", now()).message);
  }
  const Json body = answer.jsonMap();
  const Json* items = lenient_json::at(body, "items");
  if (items == nullptr || !items->is_array() || items->empty() || !items->front().is_object()) {
    throw ConnectException(
        std::string("This Google account has no YouTube channel. Create one at ") +
        kYouTubeCreateChannelPage +
        " (or pick the right account when signing in) and connect again.");
  }
  const Json& channel = items->front();
  const Json* id = lenient_json::at(channel, "id");
  if (id == nullptr || !id->is_string()) {
    throw ConnectException("YouTube returned a channel without an id");
  }
  return channel;
}

std::optional<AccountSecrets> YouTubeAdapter::refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "YouTube is not signed in. Reconnect YouTube in Accounts."});
  }
  const Timestamp at = now();
  if (!tokens->isExpired(at, std::chrono::minutes(5))) return std::nullopt;
  const std::string clientId =
      lenient_json::text(lenient_json::at(account.config, "clientId")).value_or("");
  std::optional<Timestamp> refreshEnds;
  if (const auto stored = secrets.find("refresh_expires_at"); stored != secrets.end()) {
    refreshEnds = parseTimestamp(stored->second).value_or(Timestamp{});
  }
  if (!tokens->refreshToken || tokens->refreshToken->empty() || clientId.empty() ||
      (refreshEnds && *refreshEnds <= at)) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::auth, .message = kSignInExpired});
  }
  context.log().info("Refreshing Google access token");
  const auto secret = secrets.find("client_secret");
  try {
    const OAuthTokens renewed = oauthClient(clientId, secret == secrets.end() ? "" : secret->second)
                                    .refresh(context.http(), *tokens->refreshToken, at);
    AccountSecrets fresh = renewed.toSecrets(secrets);
    addRefreshExpiry(fresh, renewed.raw, at);
    return fresh;
  } catch (const OAuthException& failure) {
    PublishError error = failure.toRefreshError("Google");
    if (error.kind == PublishErrorKind::auth) {
      error = PublishError{.kind = PublishErrorKind::auth,
                           .message = kSignInExpired,
                           .statusCode = failure.statusCode(),
                           .raw = std::string(failure.what())};
    }
    throw AdapterException(error);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = "Could not reach Google to refresh the sign-in (" +
                                TolvaraHttp::transportMessage(failure) + ")",
                     .retryable = true,
                     .raw = TolvaraHttp::transportDetails(failure)});
  }
}

void YouTubeAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                                AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return;
  const std::string token = tokens->refreshToken && !tokens->refreshToken->empty()
                                ? *tokens->refreshToken
                                : tokens->accessToken;
  if (token.empty()) return;
  try {
    (void)context.http().send("POST", YouTubeEndpoints{settings_.hosts}.revoke(),
                              {.form = FormFields{{"token", token}}, .throwOnError = false});
  } catch (const std::exception& failure) {
    context.log().warn("Google token revoke failed: " + TolvaraHttp::transportMessage(failure));
  }
}

}  // namespace tolvara
