#include "adapters/youtube/youtube_adapter.h"

#include <set>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/publish_failure.h"
#include "adapters/sign_in_policies.h"
#include "adapters/youtube/youtube_connect_forms.h"
#include "adapters/youtube/youtube_descriptor.h"
#include "adapters/youtube/youtube_resumable_upload.h"
#include "auth/auth_broker.h"
#include "auth/oauth_exception.h"
#include "characters/unicode_case.h"
#include "http/http_failure.h"
#include "util/bounded_text.h"
#include "util/replace_all.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kYouTubeLoopbackRedirect = "http://127.0.0.1:52771/callback";
constexpr const char* kNotSignedIn = "YouTube is not signed in. Reconnect YouTube in Accounts.";
constexpr const char* kThumbnailFallback =
    " YouTube shows a frame of the video instead; pick a thumbnail in YouTube Studio.";

AdapterException youtubeFailure(PublishErrorKind kind, std::string message,
                                bool retryable = false) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = retryable});
}

bool configTrue(const ConnectedAccount& account, const char* key) {
  const Json* value = lenient_json::at(account.config, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::string youtubeScope(const char* path) {
  return std::string(kYouTubeScopeRoot) + path;
}

std::vector<std::string> spaceSeparated(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return parts;
}

std::optional<std::string> privacyOption(const PostVariant& variant) {
  const auto found = variant.extra.find("privacyStatus");
  if (found == variant.extra.end() || found->is_null()) return std::nullopt;
  return found->is_string() ? found->get<std::string>() : found->dump();
}

bool isKnownPrivacy(const std::string& value) {
  return value == "public" || value == "unlisted" || value == "private";
}

std::string privacyFor(const PostVariant& variant) {
  if (const auto option = privacyOption(variant); option && isKnownPrivacy(*option)) {
    return *option;
  }
  switch (variant.visibility) {
    case Visibility::public_:
      return "public";
    case Visibility::unlisted:
      return "unlisted";
    default:
      return "private";
  }
}

std::string titleOf(const PostVariant& variant) {
  std::string title = trimSpace(sanitizeYouTubeText(variant.title.value_or("")));
  if (title.empty()) {
    const std::string text = sanitizeYouTubeText(variant.text);
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line =
          trimSpace(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (!line.empty()) {
        title = line;
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  const std::u32string points = toUtf32(title);
  if (points.size() > 100) {
    std::string cut;
    for (std::size_t i = 0; i < 99; ++i) appendUtf8(cut, points[i]);
    title = cut + "…";
  }
  return title;
}

std::vector<MediaAttachment> videosOf(const PostVariant& variant) {
  std::vector<MediaAttachment> videos;
  for (const auto& media : variant.media) {
    if (media.isVideo()) videos.push_back(media);
  }
  return videos;
}

std::string uploadMime(const MediaAttachment& video) {
  return video.mimeType.rfind("video/", 0) == 0 ? video.mimeType : "application/octet-stream";
}

}  // namespace

// ---- Text rules ----

std::string sanitizeYouTubeText(const std::string& text) {
  return replaceAll(replaceAll(text, "<", "‹"), ">", "›");
}

std::vector<std::string> cleanYouTubeTags(const std::vector<std::string>& tags) {
  std::vector<std::string> cleaned;
  std::set<std::string> seen;
  for (const auto& tag : tags) {
    std::string t = trimSpace(tag);
    if (!t.empty() && t.front() == '#') t.erase(0, 1);
    t = replaceAll(replaceAll(t, "<", ""), ">", "");
    t = trimSpace(t);
    if (t.empty()) continue;
    if (!seen.insert(lowerCase(t)).second) continue;
    cleaned.push_back(t);
  }
  return cleaned;
}

std::int64_t youtubeTagsLength(const std::vector<std::string>& tags) {
  if (tags.empty()) return 0;
  auto length = static_cast<std::int64_t>(tags.size()) - 1;
  for (const auto& tag : tags) {
    length += static_cast<std::int64_t>(codePointCount(tag));
    if (tag.find(' ') != std::string::npos) length += 2;
  }
  return length;
}

std::string youtubeRfc3339(Timestamp moment) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

bool youtubeScopesAllowDelete(const std::string& scope) {
  const std::set<std::string> full{youtubeScope("/youtube.force-ssl"), youtubeScope("/youtube"),
                                   youtubeScope("/youtubepartner")};
  for (const auto& entry : spaceSeparated(scope)) {
    if (full.contains(entry)) return true;
  }
  return false;
}

// ---- Descriptor and plans ----

YouTubeAdapter::YouTubeAdapter() : YouTubeAdapter(YouTubeAdapterSettings{}) {}

YouTubeAdapter::YouTubeAdapter(YouTubeAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    // Linux has no in-app sign-in session: the loopback relay receives the redirect.
    settings_.chooseRedirect = [](const ConnectSpec&) {
      return std::string(kYouTubeLoopbackRedirect);
    };
  }
}

PlatformDescriptor YouTubeAdapter::makeDescriptor() const {
  return youtubeDescriptor(settings_.hosts.web);
}

std::optional<PlatformDescriptor> YouTubeAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  const auto plan = subscriptionTierOf(account);
  if (plan && plan->id == kYouTubeFreePlan) return youtubeStandardDescriptor(settings_.hosts.web);
  return std::nullopt;
}

std::optional<SubscriptionPlans> YouTubeAdapter::subscriptionPlansFor(PlatformTier tier) const {
  if (tier != PlatformTier::byokApi) return std::nullopt;
  return youtubePlans();
}

SignInPolicy YouTubeAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::youTubeFor(account);
}

ProgressShape YouTubeAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::wholeFile, 1);
}

std::vector<ConnectSpec> YouTubeAdapter::connectSpecs() const {
  return youtubeConnectSpecs();
}

OAuth2Client YouTubeAdapter::oauthClient(const std::string& clientId,
                                         const std::string& clientSecret) const {
  const YouTubeEndpoints endpoints{settings_.hosts};
  OAuth2Client client{.authorizationEndpoint = endpoints.authorize(),
                      .tokenEndpoint = endpoints.token(),
                      .clientId = clientId};
  if (!clientSecret.empty()) client.clientSecret = clientSecret;
  client.scopes = {youtubeScope("/youtube.upload"), youtubeScope("/youtube.readonly"),
                   youtubeScope("/youtube.force-ssl")};
  client.usePkce = true;
  client.clientAuth = ClientAuth::body;
  client.extraAuthorizationParams = {{"access_type", "offline"}, {"prompt", "consent"}};
  return client;
}

// ---- Metadata ----

std::optional<Timestamp> YouTubeAdapter::heldUntil(const PostVariant& variant, Timestamp now) {
  if (variant.scheduledAt && *variant.scheduledAt > now) return variant.scheduledAt;
  return std::nullopt;
}

std::optional<MediaAttachment> YouTubeAdapter::thumbnailOf(const PostVariant& variant) {
  const auto found = variant.extra.find("thumbnail");
  if (found == variant.extra.end() || !found->is_object()) return std::nullopt;
  try {
    return MediaAttachment::fromJson(*found);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json YouTubeAdapter::buildMetadata(const PostVariant& variant, Timestamp now) const {
  const auto tags = cleanYouTubeTags(variant.tags);
  if (const auto length = youtubeTagsLength(tags); length > 500) {
    throw youtubeFailure(PublishErrorKind::validation,
                         "Tags use " + std::to_string(length) + "/500 characters on YouTube");
  }
  if (const auto option = privacyOption(variant); option && !isKnownPrivacy(*option)) {
    throw youtubeFailure(PublishErrorKind::validation,
                         "Unknown YouTube privacy \"" + *option + "\"");
  }
  const std::string title = titleOf(variant);
  if (title.empty()) {
    throw youtubeFailure(PublishErrorKind::validation, "YouTube videos need a title");
  }
  Json snippet = Json::object();
  snippet["title"] = title;
  snippet["description"] = sanitizeYouTubeText(variant.text);
  if (!tags.empty()) snippet["tags"] = tags;
  if (const auto category = variant.extra.find("categoryId"); category != variant.extra.end()) {
    std::string value;
    if (category->is_string()) value = trimSpace(category->get<std::string>());
    if (category->is_number()) value = category->dump();
    if (!value.empty()) snippet["categoryId"] = value;
  }
  if (const std::string language = trimSpace(variant.language.value_or("")); !language.empty()) {
    snippet["defaultLanguage"] = language;
  }
  const auto held = heldUntil(variant, now);
  Json status = Json::object();
  status["privacyStatus"] = held ? std::string("private") : privacyFor(variant);
  if (held) status["publishAt"] = youtubeRfc3339(*held);
  status["selfDeclaredMadeForKids"] = variant.extraAs<bool>("madeForKids").value_or(false);
  if (const auto synthetic = variant.extraAs<bool>("containsSyntheticMedia")) {
    status["containsSyntheticMedia"] = *synthetic;
  }
  Json metadata = Json::object();
  metadata["snippet"] = std::move(snippet);
  metadata["status"] = std::move(status);
  return metadata;
}

std::optional<YouTubeScheduleRefusal> YouTubeAdapter::scheduleRefusal(
    const PostVariant& variant, const ConnectedAccount& account,
    const std::optional<std::string>& scope) {
  const std::string privacy = privacyFor(variant);
  if (privacy != "public") {
    return YouTubeScheduleRefusal{
        "youtube.schedule_not_public",
        "YouTube's own scheduler can only make a video public; TOLVARA uploads this " + privacy +
            " video at the scheduled time instead"};
  }
  if (configTrue(account, "uploadsLockedPrivate")) {
    return YouTubeScheduleRefusal{
        "youtube.schedule_locked_private",
        "YouTube locks this project's uploads as private, so a video held for later would never "
        "go public; TOLVARA uploads it at the scheduled time instead"};
  }
  const bool canDelete =
      scope ? youtubeScopesAllowDelete(*scope) : configTrue(account, "canDeleteVideos");
  if (!canDelete) {
    return YouTubeScheduleRefusal{
        "youtube.schedule_needs_delete_permission",
        "To let YouTube hold scheduled videos, reconnect YouTube and allow TOLVARA to manage your "
        "videos (needed to take a held video back when you edit or cancel the post). Until then "
        "TOLVARA uploads at the scheduled time"};
  }
  return std::nullopt;
}

// ---- Publishing ----

PublishResult YouTubeAdapter::publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::unsupported,
                     .message = "This YouTube account uses hand-off; TOLVARA opens YouTube "
                                "instead of uploading through the API"});
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) throw youtubeFailure(PublishErrorKind::auth, kNotSignedIn);
  const auto videos = videosOf(variant);
  if (videos.empty()) {
    throw youtubeFailure(PublishErrorKind::validation,
                         "YouTube videos uploads a video, and this post has none");
  }
  if (videos.size() > 1 || variant.media.size() > 1) {
    throw youtubeFailure(PublishErrorKind::validation, "YouTube takes exactly one video per post");
  }
  const Timestamp at = now();
  const auto held = heldUntil(variant, at);
  if (held) {
    if (const auto refusal = scheduleRefusal(variant, account, tokens->scope)) {
      throw youtubeFailure(PublishErrorKind::unsupported, refusal->message);
    }
  }
  const Json metadata = buildMetadata(variant, at);
  const MediaAttachment& video = videos.front();
  context.progress("Reading video");
  MediaFile file;
  try {
    file = context.mediaFile(video);
  } catch (const AdapterException& failure) {
    if (failure.error().kind != PublishErrorKind::configuration) throw;
    throw AdapterException(PublishError{
        .kind = PublishErrorKind::configuration,
        .message =
            "The video file for this post is missing or unreadable. Re-attach it and try again.",
        .raw = failure.error().raw});
  }
  YouTubeResumableUpload upload(context, YouTubeEndpoints{settings_.hosts}, tokens->accessToken,
                                settings_.sleeper);
  const Json resource = upload.upload(file, metadata, uploadMime(video),
                                      variant.extraAs<bool>("notifySubscribers").value_or(true));
  const auto id = lenient_json::text(lenient_json::at(resource, "id"));
  if (!id || id->empty()) {
    throw youtubeFailure(PublishErrorKind::platform,
                         "YouTube finished the upload but returned no video id");
  }
  // YouTube's own verdict on the video it made: it will never be shown.
  if (auto refused = checkStatus(resource, metadata, *id, context)) {
    return PublishResult::failure(std::move(*refused));
  }
  const std::string link = settings_.hosts.shortLinks + "/" + *id;
  // The video is up: whatever happens to the thumbnail, it stays reported as up.
  context.created(*id, link);
  const auto notice = setThumbnail(variant, *id, tokens->accessToken, context);
  if (held) {
    const Json* status = lenient_json::at(resource, "status");
    if (status == nullptr || lenient_json::at(*status, "publishAt") == nullptr) {
      context.log().warn("YouTube did not echo publishAt for video " + *id +
                         "; check in YouTube Studio that it is scheduled");
    }
    context.log().info("YouTube holds video " + *id + " as private until " + youtubeRfc3339(*held));
    return PublishResult::scheduled(*id, *held, {.remoteUrl = link, .notice = notice});
  }
  return PublishResult::ok(*id, {.remoteUrl = link, .notice = notice}, settings_.clock);
}

std::optional<PublishError> YouTubeAdapter::checkStatus(const Json& resource, const Json& metadata,
                                                        const std::string& id,
                                                        AdapterContext& context) const {
  const Json* status = lenient_json::at(resource, "status");
  if (status == nullptr || !status->is_object()) return std::nullopt;
  const std::string upload =
      lenient_json::text(lenient_json::at(*status, "uploadStatus")).value_or("");
  if (upload == "rejected") {
    return PublishError{
        .kind = PublishErrorKind::validation,
        .message =
            "YouTube rejected the video (" +
            lenient_json::text(lenient_json::at(*status, "rejectionReason")).value_or("unknown") +
            ")",
        .raw = boundedText(resource.dump())};
  }
  if (upload == "failed") {
    return PublishError{
        .kind = PublishErrorKind::platform,
        .message =
            "YouTube could not process the video (" +
            lenient_json::text(lenient_json::at(*status, "failureReason")).value_or("unknown") +
            ")",
        .raw = boundedText(resource.dump())};
  }
  const std::string requested = metadata["status"].value("privacyStatus", "");
  const std::string granted =
      lenient_json::text(lenient_json::at(*status, "privacyStatus")).value_or("");
  if (granted == "private" && requested != "private") {
    context.log().warn("YouTube set video " + id + " to PRIVATE although \"" + requested +
                       "\" was requested. Uploads from unaudited Google Cloud projects are "
                       "locked private; re-upload it in YouTube or use hand-off.");
    context.progress("Uploaded, but YouTube made the video private (unaudited API project)");
    // Remembered so that later scheduled posts are not held by YouTube as private for ever.
    context.updateAccountConfig(Json{{"uploadsLockedPrivate", true}});
  }
  return std::nullopt;
}

std::optional<std::string> YouTubeAdapter::setThumbnail(const PostVariant& variant,
                                                        const std::string& id,
                                                        const std::string& accessToken,
                                                        AdapterContext& context) const {
  const auto thumbnail = thumbnailOf(variant);
  if (!thumbnail) return std::nullopt;
  const std::string fallback = kThumbnailFallback;
  // A cancel after the upload leaves the video as it is, held or public: the run still returns
  // it, with what was skipped.
  const std::string cancelled =
      "The video is up, but publishing was cancelled before its thumbnail was set." + fallback;
  std::string bytes;
  try {
    bytes = context.readMedia(*thumbnail);
  } catch (const OperationCancelledException&) {
    return cancelled;
  } catch (const std::exception& failure) {
    const auto* adapter = dynamic_cast<const AdapterException*>(&failure);
    context.log().warn("Could not read the YouTube thumbnail " + thumbnail->path + ": " +
                       (adapter ? adapter->error().raw.value_or(adapter->error().message)
                                : std::string(failure.what())));
    return "The video is up, but its thumbnail file could not be read on this device." + fallback;
  }
  context.progress("Setting the thumbnail");
  const auto [name, value] = youtubeBearer(accessToken);
  const std::string type = thumbnail->mimeType == "image/jpeg" || thumbnail->mimeType == "image/png"
                               ? thumbnail->mimeType
                               : "application/octet-stream";
  TolvaraResponse answer;
  try {
    answer = context.http().send("POST", YouTubeEndpoints{settings_.hosts}.thumbnailSet(id),
                                 {.bytes = bytes,
                                  .headers = {{name, value}, {"Content-Type", type}},
                                  .throwOnError = false});
  } catch (const OperationCancelledException&) {
    context.log().warn("Publishing was cancelled while the thumbnail of " + id + " was being set");
    return cancelled;
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    context.log().warn("Could not reach YouTube to set the thumbnail: " +
                       TolvaraHttp::transportMessage(failure));
    return "The video is up, but YouTube could not be reached to set its thumbnail." + fallback;
  }
  const int status = answer.statusCode;
  if (status >= 200 && status <= 299) {
    context.log().info("Custom thumbnail set on video " + id);
    return std::nullopt;
  }
  const auto [reason, message] = googleErrorReason(answer);
  context.log().warn("YouTube refused the thumbnail of " + id + ": " + std::to_string(status) +
                     " " + reason + " " + message);
  std::string detail;
  if (status == 403) {
    detail = std::string(
                 "YouTube does not let this channel set custom thumbnails yet (verify "
                 "the channel at ") +
             kYouTubeVerifyPage + ")";
  } else if (status == 429) {
    detail = "the channel has set too many thumbnails lately";
  } else if (status == 400 && reason == "invalidImage") {
    detail = "YouTube could not read the image";
  } else if (status == 413) {
    detail = "the image is too big for YouTube";
  } else {
    detail = "YouTube answered " + std::to_string(status) +
             (reason.empty() ? std::string() : " (" + reason + ")");
  }
  return "The video is up, but the custom thumbnail did not go: " + detail + "." + fallback;
}

PublishError YouTubeAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const {
  if (auto mapped = youtubeNetworkError(failure, now())) return *mapped;
  if (dynamic_cast<const std::logic_error*>(&failure)) throw;
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    return PublishError{
        .kind = PublishErrorKind::configuration,
        .message =
            "The video file for this post is missing or unreadable. Re-attach it and try again.",
        .raw = std::string(failure.what())};
  }
  if (site.step == FailureStep::cancellingScheduled) {
    return PlatformAdapter::failureError(failure, site, context);
  }
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = std::string("YouTube upload failed: ") + failure.what(),
                      .raw = std::string(failure.what())};
}

void YouTubeAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                    const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    throw youtubeFailure(PublishErrorKind::unsupported,
                         "Hand-off YouTube accounts have no scheduled uploads");
  }
  const std::string videoId = trimSpace(held.remoteId.value_or(""));
  if (videoId.empty()) {
    throw youtubeFailure(PublishErrorKind::platform,
                         "TOLVARA does not know which YouTube video holds this post; delete it "
                         "in YouTube Studio");
  }
  AccountSecrets current = secrets;
  if (auto renewed = refreshSecrets(account, secrets, context)) current = std::move(*renewed);
  const auto tokens = OAuthTokens::fromSecrets(current);
  if (!tokens) throw youtubeFailure(PublishErrorKind::auth, kNotSignedIn);
  const auto [name, value] = youtubeBearer(tokens->accessToken);
  try {
    const TolvaraResponse answer =
        context.http().send("DELETE", YouTubeEndpoints{settings_.hosts}.video(videoId),
                            {.headers = {{name, value}}, .throwOnError = false});
    if (answer.statusCode >= 200 && answer.statusCode <= 299) {
      context.log().info("Deleted scheduled YouTube video " + videoId);
      return;
    }
    const auto reason = googleErrorReason(answer).first;
    if (answer.statusCode == 404 && (reason == "videoNotFound" || reason == "notFound")) {
      context.log().info("Scheduled YouTube video " + videoId + " was already gone");
      return;
    }
    throw AdapterException(mapYouTubeError(answer, "Deleting the scheduled YouTube video", now()));
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    if (!isYouTubeNetworkException(failure)) throw;
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = "Could not reach YouTube to delete the scheduled video (" +
                                TolvaraHttp::transportMessage(failure) + ")",
                     .retryable = true,
                     .raw = TolvaraHttp::transportDetails(failure)});
  }
}

}  // namespace tolvara
