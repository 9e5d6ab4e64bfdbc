#include "adapters/bluesky/bluesky_adapter.h"

#include <unicode/uregex.h>

#include <algorithm>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/bluesky/bluesky_checks.h"
#include "adapters/bluesky/bluesky_connect_forms.h"
#include "adapters/bluesky/bluesky_descriptor.h"
#include "adapters/bluesky/bluesky_handoff.h"
#include "adapters/bluesky/bluesky_rich_text.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "auth/jwt_expiry.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/icu_pattern.h"
#include "util/ascii.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kBlueskyMaxImageBytes = 2000000;
constexpr std::int64_t kBlueskyMaxVideoBytes = 300000000;
constexpr auto kBlueskyRenewMargin = std::chrono::minutes(5);

std::string blueskyFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

std::string blueskySecret(const AccountSecrets& secrets, const std::string& key) {
  const auto found = secrets.find(key);
  return found == secrets.end() ? std::string() : found->second;
}

AdapterException blueskyFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

// Trimmed, without a leading "@" or "at://"; lower case unless it is an e-mail address.
std::string cleanHandle(const std::string& typed) {
  std::string handle = trimSpace(typed);
  if (handle.starts_with("@")) handle.erase(0, 1);
  if (handle.starts_with("at://")) handle.erase(0, 5);
  if (handle.find('@') != std::string::npos) return handle;
  return asciiLower(handle);
}

bool isAppPassword(const std::string& password) {
  static const IcuPattern pattern("^[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{4}$",
                                  UREGEX_CASE_INSENSITIVE);
  return pattern.matchesWhole(toUtf16(password));
}

// Scheme, host and port of the typed hosting provider; Bluesky's own when left empty.
std::string parseService(const std::string& typed) {
  std::string text = trimSpace(typed);
  if (text.empty()) return kBlueskyDefaultService;
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto url = Url::parse(text);
  if (!url || !isBlueskyServiceAddress(*url)) {
    throw ConnectException(
        std::string("Hosting provider must be a web address like ") + kBlueskyDefaultService,
        "service");
  }
  Url kept;
  kept.scheme = url->scheme;
  kept.hasAuthority = true;
  kept.host = url->host;
  kept.port = url->port;
  std::string out = kept.toString();
  // An IPv6 literal needs its brackets back.
  if (url->host.find(':') != std::string::npos) {
    out = url->scheme + "://[" + url->host + "]" +
          (url->port ? ":" + std::to_string(*url->port) : std::string());
  }
  return out;
}

std::optional<std::string> serviceIn(const Json& config, const char* key) {
  const auto text = lenient_json::text(lenient_json::at(config, key));
  if (!text) return std::nullopt;
  const auto url = Url::parse(*text);
  if (!url || !isBlueskyServiceAddress(*url)) return std::nullopt;
  return text;
}

AccountSecrets sessionSecrets(const BlueskySession& session, const std::string& appPassword,
                              AccountSecrets secrets) {
  if (!appPassword.empty()) secrets["app_password"] = appPassword;
  OAuthTokens tokens;
  tokens.accessToken = session.accessJwt;
  tokens.refreshToken = session.refreshJwt;
  tokens.expiresAt = jwtExpiry(session.accessJwt);
  tokens.tokenType = "Bearer";
  secrets = tokens.toSecrets(std::move(secrets));
  // A token without an end must not keep the end of the one it replaced.
  if (!tokens.expiresAt) secrets.erase("expires_at");
  return secrets;
}

std::string signInErrorMessage(const HttpFailure& failure, Timestamp now,
                               std::optional<std::string>& field) {
  const int status = failure.response().statusCode;
  const auto code = xrpcErrorCode(failure.response());
  if (code == "AuthFactorTokenRequired") {
    field = "app_password";
    return "Bluesky asked for an email sign-in code, which means this is your main password. Use "
           "an app password instead.";
  }
  if (code == "AccountTakedown") {
    return "Bluesky has suspended this account; it cannot be used for posting.";
  }
  if (code == "RateLimitExceeded" || status == 429) {
    return "Too many sign-in attempts. Wait a few minutes and try again.";
  }
  if (status == 401 || code == "AuthenticationRequired") {
    field = "app_password";
    return "Bluesky did not accept that handle and app password. Check both and try again.";
  }
  if (status == 400 && code == "InvalidRequest") {
    field = "identifier";
    return std::string("Bluesky could not find that account. Check the handle (e.g. ") +
           kBlueskyExampleHandle + ").";
  }
  return "Could not sign in to Bluesky: " + mapBlueskyFailure(failure, now).message;
}

std::string postWebAddress(const ConnectedAccount& account, const std::string& atUri) {
  std::string who = account.configString("handle");
  if (who.empty()) who = account.configString("did");
  return std::string(kBlueskyWebApp) + "/profile/" + who + "/post/" +
         percentEncode(atUri.substr(atUri.rfind('/') + 1));
}

std::string videoName(const MediaAttachment& media) {
  std::string name = media.fileName.value_or(media.id + ".mp4");
  if (!asciiLower(name).ends_with(".mp4")) name += ".mp4";
  return name;
}

}  // namespace

struct BlueskyAdapter::Attempt {
  AdapterContext& context;
  const PostVariant& variant;
  const ConnectedAccount& account;
  BlueskyApi api;
  std::string did;
  std::vector<std::string> parts;
  std::vector<std::optional<Json>> embeds;
  std::map<std::string, std::string> dids;
  std::optional<std::string> language;
  std::optional<std::string> label;
};

BlueskyAdapter::BlueskyAdapter() : BlueskyAdapter(BlueskyAdapterSettings{}) {}

BlueskyAdapter::BlueskyAdapter(BlueskyAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor BlueskyAdapter::makeDescriptor() const {
  // Made once: it has no inputs, and the composer's checks ask for it after every pause in typing.
  static const PlatformDescriptor made = blueskyDescriptor();
  return made;
}

std::vector<ConnectSpec> BlueskyAdapter::connectSpecs() const {
  return blueskyConnectSpecs();
}

SignInPolicy BlueskyAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::bluesky(account);
}

std::string BlueskyAdapter::serviceOf(const ConnectedAccount& account) {
  if (auto service = serviceIn(account.config, "service")) return *service;
  if (auto pds = serviceIn(account.config, "pds")) return *pds;
  return kBlueskyDefaultService;
}

// ---- Sign-in ----

ConnectResult BlueskyAdapter::connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) {
  if (tier == PlatformTier::openApi) return connectAppPassword(values, context);
  if (tier != PlatformTier::handoff) {
    throw ConnectException("Bluesky does not support the " + std::string(enumLabel(tier)) +
                           " tier");
  }
  const std::string handle = cleanHandle(blueskyFormValue(values, "handle"));
  ConnectedAccount account;
  account.id = "bluesky:handoff:" + (handle.empty() ? std::string("default") : handle);
  account.platformId = "bluesky";
  account.tier = PlatformTier::handoff;
  account.displayName = handle.empty() ? "Bluesky (hand-off)" : "@" + handle + " (hand-off)";
  if (!handle.empty()) {
    account.handle = "@" + handle;
    account.profileUrl = std::string(kBlueskyWebApp) + "/profile/" + handle;
  }
  account.createdAt = now();
  return ConnectResult{.account = account, .secrets = {}};
}

ConnectResult BlueskyAdapter::connectAppPassword(const FormValues& values,
                                                 AdapterContext& context) {
  const std::string identifier = cleanHandle(blueskyFormValue(values, "identifier"));
  if (identifier.empty()) throw ConnectException("Enter your Bluesky handle", "identifier");
  const std::string password = trimSpace(blueskyFormValue(values, "app_password"));
  if (password.empty()) throw ConnectException("Enter an app password", "app_password");
  if (!isAppPassword(password)) {
    throw ConnectException(
        "That does not look like an app password (xxxx-xxxx-xxxx-xxxx). Create one at bsky.app "
        "> Settings > Privacy and security > App passwords; never enter your main password.",
        "app_password");
  }
  const std::string service = parseService(blueskyFormValue(values, "service"));
  context.progress("Signing in to Bluesky");

  BlueskySession session;
  Json profile;
  std::string pds;
  try {
    session = BlueskyApi::createSession(context, service, identifier, password);
    if (session.active == false) {
      throw ConnectException("This Bluesky account is " + session.status.value_or("not active") +
                             " and cannot post.");
    }
    pds = session.pds.value_or(service);
    profile =
        BlueskyApi(context, pds, session.accessJwt, settings_.services).getProfile(session.did);
  } catch (const HttpFailure& failure) {
    std::optional<std::string> field;
    std::string message = signInErrorMessage(failure, now(), field);
    throw ConnectException(std::move(message), field);
  } catch (const BlueskyFormatError& error) {
    throw ConnectException("Unexpected answer from " + service + ": " + error.what());
  }

  ConnectedAccount account;
  account.id = "bluesky:" + session.did;
  account.platformId = "bluesky";
  account.tier = PlatformTier::openApi;
  const std::string shown =
      trimSpace(lenient_json::text(lenient_json::at(profile, "displayName")).value_or(""));
  account.displayName = shown.empty() ? "@" + session.handle : shown + " (@" + session.handle + ")";
  account.handle = "@" + session.handle;
  account.avatarUrl = lenient_json::text(lenient_json::at(profile, "avatar"));
  account.profileUrl = std::string(kBlueskyWebApp) + "/profile/" + session.handle;
  account.createdAt = now();
  Json config = Json::object();
  config["did"] = session.did;
  config["handle"] = session.handle;
  config["pds"] = pds;
  config["service"] = service;
  account.config = config;
  return ConnectResult{.account = account, .secrets = sessionSecrets(session, password, {})};
}

std::optional<AccountSecrets> BlueskyAdapter::refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) {
  if (account.tier != PlatformTier::openApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (tokens) {
    const auto expiry = tokens->expiresAt ? tokens->expiresAt : jwtExpiry(tokens->accessToken);
    if (!expiry) return std::nullopt;
    if (*expiry > now() + kBlueskyRenewMargin) return std::nullopt;
  }
  const std::string server = serviceOf(account);
  if (!tokens || !tokens->refreshToken) return relogin(account, secrets, server, context);
  context.log().debug("Refreshing Bluesky session for " + account.displayName);
  try {
    const BlueskySession session =
        BlueskyApi::refreshSession(context, server, *tokens->refreshToken);
    return sessionSecrets(session, blueskySecret(secrets, "app_password"), secrets);
  } catch (const HttpFailure& failure) {
    const PublishError mapped = mapBlueskyFailure(failure, now());
    if (mapped.kind == PublishErrorKind::auth || mapped.kind == PublishErrorKind::validation) {
      context.log().info("Bluesky refresh token rejected (" +
                         xrpcErrorCode(failure.response())
                             .value_or(std::to_string(failure.response().statusCode)) +
                         "); signing in again");
      return relogin(account, secrets, server, context);
    }
    throw AdapterException(mapped);
  } catch (const BlueskyFormatError& error) {
    throw blueskyFailure(PublishErrorKind::platform,
                         std::string("Unexpected refreshSession answer: ") + error.what());
  }
}

AccountSecrets BlueskyAdapter::relogin(const ConnectedAccount& account,
                                       const AccountSecrets& secrets, const std::string& server,
                                       AdapterContext& context) {
  const std::string password = blueskySecret(secrets, "app_password");
  std::string identifier = account.configString("did");
  if (identifier.empty()) identifier = account.configString("handle");
  if (password.empty() || identifier.empty()) {
    throw blueskyFailure(PublishErrorKind::auth,
                         "Your Bluesky session expired. Reconnect the account.");
  }
  try {
    return sessionSecrets(BlueskyApi::createSession(context, server, identifier, password),
                          password, secrets);
  } catch (const HttpFailure& failure) {
    const PublishError mapped = mapBlueskyFailure(failure, now());
    if (mapped.notAllowed) throw AdapterException(mapped);
    if (failure.response().statusCode == 401 || mapped.kind == PublishErrorKind::auth) {
      throw AdapterException(PublishError{
          .kind = PublishErrorKind::auth,
          .message = "Bluesky no longer accepts the app password (revoked?). Create a new one "
                     "and reconnect the account.",
          .retryable = false,
          .statusCode = failure.response().statusCode,
          .raw = mapped.raw});
    }
    throw AdapterException(mapped);
  } catch (const BlueskyFormatError& error) {
    throw blueskyFailure(PublishErrorKind::platform,
                         std::string("Unexpected createSession answer: ") + error.what());
  }
}

std::optional<SignInServerRead> BlueskyAdapter::readSignIn(
    const ConnectedAccount&, const std::map<std::string, std::string>& secrets, AdapterContext*) {
  const std::string access = blueskySecret(secrets, "access_token");
  if (access.empty()) return std::nullopt;
  const auto expiry = jwtExpiry(access);
  if (!expiry) return std::nullopt;
  return SignInServerRead{.readAt = now(), .accessExpiresAt = expiry, .isValid = true};
}

void BlueskyAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                                AdapterContext& context) {
  if (account.tier != PlatformTier::openApi) return;
  const std::string refresh = blueskySecret(secrets, "refresh_token");
  if (refresh.empty()) return;
  try {
    BlueskyApi::deleteSession(context, serviceOf(account), refresh);
  } catch (const std::exception& error) {
    context.log().warn("Bluesky deleteSession failed", error);
  }
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> BlueskyAdapter::validate(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  for (ValidationIssue& issue : blueskyChecks(variant, account)) issues.push_back(std::move(issue));
  return issues;
}

ProgressShape BlueskyAdapter::progressShape(const PostVariant& variant) const {
  const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isVideo(); });
  return ProgressShape::forVariant(variant,
                                   video ? ProgressFamily::waitReported : ProgressFamily::direct);
}

std::optional<HandoffPlan> BlueskyAdapter::buildHandoff(const PostVariant& variant,
                                                        const ConnectedAccount&) const {
  return blueskyHandoff(variant);
}

// ---- Publishing ----

PublishError BlueskyAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return mapBlueskyFailure(*answered, context.now());
  }
  return PlatformAdapter::failureError(failure, site, context);
}

PublishResult BlueskyAdapter::publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::openApi) {
    return PublishResult::failure(PublishError{.kind = PublishErrorKind::unsupported,
                                               .message = "This Bluesky account is set up for "
                                                          "hand-off only",
                                               .retryable = false});
  }
  const std::string did = account.configString("did");
  const auto pds = serviceIn(account.config, "pds");
  if (did.empty() || !pds) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::configuration,
                     .message = "This Bluesky account is missing its server details; reconnect it",
                     .retryable = false});
  }
  const std::string access = blueskySecret(secrets, "access_token");
  if (access.empty()) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "Not signed in to Bluesky; reconnect the account",
                     .retryable = false});
  }
  const std::vector<ValidationIssue> problems = errors(validate(variant, account));
  if (!problems.empty()) {
    std::vector<std::string> messages;
    for (const auto& issue : problems) messages.push_back(issue.message);
    return PublishResult::failure(PublishError{.kind = PublishErrorKind::validation,
                                               .message = joined(messages, "; "),
                                               .retryable = false});
  }

  Attempt attempt{.context = context,
                  .variant = variant,
                  .account = account,
                  .api = BlueskyApi(context, *pds, access, settings_.services),
                  .did = did,
                  .parts = blueskyParts(variant),
                  .embeds = {},
                  .dids = {},
                  .language = blueskyLanguage(variant),
                  .label = blueskySelfLabel(variant)};
  const std::size_t posted = std::min(variant.postedThreadIds.size(), attempt.parts.size());

  // Every upload before the first create: a thread must not go half out because a later
  // picture fails.
  attempt.embeds.resize(attempt.parts.size());
  for (std::size_t i = posted; i < attempt.parts.size(); ++i)
    attempt.embeds[i] = embedOf(attempt, i);

  std::vector<std::string> handles;
  for (const std::string& part : attempt.parts) {
    for (const std::string& handle : BlueskyRichText::mentionedHandles(part)) {
      if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
        handles.push_back(handle);
      }
    }
  }
  for (const std::string& handle : handles) {
    if (auto resolved = attempt.api.resolveHandle(handle)) {
      attempt.dids[handle] = *resolved;
    } else {
      context.log().info("Bluesky: @" + handle + " does not resolve; leaving it as plain text");
    }
  }

  std::vector<std::string> live(
      variant.postedThreadIds.begin(),
      variant.postedThreadIds.begin() + static_cast<std::ptrdiff_t>(posted));
  const std::size_t count = attempt.parts.size();
  const auto partial = [&](const std::exception& failure) {
    const PublishError error = errorOf(
        failure,
        FailureSite{.account = account,
                    .live = static_cast<std::int64_t>(live.size()) + context.livePostCount()},
        context);
    return PublishResult::partialFailure(
        error.asResumableThread(live, static_cast<std::int64_t>(count)), live.front(),
        postWebAddress(account, live.front()),
        PublishPartialDetails{.threadRemoteIds = live, .resumable = true});
  };

  std::optional<StrongRef> root;
  std::optional<StrongRef> parent;
  if (!live.empty()) {
    // A failed look-up leaves the live parts where they are; the next attempt tries again.
    try {
      root = attempt.api.getPostRef(live.front());
      parent = live.size() > 1 ? attempt.api.getPostRef(live.back()) : root;
    } catch (const std::exception& failure) {
      return partial(failure);
    }
  }

  for (std::size_t i = posted; i < count; ++i) {
    Json body = record(attempt, i);
    if (i > 0 && root && parent) {
      Json reply = Json::object();
      reply["root"] = root->toJson();
      reply["parent"] = parent->toJson();
      body["reply"] = std::move(reply);
    }
    const std::string message = count > 1 ? "Posting part " + std::to_string(i + 1) + " of " +
                                                std::to_string(count) + " to Bluesky"
                                          : "Posting to Bluesky";
    try {
      const StrongRef created =
          context.creating(message, [&] { return attempt.api.createPost(did, body); });
      if (!root) root = created;
      parent = created;
      live.push_back(created.uri);
    } catch (const std::exception& failure) {
      // Once a part is live, every failure keeps it, so that a retry never posts it again.
      if (live.empty()) throw;
      return partial(failure);
    }
  }
  return PublishResult::ok(
      live.front(),
      PublishOkDetails{.remoteUrl = postWebAddress(account, live.front()),
                       .threadRemoteIds = count > 1 ? live : std::vector<std::string>{}},
      context.clock());
}

bool BlueskyAdapter::usableRemoteId(std::string_view id) const {
  return isUsablePostUri(id);
}

Json BlueskyAdapter::record(Attempt& attempt, std::size_t part) const {
  Json body = Json::object();
  body["$type"] = "app.bsky.feed.post";
  body["text"] = attempt.parts[part];
  body["createdAt"] = formatTimestamp(attempt.context.now());
  if (attempt.language) body["langs"] = Json::array({*attempt.language});
  const std::vector<Json> facets = BlueskyRichText::facets(attempt.parts[part], attempt.dids);
  if (!facets.empty()) body["facets"] = facets;
  const auto& embed = attempt.embeds[part];
  if (embed) body["embed"] = *embed;
  const bool carriesMedia = !attempt.variant.mediaOfPart(static_cast<std::int64_t>(part)).empty();
  if (attempt.label && (part == 0 || carriesMedia)) {
    Json value = Json::object();
    value["val"] = *attempt.label;
    Json labels = Json::object();
    labels["$type"] = "com.atproto.label.defs#selfLabels";
    labels["values"] = Json::array({value});
    body["labels"] = std::move(labels);
  }
  return body;
}

std::optional<Json> BlueskyAdapter::embedOf(Attempt& attempt, std::size_t part) {
  const auto media = attempt.variant.mediaOfPart(static_cast<std::int64_t>(part));
  if (!media.empty()) return mediaEmbed(attempt, media);
  if (part == 0) return linkCard(attempt);
  return std::nullopt;
}

namespace {

void addAspectRatio(Json& entry, const MediaAttachment& media) {
  if (media.width && media.height && *media.width > 0 && *media.height > 0) {
    Json ratio = Json::object();
    ratio["width"] = *media.width;
    ratio["height"] = *media.height;
    entry["aspectRatio"] = std::move(ratio);
  }
}

std::string mediaName(const MediaAttachment& media) {
  return media.fileName.value_or(media.id);
}

}  // namespace

Json BlueskyAdapter::mediaEmbed(Attempt& attempt, const std::vector<MediaAttachment>& media) {
  AdapterContext& context = attempt.context;
  const auto video = std::find_if(media.begin(), media.end(),
                                  [](const MediaAttachment& m) { return m.isVideo(); });
  if (video != media.end()) {
    context.uploading(*video, "Uploading video to Bluesky");
    const std::string bytes = context.readMedia(*video);
    if (static_cast<std::int64_t>(bytes.size()) > kBlueskyMaxVideoBytes) {
      throw blueskyFailure(PublishErrorKind::validation,
                           mediaName(*video) + " is " + std::to_string(bytes.size()) +
                               " bytes; Bluesky videos are limited to 300000000 bytes");
    }
    const Json blob = attempt.api.uploadVideo(bytes, attempt.did, videoName(*video));
    Json embed = Json::object();
    embed["$type"] = "app.bsky.embed.video";
    embed["video"] = blob;
    if (video->altText && !video->altText->empty()) embed["alt"] = *video->altText;
    addAspectRatio(embed, *video);
    return embed;
  }
  Json images = Json::array();
  for (std::size_t i = 0; i < media.size(); ++i) {
    const MediaAttachment& image = media[i];
    context.uploading(image, "Uploading image " + std::to_string(i + 1) + " of " +
                                 std::to_string(media.size()) + " to Bluesky");
    const std::string bytes = context.readMedia(image);
    if (static_cast<std::int64_t>(bytes.size()) > kBlueskyMaxImageBytes) {
      throw blueskyFailure(PublishErrorKind::validation,
                           mediaName(image) + " is " + std::to_string(bytes.size()) +
                               " bytes; Bluesky accepts images up to 2000000 bytes (2 MB). Resize "
                               "or compress it and try again.");
    }
    Json entry = Json::object();
    entry["alt"] = image.altText.value_or("");
    entry["image"] = attempt.api.uploadBlob(bytes, image.mimeType);
    addAspectRatio(entry, image);
    images.push_back(std::move(entry));
  }
  Json embed = Json::object();
  embed["$type"] = "app.bsky.embed.images";
  embed["images"] = std::move(images);
  return embed;
}

std::optional<Json> BlueskyAdapter::linkCard(Attempt& attempt) {
  AdapterContext& context = attempt.context;
  if (attempt.variant.extraAs<bool>("bluesky.linkCard") == false) return std::nullopt;
  const auto link = blueskyCardLink(attempt.variant);
  if (!link) return std::nullopt;
  const auto url = Url::parse(*link);
  if (!url || (url->scheme != "https" && url->scheme != "http") || url->host.empty()) {
    return std::nullopt;
  }
  context.progress("Building link preview");
  const auto preview = attempt.api.fetchLinkPreview(*link);
  if (!preview) {
    context.log().info("Bluesky: no preview data for " + *link + "; posting without a link card");
    return std::nullopt;
  }
  Json external = Json::object();
  external["uri"] = preview->uri;
  external["title"] = preview->title;
  external["description"] = preview->description;
  if (preview->image) {
    // A card never stops the post: whatever keeps its image out, the card goes without it.
    const auto withoutImage = [&](const std::string& why) {
      context.log().warn("Bluesky: link-card image upload failed (" + why +
                         "); posting the card without it");
    };
    try {
      if (auto thumb = attempt.api.uploadThumb(*preview->image)) external["thumb"] = *thumb;
    } catch (const HttpFailure& failure) {
      withoutImage(std::to_string(failure.response().statusCode));
    } catch (const AdapterException& failure) {
      withoutImage(failure.error().message);
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& failure) {
      if (!TolvaraHttp::isTransportError(failure)) throw;
      context.throwIfCancelled();
      withoutImage(TolvaraHttp::transportMessage(failure));
    }
  }
  Json embed = Json::object();
  embed["$type"] = "app.bsky.embed.external";
  embed["external"] = std::move(external);
  return embed;
}

}  // namespace tolvara
