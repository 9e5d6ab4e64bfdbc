#include "adapters/mastodon/mastodon_adapter.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/mastodon/mastodon_checks.h"
#include "adapters/mastodon/mastodon_connect_forms.h"
#include "adapters/mastodon/mastodon_descriptor.h"
#include "adapters/mastodon/mastodon_handoff.h"
#include "adapters/mastodon/mastodon_publish_error.h"
#include "adapters/mastodon/mastodon_status_form.h"
#include "adapters/publish_failure.h"
#include "adapters/reconnect_input.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "util/bounded_text.h"
#include "util/byte_size_text.h"
#include "util/cancellation_signal.h"
#include "util/joined.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The same choice the application shows on the connect form and a reconnect compares with.
std::string defaultRedirect(const ConnectSpec& spec) {
  return chooseRedirectUri(spec.customSchemeRedirect, spec.loopbackRedirect, spec.fixedRedirectUri);
}

std::string valueOf(const FormValues& values, const std::string& key) {
  auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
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
  std::optional<Timestamp> holdUntil;
  bool usesKeptMedia = false;

  // Posts of the target that are live while part `index` is posted.
  std::int64_t liveAt(std::size_t index) const {
    return static_cast<std::int64_t>(index) + context.livePostCount();
  }
};

MastodonAdapter::MastodonAdapter() : MastodonAdapter(MastodonAdapterSettings{}) {}

MastodonAdapter::MastodonAdapter(MastodonAdapterSettings settings)
    : settings_(std::move(settings)) {
  if (!settings_.chooseRedirect) settings_.chooseRedirect = defaultRedirect;
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor MastodonAdapter::makeDescriptor() const {
  return mastodonDescriptor();
}

std::optional<PlatformDescriptor> MastodonAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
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

  const std::string code = client.codeFromCallback(callback, request, redirect);

  const OAuthTokens tokens =
      client.exchangeCode(context.http(), code, redirect, now(), request.pkce);

  context.progress("Reading your profile");
  const Json me = api(context, profile.instance, tokens.accessToken).verifyCredentials();
  std::string user = lenient_json::text(lenient_json::at(me, "username")).value_or("");
  if (user.empty()) user = lenient_json::text(lenient_json::at(me, "acct")).value_or("");
  if (user.empty()) user = "unknown";
  const std::string shown =
      trimSpace(lenient_json::text(lenient_json::at(me, "display_name")).value_or(""));

  ConnectedAccount account;
  account.id = uuidV4();
  account.platformId = descriptor().id;
  account.tier = PlatformTier::openApi;
  account.displayName = (shown.empty() ? user : shown) + " (" + profile.domain + ")";
  account.handle = "@" + user + "@" + profile.domain;
  account.avatarUrl = lenient_json::text(lenient_json::at(me, "avatar"));
  account.profileUrl = lenient_json::text(lenient_json::at(me, "url"));
  account.createdAt = now();
  Json config = profile.toConfig();
  config["remoteAccountId"] = lenient_json::idText(lenient_json::at(me, "id"));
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
  if (auto stored = lenient_json::text(lenient_json::at(account.config, "tokenEndpoint"))) {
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
    const std::string label = lenient_json::text(lenient_json::at(account.config, "instanceHost"))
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
  if (auto stored = lenient_json::text(lenient_json::at(account.config, "revocationEndpoint"))) {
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
  const auto stored = lenient_json::text(lenient_json::at(account.config, "redirectUri"));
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

PublishResult MastodonAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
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
      .scope = KeptUploads::scope(account.id, variant.postId),
      .parts = variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text},
      .mediaIds = {},
      .holdUntil = std::nullopt};
  attempt.mediaIds.resize(attempt.parts.size());
  if (variant.scheduledAt) {
    if (*variant.scheduledAt > now()) {
      attempt.holdUntil = *variant.scheduledAt;
    } else {
      context.log().info("The scheduled time has passed; publishing now");
    }
  }

  // Upload everything first: a thread must not go half out because a later picture fails.
  const std::size_t first = variant.postedThreadIds.size();
  for (std::size_t i = first; i < attempt.parts.size(); ++i) {
    attempt.mediaIds[i] = uploadPart(attempt, i, attempt.liveAt(first));
  }
  if (attempt.holdUntil && *attempt.holdUntil - now() < kHoldMarginAtCreate) {
    throw failureOf(
        PublishErrorKind::validation,
        "The scheduled time is now less than " + std::to_string(kServerHoldMinimum.count()) +
            " minutes away, too close for " + profile.softwareLabel() + " to hold the post");
  }

  const PublishResult result = postThread(
      attempt.parts.size(), variant.postedThreadIds,
      ThreadSteps{.post =
                      [&](std::size_t i, const std::optional<std::string>& replyTo) {
                        return postPart(attempt, i, replyTo);
                      },
                  .describe =
                      [&](const std::exception& failure, std::size_t, std::int64_t live) {
                        return errorOf(
                            failure,
                            FailureSite{.account = account, .live = live + context.livePostCount()},
                            context);
                      }},
      settings_.clock);
  if (result.success) uploads_.dropPost(attempt.scope);
  return result;
}

PostedPart MastodonAdapter::postPart(Attempt& attempt, std::size_t part,
                                     const std::optional<std::string>& replyTo) {
  AdapterContext& context = attempt.context;
  const PostVariant& variant = attempt.variant;
  const std::size_t count = attempt.parts.size();
  const auto create = [&]() -> PostedPart {
    const MastodonStatusForm form =
        mastodonStatusForm(attempt.parts[part], attempt.mediaIds[part], variant, attempt.profile,
                           replyTo, attempt.holdUntil);
    std::vector<std::string> attachmentIds;
    for (const auto& media : variant.mediaOfPart(static_cast<std::int64_t>(part))) {
      attachmentIds.push_back(media.id);
    }
    // One key per part, text, options, files, hold time and attempt series: every retry of this
    // create sends the same key, so the server answers with the status it already made.
    const std::string key = mastodonIdempotencyKey(attempt.account.id, variant.postId, part,
                                                   attachmentIds, form, variant.attemptSeries);
    const std::string label =
        count > 1 ? "Posting part " + std::to_string(part + 1) + " of " + std::to_string(count)
                  : "Posting";
    Json answer;
    try {
      // A server-held create whose answer is lost is reported as unconfirmed: the engine must
      // not fall back to publishing it from this device while the server may hold a copy.
      answer = context.creating(
          label, [&] { return attempt.api.postStatus(form, key); },
          CreateOptions{.idempotent = !attempt.holdUntil});
    } catch (const std::exception& failure) {
      uploads_.noteFailedCreate(attempt.scope, part, failure);
      throw;
    }

    const std::string given = lenient_json::idText(lenient_json::at(answer, "id"));
    // The server accepted the status: it may be live, so only the user can tell.
    if (given.empty()) {
      throw AdapterException(context.outcomeUnknownError("The server answered without a post id: " +
                                                         boundedText(answer.dump())));
    }
    const auto checked = checkedServerId(given);
    if (!checked) throw AdapterException(refusedPostIdError(context, given));
    const std::string& id = *checked;
    if (attempt.holdUntil) {
      const Json* scheduledAt = lenient_json::at(answer, "scheduled_at");
      const Json* params = lenient_json::at(answer, "params");
      if (scheduledAt != nullptr && scheduledAt->is_string() && params != nullptr &&
          params->is_object()) {
        const Timestamp heldUntil =
            parseTimestamp(scheduledAt->get<std::string>()).value_or(*attempt.holdUntil);
        context.log().info(attempt.profile.domain + " holds the post until " +
                           formatTimestamp(heldUntil) + " (scheduled status " + id + ")");
        uploads_.dropPost(attempt.scope);
        return PostedPart{.id = id, .finished = PublishResult::scheduled(id, heldUntil)};
      }
      context.log().warn(attempt.profile.domain +
                         " ignored scheduled_at and published immediately");
    }
    auto link = lenient_json::text(lenient_json::at(answer, "url"));
    if (!link) link = lenient_json::text(lenient_json::at(answer, "uri"));
    return PostedPart{.id = id, .address = link};
  };

  for (;;) {
    try {
      return create();
    } catch (const HttpFailure& refused) {
      if (refused.response().statusCode != 422 || !attempt.usesKeptMedia) throw;
      if (uploads_.wasUnanswered(attempt.scope, part)) {
        throw AdapterException(KeptUploads::mayBeLiveError(attempt.profile.domain, refused));
      }
      context.log().warn(attempt.profile.domain +
                         " refused a status with media kept from an earlier attempt; "
                         "uploading the files again");
      uploads_.dropPost(attempt.scope);
      attempt.usesKeptMedia = false;
      for (std::size_t j = part; j < count; ++j) {
        attempt.mediaIds[j] = uploadPart(attempt, j, attempt.liveAt(part));
      }
    }
  }
}

std::vector<std::string> MastodonAdapter::uploadPart(Attempt& attempt, std::size_t part,
                                                     std::int64_t live) {
  const KeptUploads::PartUpload done = uploads_.uploadPart(
      attempt.context, attempt.scope, part,
      attempt.variant.mediaOfPart(static_cast<std::int64_t>(part)), attempt.profile.domain,
      [&](const MediaAttachment& media, const MediaFile& file) {
        return uploadOne(attempt, media, file, live);
      });
  attempt.usesKeptMedia = attempt.usesKeptMedia || done.usedKept;
  return done.ids;
}

std::string MastodonAdapter::uploadOne(Attempt& attempt, const MediaAttachment& media,
                                       const MediaFile& file, std::int64_t live) {
  std::optional<std::string> description;
  std::optional<HttpFilePart> cover;
  if (media.isAudio()) {
    if (isBlank(media.altText.value_or(""))) {
      description = media.audioTags ? media.audioTags->artistAndTitle().value_or("") : "";
    }
    if (settings_.audioCover) cover = settings_.audioCover(media, attempt.context);
  }
  const auto limit = attempt.profile.descriptionLimit;
  const auto upload = [&](const std::optional<HttpFilePart>& withCover) {
    if (!uploadsArePublic()) {
      return attempt.api.uploadMedia(media, file.path, limit, description, withCover);
    }
    return attempt.context.creating(
        "Uploading " + media.fileName.value_or(media.id),
        [&] { return attempt.api.uploadMedia(media, file.path, limit, description, withCover); },
        {.countsAsPosted = false, .uploads = true});
  };
  try {
    try {
      return upload(cover);
    } catch (const HttpFailure& failure) {
      const int status = failure.response().statusCode;
      if (!cover || status < 400 || status > 499 || status == 401 || status == 403 ||
          status == 404 || status == 429) {
        throw;
      }
      attempt.context.log().warn(attempt.profile.domain + " refused the upload of " +
                                 media.fileName.value_or(media.id) + " with its cover (HTTP " +
                                 std::to_string(status) + "); trying without the cover");
      return upload(std::nullopt);
    }
  } catch (const std::exception& failure) {
    if (!isBrokenUpload(failure)) throw;
    if (auto explained = sizeLimitExplanation(attempt, media, file.size, failure, live)) {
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

void MastodonAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                     const AccountSecrets& secrets, AdapterContext& context) {
  if (!held.remoteId || held.remoteId->empty()) {
    throw failureOf(PublishErrorKind::platform,
                    "No id was recorded for the scheduled post; remove it on the server itself");
  }
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  requireServerAddress(profile);
  const OAuthTokens tokens = storedTokens(secrets);
  const std::string& id = *held.remoteId;
  if (!checkedServerId(id)) {
    throw failureOf(PublishErrorKind::platform,
                    "The recorded id of the scheduled post is unusable; remove it on the server "
                    "itself");
  }
  if (api(context, profile.instance, tokens.accessToken).deleteScheduledStatus(id)) {
    context.log().info("Removed scheduled post " + id + " from " + profile.domain);
  } else {
    context.log().info("Scheduled post " + id + " was already gone from " + profile.domain);
  }
}

PublishError MastodonAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                           AdapterContext&) const {
  std::optional<std::string> label;
  if (site.step == FailureStep::cancellingScheduled) {
    label = "Removing the scheduled post from " +
            MastodonInstanceProfile::fromConfig(site.account.config).domain;
  }
  return mastodonPublishError(failure, label, site.live, now());
}

}  // namespace tolvara
