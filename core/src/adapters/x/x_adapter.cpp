#include "adapters/x/x_adapter.h"

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "adapters/x/x_checks.h"
#include "adapters/x/x_connect_forms.h"
#include "adapters/x/x_descriptor.h"
#include "adapters/x/x_handoff.h"
#include "article/x_article_renderer.h"
#include "auth/auth_broker.h"
#include "auth/oauth1_credentials.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "resolver/media_packing.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/percent_encoding.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kXLoopbackRedirect = "http://127.0.0.1:52771/callback";

std::string xFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string xConfigText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

bool usesKeys(const ConnectedAccount& account) {
  return xConfigText(account, "authMode") == "oauth1";
}

AdapterException xFailure(PublishErrorKind kind, std::string message, bool retryable = false) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = retryable});
}

std::string attachmentKey(const MediaAttachment& media) {
  return media.id + std::string(1, '\0') + media.path;
}

const std::set<std::string> kReplySettings{"following", "mentionedUsers", "subscribers",
                                           "verified"};

}  // namespace

struct XAdapter::Attempt {
  AdapterContext& context;
  XApi api;
  ConnectedAccount account;
  std::map<std::string, std::string> uploads{};  // attachment key -> X media id
  std::optional<std::string> replySetting{};
  bool acceptedStored = false;
};

XAdapter::XAdapter() : XAdapter(XAdapterSettings{}) {}

XAdapter::XAdapter(XAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    // Linux has no in-app sign-in session: the loopback relay receives the redirect.
    settings_.chooseRedirect = [](const ConnectSpec&) { return std::string(kXLoopbackRedirect); };
  }
}

PlatformDescriptor XAdapter::makeDescriptor() const {
  return xDescriptor(settings_.hosts.web, settings_.hosts.consoleHost);
}

std::optional<PlatformDescriptor> XAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return descriptorFrom(descriptor(), account);
}

PlatformDescriptor XAdapter::descriptorFrom(const PlatformDescriptor& base,
                                            const ConnectedAccount& account) const {
  const bool large = x_media_capacity::usesLarge(account, now());
  const bool paid = x_subscription::isPaid(subscriptionTierOf(account));
  return xDescriptorWith(base, paid, large);
}

std::optional<SubscriptionPlans> XAdapter::subscriptionPlansFor(PlatformTier tier) const {
  if (tier != PlatformTier::byokApi && tier != PlatformTier::handoff) return std::nullopt;
  return xPlans(tier);
}

PhotoFit XAdapter::photoFit(const ConnectedAccount& account) const {
  return PlatformAdapter::photoFit(account).copyWith({.maxBytes = kXPhotoBytes});
}

ProgressShape XAdapter::progressShape(const PostVariant& variant) const {
  const bool waits = std::any_of(
      variant.media.begin(), variant.media.end(),
      [](const MediaAttachment& m) { return m.isVideo() || m.kind() == MediaKind::gif; });
  return ProgressShape::forVariant(variant,
                                   waits ? ProgressFamily::waitReported : ProgressFamily::direct);
}

std::vector<ConnectSpec> XAdapter::connectSpecs() const {
  return xConnectSpecs(settings_.hosts);
}

SignInPolicy XAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::x(account);
}

std::optional<bool> XAdapter::rotatesRefreshTokensFor(const ConnectedAccount& account) const {
  return account.tier == PlatformTier::byokApi && !usesKeys(account);
}

std::string XAdapter::urlOf(const std::string& id, const ConnectedAccount& account) const {
  std::string handle = account.handle.value_or("");
  if (!handle.empty() && handle.front() == '@') handle.erase(0, 1);
  if (handle.empty()) return settings_.hosts.web + "/i/web/status/" + percentEncode(id);
  return settings_.hosts.web + "/" + percentEncode(handle) + "/status/" + percentEncode(id);
}

OAuth2Client XAdapter::oauthClient(const std::string& clientId,
                                   const std::string& clientSecret) const {
  const XEndpoints endpoints{settings_.hosts};
  OAuth2Client client{.authorizationEndpoint = endpoints.authorize(),
                      .tokenEndpoint = endpoints.token(),
                      .clientId = clientId};
  if (!clientSecret.empty()) client.clientSecret = clientSecret;
  client.scopes = {"tweet.read", "tweet.write", "users.read", "media.write", "offline.access"};
  client.usePkce = true;
  client.clientAuth = clientSecret.empty() ? ClientAuth::body : ClientAuth::basicAndBodyClientId;
  return client;
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> XAdapter::validate(const PostVariant& variant,
                                                const ConnectedAccount& account) const {
  // The account's description is made from the base in hand: the composer checks after every
  // pause in typing, and building the base costs more than the checks.
  const PlatformDescriptor& base = descriptor();
  return xChecks(variant, account,
                 XCheckInputs{.base = base,
                              .account = descriptorFrom(base, account),
                              .plan = subscriptionTierOf(account),
                              .now = now()});
}

std::optional<HandoffPlan> XAdapter::buildHandoff(const PostVariant& variant,
                                                  const ConnectedAccount&) const {
  return xHandoff(variant, settings_.hosts.web);
}

// ---- Sign-in ----

ConnectResult XAdapter::accountFor(const XUser& user, Json config, AccountSecrets secrets) const {
  ConnectedAccount account;
  account.id = "x-" + user.id;
  account.platformId = "x";
  account.tier = PlatformTier::byokApi;
  account.displayName = user.name.value_or(user.username) + " (@" + user.username + ")";
  account.handle = "@" + user.username;
  account.avatarUrl = user.profileImageUrl;
  account.profileUrl = settings_.hosts.web + "/" + user.username;
  account.createdAt = now();
  config["userId"] = user.id;
  if (auto plan = x_subscription::tierIdFromProfile(user.subscriptionType, user.verifiedType)) {
    if (xPlans(PlatformTier::byokApi).tierWithId(*plan)) {
      config.update(account_subscription::entries(*plan, now(), SubscriptionSource::detected));
    }
  }
  account.config = std::move(config);
  return ConnectResult{.account = std::move(account), .secrets = std::move(secrets)};
}

ConnectResult XAdapter::connect(PlatformTier tier, const FormValues& values,
                                AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    std::string handle = xFormValue(values, "handle");
    if (!handle.empty() && handle.front() == '@') handle.erase(0, 1);
    static const std::regex kHandle("^[A-Za-z0-9_]{1,15}$");
    if (!handle.empty() && !std::regex_match(handle, kHandle)) {
      throw ConnectException("X usernames have 1-15 letters, digits or underscores", "handle");
    }
    ConnectedAccount account;
    account.id = "x-handoff-" + uuidV4();
    account.platformId = "x";
    account.tier = PlatformTier::handoff;
    account.displayName = handle.empty() ? "X (hand-off)" : "@" + handle + " (hand-off)";
    if (!handle.empty()) {
      account.handle = "@" + handle;
      account.profileUrl = settings_.hosts.web + "/" + handle;
    }
    account.createdAt = now();
    return withChosenSubscription(tier, values, ConnectResult{.account = account, .secrets = {}});
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("X does not support the " + std::string(enumLabel(tier)) +
                           " tier in TOLVARA");
  }
  const std::pair<const char*, const char*> keys[] = {
      {"api_key", "API Key"},
      {"api_key_secret", "API Key Secret"},
      {"access_token", "Access Token"},
      {"access_token_secret", "Access Token Secret"}};
  const bool anyKey = std::any_of(std::begin(keys), std::end(keys), [&](const auto& key) {
    return !xFormValue(values, key.first).empty();
  });
  if (anyKey) {
    for (const auto& [key, label] : keys) {
      if (xFormValue(values, key).empty()) {
        throw ConnectException(std::string("Paste the ") + label +
                                   " too: the keys only work as a set of four. To sign in with "
                                   "the browser instead, clear all four.",
                               key);
      }
    }
    const std::string token = xFormValue(values, "access_token");
    if (token.rfind("AAAAAAAAAA", 0) == 0) {
      throw ConnectException(
          "That is the Bearer Token. Paste the Access Token instead (Keys and tokens > Access "
          "Token and Secret).",
          "access_token");
    }
    return connectWithKeys(
        OAuth1Credentials{.consumerKey = xFormValue(values, "api_key"),
                          .consumerSecret = xFormValue(values, "api_key_secret"),
                          .token = token,
                          .tokenSecret = xFormValue(values, "access_token_secret")},
        context);
  }
  const std::string clientId = xFormValue(values, "client_id");
  if (clientId.empty()) {
    throw ConnectException(
        "Paste the four keys (API Key and Secret, Access Token and Secret), or the OAuth 2.0 "
        "Client ID to sign in with the browser",
        "client_id");
  }
  return connectWithBrowser(clientId, xFormValue(values, "client_secret"), context);
}

ConnectResult XAdapter::connectWithKeys(const OAuth1Credentials& keys, AdapterContext& context) {
  try {
    const XApi api(context, XEndpoints{settings_.hosts}, OAuth1Signer(keys, settings_.clock));
    const XUser user = api.me();
    if (user.accessLevel && asciiLower(*user.accessLevel).find("write") == std::string::npos) {
      throw ConnectException(
          "These keys can only read (X reports \"" + *user.accessLevel +
              "\"), so TOLVARA could not post. In the app's User authentication settings choose "
              "\"Read and write\", save, then regenerate the Access Token and Secret and paste "
              "the new pair.",
          "access_token");
    }
    return accountFor(user, Json{{"authMode", "oauth1"}}, keys.toSecrets());
  } catch (const HttpFailure& failure) {
    if (failure.response().statusCode == 401) {
      throw ConnectException(
          "X did not accept the keys (X said: " +
          XApi::errorMessage(failure.response().jsonMap()).value_or("HTTP 401") +
          "). Copy all four again from Keys and tokens (regenerating a key replaces the old "
          "one), and check that this device's date and time are right: X refuses signed "
          "requests from a clock that is off by more than a few minutes.");
    }
    throw ConnectException("X refused to read your profile with these keys: " +
                           XApi::mapError(failure, now(), settings_.hosts).message);
  } catch (const AdapterException& failure) {
    throw ConnectException(failure.error().message);
  }
}

ConnectResult XAdapter::connectWithBrowser(const std::string& clientId,
                                           const std::string& clientSecret,
                                           AdapterContext& context) {
  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::byokApi));
  const OAuth2Client client = oauthClient(clientId, clientSecret);
  try {
    if (!context.authBroker()) throw std::logic_error("No browser sign-in is available here");
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    const OAuthTokens tokens =
        client.exchangeCode(context.http(), code, redirect, now(), request.pkce);
    const XApi api(context, XEndpoints{settings_.hosts}, tokens.accessToken);
    const XUser user = api.me();
    AccountSecrets secrets = tokens.toSecrets();
    if (!clientSecret.empty()) secrets["client_secret"] = clientSecret;
    return accountFor(user,
                      Json{{"authMode", "oauth2"},
                           {"clientId", clientId},
                           {"confidentialClient", !clientSecret.empty()}},
                      std::move(secrets));
  } catch (const OAuthException& failure) {
    const std::string reason =
        failure.description().value_or(failure.error().value_or(failure.message()));
    const std::string h = asciiLower(reason + " " + failure.error().value_or(""));
    if (h.find("redirect") != std::string::npos || h.find("callback") != std::string::npos) {
      throw ConnectException("X refused the sign-in: " + reason + ". Add " + redirect +
                             " to the Callback URLs of your X app (exact match).");
    }
    if (h.find("client") != std::string::npos) {
      throw ConnectException("X refused the sign-in: " + reason +
                             ". Check the Client ID, and that the app type is Native App (or "
                             "paste the Client Secret for Web App / Bot apps).");
    }
    throw ConnectException("X refused the sign-in: " + reason);
  } catch (const HttpFailure& failure) {
    throw ConnectException("Signed in, but X refused to read your profile: " +
                           XApi::mapError(failure, now(), settings_.hosts).message);
  } catch (const AdapterException& failure) {
    throw ConnectException(failure.error().message);
  }
}

XApi XAdapter::clientFor(const ConnectedAccount& account, const AccountSecrets& secrets,
                         AdapterContext& context) const {
  const XEndpoints endpoints{settings_.hosts};
  if (usesKeys(account)) {
    const auto keys = OAuth1Credentials::fromSecrets(secrets);
    if (!keys) {
      throw xFailure(PublishErrorKind::auth,
                     "The X keys of this account are missing; reconnect it and paste the four "
                     "keys again");
    }
    return XApi(context, endpoints, OAuth1Signer(*keys, settings_.clock), settings_.sleeper);
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw xFailure(PublishErrorKind::auth, "No X sign-in stored for this account; reconnect it");
  }
  return XApi(context, endpoints, tokens->accessToken, settings_.sleeper);
}

std::optional<std::string> XAdapter::readSubscriptionTier(const ConnectedAccount& account,
                                                          const AccountSecrets& secrets,
                                                          AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  try {
    const XUser user = clientFor(account, secrets, context).me();
    const auto id = x_subscription::tierIdFromProfile(user.subscriptionType, user.verifiedType);
    if (!id || !xPlans(PlatformTier::byokApi).tierWithId(*id)) return std::nullopt;
    return id;
  } catch (const HttpFailure& failure) {
    throw AdapterException(XApi::mapError(failure, now(), settings_.hosts));
  } catch (const TimeoutFailure& failure) {
    throw AdapterException(PublishError{
        .kind = PublishErrorKind::network,
        .message = "X did not answer in time: " + TolvaraHttp::transportMessage(failure),
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)});
  } catch (const HttpClientError& failure) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = std::string("Could not reach X: ") + failure.what(),
                     .retryable = true,
                     .raw = TolvaraHttp::transportDetails(failure)});
  }
}

std::optional<AccountSecrets> XAdapter::refreshSecrets(const ConnectedAccount& account,
                                                       const AccountSecrets& secrets,
                                                       AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi || usesKeys(account)) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw xFailure(PublishErrorKind::auth, "No X sign-in stored for this account; reconnect it");
  }
  if (!tokens->isExpired(now())) return std::nullopt;
  if (!tokens->refreshToken) {
    throw xFailure(PublishErrorKind::auth,
                   "The X sign-in expired and cannot be renewed; reconnect the account");
  }
  const std::string clientId = xConfigText(account, "clientId");
  if (clientId.empty()) {
    throw xFailure(PublishErrorKind::auth, "This X account has no Client ID stored; reconnect it");
  }
  context.log().debug("Refreshing X access token for " + account.displayName);
  const auto secret = secrets.find("client_secret");
  try {
    const OAuthTokens renewed = oauthClient(clientId, secret == secrets.end() ? "" : secret->second)
                                    .refresh(context.http(), *tokens->refreshToken, now());
    return renewed.toSecrets(secrets);
  } catch (const OAuthException& failure) {
    throw AdapterException(failure.toRefreshError("X"));
  } catch (const TimeoutFailure& failure) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                        .message = "Could not reach X to renew the sign-in: " +
                                                   TolvaraHttp::transportMessage(failure),
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failure)});
  } catch (const HttpClientError& failure) {
    throw AdapterException(PublishError{
        .kind = PublishErrorKind::network,
        .message = std::string("Could not reach X to renew the sign-in: ") + failure.what(),
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)});
  }
}

void XAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                          AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi || usesKeys(account)) return;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const std::string clientId = xConfigText(account, "clientId");
  if (!tokens || clientId.empty()) return;
  const bool refresh = tokens->refreshToken.has_value();
  FormFields form{{"token", refresh ? *tokens->refreshToken : tokens->accessToken},
                  {"token_type_hint", refresh ? "refresh_token" : "access_token"},
                  {"client_id", clientId}};
  HttpHeaders headers;
  if (const auto secret = secrets.find("client_secret"); secret != secrets.end()) {
    headers["Authorization"] = "Basic " + base64Encode(clientId + ":" + secret->second);
  }
  try {
    (void)context.http().postForm(XEndpoints{settings_.hosts}.revoke(), form, {.headers = headers});
  } catch (const std::exception& failure) {
    context.log().warn("Could not revoke the X token for " + account.displayName, failure);
  }
}

// ---- Publishing ----

PublishResult XAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                    const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    return PublishResult::failure(PublishError{.kind = PublishErrorKind::unsupported,
                                               .message =
                                                   "This X account posts through hand-off, not "
                                                   "the API"});
  }
  std::optional<XApi> api;
  try {
    api.emplace(clientFor(account, secrets, context));
  } catch (const AdapterException& missing) {
    return PublishResult::failure(missing.error());
  }
  Attempt attempt{.context = context, .api = *api, .account = account};
  if (auto reply = variant.extraAs<std::string>("replySettings");
      reply && kReplySettings.contains(*reply)) {
    attempt.replySetting = *reply;
  }
  if (variant.article && variant.extraAs<bool>("xArticle").value_or(false)) {
    return publishArticle(attempt, variant);
  }
  return publishThread(attempt, variant, false);
}

std::vector<std::string> XAdapter::upload(Attempt& attempt,
                                          const std::vector<MediaAttachment>& media) {
  std::vector<MediaAttachment> missing;
  for (const MediaAttachment& m : media) {
    if (!attempt.uploads.contains(attachmentKey(m))) missing.push_back(m);
  }
  if (!missing.empty()) {
    const std::vector<std::string> ids = attempt.api.uploadAll(missing);
    for (std::size_t i = 0; i < missing.size(); ++i) {
      attempt.uploads[attachmentKey(missing[i])] = ids[i];
    }
  }
  std::vector<std::string> out;
  for (const MediaAttachment& m : media) out.push_back(attempt.uploads.at(attachmentKey(m)));
  return out;
}

ConnectedAccount XAdapter::learn(Attempt& attempt, bool accepted) {
  const Json entry = XLargeMediaRecord{.accepted = accepted, .at = now()}.toConfig();
  attempt.context.updateAccountConfig(entry);
  Json config = attempt.account.config.is_object() ? attempt.account.config : Json::object();
  config.update(entry);
  attempt.account = attempt.account.copyWith({.config = config});
  return attempt.account;
}

std::optional<PublishError> XAdapter::threadError(const std::exception& failure) const {
  if (const auto* adapter = dynamic_cast<const AdapterException*>(&failure)) {
    return adapter->error();
  }
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return XApi::mapError(*answered, now(), settings_.hosts);
  }
  if (dynamic_cast<const TimeoutFailure*>(&failure) != nullptr) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = "X did not answer in time: " + TolvaraHttp::transportMessage(failure),
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  if (dynamic_cast<const HttpClientError*>(&failure) != nullptr) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = std::string("Could not reach X: ") + failure.what(),
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return std::nullopt;
}

PublishResult XAdapter::publishThread(Attempt& attempt, const PostVariant& variant,
                                      bool replanned) {
  AdapterContext& context = attempt.context;
  const std::vector<std::string> parts =
      variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
  std::vector<std::string> posted = variant.postedThreadIds;
  std::int64_t total = static_cast<std::int64_t>(parts.size());
  const auto replyTo = [&]() -> std::optional<std::string> {
    return posted.empty() ? std::nullopt : std::optional(posted.back());
  };
  const auto finished = [&] {
    return PublishResult::ok(
        posted.front(),
        PublishOkDetails{
            .remoteUrl = urlOf(posted.front(), attempt.account),
            .threadRemoteIds = posted.size() > 1 ? posted : std::vector<std::string>{}},
        settings_.clock);
  };
  try {
    std::vector<std::vector<std::string>> ids(parts.size());
    for (std::size_t i = posted.size(); i < parts.size(); ++i) {
      const auto media = variant.mediaOfPart(static_cast<std::int64_t>(i));
      if (!media.empty()) ids[i] = upload(attempt, media);
    }
    for (std::size_t i = posted.size(); i < parts.size(); ++i) {
      const auto media = variant.mediaOfPart(static_cast<std::int64_t>(i));
      const bool big = !x_media_capacity::fitsClassicPost(media);
      const std::string label = parts.size() > 1 ? "Posting part " + std::to_string(i + 1) +
                                                       " of " + std::to_string(parts.size())
                                                 : "Posting to X";
      std::string id;
      try {
        id = context.creating(label, [&] {
          return attempt.api.createPost(parts[i], ids[i], replyTo(), attempt.replySetting);
        });
      } catch (const HttpFailure& refusal) {
        if (!big || !x_media_capacity::refusesLargePost(refusal)) throw;
        context.log().warn(
            "X refused " + std::to_string(media.size()) + " photos and videos in one post (HTTP " +
            std::to_string(refusal.response().statusCode) +
            "): " + XApi::errorMessage(refusal.response().jsonMap()).value_or("no reason given") +
            "); posting them as a thread");
        const ConnectedAccount updated = learn(attempt, false);
        if (posted.empty() && !replanned && context.replan()) {
          if (auto again = context.replan()(updated); again && again->postedThreadIds.empty()) {
            const auto groups = again->mediaGroups();
            if (std::all_of(groups.begin(), groups.end(), [](const auto& group) {
                  return x_media_capacity::fitsClassicPost(group);
                })) {
              return publishThread(attempt, *again, true);
            }
          }
        }
        // Split what is left into posts X takes, each replying to the one before.
        for (std::size_t j = i; j < parts.size(); ++j) {
          auto groups = packMediaIntoPosts(variant.mediaOfPart(static_cast<std::int64_t>(j)),
                                           xClassicMedia());
          if (groups.empty()) groups.emplace_back();
          total += static_cast<std::int64_t>(groups.size()) - 1;
          for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<std::string> groupIds;
            for (const MediaAttachment& m : groups[g]) {
              groupIds.push_back(attempt.uploads.at(attachmentKey(m)));
            }
            const std::string text = g == 0 ? parts[j] : std::string();
            posted.push_back(context.creating("Posting to X", [&] {
              return attempt.api.createPost(text, groupIds, replyTo(), attempt.replySetting);
            }));
          }
        }
        return finished();
      }
      posted.push_back(id);
      if (big && !attempt.acceptedStored) {
        const auto record = XLargeMediaRecord::fromConfig(attempt.account);
        if (!record || !record->accepted) {
          learn(attempt, true);
          attempt.acceptedStored = true;
        }
      }
    }
    if (posted.empty()) {
      return PublishResult::failure(
          PublishError{.kind = PublishErrorKind::platform, .message = "There was nothing to post"});
    }
    return finished();
  } catch (const std::exception& failure) {
    std::optional<PublishError> error = threadError(failure);
    if (!error) {
      if (posted.empty()) throw;
      // A cancel or an unexpected failure after some parts went live must still name them, or
      // a retry would post them a second time.
      error = errorOf(
          failure,
          FailureSite{.account = attempt.account, .live = static_cast<std::int64_t>(posted.size())},
          context);
    }
    if (posted.empty()) return PublishResult::failure(*error);
    // A part whose answer was lost may be live: Retry must not send it again.
    if (error->outcomeUnknown) {
      return PublishResult::partialFailure(error->asPartialThread(posted, total), posted.front(),
                                           urlOf(posted.front(), attempt.account),
                                           PublishPartialDetails{.threadRemoteIds = posted});
    }
    return PublishResult::partialFailure(
        error->asResumableThread(posted, total), posted.front(),
        urlOf(posted.front(), attempt.account),
        PublishPartialDetails{.threadRemoteIds = posted, .resumable = true});
  }
}

PublishResult XAdapter::publishArticle(Attempt& attempt, const PostVariant& variant) {
  AdapterContext& context = attempt.context;
  const std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::validation, .message = "X Articles need a title"});
  }
  try {
    std::vector<MediaAttachment> pictures;
    for (const MediaAttachment& m : variant.media) {
      if (m.kind() == MediaKind::image || m.kind() == MediaKind::gif) pictures.push_back(m);
    }
    const std::vector<std::string> ids =
        pictures.empty() ? std::vector<std::string>{} : attempt.api.uploadAll(pictures);
    std::vector<ArticleAsset> assets;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      assets.push_back(ArticleAsset{.media = pictures[i], .url = "", .remoteId = ids[i]});
    }
    const Json body =
        renderXArticle(*variant.article, ArticleAssets(assets), "X (Twitter)", title).json();
    if (variant.article->status == ArticleStatus::draft) {
      const std::string draft = context.creating(
          "Saving the X Article draft", [&] { return attempt.api.createArticleDraft(body); });
      context.log().info("X Article draft " + draft + " saved");
      return PublishResult::ok(draft,
                               PublishOkDetails{.notice = "The Article is saved as a draft on X."},
                               settings_.clock);
    }
    const std::string draft = attempt.api.createArticleDraft(body);
    const std::string post = context.creating("Publishing the X Article",
                                              [&] { return attempt.api.publishArticle(draft); });
    context.log().info("X Article " + draft + " published as post " + post);
    return PublishResult::ok(post, PublishOkDetails{.remoteUrl = urlOf(post, attempt.account)},
                             settings_.clock);
  } catch (const std::exception& failure) {
    if (auto error = threadError(failure)) return PublishResult::failure(*error);
    throw;
  }
}

}  // namespace tolvara
