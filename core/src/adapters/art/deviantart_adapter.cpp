#include "adapters/art/deviantart_adapter.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "adapters/adapter_exception.h"
#include "adapters/art/art_api_support.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_handoff.h"
#include "adapters/art/artwork_text.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/replace_all.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

constexpr const char* kDeviantArtNotSignedIn =
    "DeviantArt is not signed in. Reconnect DeviantArt in Accounts.";
constexpr const char* kDeviantArtLapsed =
    "Your DeviantArt sign-in has expired (it lapses after 3 months without use). Reconnect "
    "DeviantArt in Accounts.";
constexpr auto kDeviantArtRefreshLife = std::chrono::hours(24 * 90);

AdapterException deviantArtAuth(const std::string& message) {
  return AdapterException(
      PublishError{.kind = PublishErrorKind::auth, .message = message, .retryable = false});
}

std::string configText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

}  // namespace

DeviantArtAdapter::DeviantArtAdapter() : DeviantArtAdapter(DeviantArtAdapterSettings{}) {}

DeviantArtAdapter::DeviantArtAdapter(DeviantArtAdapterSettings settings)
    : settings_(std::move(settings)) {}

PlatformDescriptor DeviantArtAdapter::makeDescriptor() const {
  return deviantArtDescriptor(settings_.hosts);
}

std::optional<PlatformDescriptor> DeviantArtAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return account.tier == PlatformTier::handoff ? deviantArtHandoffDescriptor(settings_.hosts)
                                               : deviantArtDescriptor(settings_.hosts);
}

std::vector<ConnectSpec> DeviantArtAdapter::connectSpecs() const {
  return deviantArtConnectSpecs(settings_.hosts);
}

SignInPolicy DeviantArtAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::deviantArt(account);
}

// ---- Sign-in ----

OAuth2Client DeviantArtAdapter::oauthClient(const std::string& clientId,
                                            const std::string& clientSecret) const {
  OAuth2Client client{.authorizationEndpoint = settings_.hosts.web + "/oauth2/authorize",
                      .tokenEndpoint = settings_.hosts.web + "/oauth2/token",
                      .clientId = clientId};
  if (!clientSecret.empty()) client.clientSecret = clientSecret;
  client.scopes = {"basic", "user", "stash", "publish"};
  client.usePkce = true;
  client.clientAuth = ClientAuth::body;
  return client;
}

std::string DeviantArtAdapter::oauthMessage(const OAuthException& error,
                                            const std::string& redirect) const {
  const std::string appsPage = urlHost(settings_.hosts.web) + "/studio/apps";
  return artOAuthMessage(
      error, ArtOAuthTexts{.name = "DeviantArt",
                           .redirectRefused = "DeviantArt refused the return address " + redirect +
                                              ". Add exactly that address to \"OAuth2 Redirect "
                                              "URI Whitelist\" in your app at " +
                                              appsPage + ", save, and connect again.",
                           .clientRefused =
                               "DeviantArt did not accept the client_id (or client secret). Copy "
                               "it again from " +
                               appsPage + ". A Public app needs no secret."});
}

AccountSecrets DeviantArtAdapter::withRefreshExpiry(AccountSecrets secrets, Timestamp now) const {
  secrets["refresh_expires_at"] = formatTimestamp(now + kDeviantArtRefreshLife);
  secrets["refresh_expires_source"] = "computed";
  return secrets;
}

ConnectResult DeviantArtAdapter::connect(PlatformTier tier, const FormValues& values,
                                         AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    return artHandoffAccount("deviantart", "DeviantArt (hand-off)", values, context.now());
  }
  if (tier != PlatformTier::byokApi) throw artTierRefusal("DeviantArt", tier);

  const std::string clientId = artField(values, "clientId");
  const std::string clientSecret = artField(values, "clientSecret");
  if (clientId.empty()) {
    throw ConnectException("Enter the client_id of your DeviantArt app", "clientId");
  }
  const std::string redirect = artRedirectUri(values, connectSpecs().front());
  const OAuthTokens tokens = artBrowserSignIn(
      oauthClient(clientId, clientSecret), redirect, context, "DeviantArt",
      [&](const OAuthException& refused) { return oauthMessage(refused, redirect); });
  DeviantArtUser user;
  try {
    user = DeviantArtApi(context, tokens.accessToken, settings_.hosts).whoami();
  } catch (const HttpFailure& failure) {
    throw ConnectException("Signed in, but " + DeviantArtApi::mapFailure(failure, "DeviantArt",
                                                                         settings_.hosts, false,
                                                                         context.clock())
                                                   .message);
  }
  if (user.username.empty()) {
    throw ConnectException("DeviantArt did not return your username; try again");
  }

  ConnectedAccount account;
  account.id = "deviantart:" + user.userId.value_or(user.username);
  account.platformId = "deviantart";
  account.tier = PlatformTier::byokApi;
  account.displayName = user.username;
  account.handle = user.username;
  account.avatarUrl = user.userIcon;
  account.profileUrl = settings_.hosts.web + "/" + user.username;
  account.createdAt = context.now();
  Json config = Json::object();
  config["clientId"] = clientId;
  config["redirectUri"] = redirect;
  if (user.userId) config["userId"] = *user.userId;
  account.config = std::move(config);

  AccountSecrets secrets = tokens.toSecrets();
  if (!clientSecret.empty()) secrets["client_secret"] = clientSecret;
  return ConnectResult{.account = std::move(account),
                       .secrets = withRefreshExpiry(std::move(secrets), context.now())};
}

std::optional<AccountSecrets> DeviantArtAdapter::refreshSecrets(const ConnectedAccount& account,
                                                                const AccountSecrets& secrets,
                                                                AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw deviantArtAuth(kDeviantArtNotSignedIn);
  if (!tokens->isExpired(context.now())) return std::nullopt;
  const std::string clientId = configText(account, "clientId");
  if (!tokens->refreshToken || tokens->refreshToken->empty() || clientId.empty()) {
    throw deviantArtAuth(kDeviantArtLapsed);
  }
  const auto secret = secrets.find("client_secret");
  const OAuth2Client client =
      oauthClient(clientId, secret == secrets.end() ? std::string() : secret->second);
  try {
    const OAuthTokens renewed =
        client.refresh(context.http(), *tokens->refreshToken, context.now());
    return withRefreshExpiry(renewed.toSecrets(secrets), context.now());
  } catch (const OAuthException& refused) {
    PublishError error = refused.toRefreshError("DeviantArt");
    if (error.kind == PublishErrorKind::auth) {
      error = PublishError{.kind = PublishErrorKind::auth,
                           .message = kDeviantArtLapsed,
                           .retryable = false,
                           .statusCode = refused.statusCode(),
                           .raw = refused.toString()};
    }
    throw AdapterException(std::move(error));
  }
}

void DeviantArtAdapter::disconnect(const ConnectedAccount&, const AccountSecrets& secrets,
                                   AdapterContext& context) {
  const auto access = secrets.find("access_token");
  if (access == secrets.end() || access->second.empty()) return;
  const auto refresh = secrets.find("refresh_token");
  const std::string token =
      refresh != secrets.end() && !refresh->second.empty() ? refresh->second : access->second;
  try {
    DeviantArtApi(context, access->second, settings_.hosts).revoke(token);
  } catch (const std::exception&) {
    context.log().warn("Revoking the DeviantArt token failed");
  }
}

// ---- Checks and hand-off ----

std::string DeviantArtAdapter::cleanTag(const std::string& tag) {
  std::string out;
  std::size_t pos = 0;
  while (pos < tag.size()) {
    const std::size_t start = pos;
    const char32_t c = decodeUtf8At(tag, pos);
    if (c == U'_' || u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c))) {
      out.append(tag, start, pos - start);
    }
  }
  return out;
}

std::string DeviantArtAdapter::artistComments(const std::string& text) {
  std::string out = replaceAll(text, "&", "&amp;");
  out = replaceAll(out, "<", "&lt;");
  out = replaceAll(out, ">", "&gt;");
  out = replaceAll(out, "\r\n", "\n");
  return replaceAll(out, "\n", "<br />");
}

QueryParameters DeviantArtAdapter::publishForm(const std::string& itemId,
                                               const ArtworkDetails& artwork) {
  QueryParameters form{
      {"itemid", itemId},
      {"is_mature", artwork.maturity == ArtworkMaturity::general ? "false" : "true"}};
  if (artwork.maturity == ArtworkMaturity::mature) form.emplace_back("mature_level", "moderate");
  if (artwork.maturity == ArtworkMaturity::adult) form.emplace_back("mature_level", "strict");
  form.emplace_back("is_ai_generated", artwork.aiGenerated ? "true" : "false");
  form.emplace_back("noai", artwork.disallowAiTraining ? "true" : "false");
  return form;
}

std::vector<ValidationIssue> DeviantArtAdapter::validate(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  std::optional<PlatformDescriptor> own;
  std::vector<ValidationIssue> issues =
      validateArtwork(variant, accountDescriptor(account, own), account.tier);
  std::vector<std::string> changed;
  for (const std::string& tag : variant.tags) {
    if (cleanTag(tag) != tag) changed.push_back("\"" + tag + "\"");
  }
  if (!changed.empty()) {
    std::string list;
    for (std::size_t i = 0; i < changed.size(); ++i) list += (i == 0 ? "" : ", ") + changed[i];
    issues.push_back(ValidationIssue::info(
        "deviantart.tags",
        "DeviantArt tags take letters, digits and underscores only, so " + list + " " +
            (changed.size() == 1 ? "loses" : "lose") + " the other characters",
        "tags"));
  }
  return issues;
}

std::optional<HandoffPlan> DeviantArtAdapter::buildHandoff(const PostVariant& variant,
                                                           const ConnectedAccount&) const {
  std::vector<std::string> extra;
  if (variant.artwork) {
    switch (variant.artwork->maturity) {
      case ArtworkMaturity::general:
        extra.emplace_back("Leave **Mature content** off.");
        break;
      case ArtworkMaturity::mature:
        extra.emplace_back("Turn on **Mature content** and choose **Moderate**.");
        break;
      case ArtworkMaturity::adult:
        extra.emplace_back("Turn on **Mature content** and choose **Strict**.");
        break;
    }
    if (variant.artwork->aiGenerated) extra.emplace_back("Turn on **Created using AI tools**.");
    if (variant.artwork->disallowAiTraining) {
      extra.emplace_back("Keep **NoAI** on (it asks AI datasets to leave the work out).");
    }
  }
  return artworkHandoff(
      variant, "Press **Submit**.", "DeviantArt", "deviantart", extra,
      settings_.hosts.web + "/studio?new=1",
      ArtworkHandoffOptions{
          .titleMax = 50, .hasApp = true, .androidPackage = "com.deviantart.android.damobile"});
}

// ---- Publishing ----

PublishResult DeviantArtAdapter::publishPost(const PostVariant& variant,
                                             const ConnectedAccount& account,
                                             const AccountSecrets& secrets,
                                             AdapterContext& context) {
  if (auto refused = artHandoffPublishRefusal(account)) return *refused;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth, .message = kDeviantArtNotSignedIn});
  }
  if (auto rejected = artworkRejection(validate(variant, account))) {
    return PublishResult::failure(*rejected);
  }
  const MediaAttachment* image = artFirstImage(variant);
  if (image == nullptr) {
    return PublishResult::failure(PublishError{.kind = PublishErrorKind::validation,
                                               .message = "DeviantArt needs at least one image."});
  }
  const MediaFile file = context.mediaFile(*image);
  context.uploading(*image, "Uploading the image to Sta.sh");

  const ArtworkDetails artwork = variant.artwork.value_or(ArtworkDetails{});
  std::vector<std::string> tags;
  for (const std::string& tag : variant.tags) {
    const std::string clean = cleanTag(tag);
    if (clean.empty() || std::find(tags.begin(), tags.end(), clean) != tags.end()) continue;
    tags.push_back(clean);
  }
  const DeviantArtApi api(context, tokens->accessToken, settings_.hosts);
  const std::string itemId = api.submit(*image, file, artworkTitle(variant, 50),
                                        artistComments(artworkDescription(variant)), tags,
                                        artwork.aiGenerated, artwork.disallowAiTraining);

  DeviantArtDeviation deviation;
  try {
    deviation = context.creating("Publishing the deviation",
                                 [&] { return api.publish(publishForm(itemId, artwork)); });
  } catch (const HttpFailure& failure) {
    PublishError error = DeviantArtApi::mapFailure(failure, "Publishing on DeviantArt",
                                                   settings_.hosts, true, context.clock());
    error.message = error.clause() + ". The image waits in your Sta.sh (item " + itemId +
                    "); publish it there, or retry.";
    return PublishResult::failure(std::move(error));
  }
  return PublishResult::ok(deviation.deviationId, PublishOkDetails{.remoteUrl = deviation.url},
                           context.clock());
}

PublishError DeviantArtAdapter::failureError(const std::exception& failure, const FailureSite&,
                                             AdapterContext& context) const {
  return artPublishError(
      failure, "DeviantArt", "DeviantArt publish failed: ", [&](const HttpFailure& answered) {
        return DeviantArtApi::mapFailure(answered, "Posting to DeviantArt", settings_.hosts, false,
                                         context.clock());
      });
}

}  // namespace tolvara
