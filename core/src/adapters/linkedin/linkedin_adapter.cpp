#include "adapters/linkedin/linkedin_adapter.h"

#include <algorithm>
#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/linkedin/linkedin_checks.h"
#include "adapters/linkedin/linkedin_connect_forms.h"
#include "adapters/linkedin/linkedin_descriptor.h"
#include "adapters/linkedin/linkedin_handoff.h"
#include "adapters/linkedin/little_text.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "storage/error_type_name.h"
#include "text/standard_uri.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/timestamp.h"
#include "util/url.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kLinkedInExpiredSignIn =
    "Your LinkedIn sign-in has expired (LinkedIn tokens last 60 days). Reconnect LinkedIn in "
    "Accounts.";
constexpr const char* kLinkedInNotSignedIn =
    "LinkedIn is not signed in. Reconnect LinkedIn in Accounts.";

std::string linkedInInput(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string linkedInConfig(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

std::string linkedInSecret(const AccountSecrets& secrets, const char* key) {
  const auto found = secrets.find(key);
  return found == secrets.end() ? std::string() : found->second;
}

PublishError linkedInError(PublishErrorKind kind, std::string message) {
  return PublishError{.kind = kind, .message = std::move(message), .retryable = false};
}

// The title of a link card: the post's title, the chosen link title, else the link's host.
std::string linkTitleOf(const PostVariant& variant, const std::string& link) {
  std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) title = trimSpace(variant.extraAs<std::string>("linkTitle").value_or(""));
  if (!title.empty()) return title;
  const auto url = Url::parse(link);
  std::string host = url ? url->host : std::string();
  if (host.empty()) return link;
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

// The member's name from the OpenID profile: "name", else the distinct given and family names.
std::string profileNameOf(const Json& profile) {
  if (const Json* name = lenient_json::at(profile, "name"); name != nullptr) {
    return trimSpace(lenient_json::text(name).value_or(""));
  }
  std::vector<std::string> parts;
  for (const char* key : {"given_name", "family_name"}) {
    const auto part = lenient_json::text(lenient_json::at(profile, key));
    if (part && std::find(parts.begin(), parts.end(), *part) == parts.end()) parts.push_back(*part);
  }
  return trimSpace(joined(parts, " "));
}

}  // namespace

LinkedInAdapter::LinkedInAdapter() : LinkedInAdapter(LinkedInAdapterSettings{}) {}

LinkedInAdapter::LinkedInAdapter(LinkedInAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    settings_.chooseRedirect = [](const ConnectSpec& spec) {
      return chooseRedirectUri(spec.customSchemeRedirect, spec.loopbackRedirect,
                               spec.fixedRedirectUri);
    };
  }
}

PlatformDescriptor LinkedInAdapter::makeDescriptor() const {
  return linkedInDescriptor(settings_.hosts.web);
}

PhotoFit LinkedInAdapter::photoFit(const ConnectedAccount& account) const {
  return PlatformAdapter::photoFit(account).copyWith({.maxPixels = kLinkedInMaxPixels});
}

ProgressShape LinkedInAdapter::progressShape(const PostVariant& variant) const {
  const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isVideo(); });
  return ProgressShape::forVariant(variant,
                                   video ? ProgressFamily::waitNoNumber : ProgressFamily::direct);
}

std::vector<ConnectSpec> LinkedInAdapter::connectSpecs() const {
  return linkedInConnectSpecs(settings_.hosts);
}

SignInPolicy LinkedInAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::linkedInFor(account);
}

std::string LinkedInAdapter::postUrl(const std::string& postId) const {
  return settings_.hosts.web + "/feed/update/" + postId + "/";
}

OAuth2Client LinkedInAdapter::oauthClient(const std::string& clientId,
                                          const std::string& clientSecret) const {
  const LinkedInEndpoints endpoints{settings_.hosts};
  OAuth2Client client{.authorizationEndpoint = endpoints.authorization(),
                      .tokenEndpoint = endpoints.token(),
                      .clientId = clientId,
                      .clientSecret = clientSecret};
  client.scopes = {"openid", "profile", "w_member_social"};
  client.usePkce = false;
  client.clientAuth = ClientAuth::body;
  return client;
}

// ---- Text of the post ----

bool LinkedInAdapter::textHoldsLink(const std::string& text, const std::string& link) {
  if (text.find(link) != std::string::npos) return true;
  const std::optional<std::string> written = standardUriForm(link);
  for (const UrlMatch& found : UrlDetector::find(text)) {
    if (found.text == link) return true;
    if (written && standardUriForm(found.normalized()) == written) return true;
  }
  return false;
}

std::string LinkedInAdapter::commentaryFor(const PostVariant& variant) {
  const std::string text = trimSpaceEnd(variant.text);
  const std::string link = trimSpace(variant.link.value_or(""));
  if (link.empty() || variant.media.empty()) return text;
  // With media there is no link card, so the link goes into the text.
  if (textHoldsLink(text, link)) return text;
  if (text.empty()) return link;
  return text + "\n\n" + link;
}

std::string LinkedInAdapter::visibilityFor(const PostVariant& variant) {
  if (const auto chosen = variant.extraAs<std::string>("linkedinVisibility")) {
    const std::string upper = asciiUpper(*chosen);
    if (upper == "PUBLIC" || upper == "CONNECTIONS" || upper == "LOGGED_IN") return upper;
  }
  switch (variant.visibility) {
    case Visibility::public_:
    case Visibility::unlisted:
      return "PUBLIC";
    case Visibility::followers:
    case Visibility::private_:
      return "CONNECTIONS";
  }
  return "PUBLIC";
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> LinkedInAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  return linkedInChecks(variant, account, descriptor());
}

std::optional<HandoffPlan> LinkedInAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount&) const {
  return linkedInHandoff(variant, settings_.hosts);
}

// ---- Sign-in ----

ConnectResult LinkedInAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) return connectHandoff(values);
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("LinkedIn does not support the " + std::string(enumLabel(tier)) +
                           " tier");
  }
  return connectWithBrowser(values, context);
}

ConnectResult LinkedInAdapter::connectHandoff(const FormValues& values) const {
  const std::string name = linkedInInput(values, "displayName");
  ConnectedAccount account;
  account.id = "linkedin:handoff:" + uuidV4();
  account.platformId = "linkedin";
  account.tier = PlatformTier::handoff;
  account.displayName = name.empty() ? "LinkedIn (hand-off)" : name;
  account.createdAt = now();
  return ConnectResult{.account = std::move(account), .secrets = {}};
}

ConnectResult LinkedInAdapter::connectWithBrowser(const FormValues& values,
                                                  AdapterContext& context) const {
  const std::string clientId = linkedInInput(values, "clientId");
  const std::string clientSecret = linkedInInput(values, "clientSecret");
  std::string apiVersion = linkedInInput(values, "apiVersion");
  if (apiVersion.empty()) apiVersion = kLinkedInDefaultApiVersion;
  if (clientId.empty()) {
    throw ConnectException("Enter the Client ID from your LinkedIn app", "clientId");
  }
  if (clientSecret.empty()) {
    throw ConnectException("Enter the Primary Client Secret from your LinkedIn app",
                           "clientSecret");
  }
  static const std::regex kVersion("^[0-9]{6}$");
  if (!std::regex_match(apiVersion, kVersion)) {
    throw ConnectException("The API version must look like 202609 (year and month)", "apiVersion");
  }
  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::byokApi));
  if (!context.authBroker()) {
    throw ConnectException(
        "Connecting LinkedIn needs a browser sign-in, which is not available "
        "here");
  }
  const OAuth2Client client = oauthClient(clientId, clientSecret);
  try {
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    // Every redirect must carry the state this sign-in sent, an error answer included: a
    // redirect that does not is not the answer to this sign-in and is not read further.
    const auto parsed = Url::parse(landed);
    QueryParameters answer = parsed ? parsed->queryParameters() : QueryParameters{};
    if (answer.empty() && parsed && parsed->fragment) answer = parseQueryString(*parsed->fragment);
    const auto state = std::find_if(answer.begin(), answer.end(),
                                    [](const auto& pair) { return pair.first == "state"; });
    if (state == answer.end() || state->second != request.state) {
      throw OAuthException("State mismatch (possible CSRF); try again");
    }
    const std::string code = client.extractCode(landed, request);
    const OAuthTokens tokens = client.exchangeCode(context.http(), code, redirect, now());
    const TolvaraResponse profileAnswer = context.http().get(
        LinkedInEndpoints{settings_.hosts}.userInfo(), {.headers = tokens.authorizationHeader()});
    const Json profile = profileAnswer.jsonMap();
    const std::string member = lenient_json::text(lenient_json::at(profile, "sub")).value_or("");
    if (member.empty()) {
      throw ConnectException("LinkedIn did not return your member id; try connecting again");
    }
    const std::string name = profileNameOf(profile);

    ConnectedAccount account;
    account.id = "linkedin:" + member;
    account.platformId = "linkedin";
    account.tier = PlatformTier::byokApi;
    account.displayName = name.empty() ? "LinkedIn member" : name;
    account.avatarUrl = lenient_json::text(lenient_json::at(profile, "picture"));
    account.createdAt = now();
    account.config = Json{{"clientId", clientId},
                          {"apiVersion", apiVersion},
                          {"sub", member},
                          {"personUrn", "urn:li:person:" + member},
                          {"redirectUri", redirect}};
    AccountSecrets secrets = tokens.toSecrets();
    secrets["client_secret"] = clientSecret;
    if (!linkedInSecret(secrets, "refresh_token").empty()) {
      // LinkedIn does not say when a refresh token ends; its documentation gives a year.
      secrets["refresh_expires_at"] = formatTimestamp(now() + std::chrono::days(365));
      secrets["refresh_expires_source"] = "computed";
    }
    return ConnectResult{.account = std::move(account), .secrets = std::move(secrets)};
  } catch (const HttpFailure& failure) {
    throw ConnectException("Signed in, but LinkedIn refused to share your profile (HTTP " +
                           std::to_string(failure.response().statusCode) +
                           "). Make sure \"Sign In with LinkedIn using OpenID Connect\" is added "
                           "to your app.");
  } catch (const OAuthException& failure) {
    throw ConnectException(oauthMessage(failure, redirect));
  }
}

std::string LinkedInAdapter::oauthMessage(const OAuthException& failure,
                                          const std::string& redirect) {
  const std::string code = failure.error().value_or("");
  const std::string description = failure.description().value_or("");
  const std::string h = asciiLower(code + " " + description);
  const auto has = [&](const char* needle) { return h.find(needle) != std::string::npos; };
  if (has("redirect")) {
    return "LinkedIn rejected the redirect URL. Add exactly " + redirect +
           " to your app's Auth tab (\"Authorized redirect URLs for your app\") and try again.";
  }
  if (has("scope")) {
    return "Your LinkedIn app is missing a permission. Add the products \"Share on LinkedIn\" and "
           "\"Sign In with LinkedIn using OpenID Connect\" on the Products tab, then try again.";
  }
  if (has("client") && (has("secret") || has("invalid"))) {
    return "LinkedIn did not accept the Client ID / Client Secret. Copy both again from the Auth "
           "tab.";
  }
  std::vector<std::string> said;
  if (!code.empty()) said.push_back(code);
  if (!description.empty()) said.push_back(description);
  return "LinkedIn sign-in failed" +
         (said.empty() ? std::string() : " (" + joined(said, ": ") + ")");
}

std::optional<AccountSecrets> LinkedInAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw AdapterException(linkedInError(PublishErrorKind::auth, kLinkedInNotSignedIn));
  if (!tokens->isExpired(now())) return std::nullopt;
  const std::string refresh = tokens->refreshToken.value_or("");
  const std::string secret = linkedInSecret(secrets, "client_secret");
  const std::string clientId = linkedInConfig(account, "clientId");
  if (refresh.empty() || secret.empty() || clientId.empty()) {
    throw AdapterException(linkedInError(PublishErrorKind::auth, kLinkedInExpiredSignIn));
  }
  try {
    return oauthClient(clientId, secret).refresh(context.http(), refresh, now()).toSecrets(secrets);
  } catch (const OAuthException& failure) {
    if (failure.isGrantRejected()) {
      PublishError error = linkedInError(PublishErrorKind::auth, kLinkedInExpiredSignIn);
      error.raw = failure.toString();
      throw AdapterException(error);
    }
    throw AdapterException(failure.toRefreshError("LinkedIn"));
  }
}

std::optional<bool> LinkedInAdapter::canReadSignIn(const ConnectedAccount& account) const {
  return account.tier == PlatformTier::byokApi;
}

std::optional<SignInServerRead> LinkedInAdapter::readSignIn(
    const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
    AdapterContext* context) {
  // Introspection is a request, and outside a run there is no client to send it with.
  if (context == nullptr || account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const std::string secret = linkedInSecret(secrets, "client_secret");
  const std::string clientId = linkedInConfig(account, "clientId");
  if (!tokens || secret.empty() || clientId.empty()) return std::nullopt;
  try {
    const TolvaraResponse answer = context->http().postForm(
        LinkedInEndpoints{settings_.hosts}.introspect(),
        FormFields{
            {"client_id", clientId}, {"client_secret", secret}, {"token", tokens->accessToken}},
        {.throwOnError = false});
    if (answer.statusCode < 200 || answer.statusCode > 299) return std::nullopt;
    const Json body = answer.jsonMap();
    SignInServerRead read{.readAt = now()};
    if (const auto seconds = lenient_json::integer(lenient_json::at(body, "expires_at"));
        seconds && *seconds > 0) {
      const Json* raw = lenient_json::at(body, "expires_at");
      if (raw->is_number_integer()) read.expiresAt = fromEpochSeconds(*seconds);
    }
    const Json* active = lenient_json::at(body, "active");
    read.isValid = !(active != nullptr && active->is_boolean() && !active->get<bool>());
    return read;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    context->log().debug("LinkedIn token introspection failed (" + errorTypeName(failure) + ")");
    return std::nullopt;
  }
}

// ---- Publishing ----

std::optional<Json> LinkedInAdapter::contentOf(const PostVariant& variant, const LinkedInApi& api,
                                               const std::string& author,
                                               AdapterContext& context) const {
  std::vector<MediaAttachment> videos;
  std::vector<MediaAttachment> images;
  for (const MediaAttachment& media : variant.media) {
    if (media.isVideo()) {
      videos.push_back(media);
    } else if (media.isImage()) {
      images.push_back(media);
    }
  }
  if (!videos.empty()) {
    context.uploading(videos.front(), "Uploading video");
    Json media{{"id", api.uploadVideo(videos.front(), author)}};
    const std::string title = trimSpace(variant.title.value_or(""));
    if (!title.empty()) media["title"] = title;
    return Json{{"media", media}};
  }
  if (!images.empty()) {
    Json entries = Json::array();
    for (std::size_t i = 0; i < images.size(); ++i) {
      context.uploading(images[i], "Uploading image " + std::to_string(i + 1) + " of " +
                                       std::to_string(images.size()));
      Json entry{{"id", api.uploadImage(images[i], author)}};
      const std::string alt = trimSpace(images[i].altText.value_or(""));
      if (!alt.empty()) entry["altText"] = alt;
      entries.push_back(entry);
    }
    if (entries.size() >= 2) return Json{{"multiImage", {{"images", entries}}}};
    return Json{{"media", entries.front()}};
  }
  const std::string link = trimSpace(variant.link.value_or(""));
  if (!link.empty()) {
    Json article{{"source", link}, {"title", linkTitleOf(variant, link)}};
    const std::string description =
        trimSpace(variant.extraAs<std::string>("linkDescription").value_or(""));
    if (!description.empty()) article["description"] = description;
    return Json{{"article", article}};
  }
  return std::nullopt;
}

PublishResult LinkedInAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  const auto refuse = [&](PublishErrorKind kind, std::string message) {
    const PublishError error = linkedInError(kind, std::move(message));
    context.log().warn("LinkedIn publish failed: " + error.message);
    return PublishResult::failure(error);
  };
  if (account.tier == PlatformTier::handoff) {
    return refuse(PublishErrorKind::unsupported, "Hand-off LinkedIn accounts are posted by hand");
  }
  if (variant.isThread()) {
    return refuse(PublishErrorKind::validation,
                  "LinkedIn has no threads; shorten the text to 3000 characters");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return refuse(PublishErrorKind::auth, kLinkedInNotSignedIn);
  if (tokens->isExpired(now(), std::chrono::seconds(0))) {
    return refuse(PublishErrorKind::auth, kLinkedInExpiredSignIn);
  }
  std::string author = linkedInConfig(account, "personUrn");
  if (author.empty()) {
    const std::string member = linkedInConfig(account, "sub");
    if (member.empty()) {
      return refuse(PublishErrorKind::configuration,
                    "This LinkedIn account has no member id; reconnect it");
    }
    author = "urn:li:person:" + member;
  }
  std::string version = linkedInConfig(account, "apiVersion");
  if (version.empty()) version = kLinkedInDefaultApiVersion;
  try {
    const LinkedInApi api(context, LinkedInEndpoints{settings_.hosts}, tokens->accessToken, version,
                          settings_.sleeper);
    const std::optional<Json> content = contentOf(variant, api, author, context);
    Json body{{"author", author},
              {"commentary", LittleText::escape(commentaryFor(variant))},
              {"visibility", visibilityFor(variant)},
              {"distribution",
               {{"feedDistribution", "MAIN_FEED"},
                {"targetEntities", Json::array()},
                {"thirdPartyDistributionChannels", Json::array()}}}};
    if (content) body["content"] = *content;
    body["lifecycleState"] = "PUBLISHED";
    body["isReshareDisabledByAuthor"] =
        variant.extraAs<bool>("linkedinDisableReshare").value_or(false);
    const std::string id =
        context.creating("Publishing to LinkedIn", [&] { return api.createPost(body); });
    return PublishResult::ok(id, PublishOkDetails{.remoteUrl = postUrl(id)}, settings_.clock);
  } catch (const AdapterException& failure) {
    // A create whose answer was lost arrives here too, flagged as unconfirmed: it ends as a
    // result like any other failure, and nothing sends it again.
    context.log().warn("LinkedIn publish failed: " + failure.error().message);
    return PublishResult::failure(failure.error());
  } catch (const HttpFailure& failure) {
    const PublishError error = LinkedInApi::mapFailure(failure, "Posting", now());
    context.log().warn("LinkedIn publish failed: " + error.message);
    return PublishResult::failure(error);
  }
}

}  // namespace tolvara
