#include "adapters/x/x_api.h"

#include <algorithm>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "http/tolvara_response.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// X's values: a non-empty text, or a number written out; anything else is absent.
std::optional<std::string> xText(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    auto text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (value->is_number_integer()) return value->dump();
  if (value->is_number()) return value->dump();
  return std::nullopt;
}

const Json& xObject(const Json* value) {
  static const Json empty = Json::object();
  return value != nullptr && value->is_object() ? *value : empty;
}

const Json& dataOf(const Json& answer) {
  return xObject(lenient_json::at(answer, "data"));
}

AdapterException platformFailure(std::string message, const std::string& raw) {
  return AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                       .message = std::move(message),
                                       .retryable = false,
                                       .raw = XApi::snippet(raw)});
}

std::string categoryOf(const MediaAttachment& media) {
  switch (media.kind()) {
    case MediaKind::image:
      return "tweet_image";
    case MediaKind::gif:
      return "tweet_gif";
    case MediaKind::video:
      return "tweet_video";
    case MediaKind::audio:
      break;
  }
  throw std::invalid_argument("X does not take sound files; they go as a video");
}

std::string partFileName(const MediaAttachment& media) {
  if (media.fileName && !media.fileName->empty()) return *media.fileName;
  std::string path = media.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string mediaIdOf(const Json& answer) {
  const Json& data = dataOf(answer);
  if (auto id = xText(lenient_json::at(data, "id"))) return *id;
  if (auto id = xText(lenient_json::at(data, "media_id_string"))) return *id;
  return "";
}

// The first `count` code points of a text.
std::string firstCodePoints(const std::string& text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) decodeUtf8At(text, pos);
  return text.substr(0, pos);
}

bool containsAny(const std::string& haystack, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(), [&](const char* needle) {
    return haystack.find(needle) != std::string::npos;
  });
}

}  // namespace

std::string XEndpoints::articlePublish(const std::string& draftId) const {
  return hosts.api + "/2/articles/" + percentEncodeComponent(draftId) + "/publish";
}

struct XApi::Request {
  std::optional<Json> json{};
  std::optional<FormFields> fields{};
  std::optional<std::vector<HttpFilePart>> files{};
  bool retrySafe = false;
  std::optional<std::int64_t> offset{};
  std::optional<std::int64_t> whole{};
};

XApi::XApi(AdapterContext& context, XEndpoints endpoints, const std::string& accessToken,
           std::function<void(std::chrono::microseconds)> sleeper)
    : context_(context),
      endpoints_(std::move(endpoints)),
      accessToken_(accessToken),
      sleeper_(std::move(sleeper)) {}

XApi::XApi(AdapterContext& context, XEndpoints endpoints, OAuth1Signer signer,
           std::function<void(std::chrono::microseconds)> sleeper)
    : context_(context),
      endpoints_(std::move(endpoints)),
      signer_(std::move(signer)),
      sleeper_(std::move(sleeper)) {}

TolvaraResponse XApi::send(const std::string& method, const std::string& url,
                           Request request) const {
  SendOptions options;
  options.jsonBody = std::move(request.json);
  options.fields = std::move(request.fields);
  options.files = std::move(request.files);
  options.retrySafe = request.retrySafe;
  options.bodyOffset = request.offset;
  options.bodyWhole = request.whole;
  if (accessToken_) options.headers["Authorization"] = "Bearer " + *accessToken_;
  if (signer_) {
    // Only the method and the address are signed: X leaves JSON and multipart bodies out.
    options.signHeaders = [signer = *signer_, method, url] { return signer.headers(method, url); };
  }
  return context_.http().send(method, url, options);
}

XUser XApi::me() const {
  const TolvaraResponse response = send("GET", endpoints_.me(), {});
  const Json answer = response.jsonMap();
  const Json& data = dataOf(answer);
  const auto id = xText(lenient_json::at(data, "id"));
  const auto username = xText(lenient_json::at(data, "username"));
  if (!id || !username) {
    throw platformFailure("X did not return the signed-in user", response.body());
  }
  XUser user{.id = *id, .username = *username};
  user.name = xText(lenient_json::at(data, "name")).value_or(*username);
  user.profileImageUrl = xText(lenient_json::at(data, "profile_image_url"));
  user.subscriptionType = xText(lenient_json::at(data, "subscription_type"));
  user.verifiedType = xText(lenient_json::at(data, "verified_type"));
  user.accessLevel = response.header("x-access-level");
  return user;
}

std::vector<std::string> XApi::uploadAll(const std::vector<MediaAttachment>& attachments) const {
  const auto videos = std::count_if(attachments.begin(), attachments.end(),
                                    [](const MediaAttachment& m) { return m.isVideo(); });
  const auto images = static_cast<std::int64_t>(attachments.size()) - videos;
  std::int64_t videoNumber = 0;
  std::int64_t imageNumber = 0;
  std::vector<std::string> ids;
  for (const MediaAttachment& media : attachments) {
    const std::string category = categoryOf(media);
    const bool video = media.isVideo();
    context_.uploading(media, video ? "Uploading video " + std::to_string(++videoNumber) + " of " +
                                          std::to_string(videos)
                                    : "Uploading image " + std::to_string(++imageNumber) + " of " +
                                          std::to_string(images));
    const MediaFile file = context_.mediaFile(media);
    const std::string id = video || file.size > XMediaLimits::kSimpleUploadBytes
                               ? uploadChunked(media, file.path.string(), file.size, category)
                               : uploadSimple(media, file.path.string(), category);
    const std::string alt = trimSpace(media.altText.value_or(""));
    if (!alt.empty()) setAltText(id, alt);
    ids.push_back(id);
  }
  return ids;
}

std::string XApi::uploadSimple(const MediaAttachment& media, const std::string& path,
                               const std::string& category) const {
  const TolvaraResponse response =
      send("POST", endpoints_.mediaUpload(),
           {.fields = FormFields{{"media_category", category}},
            .files = std::vector<HttpFilePart>{HttpFilePart{.field = "media",
                                                            .filename = partFileName(media),
                                                            .contentType = media.mimeType,
                                                            .file = path}},
            .retrySafe = true});
  const Json answer = response.jsonMap();
  const std::string id = mediaIdOf(answer);
  if (id.empty()) {
    throw platformFailure("X accepted the upload but returned no media id", response.body());
  }
  if (!checkedServerId(id)) throw AdapterException(refusedMediaIdError("X", id));
  awaitProcessing(id, xObject(lenient_json::at(dataOf(answer), "processing_info")));
  return id;
}

std::string XApi::uploadChunked(const MediaAttachment& media, const std::string& path,
                                std::int64_t size, const std::string& category) const {
  const TolvaraResponse started = send("POST", endpoints_.mediaInitialize(),
                                       {.json = Json{{"media_type", media.mimeType},
                                                     {"total_bytes", size},
                                                     {"media_category", category}},
                                        .retrySafe = true});
  const std::string id = mediaIdOf(started.jsonMap());
  if (id.empty()) {
    throw platformFailure("X accepted the upload but returned no media id", started.body());
  }
  if (!checkedServerId(id)) throw AdapterException(refusedMediaIdError("X", id));
  const std::int64_t chunk = XMediaLimits::kChunkBytes;
  const std::int64_t segments = std::max<std::int64_t>(1, (size + chunk - 1) / chunk);
  const std::string fileName = partFileName(media);
  for (std::int64_t i = 0; i < segments; ++i) {
    if (segments > 1) {
      context_.uploading(media, std::string("Uploading ") + (media.isVideo() ? "video" : "GIF") +
                                    ": part " + std::to_string(i + 1) + " of " +
                                    std::to_string(segments));
    }
    const std::int64_t offset = i * chunk;
    // Each segment is read from disk as it goes out: memory stays at one buffer, whatever the
    // size of the file.
    (void)send("POST", endpoints_.append(id),
               {.fields = FormFields{{"segment_index", std::to_string(i)}},
                .files = std::vector<HttpFilePart>{HttpFilePart{
                    .field = "media",
                    .filename = fileName,
                    .contentType = "application/octet-stream",
                    .file = path,
                    .fileOffset = offset,
                    .fileLength = std::min(chunk, size - offset)}},
                .retrySafe = true,
                .offset = offset,
                .whole = size});
  }
  const TolvaraResponse finished = send("POST", endpoints_.mediaFinalize(id), {.retrySafe = true});
  awaitProcessing(id, xObject(lenient_json::at(dataOf(finished.jsonMap()), "processing_info")));
  return id;
}

void XApi::awaitProcessing(const std::string& mediaId, Json info) const {
  const auto stillProcessing = [] {
    return AdapterException(
        PublishError{.kind = PublishErrorKind::network,
                     .message = "X is still processing the media; try again later",
                     .retryable = true});
  };
  std::chrono::seconds waited{0};
  int polls = 0;
  for (;;) {
    if (polls > XMediaLimits::kMaxPolls) throw stillProcessing();
    const auto state = xText(lenient_json::at(info, "state"));
    if (!info.is_object() || !state || *state == "succeeded") return;
    if (*state == "failed") {
      const Json& error = xObject(lenient_json::at(info, "error"));
      auto reason = xText(lenient_json::at(error, "message"));
      if (!reason) reason = xText(lenient_json::at(error, "name"));
      throw AdapterException(PublishError{
          .kind = PublishErrorKind::validation,
          .message = "X could not process the media: " + reason.value_or("unknown reason"),
          .retryable = false});
    }
    if (waited >= XMediaLimits::kMaxWaited) throw stillProcessing();
    const std::int64_t delay = std::clamp<std::int64_t>(
        lenient_json::integer(lenient_json::at(info, "check_after_secs")).value_or(2), 0, 30);
    const auto percent = lenient_json::integer(lenient_json::at(info, "progress_percent"));
    std::string message = "X is processing the video";
    if (percent) message += " (" + std::to_string(*percent) + "%)";
    context_.serverWait(message,
                        percent ? std::optional<int>(static_cast<int>(*percent)) : std::nullopt);
    context_.wait(std::chrono::seconds(delay), sleeper_);
    waited += std::chrono::seconds(delay);
    const TolvaraResponse status = send(
        "GET", endpoints_.mediaUpload() + "?command=STATUS&media_id=" + percentEncode(mediaId), {});
    const Json answer = status.jsonMap();
    const Json* next = lenient_json::at(dataOf(answer), "processing_info");
    info = next != nullptr ? *next : Json();
    ++polls;
  }
}

void XApi::setAltText(const std::string& mediaId, const std::string& altText) const {
  try {
    (void)send(
        "POST", endpoints_.mediaMetadata(),
        {.json = Json{{"id", mediaId},
                      {"metadata",
                       {{"alt_text",
                         {{"text", firstCodePoints(altText, XMediaLimits::kAltTextCharacters)}}}}}},
         .retrySafe = true});
  } catch (const HttpFailure& failure) {
    const int status = failure.response().statusCode;
    if (status == 401 || status == 402 || status == 429) throw;
    context_.log().warn("X refused the alt text for media " + mediaId + " (HTTP " +
                        std::to_string(status) + "); posting without it");
  }
}

std::string XApi::createPost(const std::string& text, const std::vector<std::string>& mediaIds,
                             const std::optional<std::string>& replyTo,
                             const std::optional<std::string>& replySettings) const {
  Json body = Json::object();
  if (!text.empty()) body["text"] = text;
  if (!mediaIds.empty()) body["media"] = Json{{"media_ids", mediaIds}};
  if (replyTo) body["reply"] = Json{{"in_reply_to_tweet_id", *replyTo}};
  if (replySettings) body["reply_settings"] = *replySettings;
  const TolvaraResponse response = send("POST", endpoints_.tweets(), {.json = body});
  const auto id = xText(lenient_json::at(dataOf(response.jsonMap()), "id"));
  if (!id) throw platformFailure("X accepted the post but returned no id", response.body());
  if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context_, *id));
  return *id;
}

std::string XApi::createArticleDraft(const Json& body) const {
  const TolvaraResponse response = send("POST", endpoints_.articleDraft(), {.json = body});
  const auto id = xText(lenient_json::at(dataOf(response.jsonMap()), "id"));
  if (!id) throw platformFailure("X saved the Article but returned no id", response.body());
  // The draft's id goes into the path of the publish call.
  if (!checkedServerId(*id)) {
    throw platformFailure("X saved the Article but returned an unusable id", *id);
  }
  return *id;
}

std::string XApi::publishArticle(const std::string& draftId) const {
  const TolvaraResponse response =
      send("POST", endpoints_.articlePublish(draftId), {.json = Json::object()});
  const auto id = xText(lenient_json::at(dataOf(response.jsonMap()), "post_id"));
  if (!id)
    throw platformFailure("X published the Article but returned no post id", response.body());
  if (!checkedServerId(*id)) throw AdapterException(refusedPostIdError(context_, *id));
  return *id;
}

std::optional<std::string> XApi::errorMessage(const Json& body) {
  if (auto detail = xText(lenient_json::at(body, "detail"))) return detail;
  const Json* errors = lenient_json::at(body, "errors");
  if (errors != nullptr && errors->is_array() && !errors->empty()) {
    const Json& first = (*errors)[0];
    if (auto detail = xText(lenient_json::at(first, "detail"))) return detail;
    if (auto message = xText(lenient_json::at(first, "message"))) return message;
  }
  for (const char* key : {"error_description", "message", "title", "error"}) {
    if (auto text = xText(lenient_json::at(body, key))) return text;
  }
  return std::nullopt;
}

std::string XApi::snippet(const std::string& body) {
  return boundedText(sanitizeUtf8(body));
}

PublishError XApi::mapError(const HttpFailure& failure, Timestamp now, const XHosts& hosts) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const Json body = response.jsonMap();
  const std::string message = errorMessage(body).value_or("HTTP " + std::to_string(status));
  const std::string title = xText(lenient_json::at(body, "title")).value_or("");
  const std::string haystack =
      asciiLower(title + " " + xText(lenient_json::at(body, "type")).value_or("") + " " + message);
  const Clock clock = [now] { return now; };
  PublishError error{.statusCode = status, .raw = snippet(response.body())};
  const auto set = [&](PublishErrorKind kind, bool retryable, std::string text) {
    error.kind = kind;
    error.retryable = retryable;
    error.message = std::move(text);
    return error;
  };

  if (status == 402 || title == "CreditsDepleted") {
    return set(PublishErrorKind::quota, true,
               "Your X developer account has no API credits left. Top up at " + hosts.consoleHost +
                   " (or post via hand-off). X said: " + message);
  }
  if (status == 429 || title == "UsageCapExceeded") {
    std::optional<std::chrono::microseconds> wait;
    if (auto reset = response.header("x-rate-limit-reset")) {
      try {
        std::size_t used = 0;
        const long long seconds = std::stoll(*reset, &used);
        if (used == reset->size()) {
          const auto left =
              std::chrono::seconds(seconds) -
              std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
          wait = std::max(std::chrono::microseconds(0),
                          std::chrono::duration_cast<std::chrono::microseconds>(left));
        }
      } catch (const std::exception&) {
      }
    }
    if (!wait) wait = response.retryAfter(clock);
    error.retryAfter = wait;
    return set(PublishErrorKind::quota, true, "X rate limit reached: " + message);
  }
  if (status == 401) {
    return set(
        PublishErrorKind::auth, false,
        "X rejected the sign-in (token expired or revoked); reconnect the account. X said: " +
            message);
  }
  if (haystack.find("duplicate") != std::string::npos) {
    return set(PublishErrorKind::validation, false,
               "X refused this as a duplicate of a recent post: " + message);
  }
  if (status == 403 && containsAny(haystack, {"too long", "length"})) {
    return set(PublishErrorKind::validation, false,
               "X refused the post length (over 280 characters needs X Premium; if this account "
               "has none, set its plan to X free on the account card): " +
                   message);
  }
  if (status == 403 && containsAny(haystack, {"not permitted", "permission", "scope", "oauth",
                                              "unsupported authentication", "not authorized"})) {
    error.notAllowed = true;
    return set(PublishErrorKind::auth, false,
               "X does not let this app post for the account: " + message +
                   ". Check that the app has \"Read and write\" permission and a funded "
                   "pay-per-use project at " +
                   hosts.consoleHost +
                   ", then reconnect. With pasted keys, regenerate the Access Token and Secret "
                   "after switching to \"Read and write\": old tokens keep the old permission.");
  }
  if (status == 403)
    return set(PublishErrorKind::platform, false, "X refused the request: " + message);
  if (status == 400 || status == 413 || status == 415 || status == 422) {
    return set(PublishErrorKind::validation, false, "X rejected the post: " + message);
  }
  if (status >= 500) {
    error.retryAfter = response.retryAfter(clock);
    return set(PublishErrorKind::network, true,
               "X is having trouble (HTTP " + std::to_string(status) + "): " + message);
  }
  return failure.toPublishError(std::string("X"), clock);
}

}  // namespace tolvara
