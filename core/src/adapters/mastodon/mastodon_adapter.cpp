#include "adapters/mastodon/mastodon_adapter.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/mastodon/mastodon_checks.h"
#include "adapters/mastodon/mastodon_connect_forms.h"
#include "adapters/mastodon/mastodon_descriptor.h"
#include "adapters/mastodon/mastodon_handoff.h"
#include "adapters/mastodon/mastodon_publish_error.h"
#include "adapters/mastodon/mastodon_status_form.h"
#include "adapters/reconnect_input.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "util/byte_size_text.h"
#include "util/cancellation_signal.h"
#include "util/joined.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kOutOfBand = "urn:ietf:wg:oauth:2.0:oob";
constexpr const char* kLoopbackRedirect = "http://127.0.0.1:52771/callback";
// The server refuses a hold time less than 5 minutes ahead; 20 seconds more cover the create.
constexpr auto kLeastHoldAhead = std::chrono::seconds(320);
constexpr int kServerMinimumMinutes = 5;

std::string defaultRedirect(const ConnectSpec& spec) {
  if (spec.fixedRedirectUri) return *spec.fixedRedirectUri;
  // Linux has no in-app web-authentication session: the loopback relay receives the redirect.
  if (spec.loopbackRedirect) return kLoopbackRedirect;
  return kOutOfBand;
}

std::string valueOf(const FormValues& values, const std::string& key) {
  auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

std::string idText(const Json* value) {
  if (value == nullptr) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  return "";
}

std::vector<std::string> splitOnSpaces(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

AdapterException failureOf(PublishErrorKind kind, std::string message) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = false});
}

// The account's stored tokens; without them only a new sign-in helps.
OAuthTokens storedTokens(const AccountSecrets& secrets) {
  auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw failureOf(PublishErrorKind::auth,
                    "No access token stored for this account. Reconnect it.");
  }
  return std::move(*tokens);
}

void requireServerAddress(const MastodonInstanceProfile& profile) {
  if (profile.instance.empty()) {
    throw failureOf(PublishErrorKind::configuration,
                    "The server address is missing; reconnect the account");
  }
}

// The answer never arrived: time-outs, broken connections, TLS and protocol failures, and a
// lost answer the context already reported as unconfirmed.
bool answerNeverArrived(const std::exception& failure) {
  if (const auto* adapterFailure = dynamic_cast<const AdapterException*>(&failure)) {
    return adapterFailure->error().outcomeUnknown;
  }
  return TolvaraHttp::isTransportError(failure);
}

bool isBrokenUpload(const std::exception& failure) {
  if (dynamic_cast<const UploadInterrupted*>(&failure) != nullptr) return true;
  const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure);
  return timedOut != nullptr && timedOut->trace().has_value() && timedOut->trace()->sent > 0;
}

}  // namespace

struct MastodonAdapter::Attempt {
  AdapterContext& context;
  MastodonApi api;
  MastodonInstanceProfile profile;
  const PostVariant& variant;
  const ConnectedAccount& account;
  std::string scope;
  std::vector<std::string> parts;
  std::vector<std::vector<std::string>> mediaIds;  // per part
  bool usesKeptMedia = false;
};

MastodonAdapter::MastodonAdapter() : MastodonAdapter(MastodonAdapterSettings{}) {}

MastodonAdapter::MastodonAdapter(MastodonAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.chooseRedirect) settings_.chooseRedirect = defaultRedirect;
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor MastodonAdapter::descriptor() const {
  return mastodonDescriptor();
}

PlatformDescriptor MastodonAdapter::descriptorForAccount(const ConnectedAccount& account) const {
  return mastodonDescriptorFor(MastodonInstanceProfile::fromConfig(account.config));
}

std::vector<ConnectSpec> MastodonAdapter::connectSpecs() const {
  return mastodonConnectSpecs();
}

MastodonApi MastodonAdapter::api(AdapterContext& context, const std::string& base,
                                 std::optional<std::string> accessToken) const {
  return MastodonApi(context, base, std::move(accessToken), settings_.polling);
}

// ---- Sign-in ----

ConnectResult MastodonAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  std::string address;
  try {
    address = MastodonInstanceProfile::normalizeInstance(valueOf(values, "instance"));
  } catch (const InstanceAddressError& error) {
    throw ConnectException(error.what(), "instance");
  }
  const std::string host = urlHost(address);
  try {
    return connectSteps(tier, values, address, context);
  } catch (const HttpFailure& failure) {
    throw ConnectException(
        MastodonApi::mapFailure(failure, "Connecting to " + host, now()).message);
  } catch (const OAuthException& failure) {
    const std::string detail = failure.description() ? *failure.description()
                                                     : failure.error().value_or(failure.message());
    throw ConnectException("Sign-in on " + host + " failed: " + detail);
  } catch (const TimeoutFailure&) {
    throw ConnectException(host + " did not answer in time. Check the address and your connection.",
                           "instance");
  } catch (const ConnectionFailed& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.message(), "instance");
  }
}

ConnectResult MastodonAdapter::connectSteps(PlatformTier tier, const FormValues& values,
                                            const std::string& address, AdapterContext& context) {
  const std::string host = urlHost(address);
  MastodonApi discovery = api(context, address);
  context.progress("Looking up " + host);
  auto profile = discovery.fetchInstance();
  if (!profile) {
    throw ConnectException(host +
                               " does not look like a Mastodon-compatible server (no "
                               "/api/v2/instance or /api/v1/instance).",
                           "instance");
  }
  if (auto software = discovery.fetchNodeInfoSoftware()) {
    profile = profile->withSoftware(software->name, software->version);
  }

  if (tier != PlatformTier::handoff) return connectOAuth(*profile, values, context);

  const std::string handle = trimSpace(valueOf(values, "handle"));
  ConnectedAccount account;
  account.id = uuidV4();
  account.platformId = descriptor().id;
  account.tier = PlatformTier::handoff;
  account.displayName =
      handle.empty() ? "Hand-off (" + profile->domain + ")" : handle + " (hand-off)";
  if (!handle.empty()) account.handle = handle;
  account.createdAt = now();
  account.config = profile->toConfig();
  return ConnectResult{.account = account, .secrets = {}};
}

ConnectResult MastodonAdapter::connectOAuth(const MastodonInstanceProfile& profile,
                                            const FormValues& values, AdapterContext& context) {
  const std::string host = profile.host();
  MastodonApi server = api(context, profile.instance);
  const MastodonOAuthMetadata metadata = server.fetchOAuthMetadata();

  std::string scopes;
  if (!profile.isMastodon()) {
    scopes = "read write";
  } else if (metadata.scopesSupported.contains("profile") || profile.apiVersion.value_or(0) >= 2) {
    scopes = "write:statuses write:media profile";
  } else {
    scopes = "read:accounts write:statuses write:media";
  }

  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::openApi));

  MastodonClientCredentials credentials{trimSpace(valueOf(values, "client_id")),
                                        trimSpace(valueOf(values, "client_secret"))};
  if (!credentials.clientId.empty() && credentials.clientSecret.empty()) {
    throw ConnectException("Enter the client secret too (Mastodon needs both)", "client_secret");
  }
  if (credentials.clientId.empty()) {
    context.progress("Registering TOLVARA on " + profile.domain);
    try {
      credentials = server.registerApp(redirect, scopes);
    } catch (const HttpFailure& failure) {
      const int status = failure.response().statusCode;
      const std::string detail =
          MastodonApi::errorText(failure.response()).value_or("HTTP " + std::to_string(status));
      if (status == 429) {
        throw ConnectException(host +
                               " allows only a few app registrations per 10 minutes. Wait a "
                               "little and try again.");
      }
      if (status == 403 || status == 404) {
        throw ConnectException(host + " does not allow apps to register themselves (" + detail +
                               "). Create an app in your server's settings and enter its client "
                               "ID and secret under \"advanced\".");
      }
      throw ConnectException("Registering TOLVARA on " + host + " failed: " + detail);
    }
  }

  const OAuth2Client client{.authorizationEndpoint = metadata.authorizationEndpoint,
                            .tokenEndpoint = metadata.tokenEndpoint,
                            .clientId = credentials.clientId,
                            .clientSecret = credentials.clientSecret,
                            .scopes = splitOnSpaces(scopes),
                            .scopeSeparator = " ",
                            .usePkce = metadata.supportsS256 || profile.isMastodon(),
                            .clientAuth = ClientAuth::body};
  const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);

  context.progress("Waiting for you to approve TOLVARA in the browser");
  if (!context.authBroker()) {
    throw failureOf(PublishErrorKind::configuration,
                    "Browser sign-in is not available here; connect the account in TOLVARA.");
  }
  const std::string callback = context.authBroker()->authorize(request.url, redirect);

  std::string code;
  if (redirect == kOutOfBand) {
    // A code pasted by the user carries no state.
    const auto parsed = Url::parse(callback);
    const QueryParameters query = parsed ? parsed->queryParameters() : QueryParameters{};
    auto find = [&](const char* name) -> std::optional<std::string> {
      for (const auto& [key, value] : query) {
        if (key == name) return value;
      }
      return std::nullopt;
    };
    if (!find("error") && !find("state") && !find("code").value_or("").empty()) {
      code = *find("code");
    }
  }
  if (code.empty()) code = client.extractCode(callback, request);

  const OAuthTokens tokens =
      client.exchangeCode(context.http(), code, redirect, now(), request.pkce);

  context.progress("Reading your profile");
  const Json me = api(context, profile.instance, tokens.accessToken).verifyCredentials();
  std::string user = mastodon_json::text(mastodon_json::at(me, "username")).value_or("");
  if (user.empty()) user = mastodon_json::text(mastodon_json::at(me, "acct")).value_or("");
  if (user.empty()) user = "unknown";
  const std::string shown =
      trimSpace(mastodon_json::text(mastodon_json::at(me, "display_name")).value_or(""));

  ConnectedAccount account;
  account.id = uuidV4();
  account.platformId = descriptor().id;
  account.tier = PlatformTier::openApi;
  account.displayName = (shown.empty() ? user : shown) + " (" + profile.domain + ")";
  account.handle = "@" + user + "@" + profile.domain;
  account.avatarUrl = mastodon_json::text(mastodon_json::at(me, "avatar"));
  account.profileUrl = mastodon_json::text(mastodon_json::at(me, "url"));
  account.createdAt = now();
  Json config = profile.toConfig();
  config["remoteAccountId"] = idText(mastodon_json::at(me, "id"));
  config["scopes"] = scopes;
  config["redirectUri"] = redirect;
  config["tokenEndpoint"] = metadata.tokenEndpoint;
  config["revocationEndpoint"] = metadata.revocationEndpoint;
  account.config = config;

  const AccountSecrets secrets = tokens.toSecrets(
      {{"client_id", credentials.clientId}, {"client_secret", credentials.clientSecret}});
  return ConnectResult{.account = account, .secrets = secrets};
}

std::optional<AccountSecrets> MastodonAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  const OAuthTokens tokens = storedTokens(secrets);
  if (!tokens.isExpired(now())) return std::nullopt;
  return renewToken(account, secrets, tokens, context);
}

AccountSecrets MastodonAdapter::renewToken(const ConnectedAccount& account,
                                           const AccountSecrets& secrets, const OAuthTokens& tokens,
                                           AdapterContext& context) {
  const auto clientId = secrets.find("client_id");
  if (!tokens.refreshToken || clientId == secrets.end()) {
    throw failureOf(PublishErrorKind::auth,
                    "Your sign-in on this server expired. Reconnect the account.");
  }
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  std::string tokenEndpoint = profile.endpoint("/oauth/token");
  if (auto stored = mastodon_json::text(mastodon_json::at(account.config, "tokenEndpoint"))) {
    if (auto parsed = Url::parse(*stored); parsed && !parsed->host.empty()) tokenEndpoint = *stored;
  }
  std::optional<std::string> clientSecret;
  if (auto found = secrets.find("client_secret"); found != secrets.end()) {
    clientSecret = found->second;
  }
  const OAuth2Client client{.authorizationEndpoint = profile.endpoint("/oauth/authorize"),
                            .tokenEndpoint = tokenEndpoint,
                            .clientId = clientId->second,
                            .clientSecret = clientSecret,
                            .scopes = {},
                            .usePkce = true,
                            .clientAuth = ClientAuth::body};
  try {
    const OAuthTokens renewed = client.refresh(context.http(), *tokens.refreshToken, now());
    AccountSecrets updated = renewed.toSecrets(secrets);
    if (!renewed.expiresAt) updated.erase("expires_at");
    return updated;
  } catch (const OAuthException& failure) {
    const std::string label = mastodon_json::text(mastodon_json::at(account.config, "instanceHost"))
                                  .value_or("Your server");
    throw AdapterException(failure.toRefreshError(label));
  }
}

void MastodonAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                                 AdapterContext& context) {
  const auto token = secrets.find("access_token");
  const auto clientId = secrets.find("client_id");
  const auto clientSecret = secrets.find("client_secret");
  if (token == secrets.end() || clientId == secrets.end() || clientSecret == secrets.end()) return;
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  std::string endpoint = profile.endpoint("/oauth/revoke");
  if (auto stored = mastodon_json::text(mastodon_json::at(account.config, "revocationEndpoint"))) {
    if (auto parsed = Url::parse(*stored); parsed && !parsed->host.empty()) endpoint = *stored;
  }
  try {
    api(context, profile.instance)
        .revoke(endpoint, clientId->second, clientSecret->second, token->second);
  } catch (const std::exception& failure) {
    context.log().warn("Revoking the Mastodon token failed", failure);
  }
}

std::optional<FormValues> MastodonAdapter::reconnectInput(const ConnectedAccount& account,
                                                          const AccountSecrets& secrets,
                                                          const std::string& redirectUri) const {
  auto values = PlatformAdapter::reconnectInput(account, secrets, redirectUri);
  if (!values) return values;
  const auto stored = mastodon_json::text(mastodon_json::at(account.config, "redirectUri"));
  if (stored != redirectUri) {
    // The app was registered for another address: register it again for the new one.
    values->erase("client_id");
    values->erase("client_secret");
  }
  return values;
}

SignInPolicy MastodonAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::mastodon(account);
}

// ---- Checks, hand-off ----

std::vector<ValidationIssue> MastodonAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  return mastodonChecks(variant, account, descriptorForAccount(account), now());
}

std::optional<HandoffPlan> MastodonAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  return mastodonHandoff(variant, account, descriptor().id);
}

// ---- Publishing ----

PublishResult MastodonAdapter::publish(const PostVariant& variant, const ConnectedAccount& account,
                                       const AccountSecrets& secrets, AdapterContext& context) {
  const auto liveBefore =
      static_cast<std::int64_t>(variant.postedThreadIds.size()) + context.livePostCount();
  try {
    return publishSteps(variant, account, secrets, context);
  } catch (const std::exception& failure) {
    return PublishResult::failure(mastodonPublishError(failure, std::nullopt, liveBefore, now()));
  }
}

PublishResult MastodonAdapter::publishSteps(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    throw failureOf(PublishErrorKind::unsupported,
                    "This is a hand-off account; use the hand-off instead");
  }
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  requireServerAddress(profile);
  const OAuthTokens tokens = storedTokens(secrets);
  const auto found = errors(validate(variant, account));
  if (!found.empty()) {
    std::vector<std::string> messages;
    for (const auto& issue : found) messages.push_back(issue.message);
    const bool unsupported =
        found.front().code == "schedule.unsupported" || found.front().code == "schedule.thread";
    throw failureOf(unsupported ? PublishErrorKind::unsupported : PublishErrorKind::validation,
                    joined(messages, "; "));
  }

  Attempt attempt{
      .context = context,
      .api = api(context, profile.instance, tokens.accessToken),
      .profile = profile,
      .variant = variant,
      .account = account,
      .scope = MastodonUploadCache::scope(account.id, variant.postId),
      .parts = variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text},
      .mediaIds = {}};
  attempt.mediaIds.resize(attempt.parts.size());

  std::optional<Timestamp> holdUntil;
  if (variant.scheduledAt) {
    if (*variant.scheduledAt > now()) {
      holdUntil = *variant.scheduledAt;
    } else {
      context.log().info("The scheduled time has passed; publishing now");
    }
  }

  const std::size_t first = variant.postedThreadIds.size();
  const std::size_t count = attempt.parts.size();
  std::vector<std::string> posted = variant.postedThreadIds;
  const auto liveNow = [&] {
    return static_cast<std::int64_t>(posted.size()) + context.livePostCount();
  };
  for (std::size_t i = first; i < count; ++i)
    attempt.mediaIds[i] = uploadPart(attempt, i, liveNow());

  if (holdUntil && *holdUntil - now() < kLeastHoldAhead) {
    throw failureOf(PublishErrorKind::validation,
                    "The scheduled time is now less than " + std::to_string(kServerMinimumMinutes) +
                        " minutes away, too close for " + profile.softwareLabel() +
                        " to hold the post");
  }

  std::optional<std::string> address;
  for (std::size_t i = first; i < count; ++i) {
    try {
      const MastodonStatusForm form = mastodonStatusForm(
          attempt.parts[i], attempt.mediaIds[i], variant, profile,
          i > 0 && !posted.empty() ? std::optional(posted.back()) : std::nullopt, holdUntil);
      std::vector<std::string> attachmentIds;
      for (const auto& media : variant.mediaOfPart(static_cast<std::int64_t>(i))) {
        attachmentIds.push_back(media.id);
      }
      // One key per part, text, options, files and hold time: every retry of this create
      // sends the same key, so the server answers with the status it already made.
      const std::string key =
          mastodonIdempotencyKey(account.id, variant.postId, i, attachmentIds, form);
      const std::string label =
          count > 1 ? "Posting part " + std::to_string(i + 1) + " of " + std::to_string(count)
                    : "Posting";
      // A server-held create whose answer is lost is reported as unconfirmed: the engine must
      // not fall back to publishing it from this device while the server may hold a copy.
      const Json answer = context.creating(
          label, [&] { return attempt.api.postStatus(form, key); },
          CreateOptions{.idempotent = !holdUntil});

      const std::string id = idText(mastodon_json::at(answer, "id"));
      if (id.empty()) {
        throw AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                            .message = "The server answered without a post id",
                                            .retryable = false,
                                            .raw = answer.dump()});
      }
      const Json* scheduledAt = mastodon_json::at(answer, "scheduled_at");
      const Json* params = mastodon_json::at(answer, "params");
      if (holdUntil) {
        if (scheduledAt != nullptr && scheduledAt->is_string() && params != nullptr &&
            params->is_object()) {
          const Timestamp heldUntil =
              parseTimestamp(scheduledAt->get<std::string>()).value_or(*holdUntil);
          context.log().info(profile.domain + " holds the post until " +
                             formatTimestamp(heldUntil) + " (scheduled status " + id + ")");
          uploads_.dropPost(attempt.scope);
          return PublishResult::scheduled(id, heldUntil);
        }
        context.log().warn(profile.domain + " ignored scheduled_at and published immediately");
      }
      posted.push_back(id);
      if (!address) {
        auto link = mastodon_json::text(mastodon_json::at(answer, "url"));
        if (!link) link = mastodon_json::text(mastodon_json::at(answer, "uri"));
        address = link;
      }
    } catch (const std::exception& failure) {
      if (answerNeverArrived(failure)) uploads_.markUnanswered(attempt.scope, i);

      std::optional<PublishError> refused;
      const auto* answered = dynamic_cast<const HttpFailure*>(&failure);
      if (answered != nullptr && answered->response().statusCode == 422 && attempt.usesKeptMedia) {
        if (uploads_.wasUnanswered(attempt.scope, i)) {
          refused = PublishError{
              .kind = PublishErrorKind::platform,
              .message = profile.domain +
                         " did not answer an earlier try at this post and now refuses its files, "
                         "so it may be live already. Check " +
                         profile.domain + " before retrying.",
              .retryable = false,
              .statusCode = 422,
              .raw = answered->body()};
        } else {
          context.log().warn(profile.domain +
                             " refused a status with media kept from an earlier attempt; "
                             "uploading the files again");
          uploads_.dropPost(attempt.scope);
          attempt.usesKeptMedia = false;
          try {
            for (std::size_t j = i; j < count; ++j) {
              attempt.mediaIds[j] = uploadPart(attempt, j, liveNow());
            }
            --i;  // post this part again
            continue;
          } catch (const std::exception& uploadFailure) {
            // The parts already live must still be reported, or a retry would post them again.
            refused = mastodonPublishError(uploadFailure, std::nullopt,
                                           static_cast<std::int64_t>(posted.size()), now());
          }
        }
      }

      const PublishError error =
          refused ? *refused
                  : mastodonPublishError(failure, std::nullopt,
                                         static_cast<std::int64_t>(posted.size()), now());
      if (posted.empty()) return PublishResult::failure(error);
      return PublishResult::partialFailure(
          error.asResumableThread(posted, static_cast<std::int64_t>(count)), posted.front(),
          address, PublishPartialDetails{.threadRemoteIds = posted, .resumable = true});
    }
  }

  uploads_.dropPost(attempt.scope);
  return PublishResult::ok(
      posted.front(),
      PublishOkDetails{.remoteUrl = address,
                       .threadRemoteIds = posted.size() > 1 ? posted : std::vector<std::string>{}},
      settings_.clock);
}

std::vector<std::string> MastodonAdapter::uploadPart(Attempt& attempt, std::size_t part,
                                                     std::int64_t live) {
  uploads_.dropOlderThan(now());
  const auto media = attempt.variant.mediaOfPart(static_cast<std::int64_t>(part));
  std::vector<std::string> ids;
  for (std::size_t j = 0; j < media.size(); ++j) {
    const MediaAttachment& file = media[j];
    attempt.context.uploading(file, "Uploading " + std::string(file.noun()) + " " +
                                        std::to_string(j + 1) + " of " +
                                        std::to_string(media.size()));
    const std::string bytes = attempt.context.readMedia(file);
    const std::string key = MastodonUploadCache::uploadKey(
        attempt.scope, part, j, file.id, static_cast<std::int64_t>(bytes.size()), file.altText);
    if (auto kept = uploads_.mediaId(key)) {
      attempt.context.log().info(file.fileName.value_or(file.id) + " reached " +
                                 attempt.profile.domain +
                                 " in an earlier attempt; using it as it is");
      attempt.usesKeptMedia = true;
      ids.push_back(*kept);
      continue;
    }
    const std::string id = uploadOne(attempt, file, bytes, live);
    uploads_.store(key, now(), id);
    ids.push_back(id);
  }
  return ids;
}

std::string MastodonAdapter::uploadOne(Attempt& attempt, const MediaAttachment& media,
                                       const std::string& bytes, std::int64_t live) {
  std::optional<std::string> description;
  std::optional<HttpFilePart> cover;
  if (media.isAudio()) {
    if (isBlank(media.altText.value_or(""))) {
      description = media.audioTags ? media.audioTags->artistAndTitle().value_or("") : "";
    }
    if (settings_.audioCover) cover = settings_.audioCover(media, attempt.context);
  }
  const auto limit = attempt.profile.descriptionLimit;
  try {
    try {
      return attempt.api.uploadMedia(media, bytes, limit, description, cover);
    } catch (const HttpFailure& failure) {
      const int status = failure.response().statusCode;
      if (!cover || status < 400 || status > 499 || status == 401 || status == 403 ||
          status == 404 || status == 429) {
        throw;
      }
      attempt.context.log().warn(attempt.profile.domain + " refused the upload of " +
                                 media.fileName.value_or(media.id) + " with its cover (HTTP " +
                                 std::to_string(status) + "); trying without the cover");
      return attempt.api.uploadMedia(media, bytes, limit, description, std::nullopt);
    }
  } catch (const std::exception& failure) {
    if (!isBrokenUpload(failure)) throw;
    if (auto explained = sizeLimitExplanation(
            attempt, media, static_cast<std::int64_t>(bytes.size()), failure, live)) {
      throw AdapterException(*explained);
    }
    throw;
  }
}

std::optional<PublishError> MastodonAdapter::sizeLimitExplanation(Attempt& attempt,
                                                                  const MediaAttachment& media,
                                                                  std::int64_t byteCount,
                                                                  const std::exception& failure,
                                                                  std::int64_t live) {
  const std::string& domain = attempt.profile.domain;
  try {
    const auto fresh = attempt.api.fetchInstance(settings_.sizeLookupTimeout);
    if (!fresh) return std::nullopt;
    const auto limit = media.isImage() ? fresh->imageSizeLimit : fresh->videoSizeLimit;
    if (!limit || byteCount <= *limit) return std::nullopt;
    attempt.context.log().warn(media.fileName.value_or(media.id) + " is " +
                               std::to_string(byteCount) + " bytes; " + domain + " takes " +
                               std::to_string(*limit) + ", which explains the failed upload");
    std::string size = roundedMegabytes(byteCount);
    if (size == roundedMegabytes(*limit)) size = "a little over that";
    return PublishError{.kind = PublishErrorKind::validation,
                        .message = domain + " takes " + std::string(media.noun()) + "s up to " +
                                   roundedMegabytes(*limit) + ", and this one is " + size + ". " +
                                   (live > 0 ? "Nothing more was posted." : "Nothing was posted."),
                        .retryable = false,
                        .raw = TolvaraHttp::transportDetails(failure)};
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& lookup) {
    attempt.context.log().info(
        "Could not read the size limits of " + domain +
        " after the upload failed: " + TolvaraHttp::transportDetails(lookup));
    return std::nullopt;
  }
}

void MastodonAdapter::cancelScheduled(const PublishResult& held, const ConnectedAccount& account,
                                      const AccountSecrets& secrets, AdapterContext& context) {
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  try {
    if (!held.remoteId || held.remoteId->empty()) {
      throw failureOf(PublishErrorKind::platform,
                      "No id was recorded for the scheduled post; remove it on the server itself");
    }
    requireServerAddress(profile);
    const OAuthTokens tokens = storedTokens(secrets);
    const std::string& id = *held.remoteId;
    if (api(context, profile.instance, tokens.accessToken).deleteScheduledStatus(id)) {
      context.log().info("Removed scheduled post " + id + " from " + profile.domain);
    } else {
      context.log().info("Scheduled post " + id + " was already gone from " + profile.domain);
    }
  } catch (const std::exception& failure) {
    throw AdapterException(mastodonPublishError(
        failure, "Removing the scheduled post from " + profile.domain, 0, now()));
  }
}

}  // namespace tolvara
