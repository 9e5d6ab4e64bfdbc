#include "adapters/art/pixelfed_adapter.h"

#include <chrono>
#include <regex>
#include <typeinfo>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/pixelfed_descriptor.h"
#include "adapters/lenient_json.h"
#include "adapters/mastodon/mastodon_api.h"
#include "adapters/sign_in_policies.h"
#include "auth/jwt_expiry.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "http/http_failure.h"
#include "http/transport_error.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kExampleServer = "pixelfed.social";
constexpr const char* kProjectSite = "https://pixelfed.org";
constexpr std::chrono::milliseconds kLookupTimeout{2000};
constexpr auto kEarlyRenewal = std::chrono::hours(24 * 30);
constexpr auto kTokenLife = std::chrono::hours(24 * 365);

std::string valueOf(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

AdapterException authFailure(std::string message) {
  return AdapterException(PublishError{
      .kind = PublishErrorKind::auth, .message = std::move(message), .retryable = false});
}

[[noreturn]] void refuseOtherSoftware(const std::string& host,
                                      const MastodonInstanceProfile& profile) {
  throw ConnectException(host + " runs " + profile.softwareLabel() +
                             ", not Pixelfed. Add it as a Mastodon account "
                             "instead.",
                         "instance");
}

ConnectField instanceField() {
  return ConnectField{.key = "instance",
                      .label = "Server address",
                      .kind = FieldKind::url,
                      .required = true,
                      .help = std::string("The Pixelfed server your account lives on, e.g. `") +
                              kExampleServer + "`. You can also paste your full handle (`@you@" +
                              kExampleServer + "`).",
                      .placeholder = kExampleServer};
}

}  // namespace

PixelfedAdapter::PixelfedAdapter() : MastodonAdapter() {}

PixelfedAdapter::PixelfedAdapter(MastodonAdapterSettings settings)
    : MastodonAdapter(std::move(settings)) {}

PlatformDescriptor PixelfedAdapter::makeDescriptor() const {
  MastodonInstanceProfile empty;
  empty.software = "pixelfed";
  return pixelfedDescriptorFor(empty);
}

std::optional<PlatformDescriptor> PixelfedAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return pixelfedDescriptorFor(MastodonInstanceProfile::fromConfig(account.config));
}

std::vector<ConnectSpec> PixelfedAdapter::connectSpecs() const {
  ConnectSpec open{
      .tier = PlatformTier::openApi,
      .fields =
          {instanceField(),
           ConnectField{.key = "access_token",
                        .label = "Personal access token (optional)",
                        .kind = FieldKind::password,
                        .required = false,
                        .help = "Leave empty to sign in through the browser. Or create one on "
                                "your server under Settings > Applications > Personal Access "
                                "Tokens with the scopes `read` and `write`, and paste it here.",
                        .secret = true},
           ConnectField{.key = "token_end_date",
                        .label = "Token end date (optional)",
                        .kind = FieldKind::text,
                        .required = false,
                        .help = "Only with a personal access token. Leave empty and TOLVARA "
                                "reads the date from the token, or counts one year from today "
                                "(how long Pixelfed tokens last). TOLVARA warns you two weeks "
                                "before it ends.",
                        .placeholder = "YYYY-MM-DD"},
           ConnectField{.key = "client_id",
                        .label = "Client ID (advanced, optional)",
                        .kind = FieldKind::text,
                        .required = false,
                        .help = "Only needed if your server does not let apps register "
                                "themselves. Create an app on your server with the scopes `read "
                                "write` and the redirect URI shown above, then paste its client "
                                "ID here."},
           ConnectField{.key = "client_secret",
                        .label = "Client secret (advanced, optional)",
                        .kind = FieldKind::password,
                        .required = false,
                        .help = "The client secret of the app you created yourself. Leave empty "
                                "to let TOLVARA register itself.",
                        .secret = true}},
      .usesBrowser = true,
      .intro =
          "**No developer account needed.** Type the address of your Pixelfed server and press "
          "Connect. TOLVARA registers itself on that server as an app called \"TOLVARA\", opens "
          "your browser, and you approve it there (sign in first if asked).\n\n"
          "TOLVARA asks for `read write`, the permission Pixelfed accepts, and uses it only to "
          "publish your posts.\n\n"
          "**Or paste a personal access token** instead of using the browser: on your server "
          "open **Settings > Applications > Personal Access Tokens**, create one with `read` and "
          "`write`, and paste it below.",
      // This desktop signs in through the loopback relay, so that is the address to register.
      .redirectNote = "Registered automatically: " + std::string(kLoopbackRedirect) +
                      ". If you enter your own client ID, register that same address in the app "
                      "you created on your server.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {instanceField(),
                 ConnectField{.key = "handle",
                              .label = "Your handle (optional)",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only used as a label in TOLVARA.",
                              .placeholder = std::string("@you@") + kExampleServer}},
      .usesBrowser = false,
      .intro =
          "TOLVARA will not sign in. When you publish, it opens your server's **Create New "
          "Post** page and puts your caption on the clipboard. You add your images and press "
          "**Post** yourself.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {open, handoff};
}

// ---- Sign-in ----

bool PixelfedAdapter::usesPersonalToken(const ConnectedAccount& account) {
  return lenient_json::text(lenient_json::at(account.config, "authMethod")) == "token";
}

std::string PixelfedAdapter::personalToken(const std::string& raw) {
  static const std::regex bearer("^bearer\\s+", std::regex::icase);
  const std::string trimmed = trimSpace(raw);
  return trimSpace(
      std::regex_replace(trimmed, bearer, "", std::regex_constants::format_first_only));
}

std::optional<Timestamp> PixelfedAdapter::parseTokenEndDate(const std::string& raw, Timestamp now) {
  const std::string text = trimSpace(raw);
  if (text.empty()) return std::nullopt;
  const auto refuse = [] {
    throw ConnectException(
        "Enter the token's end date as YYYY-MM-DD, for example 2027-11-16, or leave it empty.",
        "token_end_date");
  };
  std::optional<Timestamp> end;
  static const std::regex day("^(\\d{4})-(\\d{2})-(\\d{2})$");
  std::smatch parts;
  if (std::regex_match(text, parts, day)) {
    // A day that does not exist (February 30) is refused rather than moved into March.
    const std::chrono::year_month_day date{std::chrono::year(std::stoi(parts[1].str())),
                                           std::chrono::month(std::stoul(parts[2].str())),
                                           std::chrono::day(std::stoul(parts[3].str()))};
    if (!date.ok()) refuse();
    end = Timestamp(std::chrono::sys_days(date));
  } else if (text.find('T') != std::string::npos) {
    end = parseTimestamp(text);
  }
  if (!end) refuse();
  if (*end <= now) {
    throw ConnectException(
        "That end date has passed, so the token no longer works. Create a new one.",
        "token_end_date");
  }
  return end;
}

PixelfedTokenEnd PixelfedAdapter::personalTokenEnd(const std::string& token,
                                                   std::optional<Timestamp> entered,
                                                   Timestamp now) {
  const std::optional<Timestamp> server = jwtSignInEnd(token, now);
  if (entered && (!server || *entered < *server)) {
    return {*entered, SignInDateSource::userEntered};
  }
  if (server) return {*server, SignInDateSource::serverReported};
  return {now + kTokenLife, SignInDateSource::computed};
}

std::string PixelfedAdapter::personalTokenEndedMessage(const std::string& server) {
  return "Your Pixelfed personal access token has ended. Create a new one on " + server +
         " under Settings > Applications > Personal Access Tokens (read and write), then "
         "reconnect the account with it.";
}

std::optional<MastodonInstanceProfile> PixelfedAdapter::softwareOf(const std::string& address,
                                                                   AdapterContext& context) {
  try {
    const MastodonApi discovery = api(context, address);
    auto profile = discovery.fetchInstance(kLookupTimeout);
    if (!profile) return std::nullopt;
    if (auto software = discovery.fetchNodeInfoSoftware()) {
      profile = profile->withSoftware(software->name, software->version);
    }
    return profile;
  } catch (const std::exception&) {
    // Unreadable: the Mastodon sign-in that follows says what is wrong with the server.
    context.throwIfCancelled();
    return std::nullopt;
  }
}

ConnectResult PixelfedAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  std::string address;
  try {
    address = MastodonInstanceProfile::normalizeInstance(valueOf(values, "instance"));
  } catch (const InstanceAddressError& error) {
    throw ConnectException(error.what(), "instance");
  }
  const std::string token = personalToken(valueOf(values, "access_token"));
  if (tier == PlatformTier::openApi && !token.empty()) {
    return connectPersonalToken(address, token, values, context);
  }
  if (const auto profile = softwareOf(address, context); profile && !profile->isPixelfed()) {
    refuseOtherSoftware(urlHost(address), *profile);
  }
  return MastodonAdapter::connect(tier, values, context);
}

ConnectResult PixelfedAdapter::connectPersonalToken(const std::string& address,
                                                    const std::string& token,
                                                    const FormValues& values,
                                                    AdapterContext& context) {
  const Timestamp started = now();
  const std::optional<Timestamp> entered =
      parseTokenEndDate(valueOf(values, "token_end_date"), started);
  const std::string host = urlHost(address);
  try {
    context.progress("Looking up " + host);
    const MastodonApi discovery = api(context, address);
    auto profile = discovery.fetchInstance(kLookupTimeout);
    if (!profile) {
      throw ConnectException(host + " does not look like a Pixelfed server (no /api/v1/instance).",
                             "instance");
    }
    if (auto software = discovery.fetchNodeInfoSoftware()) {
      profile = profile->withSoftware(software->name, software->version);
    }
    if (!profile->isPixelfed()) refuseOtherSoftware(host, *profile);

    context.progress("Checking your token");
    Json me;
    try {
      me = api(context, profile->instance, token).verifyCredentials(kLookupTimeout);
    } catch (const HttpFailure& failure) {
      const int status = failure.response().statusCode;
      if (status == 401) {
        throw ConnectException(
            host +
                " did not accept this token (HTTP 401). Check that you copied all of it, and that "
                "it was not revoked and has not ended. If it has, create a new one under Settings "
                "> Applications > Personal Access Tokens.",
            "access_token");
      }
      if (status == 403) {
        throw ConnectException(host +
                                   " refused to show your profile with this token (HTTP 403). "
                                   "Create a token with the scopes `read` and `write`.",
                               "access_token");
      }
      throw;
    }

    std::string user = lenient_json::text(lenient_json::at(me, "username")).value_or("");
    if (user.empty()) user = lenient_json::text(lenient_json::at(me, "acct")).value_or("");
    if (user.empty()) user = "unknown";
    const std::string shown =
        trimSpace(lenient_json::text(lenient_json::at(me, "display_name")).value_or(""));
    const PixelfedTokenEnd end = personalTokenEnd(token, entered, started);

    ConnectedAccount account;
    account.id = uuidV4();
    account.platformId = descriptor().id;
    account.tier = PlatformTier::openApi;
    account.displayName = (shown.empty() ? user : shown) + " (" + profile->domain + ")";
    account.handle = "@" + user + "@" + profile->domain;
    account.avatarUrl = lenient_json::text(lenient_json::at(me, "avatar"));
    account.profileUrl = lenient_json::text(lenient_json::at(me, "url"));
    account.createdAt = started;
    Json config = profile->toConfig();
    config["remoteAccountId"] = lenient_json::idText(lenient_json::at(me, "id"));
    config["authMethod"] = "token";
    account.config = config;

    const OAuthTokens tokens{.accessToken = token, .expiresAt = end.end, .tokenType = "Bearer"};
    AccountSecrets secrets = tokens.toSecrets();
    secrets[sign_in_keys::kExpiresAtSource] = std::string(enumName(end.source));
    return ConnectResult{.account = account, .secrets = secrets};
  } catch (const HttpFailure& failure) {
    throw ConnectException(
        MastodonApi::mapFailure(failure, "Connecting to " + host, now()).message);
  } catch (const TimeoutFailure&) {
    throw ConnectException(host + " did not answer in time. Check the address and your connection.",
                           "instance");
  } catch (const ConnectionFailed& failure) {
    throw ConnectException("Could not reach " + host + ": " + failure.message(), "instance");
  }
}

std::optional<AccountSecrets> PixelfedAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  if (usesPersonalToken(account)) {
    const auto token = secrets.find(sign_in_keys::kAccessToken);
    if (token == secrets.end() || token->second.empty()) {
      throw authFailure("No access token stored for this account. Reconnect it.");
    }
    if (const auto expiry = jwtExpiry(token->second); expiry && *expiry <= now()) {
      const std::string server =
          lenient_json::text(lenient_json::at(account.config, "domain")).value_or("your server");
      throw authFailure(personalTokenEndedMessage(server.empty() ? "your server" : server));
    }
    return std::nullopt;
  }
  if (!renewsEarly(account, secrets, now())) {
    return MastodonAdapter::refreshSecrets(account, secrets, context);
  }
  try {
    return renewToken(account, secrets, *OAuthTokens::fromSecrets(secrets), context);
  } catch (const AdapterException& failure) {
    const PublishErrorKind kind = failure.error().kind;
    if (kind == PublishErrorKind::auth || kind == PublishErrorKind::cancelled) throw;
    context.log().warn("The early Pixelfed renewal failed; the current token still works: " +
                       failure.error().message);
  } catch (const std::exception& failure) {
    context.throwIfCancelled();
    context.log().warn(
        std::string("The early Pixelfed renewal failed; the current token still works (") +
        typeid(failure).name() + ")");
  }
  return std::nullopt;
}

bool PixelfedAdapter::renewsEarly(const ConnectedAccount& account, const AccountSecrets& secrets,
                                  Timestamp at) const {
  if (account.tier == PlatformTier::handoff) return false;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens || tokens->isExpired(at, std::chrono::seconds(0))) return false;
  if (!tokens->isExpired(at, std::chrono::duration_cast<std::chrono::seconds>(kEarlyRenewal))) {
    return false;
  }
  if (!tokens->refreshToken || tokens->refreshToken->empty()) return false;
  const auto clientId = secrets.find("client_id");
  return clientId != secrets.end() && !clientId->second.empty();
}

std::optional<bool> PixelfedAdapter::rotatesRefreshTokensFor(
    const ConnectedAccount& account) const {
  return account.tier != PlatformTier::handoff && !usesPersonalToken(account);
}

SignInPolicy PixelfedAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::pixelfed(account);
}

// ---- Caption, checks, publishing, hand-off ----

PostVariant PixelfedAdapter::captionVariant(const PostVariant& variant) {
  const std::string title = trimSpace(variant.title.value_or(""));
  const std::string text = trimSpace(variant.text);
  std::string caption = variant.text;
  if (!title.empty() && text.rfind(title, 0) != 0) {
    caption = text.empty() ? title : title + "\n\n" + variant.text;
  }
  const bool mature = variant.artwork && variant.artwork->maturity != ArtworkMaturity::general;
  PostVariant out = variant.copyWith({.text = caption, .sensitive = variant.sensitive || mature});
  return out;
}

std::vector<ValidationIssue> PixelfedAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues;
  for (ValidationIssue& issue : MastodonAdapter::validate(captionVariant(variant), account)) {
    // The share page and its media limits are Mastodon's alone, and the artwork checks below
    // word the missing picture for an art site.
    if (issue.code == "media.required" || issue.code == "handoff.no_share_page" ||
        issue.code == "handoff.media") {
      continue;
    }
    issues.push_back(std::move(issue));
  }
  for (ValidationIssue& issue : artworkIssues(variant, descriptorForAccount(account))) {
    issues.push_back(std::move(issue));
  }
  return issues;
}

PublishResult PixelfedAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::handoff) {
    if (auto rejected = artworkRejection(artworkIssues(variant, descriptorForAccount(account)))) {
      return PublishResult::failure(*rejected);
    }
  }
  return MastodonAdapter::publishPost(captionVariant(variant), account, secrets, context);
}

std::optional<HandoffPlan> PixelfedAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  const auto profile = MastodonInstanceProfile::fromConfig(account.config);
  const bool hasServer = !profile.instance.empty();
  const std::string server = hasServer ? profile.domain : "your Pixelfed server";
  const PostVariant captioned = captionVariant(variant);
  const std::string caption = trimSpace(captioned.text);
  const std::size_t n = variant.media.size();
  bool anyVideo = false;
  for (const MediaAttachment& media : variant.media) anyVideo = anyVideo || media.isVideo();
  const std::string noun = anyVideo ? "files" : "images";
  const std::string pronoun = n == 1 ? "it" : "them";

  std::vector<std::string> steps{"The **Create New Post** page on " + server +
                                 " opens (sign in if asked)."};
  if (n == 0) {
    steps.push_back("Pixelfed needs an image: add one in TOLVARA first, or pick it there.");
  } else {
    const std::string what = n == 1 ? (variant.media.front().isVideo() ? "video" : "image")
                                    : std::to_string(n) + " " + noun;
    steps.push_back("Add your " + what + ": click **Save media to Downloads** here, then pick " +
                    pronoun + " in the file picker.");
  }
  if (!caption.empty()) steps.push_back("Paste the caption (it is on the clipboard).");
  if (captioned.sensitive) steps.push_back("Turn on **Sensitive** (contains NSFW content).");
  const std::string warning = trimSpace(variant.contentWarning.value_or(""));
  if (!warning.empty()) steps.push_back("Add the content warning \"" + warning + "\".");
  steps.push_back("Press **Post**.");

  HandoffPlan plan;
  plan.platformId = descriptor().id;
  plan.steps = numberedSteps(steps);
  if (!caption.empty()) {
    plan.text = caption;
    plan.clipboardText = caption;
  }
  plan.media = variant.media;
  plan.method = n > 0 ? HandoffMethod::shareSheet : HandoffMethod::manual;
  plan.webAddress = hasServer ? profile.endpoint("/i/compose") : std::string(kProjectSite);
  if (n > 0) {
    plan.note =
        "Add the " + noun + " on the Create New Post page; the caption is on the clipboard.";
  }
  return plan;
}

}  // namespace tolvara
