#include "adapters/meta/instagram_adapter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::seconds;

constexpr const char* kInstagramRedirect = "https://localhost:52771/callback";

std::string instagramFormValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

AdapterException instagramFailure(PublishErrorKind kind, std::string message,
                                  bool retryable = false) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = retryable});
}

std::optional<std::string> valueText(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  std::string text = value->is_string() ? value->get<std::string>() : value->dump();
  if (text.empty()) return std::nullopt;
  return text;
}

Json unwrapData(const Json& map) {
  const Json* data = lenient_json::at(map, "data");
  if (data && data->is_array() && !data->empty() && data->front().is_object()) return data->front();
  return map;
}

// The error of a listed subcode, or nothing.
std::optional<PublishError> subcodeError(std::int64_t subcode, const std::string& text) {
  static const std::set<std::int64_t> kAuth{458, 460, 463, 467, 2207006};
  static const std::set<std::int64_t> kNetwork{2207001, 2207003, 2207008, 2207020,
                                               2207027, 2207032, 2207053};
  static const std::set<std::int64_t> kValidation{2207004, 2207005, 2207009, 2207010, 2207023,
                                                  2207026, 2207028, 2207040, 2207057};
  if (kAuth.contains(subcode)) return PublishError{.kind = PublishErrorKind::auth, .message = text};
  if (kNetwork.contains(subcode)) {
    return PublishError{.kind = PublishErrorKind::network, .message = text, .retryable = true};
  }
  if (kValidation.contains(subcode)) {
    return PublishError{.kind = PublishErrorKind::validation, .message = text};
  }
  switch (subcode) {
    case 2207042:
      return PublishError{
          .kind = PublishErrorKind::quota,
          .message = text + " (Instagram allows a limited number of API posts per 24 hours)",
          .retryable = true};
    case 2207050:
      return PublishError{
          .kind = PublishErrorKind::auth,
          .message = text + " (open the Instagram app and complete the requested steps)",
          .notAllowed = true};
    case 2207051:
      return PublishError{
          .kind = PublishErrorKind::platform,
          .message =
              text + " (Instagram flagged this as suspicious activity; wait before posting again)"};
    case 2207052:
      return PublishError{
          .kind = PublishErrorKind::configuration,
          .message = text +
                     " (Instagram could not download the file from your media host: check "
                     "that the link is public, not expired, not a redirect and returns the "
                     "file itself)"};
    default:
      return std::nullopt;
  }
}

}  // namespace

PublishError instagramHttpFailure(const HttpFailure& failure,
                                  const std::optional<std::string>& context, const Clock& clock) {
  const PublishError base = failure.toPublishError(std::nullopt, clock);
  const int status = failure.response().statusCode;
  const Json json = failure.response().jsonMap();
  const std::string prefix = context ? "Instagram refused " + *context + ": " : "";
  const Json* error = lenient_json::at(json, "error");
  if (error == nullptr || !error->is_object()) {
    const auto message = valueText(lenient_json::at(json, "error_message"));
    if (!message) return base;
    PublishError out = base;
    out.message = prefix + *message;
    out.statusCode = status;
    if (valueText(lenient_json::at(json, "error_type")) == "OAuthException" && status < 500) {
      out.kind = PublishErrorKind::auth;
      out.retryable = false;
      out.retryAfter.reset();
    }
    return out;
  }
  const auto code = graphInteger(lenient_json::at(*error, "code"));
  const auto subcode = graphInteger(lenient_json::at(*error, "error_subcode"));
  const std::string type = valueText(lenient_json::at(*error, "type")).value_or("");
  const std::string message =
      valueText(lenient_json::at(*error, "error_user_msg"))
          .value_or(valueText(lenient_json::at(*error, "message")).value_or("Instagram error"));
  const std::string text = prefix + message;
  const auto finish = [&](PublishError out) {
    out.statusCode = status;
    out.raw = base.raw;
    return out;
  };
  const auto usageWait = [&]() -> std::optional<std::chrono::microseconds> {
    if (auto own = failure.response().retryAfter(clock)) return own;
    return businessUseCaseWait(failure.response());
  };
  if (subcode) {
    if (auto listed = subcodeError(*subcode, text)) return finish(*listed);
  }
  const auto c = code.value_or(-1);
  if (c == 190 || c == 102 || c == 10 || c == 200) {
    return finish(PublishError{.kind = PublishErrorKind::auth,
                               .message = text + " (reconnect your Instagram account)",
                               .notAllowed = c == 10 || c == 200});
  }
  if (c == 4 || c == 17 || c == 32 || c == 341 || c == 613 || c == 80002) {
    return finish(PublishError{.kind = PublishErrorKind::quota,
                               .message = text + " (Instagram rate limit)",
                               .retryable = true,
                               .retryAfter = usageWait()});
  }
  if (c == 1 || c == 2) {
    return finish(
        PublishError{.kind = PublishErrorKind::network, .message = text, .retryable = true});
  }
  if (c == 100) return finish(PublishError{.kind = PublishErrorKind::validation, .message = text});
  if (type == "OAuthException" && (status == 401 || status == 403)) {
    return finish(PublishError{
        .kind = PublishErrorKind::auth, .message = text, .notAllowed = base.notAllowed});
  }
  if (status == 429) {
    return finish(PublishError{
        .kind = PublishErrorKind::quota,
        .message = text,
        .retryable = true,
        .retryAfter = base.retryAfter ? base.retryAfter : businessUseCaseWait(failure.response())});
  }
  PublishError out = base;
  out.message = text;
  return finish(out);
}

PublishError instagramContainerError(const std::optional<std::string>& answered) {
  // The status text is the server's own, of any length: only its start is kept.
  const std::optional<std::string> status =
      answered ? std::optional(boundedText(*answered)) : std::nullopt;
  std::optional<std::int64_t> code;
  if (status) {
    std::smatch match;
    static const std::regex kCode("22070\\d\\d");
    if (std::regex_search(*status, match, kCode)) code = std::stoll(match.str());
  }
  const std::string message =
      "Instagram could not process the media" + (status ? ": " + *status : std::string());
  if (code) {
    if (auto listed = subcodeError(*code, message)) {
      listed->raw = status;
      return *listed;
    }
  }
  return PublishError{.kind = PublishErrorKind::platform, .message = message, .raw = status};
}

// The Graph calls of one operation, each guarded with what it was doing.
struct InstagramAdapter::Api {
  AdapterContext& context;
  const InstagramSettings& settings;
  std::string token;

  std::string graph(const std::string& path, const QueryParameters& query = {}) const {
    return graphAddress(settings.hosts.instagramGraph, kFacebookGraphVersion, path, query);
  }
  HttpHeaders bearer() const { return {{"Authorization", "Bearer " + token}}; }

  template <typename Call>
  auto guarded(const std::string& what, Call&& call) const -> decltype(call()) {
    try {
      return call();
    } catch (const HttpFailure& failure) {
      throw AdapterException(instagramHttpFailure(failure, what, context.clock()));
    } catch (const TimeoutFailure& failure) {
      throw instagramFailure(PublishErrorKind::network, "Timed out while " + what, true);
    } catch (const HttpClientError& failure) {
      throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                          .message = "The connection failed while " + what + ".",
                                          .retryable = true,
                                          .raw = TolvaraHttp::transportDetails(failure)});
    }
  }

  Json me() const {
    const Json answer = unwrapData(guarded("reading your profile", [&] {
      return context.http()
          .get(graph("me", {{"fields", "user_id,username,name,account_type,profile_picture_url"}}),
               {.headers = bearer()})
          .jsonMap();
    }));
    const auto id = valueText(lenient_json::at(answer, "user_id"))
                        ? valueText(lenient_json::at(answer, "user_id"))
                        : valueText(lenient_json::at(answer, "id"));
    // The id goes into the path of every create: one that is no single path segment is none.
    if (!id || !checkedServerId(*id) || !valueText(lenient_json::at(answer, "username"))) {
      throw instagramFailure(PublishErrorKind::platform,
                             "Instagram did not return your account id");
    }
    Json profile = answer;
    profile["user_id"] = *id;
    return profile;
  }

  std::string createContainer(const std::string& userId, const QueryParameters& fields,
                              const std::string& what) const {
    const Json answer = guarded("creating " + what, [&] {
      return context.http()
          .postForm(graph(userId + "/media"), fields, {.headers = bearer()})
          .jsonMap();
    });
    const auto id = valueText(lenient_json::at(answer, "id"));
    if (!id)
      throw instagramFailure(PublishErrorKind::platform, "Instagram returned no container id");
    // The container's id goes into the paths of the status reads.
    if (!checkedServerId(*id)) throw AdapterException(refusedMediaIdError("Instagram", *id));
    return *id;
  }

  void waitUntilFinished(const std::string& containerId, const std::string& what) const {
    static const int kDelays[] = {0, 3, 5, 10, 15, 30, 60, 60, 60, 60};
    std::string lastStatus;
    int skipped = 0;
    for (std::size_t i = 0; i < std::size(kDelays); ++i) {
      if (kDelays[i] > 0) {
        context.serverWait("Instagram is processing " + what + "…");
        context.wait(seconds(kDelays[i]), settings.sleeper);
      }
      Json answer;
      try {
        answer =
            context.http()
                .get(graph(containerId, {{"fields", "status_code,status"}}), {.headers = bearer()})
                .jsonMap();
      } catch (const HttpFailure& failure) {
        const Json body = failure.response().jsonMap();
        const Json* error = lenient_json::at(body, "error");
        const bool transient =
            error && graphInteger(lenient_json::at(*error, "error_subcode")) == 2207008;
        if (transient && skipped < 5 && i + 1 < std::size(kDelays)) {
          ++skipped;
          continue;
        }
        throw AdapterException(instagramHttpFailure(failure, "checking " + what, context.clock()));
      } catch (const TimeoutFailure&) {
        throw instagramFailure(PublishErrorKind::network, "Timed out while checking " + what, true);
      } catch (const HttpClientError& failure) {
        throw AdapterException(
            PublishError{.kind = PublishErrorKind::network,
                         .message = "The connection failed while checking " + what + ".",
                         .retryable = true,
                         .raw = TolvaraHttp::transportDetails(failure)});
      }
      const std::string code =
          valueText(lenient_json::at(answer, "status_code")).value_or("IN_PROGRESS");
      const auto status = valueText(lenient_json::at(answer, "status"));
      if (code == "FINISHED" || code == "PUBLISHED") return;
      if (code == "IN_PROGRESS") {
        lastStatus = status.value_or("");
        continue;
      }
      if (code == "EXPIRED") {
        throw instagramFailure(
            PublishErrorKind::network,
            "The Instagram container expired (not published within 24 hours); try again", true);
      }
      throw AdapterException(instagramContainerError(status));
    }
    throw AdapterException(PublishError{
        .kind = PublishErrorKind::network,
        .message = "Instagram is still processing " + what + " after 5 minutes; try again later",
        .retryable = true,
        .raw = boundedText(lastStatus)});
  }

  // The id is read inside the create: an accepted publish whose id is missing or unusable may
  // be live, and is never reported as a plain failure.
  std::string publish(const std::string& userId, const std::string& creationId,
                      const std::string& message) const {
    return guarded("publishing the post", [&] {
      return context.creating(message, [&] {
        const Json answer = context.http()
                                .postForm(graph(userId + "/media_publish"),
                                          {{"creation_id", creationId}}, {.headers = bearer()})
                                .jsonMap();
        const auto id = valueText(lenient_json::at(answer, "id"));
        if (!id) {
          throw instagramFailure(PublishErrorKind::platform, "Instagram returned no media id");
        }
        if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context, *id));
        return *id;
      });
    });
  }

  // Only a cancel leaves it as an exception; an address that is no web address is none.
  std::optional<std::string> permalink(const std::string& mediaId) const {
    try {
      const Json answer = context.http()
                              .get(graph(mediaId, {{"fields", "permalink"}}), {.headers = bearer()})
                              .jsonMap();
      const auto link = valueText(lenient_json::at(answer, "permalink"));
      return link ? checkedServerAddress(*link) : std::nullopt;
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& failure) {
      context.log().warn("Could not read the Instagram permalink for " + mediaId + " (" +
                         typeid(failure).name() + ")");
      return std::nullopt;
    }
  }
};

InstagramAdapter::InstagramAdapter() : InstagramAdapter(InstagramSettings{}) {}

InstagramAdapter::InstagramAdapter(InstagramSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

PlatformDescriptor InstagramAdapter::makeDescriptor() const {
  PlatformDescriptor d;
  d.id = "instagram";
  d.displayName = "Instagram";
  d.iconKey = "instagram";
  d.homepage = webRoot();
  d.tiers = {PlatformTier::handoff, PlatformTier::byokApi};
  d.defaultTier = PlatformTier::handoff;
  TextRules& text = d.text;
  text.maxLength = 2200;
  text.counting = CountingRule::utf16;
  text.hashtags = true;
  text.maxTags = 30;
  text.countFullMentions = true;
  text.linkInText = false;
  text.note =
      "Caption up to 2,200 characters, 30 hashtags and 20 @mentions. Links in captions are not "
      "clickable. Stories have no caption.";
  MediaRules& m = d.media;
  m.maxImages = 10;
  m.maxVideos = 10;
  m.gifAlone = false;
  m.gifsAsVideo = true;
  m.mediaRequired = true;
  m.mixedMedia = true;
  m.imageMaxBytes = 8'388'608;
  m.videoMaxBytes = 314'572'800;
  m.maxVideoSeconds = 900;
  m.imageTypes = {"image/jpeg"};
  m.videoTypes = {"video/mp4", "video/quicktime"};
  m.altText = true;
  m.needsPublicUrl = true;
  m.note =
      "One photo, one video (posted as a Reel) or a carousel of 2-10 items. The API takes JPEG "
      "only, up to 8 MB, aspect ratio 4:5 to 1.91:1. Reels: MP4/MOV, 3 s to 15 min, up to 300 "
      "MB. Story videos: 3-60 s, up to 100 MB. The API takes no GIF: TOLVARA makes an animated "
      "GIF an MP4 video (a Reel, a carousel video or a video story).";
  m.audioAsVideo = true;
  m.paragraphMediaStyle = ParagraphMediaStyle::markers;
  d.quotas = {QuotaRule{.id = "instagram.posts_per_day",
                        .limit = 100,
                        .window = hours(24),
                        .note = "API-published posts per account in a rolling 24 hours (a "
                                "carousel counts as one). The content publishing guide says 100; "
                                "its carousel section and the content_publishing_limit reference "
                                "say 50.",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = false;
  d.requirements =
      "Hand-off works with any Instagram account, including personal ones: TOLVARA copies the "
      "caption and hands the photo or video to the Instagram app. Automatic posting needs a "
      "professional (Business or Creator) account and your own free Meta developer app; personal "
      "accounts cannot use the API.";
  d.pricing =
      "The Instagram API is free. Meta's docs give each account 100 API posts per rolling 24 "
      "hours in one place and 50 in two others; TOLVARA counts up to 100 and treats Instagram's "
      "own limit error as a quota problem. Photos must be put on a public media host you "
      "configure because Instagram downloads them from a link.";
  d.docsPath = "docs/platforms/instagram.md";
  PostOption placement;
  placement.id = "placement";
  placement.label = "Post or story";
  placement.kind = PostOptionKind::choice;
  placement.choices = {{"feed", "Post"}, {"story", "Story"}, {"feedAndStory", "Post + Story"}};
  placement.surface = PostOptionSurface::dedicated;
  PostOption storyMode;
  storyMode.id = "storyMode";
  storyMode.label = "Story (TOLVARA 1.2)";
  storyMode.help =
      "The 1.2 form of Post or story, still written next to it for a story so older versions "
      "agree.";
  storyMode.surface = PostOptionSurface::internal;
  PostOption feed;
  feed.id = "shareToFeed";
  feed.label = "Reel in the feed too";
  feed.defaultValue = true;
  feed.scope = PostOptionScope::postOrAccount;
  feed.tiers = {PlatformTier::byokApi};
  feed.help = "Off: the reel shows in the Reels tab only.";
  feed.condition = "A single video (a reel).";
  feed.apiField = "share_to_feed";
  PostOption thumb;
  thumb.id = "thumbOffsetMs";
  thumb.label = "Reel cover frame (milliseconds)";
  thumb.kind = PostOptionKind::number;
  thumb.surface = PostOptionSurface::more;
  thumb.tiers = {PlatformTier::byokApi};
  thumb.help =
      "Where in the video the cover is taken, counted from the start. Empty: the first frame.";
  thumb.hint = "e.g. 2500";
  thumb.apiField = "thumb_offset";
  d.options = {placement, storyMode, feed, thumb};
  return d;
}

std::vector<ConnectSpec> InstagramAdapter::connectSpecs() const {
  const std::string dev = settings_.hosts.developers;
  const std::string web = Url::parse(settings_.hosts.instagramWeb)->host;
  ConnectSpec own;
  own.tier = PlatformTier::byokApi;
  own.usesBrowser = true;
  own.fixedRedirectUri = kInstagramRedirect;
  own.fields = {
      ConnectField{.key = "access_token",
                   .label = "Access token from \"Generate token\"",
                   .kind = FieldKind::password,
                   .help = "App Dashboard > **API setup with Instagram login** > **Generate access "
                           "tokens** > **Generate token** next to your account (listed once it "
                           "has accepted its Instagram Tester invite). Lasts 60 days; TOLVARA "
                           "renews it when it posts. With a token, leave the fields below empty.",
                   .secret = true},
      ConnectField{.key = "app_id",
                   .label = "Instagram app ID",
                   .help = "Only for browser sign-in. Top of **API setup with Instagram login**: "
                           "the ID of the `-IG` app Meta created for you (not the Meta App ID "
                           "under App settings > Basic).",
                   .placeholder = "1234567890123456"},
      ConnectField{.key = "app_secret",
                   .label = "Instagram app secret",
                   .kind = FieldKind::password,
                   .help = "Only for browser sign-in. Next to the Instagram app ID, click "
                           "**Show**. Used once while connecting, never stored.",
                   .secret = true},
      ConnectField{.key = "redirect_uri",
                   .label = "Redirect URI",
                   .kind = FieldKind::url,
                   .help = "Only for browser sign-in. Must match an address under **Business "
                           "login settings > OAuth redirect URIs** character for character "
                           "(https only).",
                   .defaultValue = kInstagramRedirect}};
  own.intro =
      "**Automatic posting needs a professional Instagram account (Business or Creator), your "
      "own free Meta app and a media host.** Personal accounts cannot use the API: use Hand-off, "
      "or switch for free in Instagram (**Settings > Account type and tools > Switch to "
      "professional account**). No Facebook Page and no App Review needed.\n\n"
      "1. Open <" +
      dev +
      "/apps/creation/> and create an app with the use case **Manage "
      "messaging & content on Instagram** (if asked for an app type, pick **Business**). No "
      "business portfolio? Pick **I don't want to connect a business portfolio yet**.\n"
      "2. **Use cases > Customize > Permissions and features**: click **+ Add** next to both "
      "`instagram_business_basic` and `instagram_business_content_publish` (neither is on by "
      "default). The list cuts the names off; each row's description shows the full name.\n"
      "3. **App roles > Roles > Add People > Instagram Tester**, enter your Instagram username, "
      "then accept the invite in Instagram: **Settings > Apps and websites > Tester invites**. "
      "Tokens can't be made without this.\n"
      "4. Open **API setup with Instagram login** (left menu). Your account now shows under "
      "**Generate access tokens**: click **Generate token**, log in in the pop-up, copy the "
      "token and paste it into the first field below. It lasts 60 days and TOLVARA renews it "
      "when it posts.\n"
      "5. Pick a **media host** in TOLVARA **Settings > Media hosting**, even for text-only posts "
      "(they go out as a text card image). **Litterbox** needs no setup and is fine to start; "
      "for regular posting a bucket you own (Backblaze B2, Cloudflare R2, Amazon S3) is more "
      "reliable. The **Guide** button there explains each host.\n\n"
      "**Browser sign-in instead of a token:** copy the **Instagram app ID** and **Instagram app "
      "secret** from the top of the same page (the `-IG` app Meta made for you, not the Meta App "
      "ID), add `" +
      std::string(kInstagramRedirect) +
      "` under **Set up Instagram business login > "
      "Business login settings > OAuth redirect URIs**, press **Sign in**, then paste the whole "
      "address of the page that fails to load.\n";
  own.redirectNote =
      "Only for browser sign-in (not needed when you paste a token): register exactly " +
      std::string(kInstagramRedirect) +
      " under API setup with Instagram login > Set up Instagram business login > Business login "
      "settings > OAuth redirect URIs. After you approve, the browser shows an error page: copy "
      "the whole address from the address bar and paste it into TOLVARA.";
  ConnectSpec handoff;
  handoff.tier = PlatformTier::handoff;
  handoff.fields = {ConnectField{.key = "username",
                                 .label = "Instagram username (optional)",
                                 .help = "Only used to label this account in TOLVARA.",
                                 .placeholder = "yourname"}};
  handoff.intro =
      "**Hand-off works with every Instagram account, personal ones included.**\n\nWhen you "
      "post, TOLVARA copies your caption to the clipboard and opens " +
      web +
      ", where you add the photo or video, paste the caption and click **Share** yourself. "
      "Nothing to set up.";
  return {own, handoff};
}

SignInPolicy InstagramAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::instagramFor(account);
}

// ---- Sign-in ----

std::string InstagramAdapter::extractCode(const std::string& landed,
                                          const std::string& expectedState) {
  const auto url = Url::parse(trimSpace(landed));
  const QueryParameters params = url ? url->queryParameters() : QueryParameters{};
  if (auto error = parameter(params, "error")) {
    if (parameter(params, "error_reason") == "user_denied") {
      throw ConnectException("You declined the Instagram permissions");
    }
    throw ConnectException("Instagram refused the sign-in: " +
                           parameter(params, "error_description")
                               .value_or(parameter(params, "error_reason").value_or(*error)));
  }
  // The state must come back: a code without it could belong to another person's sign-in.
  if (!stateMatches(params, expectedState)) {
    throw ConnectException("The sign-in response did not match this request; try again");
  }
  std::string code = trimSpace(parameter(params, "code").value_or(""));
  if (code.size() >= 2 && code.compare(code.size() - 2, 2, "#_") == 0) code.resize(code.size() - 2);
  if (code.empty()) throw ConnectException("The address you pasted contains no Instagram code");
  return code;
}

namespace {

AccountSecrets tokenSecrets(const std::string& token, std::optional<Timestamp> expiresAt,
                            Timestamp now, std::optional<std::string> source,
                            AccountSecrets base = {}) {
  base.erase("expires_at");
  AccountSecrets out =
      OAuthTokens{.accessToken = token, .expiresAt = expiresAt, .tokenType = "Bearer"}.toSecrets(
          base);
  out["refreshed_at"] = formatTimestamp(now);
  if (source) out["expires_at_source"] = *source;
  return out;
}

// A long-lived token answer as secrets; a missing lifetime is taken as 60 days.
AccountSecrets renewedSecrets(const Json& answer, Timestamp now, AccountSecrets base = {}) {
  const auto token = valueText(lenient_json::at(answer, "access_token"));
  if (!token) {
    throw instagramFailure(PublishErrorKind::auth, "Instagram did not return a long-lived token");
  }
  const auto lifetime = graphInteger(lenient_json::at(answer, "expires_in"));
  const std::chrono::microseconds lasts = lifetime ? clampedSeconds(*lifetime) : days(60);
  return tokenSecrets(*token, clampedLater(now, lasts), now,
                      lifetime ? "serverReported" : "computed", std::move(base));
}

}  // namespace

ConnectResult InstagramAdapter::connect(PlatformTier tier, const FormValues& values,
                                        AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    std::string username = instagramFormValue(values, "username");
    if (!username.empty() && username.front() == '@') username.erase(0, 1);
    ConnectedAccount account;
    account.id = "instagram-handoff-" + uuidV4();
    account.platformId = "instagram";
    account.tier = PlatformTier::handoff;
    account.displayName = username.empty() ? "Instagram (hand-off)" : "@" + username;
    if (!username.empty()) {
      account.handle = "@" + username;
      account.profileUrl = webRoot() + username + "/";
    }
    account.createdAt = now();
    account.config = username.empty() ? Json::object() : Json{{"username", username}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Instagram does not support \"" + std::string(enumLabel(tier)) + "\"");
  }
  const std::string pasted = instagramFormValue(values, "access_token");
  try {
    AccountSecrets secrets;
    Json config = Json::object();
    if (!pasted.empty()) {
      secrets = tokenSecrets(pasted, std::nullopt, now(), std::nullopt);
      config["tokenSource"] = "dashboard";
    } else {
      const std::string appId = instagramFormValue(values, "app_id");
      const std::string appSecret = instagramFormValue(values, "app_secret");
      if (appId.empty()) {
        throw ConnectException("Enter your Instagram app ID (or paste an access token instead)",
                               "app_id");
      }
      if (appSecret.empty())
        throw ConnectException("Enter your Instagram app secret", "app_secret");
      std::string redirect = instagramFormValue(values, "redirect_uri");
      if (redirect.empty()) redirect = kInstagramRedirect;
      const auto parsed = Url::parse(redirect);
      if (!parsed || parsed->scheme != "https" || parsed->host.empty()) {
        throw ConnectException("Instagram only accepts https:// redirect URIs", "redirect_uri");
      }
      redirect = chooseRedirectUri(false, false, redirect);
      const OAuth2Client client{
          .authorizationEndpoint = settings_.hosts.instagramWeb + "/oauth/authorize",
          .tokenEndpoint = settings_.hosts.instagramApi + "/oauth/access_token",
          .clientId = appId,
          .clientSecret = appSecret,
          .scopes = {"instagram_business_basic", "instagram_business_content_publish"},
          .scopeSeparator = ",",
          .usePkce = false,
          .clientAuth = ClientAuth::body};
      if (!context.authBroker()) throw ConnectException("Browser sign-in is not available here");
      const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
      context.progress("Waiting for you to approve TOLVARA on Instagram…");
      const std::string code =
          extractCode(context.authBroker()->authorize(request.url, redirect), request.state);
      context.progress("Exchanging the Instagram code for a token…");
      const Api api{context, settings_, ""};
      const Json exchanged = unwrapData(api.guarded("exchanging the authorization code", [&] {
        return context.http()
            .postForm(settings_.hosts.instagramApi + "/oauth/access_token",
                      {{"client_id", appId},
                       {"client_secret", appSecret},
                       {"grant_type", "authorization_code"},
                       {"redirect_uri", redirect},
                       {"code", code}},
                      {.headers = {{"Accept", "application/json"}}})
            .jsonMap();
      }));
      const auto shortToken = valueText(lenient_json::at(exchanged, "access_token"));
      if (!shortToken) {
        throw instagramFailure(PublishErrorKind::auth, "Instagram did not return an access token");
      }
      std::vector<std::string> permissions;
      if (const Json* granted = lenient_json::at(exchanged, "permissions")) {
        if (granted->is_string()) {
          std::string piece;
          for (char c : granted->get<std::string>() + ",") {
            if (c == ',') {
              if (!trimSpace(piece).empty()) permissions.push_back(trimSpace(piece));
              piece.clear();
            } else {
              piece.push_back(c);
            }
          }
        } else if (granted->is_array()) {
          for (const Json& p : *granted)
            permissions.push_back(trimSpace(valueText(&p).value_or("")));
        }
      }
      if (!permissions.empty() &&
          std::find(permissions.begin(), permissions.end(), "instagram_business_content_publish") ==
              permissions.end()) {
        throw ConnectException(
            "Instagram did not grant permission to publish. Connect again and keep \"Publish "
            "content\" switched on.");
      }
      const Json longLived = api.guarded("getting a long-lived token", [&] {
        return context.http()
            .get(settings_.hosts.instagramGraph + "/access_token?" +
                 encodeQuery({{"grant_type", "ig_exchange_token"},
                              {"client_secret", appSecret},
                              {"access_token", *shortToken}}))
            .jsonMap();
      });
      secrets = renewedSecrets(longLived, now());
      config = Json{{"tokenSource", "oauth"}, {"appId", appId}, {"redirectUri", redirect}};
    }
    const Api api{context, settings_, secrets.at("access_token")};
    const Json profile = api.me();
    const auto type = valueText(lenient_json::at(profile, "account_type"));
    if (type) {
      const std::string upper = asciiUpper(*type);
      if (upper != "BUSINESS" && upper != "MEDIA_CREATOR" && upper != "CREATOR") {
        throw ConnectException(
            "This is a personal Instagram account. Switch it to a professional account (free, in "
            "the Instagram app) or connect it with Hand-off instead.");
      }
    }
    const std::string userId = profile.at("user_id").get<std::string>();
    const std::string username = *valueText(lenient_json::at(profile, "username"));
    const auto name = valueText(lenient_json::at(profile, "name"));
    config["igUserId"] = userId;
    config["username"] = username;
    config["accountType"] = type ? Json(*type) : Json(nullptr);
    ConnectedAccount account;
    account.id = "instagram-" + userId;
    account.platformId = "instagram";
    account.tier = PlatformTier::byokApi;
    account.displayName = name ? *name + " (@" + username + ")" : "@" + username;
    account.handle = "@" + username;
    account.avatarUrl = valueText(lenient_json::at(profile, "profile_picture_url"));
    account.profileUrl = webRoot() + username + "/";
    account.createdAt = now();
    account.config = config;
    return ConnectResult{.account = account, .secrets = secrets};
  } catch (const AdapterException& refused) {
    if (!pasted.empty()) {
      throw ConnectException(
          refused.error().message + ". Generate a new token for your account and paste all of it.",
          "access_token");
    }
    throw ConnectException(refused.error().message);
  } catch (const OAuthException& refused) {
    throw ConnectException(
        "Instagram sign-in failed: " +
        refused.description().value_or(refused.error().value_or(refused.message())));
  }
}

std::optional<AccountSecrets> InstagramAdapter::refreshSecrets(const ConnectedAccount& account,
                                                               const AccountSecrets& secrets,
                                                               AdapterContext& context) {
  if (account.tier == PlatformTier::handoff) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens)
    throw instagramFailure(PublishErrorKind::auth,
                           "No Instagram token stored; reconnect the account");
  if (tokens->expiresAt && *tokens->expiresAt <= now()) {
    throw instagramFailure(PublishErrorKind::auth,
                           "Your Instagram token expired (they last 60 days unless refreshed); "
                           "reconnect the account");
  }
  std::optional<std::chrono::microseconds> age;
  if (const auto at = secrets.find("refreshed_at"); at != secrets.end()) {
    if (auto when = parseTimestamp(at->second)) age = now() - *when;
  }
  const bool soon = tokens->expiresAt && *tokens->expiresAt - now() < days(7);
  if (age && (*age < days(1) || (*age < days(7) && tokens->expiresAt && !soon)))
    return std::nullopt;
  context.progress("Refreshing the Instagram token…");
  try {
    const Api api{context, settings_, tokens->accessToken};
    const Json answer = api.guarded("refreshing the token", [&] {
      return context.http()
          .get(settings_.hosts.instagramGraph + "/refresh_access_token?" +
               encodeQuery(
                   {{"grant_type", "ig_refresh_token"}, {"access_token", tokens->accessToken}}))
          .jsonMap();
    });
    return renewedSecrets(answer, now(), secrets);
  } catch (const AdapterException& refused) {
    if (refused.error().kind == PublishErrorKind::auth) throw;
    context.log().warn("Instagram token refresh failed; keeping the current token: " +
                       refused.error().message);
    return std::nullopt;
  }
}

std::optional<AccountSecrets> InstagramAdapter::renewSignInNow(const ConnectedAccount& account,
                                                               const AccountSecrets& secrets,
                                                               AdapterContext& context) {
  if (const auto at = secrets.find("refreshed_at"); at != secrets.end()) {
    if (auto when = parseTimestamp(at->second); when && now() - *when < days(1))
      return std::nullopt;
  }
  AccountSecrets backdated = secrets;
  backdated["refreshed_at"] = formatTimestamp(now() - days(7));
  return refreshSecrets(account, backdated, context);
}

// ---- Checks and hand-off ----

std::vector<ValidationIssue> InstagramAdapter::check(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  const bool handoff = account.tier == PlatformTier::handoff;
  const bool story = variant.placement() == PostPlacement::story;
  std::vector<ValidationIssue> issues;
  for (ValidationIssue issue : PlatformAdapter::validate(variant, account)) {
    if (handoff && (issue.code == "media.image_type" || issue.code == "media.image_too_large"))
      continue;
    if ((handoff || story) && issue.code == "media.no_alt") continue;
    if (!handoff && issue.code == "media.image_type" && issue.message.rfind("image/gif ", 0) == 0) {
      for (const MediaAttachment& m : variant.media) {
        if (m.mimeType != "image/gif") continue;
        issues.push_back(ValidationIssue::error(
            "instagram.gif",
            m.fileName.value_or(m.id) +
                " is a GIF, which Instagram's API does not take. When Settings fit photos, "
                "TOLVARA makes it a video (a still picture on a device that cannot make videos)",
            "media"));
      }
      continue;
    }
    if (!handoff && issue.code == "hashtags.too_many") issue.severity = IssueSeverity::error;
    issues.push_back(issue);
  }
  if (handoff) {
    for (const MediaAttachment& m : variant.media) {
      if (m.isImage() && m.mimeType != "image/jpeg" && m.mimeType != "image/png" &&
          m.mimeType != "image/gif") {
        issues.push_back(ValidationIssue::error(
            "media.image_type", m.mimeType + " cannot be shared to Instagram", "media"));
      }
    }
  }
  // "@" names not glued to a word or another "@" (an e-mail address is no mention).
  std::size_t mentions = 0;
  const std::string& text = variant.text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@') continue;
    if (i > 0) {
      const unsigned char before = static_cast<unsigned char>(text[i - 1]);
      if (std::isalnum(before) || before == '_' || before == '@' || before >= 0x80) continue;
    }
    const std::size_t start = i + 1;
    std::size_t end = start;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '.' || text[end] == '_')) {
      ++end;
    }
    if (end > start) ++mentions;
  }
  if (mentions > 20) {
    issues.push_back(ValidationIssue::error(
        "instagram.too_many_mentions",
        std::to_string(mentions) + " @mentions; Instagram allows 20 per caption", "text"));
  }
  if (!story && variant.media.size() > 10) {
    issues.push_back(ValidationIssue::error(
        "instagram.carousel_too_big",
        std::to_string(variant.media.size()) + " files; an Instagram carousel holds at most 10",
        "media"));
  }
  for (const MediaAttachment& m : variant.media) {
    const std::string name = m.fileName.value_or(m.id);
    if (m.altText && utf16Length(*m.altText) > 1000) {
      issues.push_back(ValidationIssue::error("instagram.alt_too_long",
                                              "Alt text for " + name + " is " +
                                                  std::to_string(utf16Length(*m.altText)) +
                                                  "/1000 characters",
                                              "media"));
    }
    if (m.isVideo() && m.durationMs && *m.durationMs < 3000) {
      issues.push_back(ValidationIssue::error("instagram.video_too_short",
                                              name + " is shorter than 3 seconds", "media"));
    }
  }
  const auto ratioOf = [](const MediaAttachment& m) -> std::optional<double> {
    if (!m.width || !m.height || *m.height <= 0) return std::nullopt;
    return static_cast<double>(*m.width) / static_cast<double>(*m.height);
  };
  if (story) {
    if (variant.media.size() > 1) {
      issues.push_back(ValidationIssue::info("instagram.story_frames",
                                             "Each of the " + std::to_string(variant.media.size()) +
                                                 " files becomes a story frame of its own",
                                             "media"));
    }
    if (!isBlank(variant.text) && !handoff) {
      issues.push_back(ValidationIssue::warning(
          "instagram.story_no_caption",
          "Instagram stories have no caption; the text will not be posted", "text"));
    }
    for (const MediaAttachment& m : variant.media) {
      if (!m.isVideo()) continue;
      const std::string name = m.fileName.value_or(m.id);
      if (m.sizeBytes > 104'857'600) {
        issues.push_back(ValidationIssue::error(
            "instagram.story_video_too_large",
            name + " is larger than 100 MB, the limit for story videos", "media"));
      }
      if (m.durationMs && *m.durationMs > 60'000) {
        issues.push_back(ValidationIssue::error(
            "instagram.story_video_too_long",
            name + " is longer than 60 seconds, the limit for story videos", "media"));
      }
    }
  } else if (!handoff) {
    for (const MediaAttachment& m : variant.media) {
      if (!m.isImage()) continue;
      const auto ratio = ratioOf(m);
      if (!ratio) continue;
      const std::string name = m.fileName.value_or(m.id);
      if (*ratio < 0.795 || *ratio > 1.915) {
        issues.push_back(
            ValidationIssue::error("instagram.aspect_ratio",
                                   name + " has aspect ratio " + fixedDecimalText(*ratio, 2) +
                                       ":1; Instagram feed photos must be between 4:5 and 1.91:1",
                                   "media"));
      }
      if (*m.width < 320) {
        issues.push_back(ValidationIssue::warning(
            "instagram.image_small",
            name + " is " + std::to_string(*m.width) +
                " px wide; Instagram scales photos narrower than 320 px up",
            "media"));
      }
    }
    if (variant.media.size() > 1) {
      if (const auto first = ratioOf(variant.media.front())) {
        for (std::size_t i = 1; i < variant.media.size(); ++i) {
          const auto other = ratioOf(variant.media[i]);
          if (other && std::abs(*other - *first) > 0.02) {
            issues.push_back(ValidationIssue::info(
                "instagram.carousel_crop",
                "Instagram crops every carousel item to the aspect ratio of the first one",
                "media"));
            break;
          }
        }
      }
    }
    if (variant.media.size() == 1 && variant.media.front().isVideo()) {
      const MediaAttachment& reel = variant.media.front();
      if (const auto ratio = ratioOf(reel); ratio && std::abs(*ratio - 0.5625) > 0.02) {
        issues.push_back(ValidationIssue::info(
            "instagram.reel_ratio",
            "This video will be posted as a Reel; 9:16 (vertical) looks best", "media"));
      }
      if (!trimSpace(reel.altText.value_or("")).empty()) {
        issues.push_back(ValidationIssue::info(
            "instagram.alt_ignored",
            "Instagram does not take alt text for Reels; it will be dropped", "media"));
      }
    }
  }
  return issues;
}

std::vector<ValidationIssue> InstagramAdapter::validate(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  return validatePlacements(variant, [&](const PostVariant& copy) { return check(copy, account); });
}

PhotoFit InstagramAdapter::photoFit(const ConnectedAccount& account) const {
  PhotoFit fit = PlatformAdapter::photoFit(account);
  if (account.tier == PlatformTier::handoff) {
    fit.mimeTypes = std::set<std::string>{"image/jpeg", "image/png", "image/gif"};
    fit.minAspect.reset();
    fit.maxAspect.reset();
    fit.maxBytes.reset();
    fit.label = "Instagram";
    return fit;
  }
  return fit.copyWith({.label = "Instagram feed photos", .minAspect = 0.8, .maxAspect = 1.91});
}

PhotoFit InstagramAdapter::photoFitFor(const ConnectedAccount& account,
                                       const PostVariant& variant) const {
  PhotoFit fit = photoFit(account);
  if (account.tier == PlatformTier::handoff || variant.placement() != PostPlacement::story) {
    return fit;
  }
  fit.minAspect.reset();
  fit.maxAspect.reset();
  fit.label = "Instagram stories";
  return fit;
}

std::optional<HandoffPlan> InstagramAdapter::buildHandoff(const PostVariant& variant,
                                                          const ConnectedAccount&) const {
  const std::string caption = trimSpace(variant.text);
  const PostPlacement placement = variant.placement();
  const bool story = placement == PostPlacement::story;
  const bool withCaption = !caption.empty() && !story;
  const std::string host = Url::parse(settings_.hosts.instagramWeb)->host;
  std::vector<std::string> steps;
  if (withCaption) steps.emplace_back("Your caption is already on the clipboard.");
  steps.push_back("TOLVARA opens " + host +
                  ": click **Create** (+) > **Post**, then use **Save media to Downloads** and "
                  "drag the files into the upload window (or click **Select from computer**).");
  if (story) {
    steps.emplace_back("Pick **Story** and add stickers or text if you like.");
  } else if (withCaption) {
    steps.emplace_back(
        "Pick Feed or Reel, then paste the caption: click the caption box and press Ctrl+V.");
  } else {
    steps.emplace_back("Pick Feed or Reel.");
  }
  steps.emplace_back("Click **Share**.");
  if (placement == PostPlacement::feedAndStory) {
    steps.push_back(
        std::string("For the story, share the same ") +
        (variant.media.size() == 1 ? "file" : "files") +
        " to Instagram once more, pick **Story** and choose **Your story** (one frame per file).");
  }
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = std::to_string(i + 1) + ". " + steps[i];
  HandoffPlan plan;
  plan.platformId = "instagram";
  plan.steps = joined(steps, "\n");
  if (withCaption) {
    plan.text = caption;
    plan.clipboardText = caption;
  }
  plan.media = variant.media;
  plan.appPackage = "com.instagram.android";
  plan.appScheme = "instagram://";
  plan.webAddress = webRoot();
  plan.method = HandoffMethod::shareSheet;
  plan.note = withCaption
                  ? "Instagram cannot be prefilled with a caption, so TOLVARA put your caption "
                    "on the clipboard; paste it in Instagram."
                  : "Instagram takes only the photo or video you add there; nothing else can be "
                    "prefilled.";
  if (variant.media.size() > 1) {
    *plan.note += " Add every file in the same upload window to make one carousel post.";
  }
  return plan;
}

ProgressShape InstagramAdapter::progressShape(const PostVariant& variant) const {
  const PostPlacement placement = variant.placement();
  const std::vector<MediaAttachment> feed =
      placement == PostPlacement::story ? std::vector<MediaAttachment>{} : variant.media;
  const std::vector<MediaAttachment> frames =
      placement == PostPlacement::feed ? std::vector<MediaAttachment>{} : variant.storyFrames();
  ProgressShape shape;
  shape.family = ProgressFamily::pullFromUrl;
  std::set<std::string> seen;
  for (const auto* list : {&feed, &frames}) {
    for (const MediaAttachment& m : *list) {
      if (seen.insert(m.id).second)
        shape.slots.push_back(ProgressSlot{.key = m.id, .bytes = m.sizeBytes});
    }
  }
  shape.steps = (feed.empty() ? 0 : 1) + static_cast<std::int64_t>(frames.size());
  shape.interleaved = !frames.empty();
  return shape;
}

// ---- Publishing ----

PublishResult InstagramAdapter::publishPost(const PostVariant& variant,
                                            const ConnectedAccount& account,
                                            const AccountSecrets& secrets,
                                            AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    return PublishResult::failure(PublishError{
        .kind = PublishErrorKind::unsupported,
        .message = "This Instagram account uses hand-off: TOLVARA prepares the post and you "
                   "click Share in Instagram"});
  }
  const std::shared_ptr<MediaHost>& host = context.mediaHost();
  if (!host) {
    throw instagramFailure(PublishErrorKind::configuration,
                           "Instagram downloads media from a public link: set up a media host in "
                           "Settings first");
  }
  for (const auto& issue : validate(variant, account)) {
    if (issue.severity == IssueSeverity::error) {
      throw instagramFailure(PublishErrorKind::validation, issue.message);
    }
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens)
    throw instagramFailure(PublishErrorKind::auth, "No Instagram token stored; reconnect");
  const std::string userId =
      lenient_json::text(lenient_json::at(account.config, "igUserId")).value_or("");
  if (!checkedServerId(userId)) {
    throw instagramFailure(PublishErrorKind::configuration,
                           "Instagram account id missing; reconnect the account");
  }
  const Api api{context, settings_, tokens->accessToken};
  const PostPlacement placement = variant.placement();
  const std::vector<MediaAttachment> feed =
      placement == PostPlacement::story ? std::vector<MediaAttachment>{} : variant.media;
  const std::vector<MediaAttachment> frames =
      placement == PostPlacement::feed ? std::vector<MediaAttachment>{} : variant.storyFrames();
  const std::string caption = trimSpace(variant.text);
  std::vector<HostedMedia> hosted;
  std::map<std::string, std::string> links;

  const auto cleanUp = [&] {
    for (const HostedMedia& file : hosted) {
      try {
        host->delete_(file);
      } catch (const std::exception& failed) {
        context.log().warn("Could not delete " + file.url + " from " + host->name(), failed);
      }
    }
  };
  // The address is read once the post is live: a cancel then skips only the address, and the
  // run stops at the next step.
  bool addressSkipped = false;
  const auto addressOf = [&](const std::string& id) -> std::optional<std::string> {
    try {
      return api.permalink(id);
    } catch (const OperationCancelledException&) {
      addressSkipped = true;
      return std::nullopt;
    }
  };
  const auto skippedNotice = [&]() -> std::optional<std::string> {
    if (!addressSkipped) return std::nullopt;
    return addressSkippedNotice("Instagram");
  };
  const auto run = [&]() -> PublishResult {
    std::vector<MediaAttachment> distinct;
    for (const auto* list : {&feed, &frames}) {
      for (const MediaAttachment& m : *list) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const MediaAttachment& d) { return d.id == m.id; })) {
          distinct.push_back(m);
        }
      }
    }
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      const MediaAttachment& m = distinct[i];
      context.uploading(m, "Uploading " + std::string(m.isVideo() ? "video" : "image") + " " +
                               std::to_string(i + 1) + " of " + std::to_string(distinct.size()) +
                               " to " + host->name() + "…");
      const MediaFile file = context.mediaFile(m);
      try {
        hosted.push_back(host->uploadFile(m, file.path, days(1), &context.http()));
      } catch (const MediaHostException& refused) {
        throw AdapterException(refused.toPublishError());
      } catch (const AdapterException&) {
        throw;
      } catch (const OperationCancelledException&) {
        throw;
      } catch (const HttpFailure& refused) {
        const int status = refused.response().statusCode;
        const bool passing = status == 429 || status >= 500;
        throw AdapterException(PublishError{
            .kind = passing ? PublishErrorKind::network : PublishErrorKind::configuration,
            .message = "Your media host (" + host->name() + ") refused the upload: HTTP " +
                       std::to_string(status),
            .retryable = passing,
            .statusCode = status,
            .retryAfter = passing ? refused.response().retryAfter(context.clock()) : std::nullopt});
      } catch (const std::exception& broken) {
        // The host failed, not Instagram: the message names the host.
        if (TolvaraHttp::isTransportError(broken)) {
          throw AdapterException(
              PublishError{.kind = PublishErrorKind::network,
                           .message = "Could not reach your media host (" + host->name() +
                                      "): " + TolvaraHttp::transportMessage(broken),
                           .retryable = true,
                           .raw = TolvaraHttp::transportDetails(broken)});
        }
        throw AdapterException(PublishError{
            .kind = PublishErrorKind::configuration,
            .message = "Your media host (" + host->name() + ") failed: " + broken.what()});
      }
      links[m.id] = hosted.back().url;
    }
    const auto single = [&](const QueryParameters& fields, const std::string& name) {
      context.serverWait("Sending " + name + " to Instagram…");
      const std::string container = api.createContainer(userId, fields, name);
      api.waitUntilFinished(container, name);
      return container;
    };
    const auto alt = [](const MediaAttachment& m) { return trimSpace(m.altText.value_or("")); };
    std::optional<std::string> feedId;
    std::optional<std::string> feedLink;
    if (!feed.empty()) {
      std::string container;
      if (feed.size() == 1) {
        const MediaAttachment& m = feed.front();
        QueryParameters fields;
        if (m.isVideo()) {
          fields = {{"media_type", "REELS"}, {"video_url", links.at(m.id)}};
          if (!caption.empty()) fields.emplace_back("caption", caption);
          if (auto share = variant.extraAs<bool>("shareToFeed")) {
            fields.emplace_back("share_to_feed", *share ? "true" : "false");
          }
          if (auto offset = variant.extraAs<std::int64_t>("thumbOffsetMs")) {
            fields.emplace_back("thumb_offset", std::to_string(*offset));
          }
        } else {
          fields = {{"image_url", links.at(m.id)}};
          if (!caption.empty()) fields.emplace_back("caption", caption);
          if (!alt(m).empty()) fields.emplace_back("alt_text", alt(m));
        }
        container = single(fields, m.isVideo() ? "your Reel" : "your photo");
      } else {
        std::vector<std::string> children;
        for (std::size_t i = 0; i < feed.size(); ++i) {
          const MediaAttachment& m = feed[i];
          const std::string label =
              "item " + std::to_string(i + 1) + " of " + std::to_string(feed.size());
          QueryParameters fields{{"is_carousel_item", "true"}};
          if (m.isVideo()) fields.emplace_back("media_type", "VIDEO");
          fields.emplace_back(m.isVideo() ? "video_url" : "image_url", links.at(m.id));
          if (!m.isVideo() && !alt(m).empty()) fields.emplace_back("alt_text", alt(m));
          context.serverWait("Sending carousel " + label + " to Instagram…");
          const std::string item = api.createContainer(userId, fields, "carousel " + label);
          api.waitUntilFinished(item, "carousel " + label);
          children.push_back(item);
        }
        context.serverWait("Assembling the carousel…");
        QueryParameters fields{{"media_type", "CAROUSEL"}, {"children", joined(children, ",")}};
        if (!caption.empty()) fields.emplace_back("caption", caption);
        container = api.createContainer(userId, fields, "the carousel");
        api.waitUntilFinished(container, "the carousel");
      }
      feedId = api.publish(userId, container, "Publishing to Instagram…");
      context.created(*feedId);
      feedLink = addressOf(*feedId);
    }
    std::vector<std::string> stories;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const MediaAttachment& m = frames[i];
      const std::string name = frames.size() == 1 ? "your story"
                                                  : "story frame " + std::to_string(i + 1) +
                                                        " of " + std::to_string(frames.size());
      try {
        const std::string container = single(
            {{"media_type", "STORIES"}, {m.isVideo() ? "video_url" : "image_url", links.at(m.id)}},
            name);
        stories.push_back(api.publish(userId, container, "Publishing " + name + " to Instagram…"));
        if (!feedId && stories.size() == 1) context.created(stories.front());
      } catch (const std::exception& broken) {
        if (!feedId && stories.empty()) throw;
        const PublishError error = errorOf(broken, FailureSite{.account = account}, context);
        std::vector<std::string> done;
        if (feedId) done.emplace_back("the post");
        if (!stories.empty()) {
          done.push_back(std::to_string(stories.size()) + " story frame" +
                         (stories.size() == 1 ? "" : "s"));
        }
        std::vector<std::string> live;
        if (feedId) live.push_back(*feedId);
        live.insert(live.end(), stories.begin(), stories.end());
        std::string label = name;
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        PublishError partial = error;
        partial.retryable = false;
        partial.message = label + " failed: " + error.clause() + ". " + joined(done, " and ") +
                          (live.size() == 1 ? " is" : " are") + " already live on Instagram (" +
                          joined(live, ", ") + "); post the rest by hand.";
        return PublishResult::partialFailure(
            partial, live.front(), feedLink,
            PublishPartialDetails{.additionalRemoteIds =
                                      std::vector<std::string>(live.begin() + 1, live.end())});
      }
    }
    if (feedId) {
      return PublishResult::ok(
          *feedId,
          PublishOkDetails{
              .remoteUrl = feedLink, .additionalRemoteIds = stories, .notice = skippedNotice()},
          settings_.clock);
    }
    const auto storyLink = addressOf(stories.front());
    return PublishResult::ok(stories.front(),
                             PublishOkDetails{.remoteUrl = storyLink,
                                              .additionalRemoteIds = std::vector<std::string>(
                                                  stories.begin() + 1, stories.end()),
                                              .notice = skippedNotice()},
                             settings_.clock);
  };
  try {
    PublishResult result = run();
    cleanUp();
    return result;
  } catch (...) {
    cleanUp();
    throw;
  }
}

PublishError InstagramAdapter::failureError(const std::exception& broken, const FailureSite& site,
                                            AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&broken)) {
    return instagramHttpFailure(*answered, std::nullopt, context.clock());
  }
  if (dynamic_cast<const TimeoutFailure*>(&broken) != nullptr) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = "Timed out talking to Instagram",
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(broken)};
  }
  return PlatformAdapter::failureError(broken, site, context);
}

}  // namespace tolvara
