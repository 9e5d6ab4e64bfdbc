#include "adapters/reddit/reddit_adapter.h"

#include <filesystem>
#include <regex>
#include <system_error>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/audio_links.h"
#include "adapters/lenient_json.h"
#include "adapters/reddit/reddit_connect_forms.h"
#include "adapters/reddit/reddit_descriptor.h"
#include "adapters/reddit/reddit_media.h"
#include "adapters/reddit/reddit_post_options.h"
#include "adapters/server_id.h"
#include "adapters/sign_in_policies.h"
#include "auth/sign_in_redirect.h"
#include "http/web_socket.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using K = PublishErrorKind;

std::string formValue(const FormValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : trimSpace(found->second);
}

std::string configText(const ConnectedAccount& account, const char* key) {
  return lenient_json::text(lenient_json::at(account.config, key)).value_or("");
}

bool usesApi(const ConnectedAccount& account) {
  return account.tier == PlatformTier::byokApi || account.tier == PlatformTier::openApi;
}

std::string accountUserAgent(const ConnectedAccount& account) {
  return RedditApi::userAgent(configText(account, "uaPlatform"), configText(account, "username"));
}

AdapterException redditError(K kind, std::string message) {
  return AdapterException(PublishError{.kind = kind, .message = std::move(message)});
}

PublishResult failed(K kind, std::string message) {
  return PublishResult::failure(PublishError{.kind = kind, .message = std::move(message)});
}

std::string quotedInvalid(const std::string& name) {
  return "\"" + name + "\" is not a valid subreddit name";
}

// The file of the "videoPoster" option, taken only from the folder the post's media come from:
// the option holds a path, and a synced or imported post must not upload any other file of
// this device. Links are followed first, so none leads out of the folder.
std::filesystem::path posterInMediaFolder(const MediaAttachment& poster, const MediaFile& video,
                                          AdapterContext& context) {
  const MediaFile file = context.mediaFile(poster);
  std::error_code failed;
  const auto folder =
      std::filesystem::canonical(std::filesystem::absolute(video.path).parent_path(), failed);
  std::error_code unresolved;
  const auto resolved = std::filesystem::canonical(file.path, unresolved);
  if (failed || unresolved || resolved.parent_path() != folder ||
      !std::filesystem::is_regular_file(resolved, unresolved)) {
    context.log().warn("The chosen video poster is not a file of the media library; not sent");
    throw redditError(K::validation,
                      "The video poster is not a picture of TOLVARA's media library; choose the "
                      "poster again");
  }
  return resolved;
}

}  // namespace

RedditAdapter::RedditAdapter() : RedditAdapter(RedditAdapterSettings{}) {}

RedditAdapter::RedditAdapter(RedditAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    settings_.chooseRedirect = [](const ConnectSpec&) { return chooseRedirectUri(true, true); };
  }
}

PlatformDescriptor RedditAdapter::makeDescriptor() const {
  return redditDescriptor();
}

std::vector<ConnectSpec> RedditAdapter::connectSpecs() const {
  return redditConnectSpecs(settings_.hosts);
}

ConnectSpec RedditAdapter::specFor(PlatformTier tier) const {
  if (tier == PlatformTier::openApi) tier = PlatformTier::byokApi;
  return PlatformAdapter::specFor(tier);
}

SignInPolicy RedditAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::redditFor(account);
}

// ---- Subreddit, kind and body ----

std::optional<std::string> RedditAdapter::normalizeSubreddit(const std::string& text) const {
  std::string rest = trimSpace(text);
  if (rest.empty()) return std::nullopt;
  static const std::regex site(R"(^https?://((www|old)\.)?reddit\.com)", std::regex::icase);
  rest = std::regex_replace(rest, site, "", std::regex_constants::format_first_only);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  static const std::regex user(R"(^/?(u|user)/([^/]+)$)", std::regex::icase);
  std::smatch match;
  if (std::regex_match(rest, match, user)) return "u_" + match[2].str();
  static const std::regex prefix(R"(^/?r/)", std::regex::icase);
  rest = std::regex_replace(rest, prefix, "", std::regex_constants::format_first_only);
  if (rest.empty()) return std::nullopt;
  return rest;
}

bool RedditAdapter::isSubredditName(const std::string& name) {
  // Reddit keeps the "u_" prefix for profiles, so a name that starts with it is held to the
  // user-name rule even where the subreddit rule would pass it ("u_ab").
  static const std::regex valid(R"(^(u_[A-Za-z0-9_-]{3,20}|(?!u_)[A-Za-z0-9][A-Za-z0-9_]{1,20})$)");
  return std::regex_match(name, valid);
}

std::optional<std::string> RedditAdapter::subredditFor(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  if (const auto chosen = reddit_options::text(variant, {"subreddit", "sr"})) {
    if (auto name = normalizeSubreddit(*chosen)) return name;
  }
  if (const auto fallback =
          lenient_json::text(lenient_json::at(account.config, "defaultSubreddit"))) {
    return normalizeSubreddit(*fallback);
  }
  return std::nullopt;
}

RedditKind RedditAdapter::kindFor(const PostVariant& variant) {
  std::size_t pictures = 0;
  for (const MediaAttachment& media : variant.media) {
    if (media.kind() == MediaKind::video) return RedditKind::video;
    if (media.isImage()) ++pictures;
  }
  if (pictures >= 2) return RedditKind::gallery;
  if (pictures == 1) return RedditKind::image;
  if (!trimSpace(variant.link.value_or("")).empty()) return RedditKind::link;
  return RedditKind::self;
}

std::string RedditAdapter::bodyFor(const PostVariant& variant, RedditKind kind) {
  std::string text;
  if (variant.threadParts.size() >= 2) {
    for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
      text += (i == 0 ? "" : "\n\n") + variant.threadParts[i];
    }
  } else {
    text = variant.text;
  }
  text = trimSpace(text);
  const std::string link = trimSpace(variant.link.value_or(""));
  if (link.empty() || kind == RedditKind::link || text.find(link) != std::string::npos) {
    return text;
  }
  return text.empty() ? link : text + "\n\n" + link;
}

// ---- Publishing ----

PublishResult RedditAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  if (!usesApi(account)) {
    return failed(K::unsupported, "This Reddit account posts through hand-off, not the API");
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) return failed(K::auth, "No Reddit sign-in stored for this account; reconnect it");
  const auto subreddit = subredditFor(variant, account);
  if (!subreddit) {
    return failed(K::validation,
                  "Choose a subreddit for this Reddit post (or set a default subreddit on the "
                  "account)");
  }
  if (!isSubredditName(*subreddit)) return failed(K::validation, quotedInvalid(*subreddit));
  const std::string title = trimSpace(variant.title.value_or(""));
  if (title.empty()) return failed(K::validation, "Reddit posts need a title");
  if (const std::size_t length = utf16Length(title); length > 300) {
    return failed(K::validation, "The title is " + std::to_string(length) + "/300 characters");
  }
  const RedditApi api(context, tokens->accessToken, accountUserAgent(account), settings_.hosts);
  try {
    return publishGuarded(variant, account, *subreddit, title, api, context);
  } catch (const AdapterException& refused) {
    // Returned, not thrown: a refusal Reddit words inside an accepting answer, or a media post
    // Reddit could not process, is read after the create and still means nothing was made. A
    // failure whose outcome is open says so itself.
    context.log().warn("Reddit publish failed: " + refused.error().message);
    return PublishResult::failure(refused.error());
  }
}

PublishResult RedditAdapter::publishGuarded(const PostVariant& original,
                                            const ConnectedAccount& account,
                                            const std::string& subreddit, const std::string& title,
                                            const RedditApi& api, AdapterContext& context) const {
  const PostVariant variant = withAudioLinks(original, context, true, "Reddit");
  const RedditKind kind = kindFor(variant);
  const std::string body = bodyFor(variant, kind);
  const auto onOff = [](bool on) { return std::string(on ? "true" : "false"); };
  FormFields fields{
      {"api_type", "json"},
      {"sr", subreddit},
      {"title", title},
      {"nsfw", onOff(variant.sensitive || reddit_options::toggle(variant, {"nsfw"}))},
      {"spoiler", onOff(!isBlank(variant.contentWarning.value_or("")) ||
                        reddit_options::toggle(variant, {"spoiler"}))},
      {"sendreplies", onOff(reddit_options::toggle(variant, {"sendReplies", "sendreplies"}, true))},
      {"resubmit", onOff(reddit_options::toggle(variant, {"resubmit"}, true))},
      {"validate_on_submit", "true"}};
  const auto flairId = reddit_options::text(variant, {"flairId", "flair_id"});
  const auto flairText = reddit_options::text(variant, {"flairText", "flair_text"});
  if (flairId) fields.emplace_back("flair_id", *flairId);
  if (flairText) fields.emplace_back("flair_text", *flairText);
  const std::string where = subreddit.starts_with("u_") ? "your profile" : "r/" + subreddit;
  const std::string posting = "Posting to " + where;

  const auto uploadFile = [&](const MediaAttachment& item, const MediaFile& file) {
    const std::string mimeType = redditMimeType(item);
    return api.uploadMedia(RedditUploadContent{.file = file.path}, redditFileName(item, mimeType),
                           mimeType);
  };
  const auto upload = [&](const MediaAttachment& item) {
    return uploadFile(item, context.mediaFile(item));
  };
  const auto submit = [&](FormFields extra) {
    FormFields all = fields;
    all.insert(all.end(), extra.begin(), extra.end());
    return context.creating(posting, [&] { return api.readSubmission(api.submit(all)); });
  };

  RedditSubmission submission;
  std::optional<std::string> socket;
  if (kind == RedditKind::gallery) {
    std::vector<MediaAttachment> images;
    for (const MediaAttachment& media : variant.media) {
      if (media.isImage()) images.push_back(media);
    }
    Json items = Json::array();
    for (std::size_t i = 0; i < images.size(); ++i) {
      context.uploading(images[i], "Uploading image " + std::to_string(i + 1) + " of " +
                                       std::to_string(images.size()));
      const RedditUploadedMedia uploaded = upload(images[i]);
      items.push_back(Json{{"media_id", uploaded.assetId}, {"caption", ""}, {"outbound_url", ""}});
    }
    const auto field = [&](const char* key) -> std::optional<std::string> {
      for (const auto& [name, value] : fields) {
        if (name == key) return value;
      }
      return std::nullopt;
    };
    Json gallery = Json::object();
    gallery["api_type"] = "json";
    gallery["sr"] = subreddit;
    gallery["title"] = title;
    gallery["items"] = std::move(items);
    for (const char* key : {"nsfw", "spoiler", "sendreplies"}) gallery[key] = field(key) == "true";
    gallery["show_error_list"] = true;
    gallery["validate_on_submit"] = true;
    if (flairId) gallery["flair_id"] = *flairId;
    if (flairText) gallery["flair_text"] = *flairText;
    if (!body.empty()) gallery["text"] = body;
    submission =
        context.creating(posting, [&] { return api.readSubmission(api.submitGallery(gallery)); });
  } else if (kind == RedditKind::image) {
    const auto item = std::find_if(variant.media.begin(), variant.media.end(),
                                   [](const MediaAttachment& m) { return m.isImage(); });
    context.uploading(*item, "Uploading image 1 of 1");
    const RedditUploadedMedia uploaded = upload(*item);
    socket = uploaded.websocketUrl;
    submission = submit({{"kind", "image"}, {"url", uploaded.url}});
  } else if (kind == RedditKind::video) {
    const auto item = std::find_if(variant.media.begin(), variant.media.end(),
                                   [](const MediaAttachment& m) { return m.isVideo(); });
    context.uploading(*item, "Uploading video");
    const MediaFile videoFile = context.mediaFile(*item);
    // The poster is checked before anything goes out.
    std::optional<MediaAttachment> chosen;
    std::filesystem::path posterFile;
    if (const auto path = reddit_options::text(variant, {"videoPoster"})) {
      chosen = MediaAttachment{.id = "poster", .path = *path, .mimeType = posterMimeFor(*path)};
      posterFile = posterInMediaFolder(*chosen, videoFile, context);
    }
    const RedditUploadedMedia video = uploadFile(*item, videoFile);
    socket = video.websocketUrl;
    context.progress("Uploading video thumbnail");
    RedditUploadedMedia poster;
    if (chosen) {
      poster = api.uploadMedia(RedditUploadContent{.file = posterFile},
                               redditFileName(*chosen, chosen->mimeType), chosen->mimeType);
    } else {
      poster = api.uploadMedia(RedditUploadContent{.bytes = placeholderPosterPng()}, "poster.png",
                               "image/png");
    }
    submission =
        submit({{"kind", reddit_options::toggle(variant, {"videogif"}) ? "videogif" : "video"},
                {"url", video.url},
                {"video_poster_url", poster.url}});
  } else if (kind == RedditKind::link) {
    submission = submit({{"kind", "link"}, {"url", trimSpace(variant.link.value_or(""))}});
  } else {
    submission = submit({{"kind", "self"}, {"text", body}});
  }

  if ((kind == RedditKind::image || kind == RedditKind::video) && !submission.postId) {
    submission = awaitMedia(submission, context, socket);
  }
  // The post is made. Its id goes into a later request and its address is opened: an id that
  // could change either is refused, and since the post may well be live, it is unconfirmed.
  if (submission.postId && !checkedServerId(*submission.postId)) {
    throw AdapterException(refusedPostIdError(context, *submission.postId));
  }
  if (!submission.postId) {
    context.log().warn("Reddit did not report the new post id; it was most likely created");
  }
  std::optional<std::string> remoteUrl =
      submission.url ? checkedServerAddress(*submission.url) : std::nullopt;
  if (!remoteUrl && submission.postId) {
    remoteUrl = settings_.hosts.web + "/comments/" + *submission.postId;
  }
  if (!remoteUrl && submission.userSubmittedPage) {
    remoteUrl = checkedServerAddress(*submission.userSubmittedPage);
  }
  const std::string username = configText(account, "username");
  if (!remoteUrl && checkedServerId(username)) {
    remoteUrl = settings_.hosts.web + "/user/" + username + "/submitted/";
  }
  // Live from here: a first comment that fails or is cancelled never takes the post back.
  if (submission.postId) context.created(*submission.postId, remoteUrl);

  const bool bodyless =
      kind == RedditKind::link || kind == RedditKind::image || kind == RedditKind::video;
  if (submission.postId && !body.empty() && bodyless &&
      reddit_options::toggle(variant, {"bodyAsComment"}, true)) {
    context.progress("Adding your text as the first comment");
    try {
      (void)api.comment("t3_" + *submission.postId, body);
    } catch (const OperationCancelledException&) {
      throw;
    } catch (const std::exception& refused) {
      context.log().warn("The post was created but Reddit refused the text as a comment", refused);
    }
  }
  return PublishResult::ok(submission.postId, PublishOkDetails{.remoteUrl = remoteUrl},
                           settings_.clock);
}

RedditSubmission RedditAdapter::awaitMedia(const RedditSubmission& submission,
                                           AdapterContext& context,
                                           const std::optional<std::string>& fallback) const {
  const auto address = submission.websocketUrl ? submission.websocketUrl : fallback;
  if (!address) return submission;
  context.serverWait("Waiting for Reddit to process the media");
  std::optional<std::string> message;
  try {
    message = webSocketFirstMessage(*address, settings_.statusSocketTimeout,
                                    context.cancellation().get());
  } catch (const std::exception& lost) {
    context.log().warn(
        "Reddit media status socket failed; the post is probably still being "
        "created",
        lost);
    return submission;
  }
  if (!message) return submission;
  const auto status = RedditMediaStatus::parse(*message);
  if (!status) return submission;
  if (status->failed) {
    throw AdapterException(
        PublishError{.kind = K::validation,
                     .message = "Reddit could not process the media" +
                                (status->message ? ": " + *status->message : std::string()),
                     .raw = RedditApi::snippet(*message)});
  }
  if (const auto id = status->postId()) {
    return submission.withPost(
        *id, status->redirect ? checkedServerAddress(*status->redirect) : std::nullopt);
  }
  return submission;
}

PublishError RedditAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                         AdapterContext& context) const {
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    PublishError error = RedditApi::mapHttpError(*answered, context.clock());
    context.log().warn("Reddit publish failed: " + error.message);
    return error;
  }
  return PlatformAdapter::failureError(failure, site, context);
}

// ---- Sign-in ----

OAuth2Client RedditAdapter::oauthClient(const std::string& clientId, const std::string& userAgent,
                                        bool compact) const {
  OAuth2Client client{.authorizationEndpoint = compact ? settings_.hosts.authorizeCompact()
                                                       : settings_.hosts.authorize(),
                      .tokenEndpoint = settings_.hosts.token(),
                      .clientId = clientId};
  client.clientSecret = "";
  client.clientAuth = ClientAuth::basic;
  client.scopes = {"identity", "submit", "read", "mysubreddits", "flair"};
  client.scopeSeparator = " ";
  client.usePkce = true;
  client.extraAuthorizationParams = {{"duration", "permanent"}};
  client.tokenHeaders = {{"User-Agent", userAgent}};
  return client;
}

std::string RedditAdapter::oauthHint(const OAuthException& error, const std::string& redirect) {
  std::string detail = error.description().value_or("");
  if (detail.empty()) detail = error.error().value_or("");
  if (detail.empty()) detail = error.message();
  if (error.error() == "access_denied") {
    return "You did not allow TOLVARA on Reddit; press Connect to try again.";
  }
  const std::string low = asciiLower(detail + " " + error.error().value_or(""));
  if (low.find("redirect") != std::string::npos) {
    return "Reddit refused the sign-in: " + detail +
           ". Set the redirect uri of your installed app to exactly " + redirect + ".";
  }
  if (low.find("401") != std::string::npos || low.find("client") != std::string::npos ||
      low.find("unauthorized") != std::string::npos) {
    return "Reddit refused the sign-in: " + detail +
           ". Check the client ID, that the app type is \"installed app\", and that your app is "
           "approved for API access (Reddit requires approval for new apps since November "
           "2025).";
  }
  return "Reddit refused the sign-in: " + detail;
}

ConnectResult RedditAdapter::connectHandoff(
    const FormValues& values, const std::optional<std::string>& defaultSubreddit) const {
  std::string username = formValue(values, "username");
  if (username.starts_with("/u/")) {
    username = username.substr(3);
  } else if (username.starts_with("u/")) {
    username = username.substr(2);
  }
  static const std::regex valid("^[A-Za-z0-9_-]{3,20}$");
  if (!username.empty() && !std::regex_match(username, valid)) {
    throw ConnectException("Reddit usernames have 3-20 letters, digits, - or _", "username");
  }
  ConnectedAccount account;
  account.id = "reddit-handoff-" + uuidV4();
  account.platformId = "reddit";
  account.tier = PlatformTier::handoff;
  account.displayName = username.empty() ? "Reddit (hand-off)" : "u/" + username + " (hand-off)";
  if (!username.empty()) {
    account.handle = "u/" + username;
    account.profileUrl = settings_.hosts.web + "/user/" + username;
  }
  account.createdAt = now();
  account.config = Json::object();
  if (!username.empty()) account.config["username"] = username;
  if (defaultSubreddit) account.config["defaultSubreddit"] = *defaultSubreddit;
  return ConnectResult{.account = std::move(account), .secrets = {}};
}

ConnectResult RedditAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  std::optional<std::string> defaultSubreddit;
  if (const std::string typed = formValue(values, "default_subreddit"); !typed.empty()) {
    defaultSubreddit = normalizeSubreddit(typed);
    if (defaultSubreddit && !isSubredditName(*defaultSubreddit)) {
      throw ConnectException("That is not a valid subreddit name (3-21 letters, digits or _)",
                             "default_subreddit");
    }
  }
  if (tier == PlatformTier::handoff) return connectHandoff(values, defaultSubreddit);
  if (tier != PlatformTier::byokApi && tier != PlatformTier::openApi) {
    throw ConnectException("Reddit does not support the " + std::string(enumLabel(tier)) +
                           " tier in TOLVARA");
  }
  const std::string clientId = formValue(values, "client_id");
  if (clientId.empty()) {
    throw ConnectException("Paste the client ID of your Reddit installed app", "client_id");
  }
  const std::string platform = formValue(values, "ua_platform");
  const std::string redirect = settings_.chooseRedirect(specFor(PlatformTier::byokApi));
  if (!context.authBroker()) {
    throw ConnectException(
        "Connecting Reddit needs a browser sign-in, which is not available here");
  }
  const std::string userAgent = RedditApi::userAgent(platform);
  const auto parsed = Url::parse(redirect);
  const OAuth2Client client = oauthClient(clientId, userAgent, !parsed || parsed->scheme != "http");
  OAuthTokens tokens;
  try {
    const AuthorizationRequest request = client.buildAuthorizationUrl(redirect);
    const std::string landed = context.authBroker()->authorize(request.url, redirect);
    const std::string code = client.extractCode(landed, request);
    tokens = client.exchangeCode(context.http(), code, redirect, now(), request.pkce);
  } catch (const OAuthException& refused) {
    throw ConnectException(oauthHint(refused, redirect));
  }
  RedditUser user;
  try {
    user = RedditApi(context, tokens.accessToken, userAgent, settings_.hosts).me();
  } catch (const HttpFailure& refused) {
    throw ConnectException("Signed in, but Reddit refused to read your profile: " +
                           RedditApi::mapHttpError(refused, context.clock()).message);
  } catch (const AdapterException& refused) {
    throw ConnectException(refused.error().message);
  }
  ConnectedAccount account;
  account.id = "reddit-" + user.id;
  account.platformId = "reddit";
  account.tier = PlatformTier::byokApi;
  account.displayName = "u/" + user.name;
  account.handle = "u/" + user.name;
  account.avatarUrl = user.iconUrl;
  account.profileUrl = settings_.hosts.web + "/user/" + user.name;
  account.createdAt = now();
  account.config = Json::object();
  account.config["clientId"] = clientId;
  account.config["username"] = user.name;
  account.config["userId"] = user.id;
  if (defaultSubreddit) account.config["defaultSubreddit"] = *defaultSubreddit;
  if (!platform.empty()) account.config["uaPlatform"] = platform;
  return ConnectResult{.account = std::move(account), .secrets = tokens.toSecrets()};
}

std::optional<AccountSecrets> RedditAdapter::refreshSecrets(const ConnectedAccount& account,
                                                            const AccountSecrets& secrets,
                                                            AdapterContext& context) {
  if (!usesApi(account)) return std::nullopt;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw redditError(K::auth, "No Reddit sign-in stored for this account; reconnect it");
  }
  if (!tokens->isExpired(now())) return std::nullopt;
  if (!tokens->refreshToken || tokens->refreshToken->empty()) {
    throw redditError(K::auth,
                      "The Reddit sign-in expired and cannot be renewed; reconnect the account");
  }
  const std::string clientId = configText(account, "clientId");
  if (clientId.empty()) {
    throw redditError(K::auth, "This Reddit account has no client ID stored; reconnect it");
  }
  context.log().debug("Refreshing Reddit access token for " + account.displayName);
  try {
    const OAuthTokens renewed = oauthClient(clientId, accountUserAgent(account))
                                    .refresh(context.http(), *tokens->refreshToken, now());
    return renewed.toSecrets(secrets);
  } catch (const OAuthException& refused) {
    throw AdapterException(refused.toRefreshError("Reddit"));
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw AdapterException(PublishError{.kind = K::network,
                                        .message = "Could not reach Reddit to renew the sign-in: " +
                                                   TolvaraHttp::transportMessage(failure),
                                        .retryable = true,
                                        .raw = TolvaraHttp::transportDetails(failure)});
  }
}

void RedditAdapter::disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                               AdapterContext& context) {
  if (!usesApi(account)) return;
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  const std::string clientId = configText(account, "clientId");
  if (!tokens || clientId.empty()) return;
  const bool refresh = tokens->refreshToken && !tokens->refreshToken->empty();
  try {
    (void)context.http().postForm(
        settings_.hosts.revoke(),
        {{"token", refresh ? *tokens->refreshToken : tokens->accessToken},
         {"token_type_hint", refresh ? "refresh_token" : "access_token"}},
        {.headers = {{"Authorization", "Basic " + base64Encode(clientId + ":")},
                     {"User-Agent", accountUserAgent(account)}}});
  } catch (const std::exception& failure) {
    context.log().warn("Could not revoke the Reddit token for " + account.displayName, failure);
  }
}

}  // namespace tolvara
