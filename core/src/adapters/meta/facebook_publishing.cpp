// Publishing to a Facebook Page: posts with text, photos or one video, stories, posts Facebook
// holds until later, and withdrawing a held post.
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

using std::chrono::days;
using std::chrono::minutes;

constexpr const char* kHandoffOnly = "This Facebook account is set up for hand-off only.";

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

}  // namespace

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
      // Each photo is made on the Page as it is uploaded: a lost answer, or one without a usable
      // id, is an unconfirmed create.
      ids.push_back(context.creating(
          "Uploading image " + std::to_string(i + 1),
          [&] {
            return mediaIdIn(caller.upload("photos", fields, photo, file), "id", "a photo id");
          },
          {.countsAsPosted = false, .uploads = true}));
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
    mediaId = context.creating("Uploading " + label,
                               [&] {
                                 return mediaIdIn(
                                     caller.upload("photos", {{"published", "false"}}, frame, file),
                                     "id", "a photo id");
                               },
                               {.countsAsPosted = false, .uploads = true});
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
