#include "adapters/tiktok/tiktok_adapter.h"

#include <algorithm>
#include <cmath>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/sign_in_policies.h"
#include "adapters/tiktok/tiktok_descriptor.h"
#include "handoff/handoff_plan.h"
#include "http/safe_details.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "util/joined.h"
#include "util/timestamp.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kTikTokLoopbackRedirect = "http://127.0.0.1:52771/callback";

AdapterException tiktokFailure(PublishErrorKind kind, std::string message, bool retryable = false) {
  return AdapterException(
      PublishError{.kind = kind, .message = std::move(message), .retryable = retryable});
}

bool optionOn(const PostVariant& variant, const char* key) {
  return variant.extraAs<bool>(key).value_or(false);
}

std::optional<std::int64_t> wholeOption(const PostVariant& variant, const char* key) {
  const auto found = variant.extra.find(key);
  if (found == variant.extra.end() || !found->is_number()) return std::nullopt;
  return lenient_json::integer(&*found);
}

}  // namespace

struct TikTokAdapter::Creator {
  std::string username;
  std::vector<std::string> privacyLevels;
  bool commentDisabled = false;
  bool duetDisabled = false;
  bool stitchDisabled = false;
  std::optional<std::int64_t> maxVideoSeconds;
};

struct TikTokAdapter::Status {
  std::string status;
  std::vector<std::string> postIds;
  std::string failReason{};  // of a "FAILED" status
  [[nodiscard]] bool terminal() const { return status != "PROCESSING"; }
};

TikTokAdapter::TikTokAdapter() : TikTokAdapter(TikTokAdapterSettings{}) {}

TikTokAdapter::TikTokAdapter(TikTokAdapterSettings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = systemClock;
  if (!settings_.chooseRedirect) {
    settings_.chooseRedirect = [](const ConnectSpec&) {
      return std::string(kTikTokLoopbackRedirect);
    };
  }
}

PlatformDescriptor TikTokAdapter::makeDescriptor() const {
  return tiktokDescriptor(settings_.hosts.web);
}

SignInPolicy TikTokAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return sign_in_policies::tikTokFor(account);
}

ProgressShape TikTokAdapter::progressShape(const PostVariant& variant) const {
  const bool video = std::any_of(variant.media.begin(), variant.media.end(),
                                 [](const MediaAttachment& m) { return m.isVideo(); });
  return ProgressShape::forVariant(
      variant, video ? ProgressFamily::waitNoNumber : ProgressFamily::pullFromUrl, 1);
}

std::vector<ConnectSpec> TikTokAdapter::connectSpecs() const {
  return tiktokConnectSpecs();
}

bool TikTokAdapter::isDraft(const PostVariant& variant) {
  return variant.extraAs<std::string>("postMode") == "draft";
}

// ---- Publishing ----

PublishResult TikTokAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const AccountSecrets& secrets, AdapterContext& context) {
  if (account.tier != PlatformTier::byokApi) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::unsupported,
                     .message = "This TikTok account uses hand-off; TOLVARA opens TikTok instead "
                                "of posting through the API"});
  }
  const auto tokens = OAuthTokens::fromSecrets(secrets);
  if (!tokens) {
    throw tiktokFailure(PublishErrorKind::auth, "No TikTok token stored; reconnect the account");
  }
  std::vector<MediaAttachment> videos;
  std::vector<MediaAttachment> photos;
  for (const auto& media : variant.media) {
    if (media.isVideo()) videos.push_back(media);
    if (media.isImage()) photos.push_back(media);
  }
  if (videos.empty() && photos.empty()) {
    throw tiktokFailure(PublishErrorKind::validation, "TikTok posts need a video or photos");
  }
  if (!videos.empty() && !photos.empty()) {
    throw tiktokFailure(PublishErrorKind::validation,
                        "TikTok cannot mix a video and photos in one post");
  }
  if (videos.size() > 1) {
    throw tiktokFailure(PublishErrorKind::validation, "TikTok takes one video per post");
  }
  if (!photos.empty() && !context.mediaHost()) {
    throw tiktokFailure(PublishErrorKind::unsupported,
                        "TikTok photo posts need a public media host (TikTok cannot receive photo "
                        "uploads directly); configure one whose domain is verified in your TikTok "
                        "developer app, or post a video");
  }
  std::optional<Creator> creator;
  if (!isDraft(variant)) {
    context.progress("Checking TikTok creator settings");
    const Json data =
        tiktokCall(context, "POST", TikTokEndpoints{settings_.hosts}.creatorInfo(),
                   tokens->accessToken, "TikTok creator info", {.body = Json::object()});
    Creator c;
    c.username = lenient_json::text(lenient_json::at(data, "creator_username")).value_or("");
    c.privacyLevels = lenient_json::textList(lenient_json::at(data, "privacy_level_options"));
    const auto flag = [&](const char* key) {
      const Json* value = lenient_json::at(data, key);
      return value != nullptr && value->is_boolean() && value->get<bool>();
    };
    c.commentDisabled = flag("comment_disabled");
    c.duetDisabled = flag("duet_disabled");
    c.stitchDisabled = flag("stitch_disabled");
    if (const Json* max = lenient_json::at(data, "max_video_post_duration_sec");
        max != nullptr && max->is_number()) {
      c.maxVideoSeconds = lenient_json::integer(max);
    }
    creator = c;
  }
  if (!videos.empty()) {
    return publishVideo(variant, videos.front(), tokens->accessToken, creator, context);
  }
  return publishPhotos(variant, photos, tokens->accessToken, creator, context);
}

namespace {

std::string privacyFor(const PostVariant& variant, const std::vector<std::string>& allowed) {
  const std::string level = variant.extraAs<std::string>("privacyLevel").value_or("SELF_ONLY");
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), level) == allowed.end()) {
    throw AdapterException(PublishError{.kind = PublishErrorKind::validation,
                                        .message = "TikTok privacy \"" + level +
                                                   "\" is not available for this account "
                                                   "(allowed: " +
                                                   joined(allowed, ", ") + ")"});
  }
  if (level == "SELF_ONLY" && variant.extraAs<bool>("brandContent").value_or(false)) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::validation,
                     .message = "TikTok does not allow paid-partnership posts to be private"});
  }
  return level;
}

}  // namespace

PublishResult TikTokAdapter::publishVideo(const PostVariant& variant, const MediaAttachment& video,
                                          const std::string& token,
                                          const std::optional<Creator>& creator,
                                          AdapterContext& context) const {
  if (creator && creator->maxVideoSeconds.value_or(0) > 0 && video.durationMs &&
      clampedMilliseconds(*video.durationMs) > clampedSeconds(*creator->maxVideoSeconds)) {
    throw tiktokFailure(
        PublishErrorKind::validation,
        "Video is " + std::to_string(std::llround(static_cast<double>(*video.durationMs) / 1000)) +
            "s; this TikTok account allows " + std::to_string(*creator->maxVideoSeconds) + "s");
  }
  const MediaFile file = context.mediaFile(video);
  // An empty file cannot be cut into chunks: the user re-attaches it.
  if (file.size <= 0) {
    throw tiktokFailure(PublishErrorKind::validation,
                        "The video file for this post is empty. Re-attach it and try again.");
  }
  const TikTokChunkPlan plan = planTikTokChunks(file.size);
  const TikTokEndpoints endpoints{settings_.hosts};
  Json body = Json::object();
  if (creator) {
    Json info = Json::object();
    if (!trimSpace(variant.text).empty()) info["title"] = variant.text;
    info["privacy_level"] = privacyFor(variant, creator->privacyLevels);
    info["disable_duet"] = creator->duetDisabled || !optionOn(variant, "allowDuet");
    info["disable_comment"] = creator->commentDisabled || !optionOn(variant, "allowComments");
    info["disable_stitch"] = creator->stitchDisabled || !optionOn(variant, "allowStitch");
    if (const auto cover = wholeOption(variant, "coverTimestampMs")) {
      info["video_cover_timestamp_ms"] = *cover;
    }
    info["brand_content_toggle"] = optionOn(variant, "brandContent");
    info["brand_organic_toggle"] = optionOn(variant, "brandOrganic");
    if (optionOn(variant, "isAigc")) info["is_aigc"] = true;
    body["post_info"] = info;
  }
  body["source_info"] = plan.toSourceInfo();
  const Json data =
      tiktokCall(context, "POST", creator ? endpoints.videoInit() : endpoints.inboxVideoInit(),
                 token, "TikTok video init", {.body = body});
  const std::string publishId =
      lenient_json::text(lenient_json::at(data, "publish_id")).value_or("");
  const std::string link = lenient_json::text(lenient_json::at(data, "upload_url")).value_or("");
  const auto parsed = Url::parse(link);
  if (publishId.empty() || !parsed || parsed->scheme.empty() || parsed->host.empty()) {
    throw tiktokFailure(PublishErrorKind::platform, "TikTok did not return an upload URL");
  }
  for (std::int64_t i = 0; i < plan.chunkCount; ++i) {
    const std::int64_t start = i * plan.chunkSize;
    const std::int64_t end = i == plan.chunkCount - 1 ? plan.videoSize : start + plan.chunkSize;
    const std::string message = plan.chunkCount == 1
                                    ? "Uploading video to TikTok"
                                    : "Uploading video chunk " + std::to_string(i + 1) + " of " +
                                          std::to_string(plan.chunkCount);
    context.uploading(video, message);
    // Each chunk is read from disk as it goes out: a 4 GB video never sits in memory.
    const auto send = [&] {
      return context.http().send(
          "PUT", link,
          {.headers = {{"Content-Type", video.mimeType},
                       {"Content-Range", "bytes " + std::to_string(start) + "-" +
                                             std::to_string(end - 1) + "/" +
                                             std::to_string(plan.videoSize)}},
           .throwOnError = false,
           .bodyOffset = start,
           .bodyWhole = plan.videoSize,
           .file = FileRange{.path = file.path, .offset = start, .length = end - start}});
    };
    const TolvaraResponse answer =
        i == plan.chunkCount - 1
            ? context.creating(message, send, {.countsAsPosted = false, .uploads = true})
            : send();
    if (answer.statusCode != 201 && answer.statusCode != 206) {
      throw AdapterException(chunkUploadError(answer, i, plan.chunkCount));
    }
  }
  return resultOf(publishId, poll(publishId, token, context), creator, "video");
}

PublishResult TikTokAdapter::publishPhotos(const PostVariant& variant,
                                           const std::vector<MediaAttachment>& photos,
                                           const std::string& token,
                                           const std::optional<Creator>& creator,
                                           AdapterContext& context) const {
  MediaHost& host = *context.mediaHost();
  std::vector<HostedMedia> hosted;
  const auto cleanup = [&] {
    for (const auto& copy : hosted) {
      try {
        host.delete_(copy);
      } catch (const std::exception& failure) {
        context.log().warn("Could not delete " + copy.url + " from " + host.name() + ": " +
                           failure.what());
      }
    }
  };
  std::string publishId;
  try {
    const auto count = static_cast<std::int64_t>(photos.size());
    for (std::int64_t i = 0; i < count; ++i) {
      const MediaAttachment& photo = photos[static_cast<std::size_t>(i)];
      context.uploading(photo, "Uploading image " + std::to_string(i + 1) + " of " +
                                   std::to_string(count) + " to " + host.name());
      const std::string bytes = context.readMedia(photo);
      hosted.push_back(host.upload(photo, bytes, std::chrono::hours(2), &context.http()));
      const auto address = Url::parse(hosted.back().url);
      if (!address || address->scheme != "https") {
        throw tiktokFailure(PublishErrorKind::configuration,
                            "TikTok only fetches photos over HTTPS");
      }
    }
    const std::int64_t cover =
        std::clamp<std::int64_t>(wholeOption(variant, "photoCoverIndex").value_or(0), 0, count - 1);
    Json info = Json::object();
    if (const std::string title = trimSpace(variant.title.value_or("")); !title.empty()) {
      info["title"] = title;
    }
    if (!trimSpace(variant.text).empty()) info["description"] = variant.text;
    if (creator) {
      info["privacy_level"] = privacyFor(variant, creator->privacyLevels);
      info["disable_comment"] = creator->commentDisabled || !optionOn(variant, "allowComments");
      info["auto_add_music"] = optionOn(variant, "autoAddMusic");
      info["brand_content_toggle"] = optionOn(variant, "brandContent");
      info["brand_organic_toggle"] = optionOn(variant, "brandOrganic");
    }
    Json links = Json::array();
    for (const auto& copy : hosted) links.push_back(copy.url);
    Json body = Json::object();
    body["post_info"] = info;
    body["source_info"] =
        Json{{"source", "PULL_FROM_URL"}, {"photo_cover_index", cover}, {"photo_images", links}};
    body["post_mode"] = creator ? "DIRECT_POST" : "MEDIA_UPLOAD";
    body["media_type"] = "PHOTO";
    if (optionOn(variant, "isAigc")) body["is_aigc"] = true;
    // What a failure here means is the create's to decide: a refusal, or a post that may exist.
    publishId = context.creating(
        "Sending the photos to TikTok",
        [&] {
          const Json data =
              tiktokCall(context, "POST", TikTokEndpoints{settings_.hosts}.contentInit(), token,
                         "TikTok photo init", {.body = body});
          std::string id = lenient_json::text(lenient_json::at(data, "publish_id")).value_or("");
          if (id.empty()) {
            throw tiktokFailure(PublishErrorKind::platform, "TikTok returned no publish_id");
          }
          return id;
        },
        {.countsAsPosted = false});
  } catch (const AdapterException& failure) {
    // A post that may exist may still fetch the copies; they expire on the host by themselves.
    if (!failure.error().outcomeUnknown) cleanup();
    throw;
  } catch (...) {
    cleanup();
    throw;
  }
  // A status read that fails leaves the post unconfirmed, and the copies stay for TikTok to fetch.
  const Status status = poll(publishId, token, context);
  // Still processing: TikTok may yet fetch the copies; they expire on the host by themselves.
  if (status.terminal()) cleanup();
  return resultOf(publishId, status, creator, "photo");
}

TikTokAdapter::Status TikTokAdapter::poll(const std::string& publishId, const std::string& token,
                                          AdapterContext& context) const {
  context.serverWait("Waiting for TikTok to process the post");
  // TikTok has the upload, but the publish id is no post: TikTok may still fail it while it
  // processes. A read that fails or is cancelled leaves the post unconfirmed, never reported
  // live, and never failed (a Retry would send it again).
  const auto read = [&]() -> Json {
    try {
      context.wait(kPollInterval, settings_.sleeper);
      return tiktokCall(context, "POST", TikTokEndpoints{settings_.hosts}.statusFetch(), token,
                        "TikTok status", {.body = Json{{"publish_id", publishId}}});
    } catch (const OperationCancelledException&) {
      throw AdapterException(context.cancelledUnconfirmedError());
    } catch (const AdapterException& failure) {
      throw AdapterException(
          context.outcomeUnknownError(failure.error().raw.value_or(failure.error().message)));
    } catch (const std::exception& failure) {
      throw AdapterException(context.outcomeUnknownError(safeDetails(failure.what())));
    }
  };
  for (int i = 0; i < kMaxPolls; ++i) {
    const Json data = read();
    const std::string status = lenient_json::text(lenient_json::at(data, "status")).value_or("");
    if (status == "PUBLISH_COMPLETE" || status == "SEND_TO_USER_INBOX") {
      // TikTok writes the ids as numbers; each is kept as its text.
      std::vector<std::string> ids;
      if (const Json* list = lenient_json::at(data, "publicaly_available_post_id");
          list != nullptr && list->is_array()) {
        for (const auto& entry : *list) {
          if (auto id = lenient_json::idText(&entry); !id.empty()) ids.push_back(id);
        }
      }
      return Status{status, ids};
    }
    if (status == "FAILED") {
      return Status{
          .status = status,
          .postIds = {},
          .failReason =
              lenient_json::text(lenient_json::at(data, "fail_reason")).value_or("unknown")};
    }
  }
  context.log().warn("TikTok is still processing " + publishId + " after " +
                     std::to_string(kMaxPolls) + " checks; reporting it as submitted");
  return Status{"PROCESSING", {}};
}

PublishResult TikTokAdapter::resultOf(const std::string& publishId, const Status& status,
                                      const std::optional<Creator>& creator,
                                      const std::string& kind) const {
  // TikTok's own verdict: the post it was sent will not appear.
  if (status.status == "FAILED") {
    return PublishResult::failure(mapTikTokFailReason(status.failReason));
  }
  const std::optional<std::string> postId =
      status.postIds.empty() ? std::nullopt : std::optional(status.postIds.front());
  PublishOkDetails details;
  if (postId && creator && !creator->username.empty()) {
    details.remoteUrl = settings_.hosts.web + "/@" + creator->username + "/" + kind + "/" + *postId;
  }
  return PublishResult::ok(postId.value_or(publishId), details, settings_.clock);
}

PublishError TikTokAdapter::failureError(const std::exception& failure, const FailureSite& site,
                                         AdapterContext& context) const {
  // The host's own mapping: a host that is set up wrongly is not retried.
  if (const auto* hosted = dynamic_cast<const MediaHostException*>(&failure)) {
    return hosted->toPublishError();
  }
  if (auto mapped = tiktokNetworkError(failure, "TikTok")) return *mapped;
  return PlatformAdapter::failureError(failure, site, context);
}

}  // namespace tolvara
