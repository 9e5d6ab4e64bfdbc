#include "adapters/meta/facebook_adapter.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/auth_broker.h"
#include "auth/oauth2_client.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "auth/sign_in_redirect.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/number_text.h"
#include "util/timestamp.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using std::chrono::days;
using std::chrono::minutes;

constexpr const char* kNoPage = "No Facebook Page selected; reconnect the account.";
constexpr const char* kNoToken = "No Facebook Page token stored; reconnect the account.";
constexpr const char* kHandoffOnly = "This Facebook account is set up for hand-off only.";
constexpr const char* kDefaultScopes =
    "pages_show_list,pages_read_engagement,pages_manage_posts,business_management";
constexpr const char* kPasteRecommended =
    "Pasting a token from the Graph API Explorer is the recommended way to connect (see the "
    "steps above).";

AdapterException failure(PublishErrorKind kind, std::string message, bool retryable = false,
                         std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = retryable, .raw = std::move(raw)});
}

std::string formValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string configText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

std::string requireGraphString(const Json& answer, const char* key, const std::string& what) {
  if (auto value = graphString(answer, key)) return *value;
  throw failure(PublishErrorKind::platform, "Facebook did not return " + what, false,
                boundedText(answer.dump()));
}

// Ids Facebook gives go into links and the paths of later requests, so each must be one path
// segment. A refused id of a post that is live leaves its outcome unknown; one of an upload made
// before anything was posted fails the run plainly.
std::string postIdIn(const Json& answer, const char* key, const std::string& what,
                     const AdapterContext& context) {
  const std::string id = requireGraphString(answer, key, what);
  if (!checkedServerId(id)) throw AdapterException(refusedPostIdError(context, id));
  return id;
}

std::string mediaIdIn(const Json& answer, const char* key, const std::string& what) {
  const std::string id = requireGraphString(answer, key, what);
  if (!checkedServerId(id)) throw AdapterException(refusedMediaIdError("Facebook", id));
  return id;
}

// Whether two addresses share scheme, host and port.
bool sameOrigin(const Url& a, const Url& b) {
  const auto port = [](const Url& url) {
    return url.port.value_or(url.scheme == "https" ? 443 : url.scheme == "http" ? 80 : -1);
  };
  return a.scheme == b.scheme && a.host == b.host && port(a) == port(b);
}

std::string mib(std::int64_t bytes) {
  return fixedDecimalText(static_cast<double>(bytes) / 1'048'576.0, 1);
}

std::string uploadName(const MediaAttachment& media) {
  if (media.fileName && !media.fileName->empty()) return *media.fileName;
  const std::string& type = media.mimeType;
  if (type == "image/jpeg") return "upload.jpg";
  if (type == "image/png") return "upload.png";
  if (type == "image/gif") return "upload.gif";
  if (type == "image/bmp") return "upload.bmp";
  if (type == "image/tiff") return "upload.tiff";
  if (type == "video/quicktime") return "upload.mov";
  if (type.rfind("video/", 0) == 0) return "upload.mp4";
  return "upload";
}

std::string postText(const PostVariant& variant) {
  return variant.isThread() ? joined(variant.threadParts, "\n\n") : variant.text;
}

// What the connect intro offers to people who have no privacy policy of their own.
constexpr std::string_view kPrivacyPolicy = "https://tolvara.app/privacy";

bool isWrongAppError(const GraphError& error) {
  return asciiLower(error.message).find("does not belong to application") != std::string::npos;
}

std::string wrongAppMessage(const std::string& appId, const GraphError& error,
                            const std::optional<FacebookTokenApp>& tokenApp) {
  const std::string fix = "In the Graph API Explorer set Meta App to the app whose App ID is " +
                          appId + ", click Generate Access Token again and paste the new token.";
  if (tokenApp && tokenApp->id != appId) {
    const std::string named = tokenApp->name
                                  ? "\"" + *tokenApp->name + "\" (App ID " + tokenApp->id + ")"
                                  : "App ID " + tokenApp->id;
    return "This token was made for a different Meta app, " + named +
           ". The App ID you entered is " + appId + ". " + fix +
           " (Facebook said: " + error.display() + ")";
  }
  return "This token was made for a different Meta app. " + fix +
         " The App ID and App Secret can stay as they are. (Facebook said: " + error.display() +
         ")";
}

bool isSuccess(const TolvaraResponse& answer) {
  return answer.statusCode >= 200 && answer.statusCode < 300;
}

std::string connectMessage(const HttpFailure& failure, const std::string& appId) {
  const auto error = GraphError::parse(failure.response().jsonMap());
  if (!error) {
    return "Facebook returned HTTP " + std::to_string(failure.response().statusCode) +
           " while connecting";
  }
  if (isWrongAppError(*error)) return wrongAppMessage(appId, *error, std::nullopt);
  const auto code = error->code.value_or(0);
  if (code == 101 || code == 1) {
    return "Facebook rejected the App ID/App Secret: " + error->display() +
           ". Copy both again from App settings > Basic (click Show for the secret).";
  }
  if (code == 190) return "The Facebook token is invalid or expired: " + error->display();
  return "Facebook error while connecting: " + error->display();
}

}  // namespace

// ---- Graph conventions of Facebook ----

PublishError mapGraphFailure(const HttpFailure& failure, const std::optional<std::string>& context,
                             const Clock& clock) {
  const PublishError base = failure.toPublishError(context, clock);
  const auto error = GraphError::parse(failure.response().jsonMap());
  if (!error) return base;
  const std::string message =
      (context ? *context + ": " : std::string()) + "Facebook: " + error->display();
  const auto code = error->code.value_or(0);
  const auto subcode = error->subcode.value_or(0);
  const auto retryAfter = [&]() -> std::optional<std::chrono::microseconds> {
    if (auto own = failure.response().retryAfter(clock)) return own;
    return businessUseCaseWait(failure.response());
  };
  PublishError out{.kind = base.kind,
                   .message = message,
                   .retryable = base.retryable,
                   .statusCode = failure.response().statusCode,
                   .raw = base.raw};
  const auto with = [&](PublishErrorKind kind, bool retryable, const std::string& suffix) {
    out.kind = kind;
    out.retryable = retryable;
    out.message = message + suffix;
    return out;
  };
  static const std::set<std::int64_t> kExpired{458, 459, 460, 463, 464, 467};
  static const std::set<std::int64_t> kThrottled{4, 17, 32, 341, 613, 80001};
  if (code == 190 || code == 102 || kExpired.contains(subcode)) {
    return with(PublishErrorKind::auth, false, ". Reconnect the Facebook account.");
  }
  if (code == 10 || (code >= 200 && code <= 299)) {
    out.notAllowed = true;
    return with(PublishErrorKind::auth, false,
                ". Reconnect and grant all requested Page permissions.");
  }
  if (kThrottled.contains(code) || subcode == 1390008) {
    out.retryAfter = retryAfter();
    return with(PublishErrorKind::quota, true, "");
  }
  if (code == 368) {
    out.retryAfter = retryAfter();
    return with(PublishErrorKind::quota, true,
                ". Facebook temporarily blocked posting from this Page.");
  }
  if (code == 506) {
    return with(PublishErrorKind::validation, false,
                ". Facebook rejects a post identical to a recent one.");
  }
  if (code == 1609005 || subcode == 1609008) {
    return with(PublishErrorKind::validation, false, ". Facebook would not attach this link.");
  }
  if (code == 1 || code == 2 || code == 6001 || error->transient) {
    out.retryAfter = retryAfter();
    return with(PublishErrorKind::network, true, "");
  }
  if (code == 100 || failure.response().statusCode == 400) {
    return with(PublishErrorKind::validation, false, "");
  }
  out.retryAfter = base.retryAfter;
  out.notAllowed = base.notAllowed;
  return out;
}

std::string facebookPageKey(const std::string& input, const MetaHosts& hosts) {
  const std::string t = trimSpace(input);
  if (!t.empty() && t.front() == '@') return t.substr(1);
  const std::string lower = asciiLower(t);
  const std::string domains =
      "(" + std::regex_replace(hosts.facebookDomain, std::regex("\\."), "\\.") + "|" +
      std::regex_replace(hosts.facebookShortDomain, std::regex("\\."), "\\.") + ")";
  const std::regex addressLike("^([a-z0-9-]+\\.)*" + domains + "([/?#]|$)");
  if (lower.find("://") == std::string::npos && !std::regex_search(lower, addressLike)) return t;
  const auto url = Url::parse(t.find("://") == std::string::npos ? "https://" + t : t);
  if (!url) return t;
  const auto within = [&](const std::string& domain) {
    return url->host == domain || (url->host.size() > domain.size() &&
                                   url->host.compare(url->host.size() - domain.size() - 1,
                                                     std::string::npos, "." + domain) == 0);
  };
  if (!within(hosts.facebookDomain) && !within(hosts.facebookShortDomain)) return t;
  std::vector<std::string> segments;
  std::string segment;
  for (char c : url->path + "/") {
    if (c == '/') {
      if (!segment.empty()) segments.push_back(segment);
      segment.clear();
    } else {
      segment.push_back(c);
    }
  }
  if (segments.empty()) return t;
  const auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string first = asciiLower(segments.front());
  if (first == "profile.php") {
    const auto id = parameter(url->queryParameters(), "id");
    return id && digits(*id) ? *id : t;
  }
  if ((first == "pages" || first == "people") && segments.size() >= 2 && digits(segments.back())) {
    return segments.back();
  }
  if ((first == "pages" || first == "people" || first == "pg") && segments.size() >= 2) {
    return segments[1];
  }
  return segments.front();
}

std::optional<FacebookPage> FacebookPage::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // The id goes into the path of every post to the Page.
  const auto id = graphString(value, "id");
  const auto token = graphString(value, "access_token");
  if (!id || !checkedServerId(*id) || !token) return std::nullopt;
  FacebookPage page{
      .id = *id, .name = graphString(value, "name").value_or(*id), .accessToken = *token};
  if (const Json* tasks = lenient_json::at(value, "tasks"); tasks && tasks->is_array()) {
    std::vector<std::string> list;
    for (const Json& task : *tasks)
      list.push_back(task.is_string() ? task.get<std::string>() : task.dump());
    page.tasks = list;
  }
  page.link = graphString(value, "link");
  page.username = graphString(value, "username");
  return page;
}

bool FacebookPage::canCreateContent() const {
  return !tasks || std::find(tasks->begin(), tasks->end(), "CREATE_CONTENT") != tasks->end();
}

Json FacebookPage::toSummary() const {
  Json out{{"id", id}, {"name", name}};
  if (username) out["username"] = *username;
  return out;
}

// ---- The adapter ----

struct FacebookAdapter::Caller {
  AdapterContext& context;
  const FacebookAdapter& adapter;
  std::string pageId;
  std::string token;
  std::optional<std::string> secret;

  Json form(const std::string& edge, const QueryParameters& fields) const {
    return context.http()
        .postForm(adapter.graph(pageId + "/" + edge), withToken(fields, token, secret))
        .jsonMap();
  }

  // The file goes from disk as it is sent; a 1 GiB video never sits in memory.
  Json upload(const std::string& edge, const QueryParameters& fields, const MediaAttachment& media,
              const MediaFile& file, std::optional<std::chrono::milliseconds> timeout = {}) const {
    SendOptions options;
    options.fields = withToken(fields, token, secret);
    options.files = std::vector<HttpFilePart>{HttpFilePart{.field = "source",
                                                           .filename = uploadName(media),
                                                           .contentType = media.mimeType,
                                                           .file = file.path}};
    options.timeout = timeout;
    return context.http().send("POST", adapter.graph(pageId + "/" + edge), options).jsonMap();
  }
};

FacebookAdapter::FacebookAdapter() : FacebookAdapter(FacebookSettings{}) {}

FacebookAdapter::FacebookAdapter(FacebookSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
}

std::string FacebookAdapter::graph(const std::string& path, const QueryParameters& query) const {
  return graphAddress(settings_.hosts.facebookGraph, kFacebookGraphVersion, path, query);
}

std::string FacebookAdapter::postLink(const std::string& id) const {
  const auto underscore = id.find('_');
  if (underscore != std::string::npos && id.find('_', underscore + 1) == std::string::npos) {
    return webRoot() + id.substr(0, underscore) + "/posts/" + id.substr(underscore + 1);
  }
  return webRoot() + id;
}

PlatformDescriptor FacebookAdapter::descriptor() const {
  PlatformDescriptor d;
  d.id = "facebook";
  d.displayName = "Facebook";
  d.iconKey = "facebook";
  d.homepage = webRoot();
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::handoff;
  TextRules& text = d.text;
  text.maxLength = 63'206;
  text.counting = CountingRule::utf16;
  text.hashtags = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Feed shows \"See more\" after roughly 477 characters. Facebook does not document how the "
      "63,206 limit is counted; TOLVARA counts UTF-16 code units.";
  MediaRules& m = d.media;
  m.maxImages = 10;
  m.maxVideos = 1;
  m.imageMaxBytes = 10'485'760;
  m.videoMaxBytes = 1'073'741'824;
  m.maxVideoSeconds = 1200;
  m.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/bmp", "image/tiff"};
  m.videoTypes = {"video/mp4",       "video/quicktime", "video/x-m4v", "video/x-matroska",
                  "video/x-msvideo", "video/x-ms-wmv",  "video/3gpp",  "video/x-flv",
                  "video/mpeg",      "video/ogg",       "video/mp2t"};
  m.altText = true;
  m.note =
      "Photos are uploaded directly (no media host needed). Keep PNGs under 1 MB to avoid "
      "pixelation. One video per post; videos are not mixed with photos.";
  m.audioAsVideo = true;
  m.paragraphMediaStyle = ParagraphMediaStyle::markers;
  d.quotas = {QuotaRule{.id = "facebook.pages_calls_per_day",
                        .limit = 4800,
                        .window = std::chrono::hours(24),
                        .note = "Pages API budget: 4800 calls x engaged users per rolling 24 h "
                                "(TOLVARA counts posts; a multi-photo post really uses one call "
                                "per photo plus one).",
                        .tier = PlatformTier::byokApi}};
  d.personalAccounts = false;
  d.requirements =
      "Automatic posting works only for Facebook Pages you manage, through a free Meta developer "
      "app you create yourself; personal profiles and groups cannot be posted to by any app. For "
      "a personal profile, use hand-off: TOLVARA copies your text and opens Facebook so you can "
      "paste and post.";
  d.pricing =
      "The Graph API is free. Meta allows about 4,800 calls per day multiplied by the number of "
      "people who engaged with your Page, which is plenty for normal posting; new Pages with no "
      "engagement get much less.";
  d.docsPath = "docs/platforms/facebook.md";
  d.supportsScheduling = true;
  d.linkField = true;

  PostOption placement;
  placement.id = "placement";
  placement.label = "Post or story";
  placement.kind = PostOptionKind::choice;
  placement.choices = {{"feed", "Post"}, {"story", "Story"}, {"feedAndStory", "Post + Story"}};
  placement.surface = PostOptionSurface::dedicated;
  placement.tiers = {PlatformTier::byokApi};
  PostOption storyMode;
  storyMode.id = "storyMode";
  storyMode.label = "Story (TOLVARA 1.2)";
  storyMode.kind = PostOptionKind::toggle;
  storyMode.help =
      "The 1.2 form of Post or story, still written next to it for a story so older versions "
      "agree.";
  storyMode.surface = PostOptionSurface::internal;
  storyMode.tiers = {PlatformTier::byokApi};
  PostOption title;
  title.id = "videoTitle";
  title.label = "Video title";
  title.kind = PostOptionKind::text;
  title.help = "The title of a video post. Empty: the post's title.";
  title.surface = PostOptionSurface::more;
  title.tiers = {PlatformTier::byokApi};
  title.apiField = "title (/{page-id}/videos)";
  d.options = {placement, storyMode, title};
  return d;
}

std::vector<ConnectSpec> FacebookAdapter::connectSpecs() const {
  const std::string dev = settings_.hosts.developers;
  const std::string loginSuccess = settings_.hosts.facebookWeb + "/connect/login_success.html";
  ConnectSpec own;
  own.tier = PlatformTier::byokApi;
  own.usesBrowser = true;
  own.fixedRedirectUri = loginSuccess;
  own.fields = {
      ConnectField{.key = "app_id",
                   .label = "App ID",
                   .required = true,
                   .help = "Your app at " + dev +
                           "/apps > **App settings > Basic** > App ID (also shown at the top of "
                           "the dashboard).",
                   .placeholder = "1234567890123456"},
      ConnectField{.key = "app_secret",
                   .label = "App Secret",
                   .kind = FieldKind::password,
                   .required = true,
                   .help = "**App settings > Basic** > App Secret, click **Show** (Facebook may "
                           "ask for your password). Needed for the long-lived token; stays on "
                           "this device.",
                   .secret = true},
      ConnectField{.key = "user_access_token",
                   .label = "User access token from the Graph API Explorer",
                   .kind = FieldKind::password,
                   .help = "**Recommended.** " + dev +
                           "/tools/explorer > check that **Meta App** shows your app > leave "
                           "**User or Page** as it is > **Generate Access Token** (steps 4 and "
                           "5). Leave empty only to try browser sign-in, which Meta may block.",
                   .secret = true},
      ConnectField{.key = "page",
                   .label = "Page name, username, ID or link",
                   .help = "Any of these works: the Page's name, its username, its ID or its "
                           "link (for example `" +
                           settings_.hosts.facebookDomain +
                           "/examplebakery`). Leave empty to use the first Page you can post "
                           "to. To switch Pages, connect again with another one."},
      ConnectField{.key = "scopes",
                   .label = "Permissions (advanced)",
                   .help = "Comma-separated. Remove business_management if Facebook says "
                           "\"Invalid Scopes\".",
                   .defaultValue = kDefaultScopes}};
  own.intro =
      "**Posts to a Facebook Page you manage** (no app can post to personal profiles or groups). "
      "You need your own free Meta app; you are its admin, so no App Review.\n\n"
      "1. Open <" +
      dev +
      "/apps/creation/>, pick the use case **Manage everything on your Page** "
      "and finish the wizard. If it asks for a business portfolio, **I don't want to connect a "
      "business portfolio yet** is fine for posting to your own Page.\n"
      "2. **Use cases > Manage everything on your Page > Customize**: click **Add** next to "
      "`pages_read_engagement` (it is not there by default) and next to `pages_manage_posts` if "
      "it shows **Add**. `pages_show_list` and `business_management` are already there.\n"
      "3. **App settings > Basic**: copy the **App ID** and the **App Secret** (click **Show**) "
      "into the fields below.\n"
      "4. Open <" +
      dev +
      "/tools/explorer/>. Check that **Meta App** shows your app: the "
      "Explorer remembers the last app you used. Leave **User or Page** as it is (it may say "
      "**Get Token**); don't pick a Page there. Add the four permissions above. If one is "
      "missing from the Explorer's list, it isn't added to your app yet: go back to step 2.\n"
      "5. Click **Generate Access Token**. It makes a User token, which is what TOLVARA needs. "
      "In the pop-up, approve the app and pick the Pages to share (picking only the Page you "
      "post to is enough). Copy the token into the **User access token** field.\n"
      "6. Press **Connect**. TOLVARA turns the token into a Page token with no end date (Meta "
      "can still end it, see the guide).\n"
      "7. So that people other than you see the posts, **Publish** the app (left menu). As of "
      "October 2026 Meta only requires a privacy policy URL; an app icon and a data deletion URL "
      "are optional. No policy of your own? Enter TOLVARA's, `" +
      std::string(kPrivacyPolicy) +
      "`, or publish yours from the template in the setup guide.\n\n"
      "**Browser sign-in (not recommended):** if you leave the token field empty, TOLVARA opens "
      "Facebook's sign-in page instead. It returns to `" +
      loginSuccess +
      "`, and Meta won't let you register that address (\"This can't be a Facebook URL\"), so "
      "it may not work. If Facebook's sign-in page says the URL is blocked, use the token steps "
      "above.";
  own.redirectNote =
      "Only used by browser sign-in, which is not the recommended route; pasting a token (steps "
      "4 and 5) needs no redirect. Meta won't let you register this address (its dashboard "
      "answers \"This can't be a Facebook URL\" in Valid OAuth Redirect URIs and Authorize "
      "callback URL), so there is nothing to register. If Facebook's sign-in page says the URL "
      "is blocked, paste a token from the Graph API Explorer instead.";
  ConnectSpec handoff;
  handoff.tier = PlatformTier::handoff;
  handoff.fields = {ConnectField{.key = "page_url",
                                 .label = "Your profile or Page address (optional)",
                                 .kind = FieldKind::url,
                                 .help = "Opened on desktop when there is no link to share.",
                                 .placeholder = webRoot() + "YourPage"}};
  handoff.intro =
      "Works for **personal profiles and Pages** without any developer setup. When you publish, "
      "TOLVARA copies\nyour text to the clipboard and opens Facebook (the share sheet with your "
      "photos on a phone, the share window\nfor links, or " +
      settings_.hosts.facebookDomain +
      "). You paste the text and tap **Post** yourself: Facebook does not let other apps\nfill "
      "in your text.\n";
  handoff.loopbackRedirect = true;
  handoff.customSchemeRedirect = true;
  return {own, handoff};
}

SignInPolicy FacebookAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::facebookFor(account);
}

std::map<std::string, std::string> FacebookAdapter::reconnectFieldSources() const {
  return {{"page", "page_id"}};
}

bool FacebookAdapter::supportsStories(const ConnectedAccount& account) const {
  return account.tier == PlatformTier::byokApi;
}

std::optional<AccountSecrets> FacebookAdapter::refreshSecrets(const ConnectedAccount& account,
                                                              const AccountSecrets& secrets,
                                                              AdapterContext&) {
  if (account.tier != PlatformTier::byokApi) return std::nullopt;
  if (OAuthTokens::fromSecrets(secrets)) return std::nullopt;
  throw failure(PublishErrorKind::auth, kNoToken);
}

ProgressShape FacebookAdapter::progressShape(const PostVariant& variant) const {
  const PostPlacement placement = variant.placement();
  ProgressShape shape = ProgressShape::forVariant(variant, ProgressFamily::direct);
  std::vector<ProgressSlot> slots;
  std::int64_t steps = 0;
  if (placement != PostPlacement::story) {
    for (const MediaAttachment& m : variant.media) {
      slots.push_back(ProgressSlot::of(m, "feed"));
    }
    steps += 1;
  }
  std::int64_t frames = 0;
  if (placement != PostPlacement::feed) {
    for (const MediaAttachment& m : variant.storyFrames()) {
      slots.push_back(ProgressSlot::of(m, "story"));
      ++frames;
    }
  }
  shape.slots = slots;
  shape.steps = steps + frames;
  shape.interleaved = frames > 0;
  return shape;
}

// ---- Sign-in ----

ConnectResult FacebookAdapter::connect(PlatformTier tier, const FormValues& values,
                                       AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string address = formValue(values, "page_url");
    if (!address.empty()) {
      const auto url = Url::parse(address);
      if (!url || url->scheme.empty() ||
          url->host.find(settings_.hosts.facebookDomain) == std::string::npos) {
        throw ConnectException("Enter an address on " + settings_.hosts.facebookDomain +
                                   ", for example " + webRoot() + "YourPage",
                               "page_url");
      }
    }
    ConnectedAccount account;
    account.id = "facebook-handoff-" + uuidV4();
    account.platformId = "facebook";
    account.tier = PlatformTier::handoff;
    account.displayName = "Facebook (hand-off)";
    if (!address.empty()) account.profileUrl = address;
    account.createdAt = now();
    account.config = address.empty() ? Json::object() : Json{{"page_url", address}};
    return ConnectResult{.account = account, .secrets = {}};
  }
  if (tier != PlatformTier::byokApi) {
    throw ConnectException("Facebook does not support the \"" + std::string(enumLabel(tier)) +
                           "\" tier in TOLVARA");
  }
  return connectOwnApp(values, context);
}

std::string FacebookAdapter::browserToken(const std::string& appId, const std::string& appSecret,
                                          const std::vector<std::string>& scopes,
                                          AdapterContext& context) const {
  const std::string redirect =
      chooseRedirectUri(false, false, settings_.hosts.facebookWeb + "/connect/login_success.html");
  OAuth2Client client{.authorizationEndpoint = settings_.hosts.facebookWeb + "/" +
                                               kFacebookGraphVersion + "/dialog/oauth",
                      .tokenEndpoint = graph("oauth/access_token"),
                      .clientId = appId,
                      .clientSecret = appSecret,
                      .scopes = scopes,
                      .scopeSeparator = ",",
                      .usePkce = false,
                      .clientAuth = ClientAuth::body,
                      .extraAuthorizationParams = {{"response_type", "token"}}};
  if (!context.authBroker()) {
    throw ConnectException("Browser sign-in is not available here. " +
                           std::string(kPasteRecommended));
  }
  const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
  const std::string landed =
      context.authBroker()->authorize(request.url, redirect, std::chrono::minutes(10));
  QueryParameters params = landedParameters(landed);
  if (auto code = parameter(params, "code")) {
    if (code->find("://") != std::string::npos) {
      std::erase_if(params, [](const auto& p) { return p.first == "code"; });
      for (auto& p : landedParameters(*code)) params.push_back(p);
    } else if (code->find("access_token=") != std::string::npos) {
      std::erase_if(params, [](const auto& p) { return p.first == "code"; });
      std::string fragment = *code;
      if (!fragment.empty() && (fragment.front() == '#' || fragment.front() == '?')) {
        fragment.erase(0, 1);
      }
      for (auto& p : parseQueryString(fragment)) params.push_back(p);
    }
  }
  if (parameter(params, "error") || parameter(params, "error_code")) {
    std::string reason;
    for (const char* key :
         {"error_description", "error_message", "error_reason", "error", "error_code"}) {
      if (auto value = parameter(params, key); value && !value->empty()) {
        reason = *value;
        break;
      }
    }
    throw ConnectException(asSentence("Facebook refused the sign-in: " + reason) + " " +
                           kPasteRecommended);
  }
  // Every address the browser hands back must carry the state of this attempt; a bare token
  // is taken only from the token field.
  if (!stateMatches(params, request.state)) {
    throw ConnectException("The pasted address belongs to a different sign-in attempt; try again.");
  }
  if (auto token = parameter(params, "access_token"); token && !token->empty()) return *token;
  if (auto code = parameter(params, "code"); code && !code->empty()) {
    try {
      return client.exchangeCode(context.http(), *code, redirect, now()).accessToken;
    } catch (const OAuthException& refused) {
      throw ConnectException(
          asSentence("Facebook sign-in failed: " +
                     refused.description().value_or(refused.error().value_or(refused.message()))) +
          " " + kPasteRecommended);
    }
  }
  throw ConnectException(
      "No access token found. Copy the full address of the \"Success\" page (it contains "
      "#access_token=...) and paste it.");
}

std::vector<FacebookPage> FacebookAdapter::listPages(const std::string& token,
                                                     const std::string& secret,
                                                     AdapterContext& context) const {
  std::vector<FacebookPage> pages;
  const auto graphOrigin = Url::parse(settings_.hosts.facebookGraph);
  std::string address =
      graph("me/accounts",
            withToken({{"fields", "id,name,access_token,tasks,link,username"}, {"limit", "100"}},
                      token, secret));
  for (int request = 0; request < 10 && !address.empty(); ++request) {
    Json answer;
    try {
      answer = context.http().get(address).jsonMap();
    } catch (const HttpFailure& refused) {
      const auto error = GraphError::parse(refused.response().jsonMap());
      if (error && error->code == 100 && error->message.find("(Page)") != std::string::npos) {
        throw ConnectException(
            "This is a Page access token; TOLVARA needs a User token and finds your Pages "
            "itself. In the Graph API Explorer don't pick a Page under \"User or Page\" (choose "
            "User Token if it is listed), click Generate Access Token and paste that token.",
            "user_access_token");
      }
      throw;
    }
    if (const Json* data = lenient_json::at(answer, "data"); data && data->is_array()) {
      for (const Json& entry : *data) {
        if (auto page = FacebookPage::fromJson(entry)) pages.push_back(*page);
      }
    }
    address.clear();
    // The next page carries the user's token and answers with Page tokens: it is asked only of
    // the Graph API itself, never of a host an answer named.
    if (const Json* paging = lenient_json::at(answer, "paging")) {
      if (auto next = lenient_json::text(lenient_json::at(*paging, "next"));
          next && checkedServerAddress(*next)) {
        const auto nextUrl = Url::parse(*next);
        if (nextUrl && graphOrigin && sameOrigin(*nextUrl, *graphOrigin)) address = *next;
      }
    }
  }
  return pages;
}

namespace {

FacebookPage choosePage(const std::vector<FacebookPage>& pages, const std::string& wanted,
                        const MetaHosts& hosts) {
  if (pages.empty()) {
    throw ConnectException(
        "Facebook returned no Pages. TOLVARA can only post to Pages you manage (personal "
        "profiles cannot be posted to through the API). In the Generate Access Token pop-up (or "
        "the Facebook sign-in dialog) make sure you pick your Page(s), and that your role on the "
        "Page includes creating content.");
  }
  if (wanted.empty()) {
    for (const auto& page : pages) {
      if (page.canCreateContent()) return page;
    }
    throw ConnectException("None of your Pages lets you create posts with your current role.");
  }
  const std::string key = asciiLower(facebookPageKey(wanted, hosts));
  std::vector<const FacebookPage*> matches;
  for (const auto& page : pages) {
    if (page.id == key) matches.push_back(&page);
  }
  for (const auto& page : pages) {
    if ((page.username && asciiLower(*page.username) == key) ||
        (page.link && asciiLower(facebookPageKey(*page.link, hosts)) == key)) {
      matches.push_back(&page);
    }
  }
  for (const auto& page : pages) {
    const std::string name = asciiLower(page.name);
    if (name == asciiLower(wanted) || name == key) matches.push_back(&page);
  }
  if (matches.empty()) {
    std::vector<std::string> listed;
    for (const auto& page : pages) {
      listed.push_back(page.name + " (" + (page.username ? *page.username + ", " : "") + page.id +
                       ")");
    }
    throw ConnectException("No Page matches \"" + wanted +
                               "\". Enter a Page name, username, ID or link, or leave the field "
                               "empty. Your Pages: " +
                               joined(listed, "; "),
                           "page");
  }
  if (!matches.front()->canCreateContent()) {
    throw ConnectException(
        "Your role on \"" + matches.front()->name + "\" does not allow creating posts.", "page");
  }
  return *matches.front();
}

}  // namespace

ConnectResult FacebookAdapter::connectOwnApp(const FormValues& values, AdapterContext& context) {
  const std::string appId = formValue(values, "app_id");
  const std::string appSecret = formValue(values, "app_secret");
  static const std::regex kAppId("^[0-9]{5,}$");
  if (!std::regex_match(appId, kAppId)) {
    throw ConnectException("The App ID is the long number at the top of your Meta app dashboard",
                           "app_id");
  }
  if (appSecret.empty()) {
    throw ConnectException("Paste the App Secret from App settings > Basic", "app_secret");
  }
  std::vector<std::string> scopes;
  {
    std::string piece;
    for (char c : formValue(values, "scopes") + ",") {
      if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!trimSpace(piece).empty()) scopes.push_back(trimSpace(piece));
        piece.clear();
      } else {
        piece.push_back(c);
      }
    }
  }
  if (scopes.empty()) {
    scopes = {"pages_show_list", "pages_read_engagement", "pages_manage_posts",
              "business_management"};
  }
  std::string token = formValue(values, "user_access_token");
  const bool pasted = !token.empty();
  try {
    if (!pasted) token = browserToken(appId, appSecret, scopes, context);
    context.progress("Exchanging for a long-lived token");
    OAuthTokens longLived;
    try {
      const Json answer = context.http()
                              .get(graph("oauth/access_token", {{"grant_type", "fb_exchange_token"},
                                                                {"client_id", appId},
                                                                {"client_secret", appSecret},
                                                                {"fb_exchange_token", token}}))
                              .jsonMap();
      if (!graphString(answer, "access_token")) {
        throw ConnectException(
            "Facebook did not return a long-lived token; check the App ID and App Secret.");
      }
      longLived = OAuthTokens::fromTokenResponse(answer, now());
    } catch (const HttpFailure& refused) {
      const auto error = GraphError::parse(refused.response().jsonMap());
      if (error && isWrongAppError(*error)) {
        throw ConnectException(
            wrongAppMessage(appId, *error, tokenApp(appId, appSecret, token, context)));
      }
      if (error && pasted && error->code == 190) {
        throw ConnectException(
            "Facebook did not accept the pasted token (" + error->display() +
                "). Explorer tokens expire after one to two hours: generate a fresh one with "
                "Meta App set to this same app (leave User or Page as it is), click Generate "
                "Access Token and paste all of it.",
            "user_access_token");
      }
      throw;
    }
    const Json me =
        context.http()
            .get(graph("me", withToken({{"fields", "id,name"}}, longLived.accessToken, appSecret)))
            .jsonMap();
    // Which permissions were granted; an unreadable list skips the check.
    try {
      const TolvaraResponse answer = context.http().get(
          graph("me/permissions", withToken({}, longLived.accessToken, appSecret)),
          {.throwOnError = false});
      const Json body = answer.jsonMap();
      const Json* data = lenient_json::at(body, "data");
      if (answer.statusCode >= 200 && answer.statusCode < 300 && data && data->is_array()) {
        std::set<std::string> granted;
        for (const Json& entry : *data) {
          if (lenient_json::text(lenient_json::at(entry, "status")) == "granted") {
            if (auto name = lenient_json::text(lenient_json::at(entry, "permission"))) {
              granted.insert(*name);
            }
          }
        }
        std::vector<std::string> missing;
        for (const char* needed :
             {"pages_show_list", "pages_read_engagement", "pages_manage_posts"}) {
          if (!granted.contains(needed)) missing.emplace_back(needed);
        }
        if (!missing.empty() && pasted) {
          throw ConnectException(
              "The token is missing " + joined(missing, ", ") +
                  ". In the Graph API Explorer add them under Permissions, click Generate Access "
                  "Token again, allow everything and select your Page. If one is not in the "
                  "Explorer's list, it is not added to your app yet: add it under Use cases > "
                  "Customize first.",
              "user_access_token");
        }
        if (!missing.empty()) {
          throw ConnectException("Facebook did not grant " + joined(missing, ", ") +
                                 ". Make sure they are added to your app (Use cases > "
                                 "Customize), connect again and keep every permission switched "
                                 "on.");
        }
      }
    } catch (const ConnectException&) {
      throw;
    } catch (const std::exception& unread) {
      if (dynamic_cast<const OperationCancelledException*>(&unread)) throw;
      context.log().debug("Could not read the granted Facebook permissions (" +
                          std::string(typeid(unread).name()) + ")");
    }
    context.progress("Fetching your Pages");
    const std::vector<FacebookPage> pages = listPages(longLived.accessToken, appSecret, context);
    const FacebookPage page = choosePage(pages, formValue(values, "page"), settings_.hosts);

    ConnectedAccount account;
    account.id = "facebook-" + page.id;
    account.platformId = "facebook";
    account.tier = PlatformTier::byokApi;
    account.displayName = page.name;
    account.handle = page.name;
    const auto pageLink = page.link ? checkedServerAddress(*page.link) : std::nullopt;
    account.profileUrl = pageLink.value_or(webRoot() + page.id);
    account.createdAt = now();
    Json config{{"app_id", appId}, {"page_id", page.id}, {"page_name", page.name}};
    if (auto id = graphString(me, "id")) config["user_id"] = *id;
    if (auto name = graphString(me, "name")) config["user_name"] = *name;
    Json available = Json::array();
    for (const auto& each : pages) available.push_back(each.toSummary());
    config["available_pages"] = available;
    config["scopes"] = joined(scopes, ",");
    account.config = config;
    AccountSecrets secrets =
        OAuthTokens{.accessToken = page.accessToken, .tokenType = "Bearer"}.toSecrets();
    secrets["app_secret"] = appSecret;
    return ConnectResult{.account = account, .secrets = secrets};
  } catch (const HttpFailure& refused) {
    throw ConnectException(connectMessage(refused, appId));
  }
}

std::optional<FacebookTokenApp> FacebookAdapter::tokenApp(const std::string& appId,
                                                          const std::string& appSecret,
                                                          const std::string& token,
                                                          AdapterContext& context) const {
  // An app token sees only its own app's tokens; a token can always be asked about itself.
  for (const std::string& viewer : {appId + "|" + appSecret, token}) {
    try {
      const TolvaraResponse answer = context.http().get(
          graph("debug_token", {{"input_token", token}, {"access_token", viewer}}),
          {.throwOnError = false});
      if (!isSuccess(answer)) continue;
      const Json body = answer.jsonMap();
      const Json* data = lenient_json::at(body, "data");
      if (data == nullptr || !data->is_object()) continue;
      if (auto id = graphString(*data, "app_id")) {
        return FacebookTokenApp{.id = *id, .name = graphString(*data, "application")};
      }
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& failure) {
      context.log().debug("Facebook debug_token failed (" + std::string(typeid(failure).name()) +
                          ")");
    }
  }
  return std::nullopt;
}

std::optional<SignInServerRead> FacebookAdapter::readSignIn(
    const ConnectedAccount& account, const std::map<std::string, std::string>& secrets,
    AdapterContext* context) {
  if (account.tier != PlatformTier::byokApi || context == nullptr) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const auto secret = secrets.find("app_secret");
  const std::string appId =
      lenient_json::text(lenient_json::at(account.config, "app_id")).value_or("");
  if (!tokens || tokens->accessToken.empty() || secret == secrets.end() || secret->second.empty() ||
      appId.empty()) {
    return std::nullopt;
  }
  try {
    const TolvaraResponse answer =
        context->http().get(graph("debug_token", {{"input_token", tokens->accessToken},
                                                  {"access_token", appId + "|" + secret->second}}),
                            {.throwOnError = false});
    if (!isSuccess(answer)) return std::nullopt;
    const Json body = answer.jsonMap();
    const Json* data = lenient_json::at(body, "data");
    if (data == nullptr || !data->is_object()) return std::nullopt;
    const auto expires = graphInteger(lenient_json::at(*data, "expires_at"));
    const Json* valid = lenient_json::at(*data, "is_valid");
    return SignInServerRead{
        .readAt = now(),
        .expiresAt =
            expires && *expires > 0 ? std::optional(fromEpochSeconds(*expires)) : std::nullopt,
        .isValid = !(valid != nullptr && valid->is_boolean() && !valid->get<bool>())};
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    context->log().debug("Facebook debug_token failed (" + std::string(typeid(failure).name()) +
                         ")");
    return std::nullopt;
  }
}

// ---- Checks ----

std::optional<ValidationIssue> FacebookAdapter::scheduleIssue(Timestamp time, bool isVideo,
                                                              Timestamp now) {
  if (time <= now) return std::nullopt;
  if (time < now + minutes(15)) {
    return ValidationIssue::error(
        "schedule.too_soon",
        "Facebook can hold a post only when it is at least 15 minutes ahead (Facebook's minimum "
        "is 10); TOLVARA schedules this one itself.",
        "scheduledAt");
  }
  if (time > now + (isVideo ? days(180) : days(30))) {
    return ValidationIssue::error("schedule.too_far",
                                  std::string("Facebook holds ") +
                                      (isVideo ? "videos up to 6 months" : "posts up to 30 days") +
                                      " ahead; TOLVARA schedules this one itself.",
                                  "scheduledAt");
  }
  return std::nullopt;
}

std::string FacebookAdapter::captionOf(const std::string& text,
                                       const std::optional<std::string>& rawLink) {
  const std::string link = trimSpace(rawLink.value_or(""));
  if (link.empty() || text.find(link) != std::string::npos) return text;
  for (const UrlMatch& match : UrlDetector::find(text)) {
    if (match.normalized() == link) return text;
  }
  return isBlank(text) ? link : text + "\n\n" + link;
}

std::vector<ValidationIssue> FacebookAdapter::copyCheck(const PostVariant& variant,
                                                        const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues;
  if (variant.placement() == PostPlacement::story) {
    static const std::set<std::string> kDropped{"post.empty", "media.too_many_videos",
                                                "media.mixed", "media.video_too_long",
                                                "media.required"};
    for (auto& issue : PlatformAdapter::validate(variant, account)) {
      if (!kDropped.contains(issue.code)) issues.push_back(issue);
    }
    const auto& frames = variant.media;
    if (frames.empty()) {
      issues.push_back(ValidationIssue::error("facebook.story_media",
                                              "A Facebook story needs a photo or video", "media"));
    } else if (frames.size() > 1) {
      issues.push_back(ValidationIssue::info("facebook.story_frames",
                                             "Each of the " + std::to_string(frames.size()) +
                                                 " files becomes a story frame of its own",
                                             "media"));
    }
    for (const MediaAttachment& m : frames) {
      const std::string name = m.fileName.value_or(m.id);
      if (m.isImage() && m.sizeBytes > 10'485'760) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_photo_too_large",
            name + " is larger than 10 MB, the limit for story photos", "media"));
      }
      if (!m.isVideo()) continue;
      if (m.durationMs && *m.durationMs > 60'000) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_video_too_long",
            name + " is longer than 60 seconds, the limit for story videos"));
      }
      if (m.durationMs && *m.durationMs < 3'000) {
        issues.push_back(ValidationIssue::error(
            "facebook.story_video_too_short",
            name + " is shorter than 3 seconds, the minimum for story videos"));
      }
      if (m.width && m.height && *m.height > 0 &&
          std::abs(static_cast<double>(*m.width) / static_cast<double>(*m.height) - 0.5625) >
              0.02) {
        issues.push_back(ValidationIssue::warning(
            "facebook.story_ratio", "Facebook story videos should be 9:16 (vertical)", "media"));
      }
    }
    return issues;
  }
  issues = PlatformAdapter::validate(variant, account);
  if (account.tier != PlatformTier::byokApi) {
    if (!isBlank(variant.text)) {
      issues.push_back(ValidationIssue::info(
          "handoff.paste_text",
          "Facebook does not let other apps prefill your text; TOLVARA copies it to the "
          "clipboard for you to paste.",
          "text"));
    }
    return issues;
  }
  if (configText(account, "page_id").empty()) {
    issues.push_back(ValidationIssue::error("account.no_page", kNoPage, "account"));
  }
  const std::string text = postText(variant);
  if (variant.hasMedia() && !trimSpace(variant.link.value_or("")).empty() &&
      captionOf(text, variant.link) != text) {
    issues.push_back(ValidationIssue::info(
        "link.in_caption",
        "Photo and video posts cannot carry a link preview on Facebook; the link is added to "
        "the text.",
        "link"));
  }
  if (variant.scheduledAt) {
    const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                   [](const MediaAttachment& m) { return m.isVideo(); });
    if (auto issue = scheduleIssue(*variant.scheduledAt, video, now())) issues.push_back(*issue);
  }
  return issues;
}

std::vector<ValidationIssue> FacebookAdapter::validate(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  const PostPlacement placement =
      account.tier == PlatformTier::byokApi ? variant.placement() : PostPlacement::feed;
  std::vector<ValidationIssue> issues;
  if (placement == PostPlacement::feed) {
    issues = copyCheck(variant.asFeed(), account);
  } else {
    issues = validatePlacements(variant,
                                [&](const PostVariant& copy) { return copyCheck(copy, account); });
    if (variant.scheduledAt) {
      issues.push_back(ValidationIssue::error(
          "schedule.story",
          "Facebook cannot hold a story until later; TOLVARA publishes this one itself at its "
          "time.",
          "scheduledAt"));
    }
  }
  return issues;
}

// ---- Hand-off ----

std::optional<HandoffPlan> FacebookAdapter::buildHandoff(const PostVariant& variant,
                                                         const ConnectedAccount& account) const {
  const std::string text = postText(variant);
  const std::string link = trimSpace(variant.link.value_or(""));
  std::optional<std::string> share;
  if (!link.empty()) {
    share = link;
  } else if (auto found = UrlDetector::find(text); !found.empty()) {
    share = found.front().normalized();
  }
  const std::string full = captionOf(text, variant.link);
  std::optional<std::string> shareWindow;
  if (share) {
    QueryParameters query{{"u", *share}};
    if (!isBlank(text)) query.emplace_back("quote", text);
    shareWindow = settings_.hosts.facebookWeb + "/sharer/sharer.php?" + encodeQuery(query);
    if (shareWindow->size() > 2000) {
      shareWindow =
          settings_.hosts.facebookWeb + "/sharer/sharer.php?" + encodeQuery({{"u", *share}});
    }
  }
  const std::string pageUrl = configText(account, "page_url");
  const std::string web = pageUrl.empty() ? webRoot() : pageUrl;
  const std::size_t count = variant.media.size();
  std::vector<std::string> steps{"1. Your text is already on the clipboard."};
  HandoffMethod method = HandoffMethod::manual;
  if (count > 0) {
    method = HandoffMethod::shareSheet;
    steps.push_back(std::string("2. Choose **Facebook** in the share sheet; your ") +
                    (count == 1 ? "file is" : "files are") + " attached.");
    steps.emplace_back("3. To post as your Page, switch to the Page profile in the composer.");
    steps.emplace_back("4. Tap the text box, paste, and tap **Post**.");
  } else if (shareWindow) {
    method = HandoffMethod::webIntent;
    steps.emplace_back("2. Facebook's share window opens with your link.");
    steps.emplace_back(
        "3. Paste your text into the message box (Facebook ignores prefilled text) and press "
        "**Post**.");
  } else {
    steps.emplace_back(
        "2. Facebook opens; click **What's on your mind?** (on your Page if you post as a Page).");
    steps.emplace_back("3. Paste and press **Post**.");
  }
  std::vector<std::string> what;
  if (!isBlank(full)) what.emplace_back(link.empty() ? "your text" : "your text with the link");
  if (count == 1) {
    what.emplace_back(variant.media.front().isVideo() ? "your video" : "your photo");
  } else if (count > 1) {
    what.push_back("your " + std::to_string(count) + " files");
  }
  std::vector<std::string> extension{
      "1. Facebook opens " + std::string(pageUrl.empty() ? "your feed" : "your Page") +
      " (sign in if asked), and the TOLVARA browser extension opens **What's on your mind?** and "
      "adds " +
      (what.empty() ? std::string("your post") : joined(what, " and ")) + "."};
  if (!link.empty()) {
    extension.emplace_back("2. Facebook turns the link into a preview card below the text.");
  }
  extension.push_back(std::to_string(link.empty() ? 2 : 3) +
                      ". To post as your Page, check that the composer shows the Page, then "
                      "press **Post**.");
  HandoffPlan plan;
  plan.platformId = "facebook";
  plan.steps = joined(steps, "\n");
  plan.intentUri = shareWindow;
  if (!isBlank(full)) {
    plan.text = full;
    plan.clipboardText = full;
  }
  plan.media = variant.media;
  plan.appPackage = "com.facebook.katana";
  plan.appScheme = "fb://";
  plan.webAddress = web;
  plan.method = method;
  if (count > 0) {
    plan.note =
        "Facebook never accepts a caption from other apps; TOLVARA put your text on the "
        "clipboard so you can paste it.";
  }
  plan.desktopSteps = joined(extension, "\n");
  return plan;
}

// ---- Publishing ----

PublishResult FacebookAdapter::publishPost(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::unsupported, .message = kHandoffOnly});
  }
  const std::string pageId = configText(account, "page_id");
  if (!checkedServerId(pageId)) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::configuration, .message = kNoPage});
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::auth, .message = kNoToken});
  }
  const auto secret = secrets.find("app_secret");
  Caller caller{.context = context,
                .adapter = *this,
                .pageId = pageId,
                .token = tokens->accessToken,
                .secret = secret == secrets.end() ? std::nullopt
                                                  : std::optional<std::string>(secret->second)};
  const PostPlacement placement = variant.placement();
  if (placement != PostPlacement::feed) {
    for (const auto& issue : validate(variant, account)) {
      if (issue.severity == IssueSeverity::error) {
        return PublishResult::failure(
            PublishError{.kind = PublishErrorKind::validation, .message = issue.message});
      }
    }
  }
  std::optional<Posted> pagePost;
  if (placement != PostPlacement::story) {
    QueryParameters schedule;
    std::optional<Timestamp> hold;
    if (variant.scheduledAt && *variant.scheduledAt > now()) {
      const Timestamp at = *variant.scheduledAt;
      if (at < now() + minutes(10)) {
        throw failure(PublishErrorKind::validation,
                      "Facebook can only schedule posts at least 10 minutes ahead.");
      }
      const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                     [](const MediaAttachment& m) { return m.isVideo(); });
      if (at > now() + (video ? days(180) : days(30))) {
        throw failure(PublishErrorKind::validation,
                      std::string("Facebook schedules ") +
                          (video ? "videos up to 6 months" : "posts up to 30 days") + " ahead.");
      }
      hold = at;
      const auto seconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() /
          1000;
      schedule = {{"published", "false"}, {"scheduled_publish_time", std::to_string(seconds)}};
    }
    pagePost = publishPagePost(caller, variant.asFeed(), schedule);
    if (hold) {
      return PublishResult::scheduled(pagePost->id, *hold,
                                      PublishScheduledDetails{.remoteUrl = pagePost->link});
    }
    // Live from here on: a later step that fails or is cancelled never takes the post back.
    context.created(pagePost->id, pagePost->link);
  }
  std::vector<std::string> stories;
  if (placement != PostPlacement::feed) {
    const auto& frames = variant.storyFrames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::string label = frames.size() == 1 ? "the story"
                                                   : "story frame " + std::to_string(i + 1) +
                                                         " of " + std::to_string(frames.size());
      try {
        stories.push_back(publishStory(caller, frames[i], label));
        if (!pagePost && stories.size() == 1) {
          const std::string pageUrl = configText(account, "page_url");
          context.created(stories.front(), pageUrl.empty() ? std::nullopt : std::optional(pageUrl));
        }
      } catch (const std::exception& broken) {
        if (!pagePost && stories.empty()) throw;
        const PublishError error = errorOf(broken, FailureSite{.account = account}, context);
        std::vector<std::string> live;
        if (pagePost) live.push_back(pagePost->id);
        live.insert(live.end(), stories.begin(), stories.end());
        std::vector<std::string> done;
        if (pagePost) done.emplace_back("the Page post");
        if (!stories.empty()) {
          done.push_back(std::to_string(stories.size()) + " story frame" +
                         (stories.size() == 1 ? "" : "s"));
        }
        PublishError partial = error;
        partial.retryable = false;
        partial.message = "Publishing " + label + " failed: " + error.clause() + ". " +
                          joined(done, " and ") + " " + (live.size() == 1 ? "is" : "are") +
                          " already live on Facebook (" + joined(live, ", ") +
                          "); post the rest by hand.";
        return PublishResult::partialFailure(
            partial, live.front(), pagePost ? std::optional(pagePost->link) : std::nullopt,
            PublishPartialDetails{.additionalRemoteIds =
                                      std::vector<std::string>(live.begin() + 1, live.end())});
      }
    }
  }
  if (pagePost) {
    return PublishResult::ok(
        pagePost->id, PublishOkDetails{.remoteUrl = pagePost->link, .additionalRemoteIds = stories},
        settings_.clock);
  }
  const std::string pageUrl = configText(account, "page_url");
  return PublishResult::ok(
      stories.front(),
      PublishOkDetails{
          .remoteUrl = pageUrl.empty() ? std::nullopt : std::optional(pageUrl),
          .additionalRemoteIds = std::vector<std::string>(stories.begin() + 1, stories.end())},
      settings_.clock);
}

FacebookAdapter::Posted FacebookAdapter::publishPagePost(Caller& caller, const PostVariant& variant,
                                                         const QueryParameters& schedule) const {
  AdapterContext& context = caller.context;
  const std::string text = postText(variant);
  const std::string caption = captionOf(text, variant.link);
  const std::string link = trimSpace(variant.link.value_or(""));
  std::vector<MediaAttachment> videos;
  std::vector<MediaAttachment> photos;
  for (const MediaAttachment& m : variant.media) {
    if (m.isVideo()) videos.push_back(m);
    if (m.isImage()) photos.push_back(m);
  }
  const auto append = [](QueryParameters fields, const QueryParameters& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };
  const auto alt = [](const MediaAttachment& m) { return trimSpace(m.altText.value_or("")); };
  if (!videos.empty()) {
    if (videos.size() > 1 || !photos.empty()) {
      throw failure(PublishErrorKind::validation,
                    "Facebook posts take one video and no photos alongside it.");
    }
    const MediaAttachment& video = videos.front();
    const MediaFile file = context.mediaFile(video);
    const std::string label = "Uploading video (" + mib(file.size) + " MB)";
    context.uploading(video, label, "feed");
    const std::string title =
        trimSpace(variant.extraAs<std::string>("videoTitle").value_or(variant.title.value_or("")));
    QueryParameters fields;
    if (!isBlank(caption)) fields.emplace_back("description", caption);
    if (!title.empty()) fields.emplace_back("title", title);
    const Json answer = context.creating(
        label,
        [&] { return caller.upload("videos", append(fields, schedule), video, file, minutes(30)); },
        CreateOptions{.uploads = true});
    const std::string id = postIdIn(answer, "id", "a video id", context);
    return Posted{id, webRoot() + caller.pageId + "/videos/" + id};
  }
  if (photos.size() == 1) {
    const MediaAttachment& photo = photos.front();
    context.uploading(photo, "Uploading image 1 of 1", "feed");
    const MediaFile file = context.mediaFile(photo);
    QueryParameters fields;
    if (!isBlank(caption)) fields.emplace_back("caption", caption);
    if (!alt(photo).empty()) fields.emplace_back("alt_text_custom", alt(photo));
    const Json answer = context.creating(
        "Uploading image 1 of 1",
        [&] { return caller.upload("photos", append(fields, schedule), photo, file); },
        CreateOptions{.uploads = true});
    if (graphString(answer, "post_id")) {
      const std::string post = postIdIn(answer, "post_id", "a post id", context);
      return Posted{post, postLink(post)};
    }
    const std::string id = postIdIn(answer, "id", "a photo id", context);
    return Posted{id, webRoot() + id};
  }
  if (photos.size() > 1) {
    const bool scheduled = !schedule.empty();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const MediaAttachment& photo = photos[i];
      context.uploading(
          photo,
          "Uploading image " + std::to_string(i + 1) + " of " + std::to_string(photos.size()),
          "feed");
      QueryParameters fields{{"published", "false"}};
      if (scheduled) fields.emplace_back("temporary", "true");
      if (!alt(photo).empty()) fields.emplace_back("alt_text_custom", alt(photo));
      const MediaFile file = context.mediaFile(photo);
      ids.push_back(mediaIdIn(caller.upload("photos", fields, photo, file), "id", "a photo id"));
    }
    QueryParameters fields;
    if (!isBlank(caption)) fields.emplace_back("message", caption);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      fields.emplace_back("attached_media[" + std::to_string(i) + "]",
                          Json{{"media_fbid", ids[i]}}.dump());
    }
    fields = append(fields, schedule);
    if (scheduled) fields.emplace_back("unpublished_content_type", "SCHEDULED");
    const Json answer =
        context.creating("Creating the Facebook post", [&] { return caller.form("feed", fields); });
    const std::string id = postIdIn(answer, "id", "a post id", context);
    return Posted{id, postLink(id)};
  }
  QueryParameters fields;
  if (!isBlank(text)) fields.emplace_back("message", text);
  if (!link.empty()) fields.emplace_back("link", link);
  fields = append(fields, schedule);
  const Json answer =
      context.creating("Posting to Facebook", [&] { return caller.form("feed", fields); });
  const std::string id = postIdIn(answer, "id", "a post id", context);
  return Posted{id, postLink(id)};
}

std::string FacebookAdapter::publishStory(Caller& caller, const MediaAttachment& frame,
                                          const std::string& label) const {
  AdapterContext& context = caller.context;
  const MediaFile file = context.mediaFile(frame);
  Json last;
  std::string mediaId;
  if (frame.isVideo()) {
    context.uploading(frame, "Uploading " + label + " (" + mib(file.size) + " MB)", "story");
    const Json start = caller.form("video_stories", {{"upload_phase", "start"}});
    mediaId = mediaIdIn(start, "video_id", "a video id");
    // The upload carries the Page token: it goes only to Facebook's own hosts.
    const auto address = checkedCredentialDestination(
        requireGraphString(start, "upload_url", "an upload address"),
        {settings_.hosts.facebookGraph, settings_.hosts.facebookDomain});
    if (!address) {
      throw failure(PublishErrorKind::platform,
                    "Facebook returned an unusable upload address for the story video");
    }
    SendOptions options;
    options.file = FileRange{.path = file.path};
    options.headers = {{"Authorization", "OAuth " + caller.token},
                       {"offset", "0"},
                       {"file_size", std::to_string(file.size)}};
    options.timeout = minutes(30);
    const TolvaraResponse sent = context.http().send("POST", *address, options);
    const Json sentBody = sent.jsonMap();
    const Json* success = lenient_json::at(sentBody, "success");
    if (success && success->is_boolean() && !success->get<bool>()) {
      throw failure(PublishErrorKind::platform, "Facebook did not take the story video", false,
                    boundedText(sent.body()));
    }
    last = context.creating("Publishing " + label, [&] {
      return caller.form("video_stories", {{"upload_phase", "finish"}, {"video_id", mediaId}});
    });
  } else {
    context.uploading(frame, "Uploading " + label, "story");
    mediaId = mediaIdIn(caller.upload("photos", {{"published", "false"}}, frame, file), "id",
                        "a photo id");
    last = context.creating("Publishing " + label, [&] {
      return caller.form("photo_stories", {{"photo_id", mediaId}});
    });
  }
  const Json* success = lenient_json::at(last, "success");
  if (success && success->is_boolean() && !success->get<bool>()) {
    throw failure(PublishErrorKind::platform, "Facebook did not publish the story", false,
                  boundedText(last.dump()));
  }
  if (graphString(last, "post_id")) return postIdIn(last, "post_id", "a post id", context);
  return mediaId;
}

PublishError FacebookAdapter::failureError(const std::exception& broken, const FailureSite& site,
                                           AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&broken)) {
    return mapGraphFailure(*answered, std::nullopt, context.clock());
  }
  if (dynamic_cast<const TimeoutFailure*>(&broken) != nullptr) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = "Facebook did not answer in time",
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(broken)};
  }
  return PlatformAdapter::failureError(broken, site, context);
}

// ---- Withdrawing a held post ----

void FacebookAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                     const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    throw failure(PublishErrorKind::unsupported, kHandoffOnly);
  }
  // Each id goes into the path of a DELETE: one that is no single path segment could name
  // another object, so the held post counts as unrecorded.
  std::vector<std::string> ids;
  bool unusable = false;
  for (const std::string& id : held.allRemoteIds()) {
    if (trimSpace(id).empty()) continue;
    if (auto usable = checkedServerId(trimSpace(id))) {
      ids.push_back(*usable);
    } else {
      unusable = true;
    }
  }
  if (ids.empty() || unusable) {
    throw failure(PublishErrorKind::platform,
                  "TOLVARA did not record which Facebook post is scheduled; delete it in Meta "
                  "Business Suite > Planner.");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw failure(PublishErrorKind::auth, kNoToken);
  const auto secret = secrets.find("app_secret");
  const std::optional<std::string> appSecret =
      secret == secrets.end() ? std::nullopt : std::optional(secret->second);
  for (const std::string& id : ids) {
    context.progress("Removing the post Facebook is holding");
    const TolvaraResponse answer = context.http().delete_(
        graph(id, withToken({}, tokens->accessToken, appSecret)), {.throwOnError = false});
    const Json body = answer.jsonMap();
    if (answer.statusCode >= 200 && answer.statusCode < 300) {
      const Json* success = lenient_json::at(body, "success");
      if (success && success->is_boolean() && !success->get<bool>()) {
        throw failure(PublishErrorKind::platform, "Facebook did not delete the scheduled post",
                      false, boundedText(answer.body()));
      }
      continue;
    }
    const auto error = GraphError::parse(body);
    if (answer.statusCode == 404 || (error && error->code == 100 && error->subcode == 33)) continue;
    throw AdapterException(
        mapGraphFailure(HttpFailure(answer), "Removing the scheduled post", context.clock()));
  }
}

}  // namespace tolvara
