#include "adapters/meta/facebook_adapter.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/meta/facebook_shared.h"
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

using namespace facebook;  // the adapter's shared messages and readers

namespace {

constexpr const char* kDefaultScopes =
    "pages_show_list,pages_read_engagement,pages_manage_posts,business_management";

// What the connect intro offers to people who have no privacy policy of their own.
constexpr std::string_view kPrivacyPolicy = "https://tolvara.app/privacy";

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

PlatformDescriptor FacebookAdapter::makeDescriptor() const {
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
      "TOLVARA copies\nyour text to the clipboard and opens Facebook (the share window for "
      "links, or\n" +
      settings_.hosts.facebookDomain +
      "). You paste the text, add any photos and click **Post** yourself: Facebook does not let "
      "other apps\nfill in your text.\n";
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

}  // namespace tolvara
