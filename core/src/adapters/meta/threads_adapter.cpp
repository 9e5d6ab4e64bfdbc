#include "adapters/meta/threads_adapter.h"

#include <algorithm>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "adapters/thread_posting.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/sign_in_redirect.h"
#include "characters/grapheme_clusters.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

const std::vector<std::string> kReplyControls{"everyone", "accounts_you_follow", "mentioned_only",
                                              "parent_post_author_only", "followers_only"};

bool isReplyControl(const std::string& value) {
  return std::find(kReplyControls.begin(), kReplyControls.end(), value) != kReplyControls.end();
}

std::string threadsFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::vector<std::string> partsOf(const PostVariant& variant) {
  return variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
}

// The part the link goes with: the first that holds it, else the first.
std::optional<std::size_t> linkPart(const PostVariant& variant,
                                    const std::vector<std::string>& parts) {
  const std::string link = variant.link.value_or("");
  if (link.empty()) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].find(link) != std::string::npos) return i;
  }
  return 0;
}

AdapterException threadsFailure(PublishErrorKind kind, std::string message) {
  return AdapterException(PublishError{.kind = kind, .message = std::move(message)});
}

bool isEmojiCodePoint(char32_t c) {
  return c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x200D || c == 0x20E3;
}

}  // namespace

ThreadsAdapter::ThreadsAdapter() : ThreadsAdapter(ThreadsSettings{}) {}

ThreadsAdapter::ThreadsAdapter(ThreadsSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor ThreadsAdapter::makeDescriptor() const {
  PlatformDescriptor d;
  d.id = "threads";
  d.displayName = "Threads";
  d.iconKey = "threads";
  d.homepage = webRoot();
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;
  TextRules& text = d.text;
  text.maxLength = 500;
  text.counting = CountingRule::utf16;
  text.threads = true;
  text.hashtags = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "500 characters per post; Meta counts emoji as their UTF-8 byte length. One optional topic "
      "tag per post (extra \"topic_tag\"); at most 5 links.";
  MediaRules& m = d.media;
  m.maxImages = 20;
  m.maxVideos = 20;
  m.mixedMedia = true;
  m.imageMaxBytes = 8'388'608;
  m.videoMaxBytes = 1'073'741'824;
  m.maxVideoSeconds = 300;
  m.imageTypes = {"image/jpeg", "image/png"};
  m.videoTypes = {"video/mp4", "video/quicktime"};
  m.altText = true;
  m.needsPublicUrl = true;
  m.note =
      "JPEG/PNG up to 8 MB (320-1440 px wide, aspect ratio up to 10:1); MP4/MOV up to 1 GB and 5 "
      "minutes. Up to 20 items in a carousel. Meta downloads media from a public URL, so a media "
      "host is required.";
  m.audioAsVideo = true;
  m.paragraphMediaStyle = ParagraphMediaStyle::none;
  d.quotas = {QuotaRule{.id = "threads.posts_per_day",
                        .limit = 250,
                        .window = hours(24),
                        .note = "posts per 24 hours (Threads API publishing limit; a carousel "
                                "counts once)",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any Threads profile works. For automatic posting you create your own free Meta developer "
      "app with the \"Access the Threads API\" use case and add your profile as its Threads "
      "Tester, so no App Review is needed.";
  d.pricing =
      "The Threads API is free. Each profile can publish up to 250 posts per day through it; "
      "images and videos must first be uploaded to a public media host you configure.";
  d.docsPath = "docs/platforms/threads.md";
  PostOption reply;
  reply.id = "reply_control";
  reply.label = "Who can reply";
  reply.kind = PostOptionKind::choice;
  reply.choices = {{"accounts_you_follow", "Accounts you follow"},
                   {"followers_only", "Your followers"},
                   {"mentioned_only", "Only people you mention"},
                   {"parent_post_author_only", "Only you"}};
  reply.defaultLabel = "Everyone";
  reply.scope = PostOptionScope::postOrAccount;
  reply.condition = "Only you: posting through your own keys; the hand-off cannot set it.";
  reply.apiField = "reply_control";
  PostOption topic;
  topic.id = "topic_tag";
  topic.label = "Topic";
  topic.kind = PostOptionKind::text;
  topic.help = "One topic per post: 1 to 50 characters, without periods or ampersands.";
  topic.hint = "e.g. Photography";
  topic.apiField = "topic_tag";
  d.options = {reply, topic};
  return d;
}

std::vector<ConnectSpec> ThreadsAdapter::connectSpecs() const {
  ConnectSpec own;
  own.tier = PlatformTier::byokApi;
  own.usesBrowser = true;
  own.fixedRedirectUri = kSuggestedRedirect;
  own.fields = {
      ConnectField{.key = "access_token",
                   .label = "Access token from the User Token Generator",
                   .kind = FieldKind::password,
                   .help = "**Recommended.** Use cases > Access the Threads API > **Settings** > "
                           "User Token Generator > **Generate Access Token**, for a public "
                           "profile that has accepted its Threads Tester invite. The token is "
                           "long-lived; TOLVARA checks it and renews it before it expires (60 "
                           "days). With a token, the fields below can stay empty.",
                   .secret = true},
      ConnectField{.key = "app_id",
                   .label = "Threads app ID",
                   .help = "Use cases > Access the Threads API > **Settings** > Threads app ID "
                           "(not the Facebook App ID). Only needed for browser sign-in.",
                   .placeholder = "1234567890123456"},
      ConnectField{.key = "app_secret",
                   .label = "Threads app secret",
                   .kind = FieldKind::password,
                   .help = "Same Settings page, next to the Threads app ID (click **Show**). "
                           "Needed for browser sign-in. Not needed for a User Token Generator "
                           "token (already long-lived); TOLVARA only asks for it if a pasted "
                           "token lasts about an hour. Stays on this device.",
                   .secret = true},
      ConnectField{.key = "redirect_uri",
                   .label = "Redirect URI you registered",
                   .kind = FieldKind::url,
                   .help = "Only for browser sign-in. Must match the address under Redirect "
                           "Callback URLs (some screens: Client OAuth Settings) exactly (watch "
                           "for a trailing slash) and start with https://.",
                   .defaultValue = kSuggestedRedirect}};
  const std::string dev = settings_.hosts.developers;
  own.intro =
      "**Post to your Threads profile through your own free Meta app** (about 10 minutes, "
      "once). Any Threads profile works; no App Review.\n\n"
      "1. Open <" +
      dev +
      "/apps/creation/>, pick the use case **Access the Threads API** (add "
      "**Manage messaging & content on Instagram** too if you want one app for both) and finish "
      "the wizard. No business portfolio? Pick **I don't want to connect a business portfolio "
      "yet**.\n"
      "2. **Use cases > Access the Threads API > Customize**: click **Add** next to "
      "`threads_content_publish` (`threads_basic` is already \"Ready for testing\").\n"
      "3. **App roles > Roles > Add People**, choose **Threads Tester** and enter your Threads "
      "username. Accept the invite in Threads: **Settings > Account > Website permissions > "
      "Invites**.\n"
      "4. Back in the use case open **Settings**. Below the app ID and secret, the **User Token "
      "Generator** lists your profile: click **Generate Access Token**, allow access in the "
      "pop-up, copy the token and paste it into the first field below. Your profile must be "
      "**public**. The token is long-lived (60 days) and TOLVARA renews it, so the app ID and "
      "secret can stay empty.\n"
      "5. For images and videos, pick a **media host** in TOLVARA **Settings > Media hosting** "
      "(text-only posts need none). **Litterbox** needs no setup and is fine to start; for "
      "regular posting a bucket you own (Backblaze B2, Cloudflare R2, Amazon S3) is more "
      "reliable. The **Guide** button there explains each host.\n\n"
      "**Browser sign-in instead of a token:** on the same Settings page add "
      "`https://127.0.0.1:52771/callback` under **Redirect Callback URLs** (some screens: "
      "**Client OAuth Settings**), put the same address in **Uninstall Callback URL** and "
      "**Delete Callback URL**, click **Save**, copy the **Threads app ID** and **Threads app "
      "secret** (not the Facebook App ID) into the fields below and press **Sign in**. After you "
      "allow access, paste the whole address of the page that does not load "
      "(`https://127.0.0.1:52771/callback?code=...`).\n";
  own.redirectNote =
      "Register exactly https://127.0.0.1:52771/callback in your app under Use cases > Access "
      "the Threads API > Settings > Redirect Callback URLs (called Client OAuth Settings on some "
      "screens). Not needed when you paste a token.";
  ConnectSpec handoff;
  handoff.tier = PlatformTier::handoff;
  handoff.loopbackRedirect = true;
  handoff.customSchemeRedirect = true;
  handoff.fields = {ConnectField{.key = "username",
                                 .label = "Threads username (optional)",
                                 .help = "Only used to label this account in TOLVARA.",
                                 .placeholder = "yourname"}};
  handoff.intro =
      "**Hand-off: no developer app needed.** TOLVARA opens the Threads composer on the web with "
      "your text\nalready filled in and you click **Post** yourself.\nImages and videos cannot "
      "be prefilled on the web; you drag them into the composer.\n";
  return {own, handoff};
}

SignInPolicy ThreadsAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::threadsFor(account);
}

ThreadsApi ThreadsAdapter::clientFor(AdapterContext& context, const std::string& token) const {
  const auto sleeper = settings_.sleeper;
  return ThreadsApi(
      context.http(), settings_.hosts.threadsGraph, token,
      [&context, sleeper](std::chrono::microseconds d) { context.wait(d, sleeper); },
      context.log());
}

// ---- Sign-in ----

ConnectResult ThreadsAdapter::accountFor(const Json& profile, const std::string& fallbackUserId,
                                         Json config, const OAuthTokens& tokens, Timestamp issued,
                                         const std::string& appSecret) const {
  // The user id goes into the path of every create: one that is no single path segment counts
  // as none.
  std::string userId =
      checkedServerId(lenient_json::idText(lenient_json::at(profile, "id"))).value_or("");
  if (userId.empty()) userId = checkedServerId(fallbackUserId).value_or("");
  if (userId.empty()) throw ConnectException("Threads did not return your user id");
  const auto username = lenient_json::text(lenient_json::at(profile, "username"));
  ConnectedAccount account;
  account.id = "threads:" + userId;
  account.platformId = "threads";
  account.tier = PlatformTier::byokApi;
  account.createdAt = now();
  account.displayName = username ? "@" + *username + " (Threads)" : "Threads";
  if (username) {
    account.handle = "@" + *username;
    account.profileUrl = webRoot() + "@" + *username;
  }
  account.avatarUrl = lenient_json::text(lenient_json::at(profile, "threads_profile_picture_url"));
  config["user_id"] = userId;
  if (username) config["username"] = *username;
  account.config = config;
  AccountSecrets secrets = tokens.toSecrets();
  secrets["token_issued_at"] = formatTimestamp(issued);
  if (!appSecret.empty()) secrets["app_secret"] = appSecret;
  return ConnectResult{.account = account, .secrets = secrets};
}

ConnectResult ThreadsAdapter::connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    std::string username = threadsFormValue(values, "username");
    if (!username.empty() && username.front() == '@') username.erase(0, 1);
    ConnectedAccount account;
    std::string lower = username;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    account.id = "threads-handoff:" + (username.empty() ? uuidV4() : lower);
    account.platformId = "threads";
    account.tier = PlatformTier::handoff;
    account.displayName =
        username.empty() ? "Threads (hand-off)" : "@" + username + " (Threads hand-off)";
    if (!username.empty()) {
      account.handle = "@" + username;
      account.profileUrl = webRoot() + "@" + username;
    }
    account.createdAt = now();
    account.config = username.empty() ? Json::object() : Json{{"username", username}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Threads does not support the " + std::string(enumLabel(tier)) +
                           " tier");
  }
  const std::string appId = threadsFormValue(values, "app_id");
  const std::string appSecret = threadsFormValue(values, "app_secret");
  const std::string token = threadsFormValue(values, "access_token");
  if (!appId.empty() &&
      !std::all_of(appId.begin(), appId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw ConnectException(
        "The Threads app ID is a number (copy it from Use cases > Access the Threads API > "
        "Settings)",
        "app_id");
  }
  if (!token.empty()) return connectWithToken(token, appId, appSecret, context);
  if (appId.empty()) {
    throw ConnectException(
        "Enter your Threads app ID, or paste a token from the User Token Generator", "app_id");
  }
  if (appSecret.empty()) throw ConnectException("Enter your Threads app secret", "app_secret");
  return connectWithBrowser(appId, appSecret, threadsFormValue(values, "redirect_uri"), context);
}

ConnectResult ThreadsAdapter::connectWithToken(const std::string& token, const std::string& appId,
                                               const std::string& appSecret,
                                               AdapterContext& context) const {
  const Timestamp at = now();
  context.progress("Checking the Threads token");
  Json profile;
  try {
    profile = clientFor(context, token).me();
  } catch (const AdapterException& refused) {
    throw ConnectException("Threads did not accept the token: " + refused.error().message +
                               ". Generate a new one and paste all of it.",
                           "access_token");
  }
  const auto info =
      ThreadsApi::debugToken(context.http(), settings_.hosts.threadsGraph, token, context.log());
  if (info && !info->valid) {
    throw ConnectException("Threads says this token is no longer valid; generate a new one.",
                           "access_token");
  }
  if (info && !info->scopes.empty() &&
      std::find(info->scopes.begin(), info->scopes.end(), "threads_content_publish") ==
          info->scopes.end()) {
    throw ConnectException(
        "This token cannot publish: add threads_content_publish under Use cases > Access the "
        "Threads API > Customize, then generate a new token.",
        "access_token");
  }
  OAuthTokens tokens{.accessToken = token,
                     .expiresAt = info ? info->expiresAt : std::nullopt,
                     .tokenType = "Bearer"};
  Timestamp issued = info && info->issuedAt ? *info->issuedAt : at;
  const bool shortLived = info && info->expiresAt && *info->expiresAt < at + hours(24);
  if (shortLived && appSecret.empty()) {
    throw ConnectException(
        "This token only lasts about an hour. Also enter the Threads app secret so TOLVARA can "
        "swap it for a 60-day token.",
        "app_secret");
  }
  if (shortLived || (!info && !appSecret.empty())) {
    context.progress("Exchanging for a 60-day token");
    try {
      tokens = ThreadsApi::exchangeForLongLived(context.http(), settings_.hosts.threadsGraph,
                                                appSecret, at, token);
      issued = at;
    } catch (const HttpFailure& refused) {
      const std::string said = threadsErrorFrom(refused).message;
      if (shortLived) {
        throw ConnectException("Threads would not swap the token for a 60-day one (" + said +
                                   "). Check the Threads app secret.",
                               "app_secret");
      }
      context.log().debug("Threads kept the pasted token as is: " + said);
    } catch (const AdapterException& refused) {
      if (shortLived) {
        throw ConnectException("Threads did not return a 60-day token: " + refused.error().message);
      }
      context.log().debug("Threads kept the pasted token as is: " + refused.error().message);
    }
  }
  Json config = Json::object();
  if (!appId.empty()) config["app_id"] = appId;
  config["token_source"] = "pasted";
  return accountFor(profile, info ? info->userId.value_or("") : "", config, tokens, issued,
                    appSecret);
}

ConnectResult ThreadsAdapter::connectWithBrowser(const std::string& appId,
                                                 const std::string& appSecret,
                                                 const std::string& redirectInput,
                                                 AdapterContext& context) const {
  std::string redirect = redirectInput.empty() ? kSuggestedRedirect : redirectInput;
  const auto parsed = Url::parse(redirect);
  if (!parsed || parsed->scheme != "https" || parsed->host.empty()) {
    throw ConnectException("Meta only accepts redirect URIs that start with https://",
                           "redirect_uri");
  }
  redirect = chooseRedirectUri(false, false, redirect);
  const OAuth2Client client{
      .authorizationEndpoint = settings_.hosts.threadsAuthorize + "/oauth/authorize",
      .tokenEndpoint = settings_.hosts.threadsGraph + "/oauth/access_token",
      .clientId = appId,
      .clientSecret = appSecret,
      .scopes = {"threads_basic", "threads_content_publish"},
      .scopeSeparator = ",",
      .usePkce = false,
      .clientAuth = ClientAuth::body};
  if (!context.authBroker()) throw ConnectException("Browser sign-in is not available here");
  const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
  const std::string landed =
      context.authBroker()->authorize(request.url, redirect, std::chrono::minutes(10));
  const auto url = Url::parse(trimSpace(landed));
  QueryParameters params = url ? url->queryParameters() : QueryParameters{};
  if (params.empty() && url && url->fragment && !url->fragment->empty()) {
    params = parseQueryString(*url->fragment);
  }
  if (auto error = parameter(params, "error")) {
    if (*error == "access_denied") throw AuthCancelled("You declined access on Threads");
    throw ConnectException("Threads refused the sign-in: " +
                           parameter(params, "error_description")
                               .value_or(parameter(params, "error_reason").value_or(*error)));
  }
  // The state must come back; an address without it could carry someone else's code.
  if (!stateMatches(params, request.state)) {
    throw ConnectException(
        "The pasted address belongs to a different sign-in attempt; please try again");
  }
  std::string code = trimSpace(parameter(params, "code").value_or(""));
  if (code.size() >= 2 && code.compare(code.size() - 2, 2, "#_") == 0) code.resize(code.size() - 2);
  if (code.empty()) {
    throw ConnectException(
        "No sign-in code found. Paste the whole address your browser landed on.");
  }
  const Timestamp at = now();
  OAuthTokens shortLived;
  std::string grantedUser;
  try {
    shortLived = client.exchangeCode(context.http(), code, redirect, at);
    // Threads names the user with the code; the profile read may leave the id out.
    grantedUser = lenient_json::idText(lenient_json::at(shortLived.raw, "user_id"));
  } catch (const OAuthException& refused) {
    throw ConnectException(
        "Threads refused the sign-in code (" +
        refused.description().value_or(refused.error().value_or(refused.message())) +
        "). Check the app ID/secret and that the redirect URI matches exactly, then try again "
        "with a fresh code.");
  }
  try {
    const OAuthTokens tokens = ThreadsApi::exchangeForLongLived(
        context.http(), settings_.hosts.threadsGraph, appSecret, at, shortLived.accessToken);
    const Json profile = clientFor(context, tokens.accessToken).me();
    const Json config{{"app_id", appId}, {"redirect_uri", redirect}, {"token_source", "oauth"}};
    return accountFor(profile, grantedUser, config, tokens, at, appSecret);
  } catch (const HttpFailure& refused) {
    throw ConnectException("Threads did not accept the token: " +
                           threadsErrorFrom(refused).message);
  } catch (const AdapterException& refused) {
    throw ConnectException("Threads did not accept the token: " + refused.error().message);
  }
}

std::optional<AccountSecrets> ThreadsAdapter::refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens)
    throw threadsFailure(PublishErrorKind::auth, "Threads is not connected; reconnect the account");
  if (tokens->isExpired(now(), seconds(0))) {
    throw threadsFailure(
        PublishErrorKind::auth,
        "Your Threads sign-in expired (tokens last 60 days without use); reconnect the "
        "account");
  }
  if (const auto issued = secrets.find("token_issued_at"); issued != secrets.end()) {
    if (auto at = parseTimestamp(issued->second); at && *at > now() - hours(24))
      return std::nullopt;
  }
  context.log().debug("Refreshing Threads long-lived token");
  try {
    const OAuthTokens fresh = ThreadsApi::refreshLongLived(
        context.http(), settings_.hosts.threadsGraph, tokens->accessToken, now());
    AccountSecrets base = secrets;
    base["token_issued_at"] = formatTimestamp(now());
    return fresh.toSecrets(base);
  } catch (const HttpFailure& refused) {
    const PublishError error = threadsErrorFrom(refused, "Refreshing the Threads token");
    if (error.kind == PublishErrorKind::auth) throw AdapterException(error);
    context.log().warn("Threads token refresh failed; using the current token: " + error.message);
  } catch (const AdapterException& refused) {
    context.log().warn("Threads token refresh failed; using the current token: " +
                       refused.error().message);
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& refused) {
    context.log().warn("Threads token refresh failed; using the current token (" +
                       std::string(typeid(refused).name()) + ")");
  }
  return std::nullopt;
}

std::optional<AccountSecrets> ThreadsAdapter::renewSignInNow(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) {
  return refreshSecrets(account, secrets, context);
}

std::optional<SignInServerRead> ThreadsAdapter::readSignIn(
    const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
    AdapterContext* context) {
  if (account.tier != PlatformTier::byokApi || context == nullptr) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return std::nullopt;
  const auto info = ThreadsApi::debugToken(context->http(), settings_.hosts.threadsGraph,
                                           tokens->accessToken, context->log());
  if (!info) return std::nullopt;
  return SignInServerRead{.readAt = now(),
                          .expiresAt = info->expiresAt,
                          .dataAccessExpiresAt = info->dataAccessExpiresAt,
                          .isValid = info->valid};
}

// ---- Checks and hand-off ----

std::int64_t ThreadsAdapter::metaCount(const std::string& text) {
  std::int64_t count = 0;
  for (const std::string& cluster : graphemeClusters(std::string_view(text))) {
    const std::u32string points = toUtf32(cluster);
    if (std::any_of(points.begin(), points.end(), isEmojiCodePoint)) {
      count += static_cast<std::int64_t>(cluster.size());
    } else {
      count += static_cast<std::int64_t>(utf16Length(cluster));
    }
  }
  return count;
}

std::optional<std::string> ThreadsAdapter::topicTagProblem(const std::string& tag) {
  if (tag.empty() || utf16Length(tag) > 50) return "Topic tags must be 1-50 characters";
  if (tag.find_first_of(".&\n\t") != std::string::npos) {
    return "Topic tags cannot contain \".\", \"&\", tabs or line breaks";
  }
  return std::nullopt;
}

PhotoFit ThreadsAdapter::photoFit(const ConnectedAccount& account) const {
  return PlatformAdapter::photoFit(account).copyWith({.minAspect = 0.1, .maxAspect = 10.0});
}

std::vector<ValidationIssue> ThreadsAdapter::validate(const PostVariant& variant,
                                                      const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  const std::vector<std::string> parts = partsOf(variant);
  if (variant.media.size() > 20) {
    issues.push_back(ValidationIssue::error(
        "threads.too_many_items",
        std::to_string(variant.media.size()) + " media items; a Threads carousel holds at most 20",
        "media"));
  }
  for (const MediaAttachment& m : variant.media) {
    const std::string name = m.fileName.value_or(m.id);
    if (m.width && m.height && *m.height > 0) {
      const double ratio = static_cast<double>(*m.width) / static_cast<double>(*m.height);
      const double low = m.isVideo() ? 0.01 : 0.1;
      if (ratio > 10 || ratio < low) {
        issues.push_back(ValidationIssue::error(
            "threads.aspect_ratio",
            name + " has an aspect ratio Threads does not accept (limit 10:1)", "media"));
      }
    }
    if (m.isImage() && m.width && *m.width < 320) {
      issues.push_back(
          ValidationIssue::warning("threads.image_narrow",
                                   name + " is " + std::to_string(*m.width) +
                                       " px wide; Threads scales images narrower than 320 px up",
                                   "media"));
    }
    if (m.altText && utf16Length(*m.altText) > 1000) {
      issues.push_back(ValidationIssue::error("threads.alt_too_long",
                                              "Alt text for " + name + " is " +
                                                  std::to_string(utf16Length(*m.altText)) +
                                                  "/1000 characters",
                                              "media"));
    }
  }
  const auto withLink = linkPart(variant, parts);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string label = parts.size() > 1 ? "Part " + std::to_string(i + 1) : "The post";
    std::set<std::string> links;
    for (const UrlMatch& match : UrlDetector::find(parts[i])) links.insert(match.normalized());
    if (withLink == i) links.insert(*variant.link);
    if (links.size() > 5) {
      issues.push_back(ValidationIssue::error(
          "threads.too_many_links",
          label + " has " + std::to_string(links.size()) + " links; Threads allows at most 5",
          "text"));
    }
    // Meta's count lies between the UTF-16 length and the UTF-8 bytes: a part of at most 500
    // bytes, or of more than 500 UTF-16 units, is settled without counting its clusters.
    if (parts[i].size() <= 500 || utf16Length(parts[i]) > 500) continue;
    const std::int64_t m = metaCount(parts[i]);
    if (m > 500) {
      issues.push_back(ValidationIssue::warning(
          "threads.emoji_bytes",
          label + " counts as " + std::to_string(m) +
              "/500 on Threads, which counts each emoji as its UTF-8 bytes; it may be rejected",
          "text"));
    }
  }
  if (auto reply = variant.extraAs<std::string>("reply_control");
      reply && !isReplyControl(*reply)) {
    issues.push_back(ValidationIssue::error(
        "threads.reply_control",
        "Unknown reply setting \"" + *reply + "\" (use " + joined(kReplyControls, ", ") + ")",
        "extra"));
  }
  if (auto topic = variant.extraAs<std::string>("topic_tag")) {
    if (auto problem = topicTagProblem(*topic)) {
      issues.push_back(ValidationIssue::error("threads.topic_tag", *problem, "extra"));
    }
  }
  if (parts.size() > 1 && variant.hasMedia() && account.tier == PlatformTier::byokApi) {
    issues.push_back(ValidationIssue::info(
        "threads.thread_media", "Media will be attached to the first post of the thread", "media"));
  }
  return issues;
}

std::optional<HandoffPlan> ThreadsAdapter::buildHandoff(const PostVariant& variant,
                                                        const ConnectedAccount&) const {
  const std::vector<std::string> parts = partsOf(variant);
  const std::string share = joined(parts, "\n\n");
  const std::string link = variant.link.value_or("");
  const bool linkInText = link.empty() || variant.text.find(link) != std::string::npos;
  std::vector<std::string> pieces{"text=" + percentEncode(variant.text)};
  if (!linkInText) pieces.push_back("url=" + percentEncode(link));
  if (auto topic = variant.extraAs<std::string>("topic_tag"); topic && !topicTagProblem(*topic)) {
    pieces.push_back("tag=" + percentEncode(*topic));
  }
  if (auto reply = variant.extraAs<std::string>("reply_control");
      reply && isReplyControl(*reply) && *reply != "parent_post_author_only") {
    pieces.push_back("reply_control=" + percentEncode(*reply));
  }
  const std::string intent = webRoot() + "intent/post?" + joined(pieces, "&");
  std::vector<std::string> extras;
  if (variant.hasMedia()) extras.emplace_back("your photos or videos");
  if (parts.size() > 1) {
    extras.push_back("the other " + std::to_string(parts.size() - 1) + " parts of the thread");
  }
  std::string steps;
  if (variant.hasMedia()) {
    steps =
        "1. The Threads composer opens; drag in your media (use **Save media to Downloads**).\n"
        "2. If the text box is empty, click it and press Ctrl+V (the text is on your clipboard)."
        "\n3. Click **Post**.";
  } else if (parts.size() > 1) {
    steps =
        "1. The Threads composer opens with the first part filled in.\n2. Click **Add to "
        "thread** and paste the remaining parts from your clipboard.\n3. Click **Post**.";
  } else {
    steps =
        "1. The Threads composer opens with your text filled in (sign in if asked).\n2. Check the "
        "text and click **Post**.";
  }
  HandoffPlan plan;
  plan.platformId = "threads";
  plan.steps = steps;
  plan.intentUri = intent;
  plan.text = share;
  plan.clipboardText = variant.text;
  plan.media = variant.media;
  plan.appPackage = "com.instagram.barcelona";
  plan.appScheme = "barcelona://";
  plan.webAddress = webRoot();
  plan.desktopUri = intent;
  plan.method = variant.hasMedia() ? HandoffMethod::shareSheet : HandoffMethod::webIntent;
  if (variant.hasMedia()) {
    plan.note =
        "Threads cannot prefill images or videos from a link: drag the files into the composer. "
        "Your text is on the clipboard.";
  }
  plan.desktopSteps =
      extras.empty()
          ? "1. The Threads composer opens with your text filled in (sign in if asked).\n2. Check "
            "the text and select **Post**."
          : "1. The Threads composer opens with your text filled in (sign in if asked), and the "
            "TOLVARA browser extension adds " +
                joined(extras, " and ") + ".\n2. Check the post and select **Post**.";
  return plan;
}

ProgressShape ThreadsAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::pullFromUrl);
}

// ---- Publishing ----

PublishResult ThreadsAdapter::publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) {
    return PublishResult::failure(PublishError{
        .kind = PublishErrorKind::unsupported,
        .message = "This Threads account uses hand-off; TOLVARA opens the composer instead"});
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "Threads is not connected; reconnect the account"});
  }
  const std::string userId =
      lenient_json::text(lenient_json::at(account.config, "user_id")).value_or("");
  // It goes into the path of every create; one that is no single path segment is no user id.
  if (!checkedServerId(userId)) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth,
                     .message = "The Threads user id is missing; reconnect the account"});
  }
  const std::shared_ptr<MediaHost>& host = context.mediaHost();
  if (variant.hasMedia() && !host) {
    return PublishResult::failure(PublishError{
        .kind = PublishErrorKind::configuration,
        .message = "Threads downloads images and videos from a public web address. Set up a "
                   "media host in Settings > Media hosting, or post text only."});
  }
  const ThreadsApi api = clientFor(context, tokens->accessToken);
  const std::vector<std::string> parts = partsOf(variant);
  const std::size_t n = parts.size();
  const auto withLink = linkPart(variant, parts);
  std::vector<HostedMedia> hosted;
  const auto serverWait = [&context](const std::string& message) { context.serverWait(message); };
  const auto progress = [&context](const std::string& message) { context.progress(message); };

  const auto hostFile = [&](const MediaAttachment& media, std::size_t i, std::size_t count) {
    context.uploading(media, "Uploading " + std::string(media.isVideo() ? "video" : "image") + " " +
                                 std::to_string(i) + " of " + std::to_string(count) + " to " +
                                 host->name());
    const MediaFile file = context.mediaFile(media);
    hosted.push_back(host->uploadFile(media, file.path, hours(6), &context.http()));
    return hosted.back().url;
  };
  const auto mediaFields = [&](const MediaAttachment& media, const std::string& link,
                               bool spoiler) {
    QueryParameters fields{{"media_type", media.isVideo() ? "VIDEO" : "IMAGE"},
                           {media.isVideo() ? "video_url" : "image_url", link}};
    const std::string alt = trimSpace(media.altText.value_or(""));
    if (!alt.empty()) fields.emplace_back("alt_text", alt);
    if (spoiler && variant.sensitive) fields.emplace_back("is_spoiler_media", "true");
    return fields;
  };
  const auto append = [](QueryParameters fields, const QueryParameters& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };

  // The address is read once the post is live: a cancel then skips only the address, and the
  // run stops at the next part.
  bool addressSkipped = false;
  const auto addressOf = [&](const std::string& id) -> std::optional<std::string> {
    try {
      return api.permalink(id);
    } catch (const OperationCancelledException&) {
      addressSkipped = true;
      return std::nullopt;
    }
  };

  ThreadSteps steps;
  steps.post = [&](std::size_t i, const std::optional<std::string>& replyTo) -> PostedPart {
    QueryParameters params;
    if (!isBlank(parts[i])) params.emplace_back("text", parts[i]);
    if (replyTo) params.emplace_back("reply_to_id", *replyTo);
    if (i == 0) {
      if (auto reply = variant.extraAs<std::string>("reply_control");
          reply && isReplyControl(*reply)) {
        params.emplace_back("reply_control", *reply);
      }
      if (auto topic = variant.extraAs<std::string>("topic_tag");
          topic && !topicTagProblem(*topic)) {
        params.emplace_back("topic_tag", *topic);
      }
    }
    std::string container;
    if (i == 0 && variant.hasMedia()) {
      const auto& media = variant.media;
      if (media.size() == 1) {
        const std::string link = hostFile(media.front(), 1, 1);
        container =
            api.createContainer(userId, append(mediaFields(media.front(), link, true), params));
        api.waitUntilReady(container, serverWait, ThreadsApi::defaultDelays(), link);
      } else {
        std::vector<std::string> children;
        for (std::size_t k = 0; k < media.size(); ++k) {
          const std::string link = hostFile(media[k], k + 1, media.size());
          const std::string item = api.createContainer(
              userId, append(mediaFields(media[k], link, false), {{"is_carousel_item", "true"}}));
          api.waitUntilReady(item, serverWait, ThreadsApi::defaultDelays(), link);
          children.push_back(item);
        }
        QueryParameters carousel{{"media_type", "CAROUSEL"}, {"children", joined(children, ",")}};
        if (variant.sensitive) carousel.emplace_back("is_spoiler_media", "true");
        container = api.createContainer(userId, append(carousel, params));
        api.waitUntilReady(container, serverWait);
      }
    } else {
      QueryParameters body = append({{"media_type", "TEXT"}}, params);
      if (withLink == i) body.emplace_back("link_attachment", *variant.link);
      container = api.createContainer(userId, body, serverWait);
      api.waitUntilReady(container, serverWait,
                         {seconds(2), seconds(5), seconds(10), seconds(20), seconds(30),
                          seconds(60), seconds(60), seconds(60), seconds(60)},
                         std::nullopt, "the post");
    }
    const std::string label =
        n > 1 ? "Publishing part " + std::to_string(i + 1) + " of " + std::to_string(n)
              : "Publishing to Threads";
    const std::string id = context.creating(label, [&] {
      std::string given = api.publishContainer(userId, container, progress);
      // The id goes into the next part's reply and into reads; a refused one may name a live
      // post all the same.
      if (!checkedServerId(given)) throw AdapterException(refusedPostIdError(context, given));
      return given;
    });
    PostedPart part{.id = id};
    if (i == 0) {
      context.created(id);
      part.address = addressOf(id);
    }
    return part;
  };
  steps.describe = [&](const std::exception& broken, std::size_t, std::int64_t live) {
    return errorOf(broken, FailureSite{.account = account, .live = live}, context);
  };
  steps.addressOf = addressOf;

  const auto cleanUp = [&] {
    if (!host) return;
    for (const HostedMedia& file : hosted) {
      if (!file.handle) continue;
      try {
        host->delete_(file);
      } catch (const std::exception& failed) {
        context.log().warn("Could not delete " + file.url + " from " + host->name(), failed);
      }
    }
  };
  try {
    PublishResult result = postThread(n, variant.postedThreadIds, steps, settings_.clock);
    cleanUp();
    if (result.success && addressSkipped) result.notice = addressSkippedNotice("Threads");
    return result;
  } catch (...) {
    cleanUp();
    throw;
  }
}

PublishError ThreadsAdapter::failureError(const std::exception& broken, const FailureSite& site,
                                          AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&broken)) {
    return threadsErrorFrom(*answered, std::nullopt, context.clock());
  }
  if (const auto* hostFailure = dynamic_cast<const MediaHostException*>(&broken)) {
    return hostFailure->toPublishError();
  }
  return PlatformAdapter::failureError(broken, site, context);
}

}  // namespace tolvara
