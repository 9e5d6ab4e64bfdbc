#include "adapters/linkedin/linkedin_api.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "http/tolvara_response.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/joined.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

const Json& linkedInObject(const Json* value) {
  static const Json empty = Json::object();
  return value != nullptr && value->is_object() ? *value : empty;
}

// The "value" member of an answer, where LinkedIn's actions put their result.
Json valueOf(const TolvaraResponse& response) {
  return linkedInObject(lenient_json::at(response.jsonMap(), "value"));
}

std::string textAt(const Json& object, const char* key) {
  return lenient_json::text(lenient_json::at(object, key)).value_or("");
}

AdapterException platformFailure(std::string message, const std::string& raw,
                                 std::optional<int> status = std::nullopt) {
  return AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                       .message = std::move(message),
                                       .retryable = false,
                                       .statusCode = status,
                                       .raw = boundedText(raw)});
}

// What LinkedIn's error body says: its code and its messages, the top level's first.
struct ErrorDetails {
  std::optional<std::string> code;
  std::optional<std::string> message;
};

ErrorDetails errorDetailsOf(const Json& answer) {
  std::vector<Json> inputErrors;
  const Json* details = lenient_json::at(answer, "errorDetails");
  const Json* inputs = details != nullptr ? lenient_json::at(*details, "inputErrors") : nullptr;
  if (inputs != nullptr && inputs->is_array()) {
    for (const Json& entry : *inputs) {
      if (entry.is_object()) inputErrors.push_back(entry);
    }
  }
  ErrorDetails out;
  const std::string code = textAt(answer, "code");
  if (!code.empty()) out.code = code;
  for (const Json& entry : inputErrors) {
    if (out.code) break;
    const std::string inner = textAt(entry, "code");
    if (!inner.empty()) out.code = inner;
  }
  std::vector<std::string> messages;
  const std::string top = textAt(answer, "message");
  if (!top.empty()) messages.push_back(top);
  for (const Json& entry : inputErrors) {
    const std::string description = textAt(entry, "description");
    if (!description.empty() &&
        std::find(messages.begin(), messages.end(), description) == messages.end()) {
      messages.push_back(description);
    }
  }
  if (!messages.empty()) out.message = joined(messages, " / ");
  return out;
}

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

std::string LinkedInHosts::siteName() const {
  std::string host = urlHost(web);
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

std::string LinkedInEndpoints::videoStatus(const std::string& videoUrn) const {
  return hosts.api + "/rest/videos/" + percentEncodeComponent(videoUrn);
}

struct LinkedInApi::Request {
  std::optional<Json> json{};
  std::optional<FileRange> file{};
  HttpHeaders headers{};
  bool rest = true;  // LinkedIn's versioned headers; the pre-signed upload addresses take none
  bool retrySafe = false;
  bool throwOnError = true;
  std::optional<std::int64_t> offset{};
  std::optional<std::int64_t> whole{};
};

LinkedInApi::LinkedInApi(AdapterContext& context, LinkedInEndpoints endpoints,
                         std::string accessToken, std::string apiVersion,
                         std::function<void(std::chrono::microseconds)> sleeper)
    : context_(context),
      endpoints_(std::move(endpoints)),
      accessToken_(std::move(accessToken)),
      apiVersion_(std::move(apiVersion)),
      sleeper_(std::move(sleeper)) {}

TolvaraResponse LinkedInApi::send(const std::string& method, const std::string& url,
                                  const std::string& step, Request request) const {
  SendOptions options;
  options.jsonBody = std::move(request.json);
  options.file = std::move(request.file);
  options.retrySafe = request.retrySafe;
  options.throwOnError = request.throwOnError;
  options.bodyOffset = request.offset;
  options.bodyWhole = request.whole;
  if (request.rest) {
    options.headers["Authorization"] = "Bearer " + accessToken_;
    options.headers["LinkedIn-Version"] = apiVersion_;
    options.headers["X-Restli-Protocol-Version"] = "2.0.0";
  }
  for (auto& [name, value] : request.headers) options.headers[name] = value;
  try {
    return context_.http().send(method, url, options);
  } catch (const HttpFailure& failure) {
    // Inside the create, the create guard decides from what LinkedIn answered whether the post
    // may exist (a 5xx or gateway answer), whatever this mapping says.
    throw AdapterException(mapFailure(failure, step, context_.now()));
  }
}

std::string LinkedInApi::uploadImage(const MediaAttachment& media,
                                     const std::string& ownerUrn) const {
  const TolvaraResponse started =
      send("POST", endpoints_.imagesInit(), "Preparing the image upload",
           {.json = Json{{"initializeUploadRequest", {{"owner", ownerUrn}}}}, .retrySafe = true});
  const Json value = valueOf(started);
  const std::string given = textAt(value, "uploadUrl");
  const std::string urn = textAt(value, "image");
  if (given.empty() || urn.empty()) {
    throw platformFailure("LinkedIn returned no image upload URL", started.body());
  }
  const std::string address = uploadAddress(given);
  // Read from disk as it goes out: the file never sits in memory whole.
  const MediaFile file = context_.mediaFile(media);
  (void)send(
      "PUT", address, "Uploading the image",
      {.file = FileRange{.path = file.path},
       .headers = {{"Authorization", "Bearer " + accessToken_}, {"Content-Type", media.mimeType}},
       .rest = false,
       .retrySafe = true});
  return urn;
}

std::string LinkedInApi::uploadVideo(const MediaAttachment& media,
                                     const std::string& ownerUrn) const {
  const MediaFile file = context_.mediaFile(media);
  const std::int64_t size = file.size;
  const TolvaraResponse started =
      send("POST", endpoints_.videosInit(), "Preparing the video upload",
           {.json = Json{{"initializeUploadRequest",
                          {{"owner", ownerUrn},
                           {"fileSizeBytes", size},
                           {"uploadCaptions", false},
                           {"uploadThumbnail", false}}}},
            .retrySafe = true});
  const Json value = valueOf(started);
  const std::string urn = textAt(value, "video");
  const Json* instructions = lenient_json::at(value, "uploadInstructions");
  const auto noInstructions = [&] {
    return platformFailure("LinkedIn returned no video upload instructions", started.body());
  };
  if (urn.empty() || instructions == nullptr || !instructions->is_array() ||
      instructions->empty()) {
    throw noInstructions();
  }
  const std::size_t count = instructions->size();
  std::vector<std::string> etags;
  for (std::size_t i = 0; i < count; ++i) {
    const Json& instruction = linkedInObject(&(*instructions)[i]);
    const std::string given = textAt(instruction, "uploadUrl");
    if (given.empty()) throw noInstructions();
    const std::string address = uploadAddress(given);
    const std::int64_t first = std::clamp<std::int64_t>(
        lenient_json::integer(lenient_json::at(instruction, "firstByte")).value_or(0), 0, size);
    const std::int64_t last =
        lenient_json::integer(lenient_json::at(instruction, "lastByte")).value_or(size - 1);
    const std::int64_t end = std::clamp<std::int64_t>(last < size ? last + 1 : size, first, size);
    if (count > 1) {
      context_.uploading(
          media, "Uploading video part " + std::to_string(i + 1) + " of " + std::to_string(count));
    }
    // Each part is read from disk as it is sent; memory holds one buffer whatever the size.
    const TolvaraResponse put =
        send("PUT", address, "Uploading the video",
             {.file = FileRange{.path = file.path, .offset = first, .length = end - first},
              .headers = {{"Content-Type", "application/octet-stream"}},
              .rest = false,
              .retrySafe = true,
              .offset = first,
              .whole = size});
    const auto etag = put.header("etag");
    if (!etag) {
      throw platformFailure(
          "LinkedIn did not acknowledge video part " + std::to_string(i + 1) + " (no ETag)",
          put.body());
    }
    etags.push_back(unquotedEtag(*etag));
  }
  (void)send("POST", endpoints_.videosFinalize(), "Finishing the video upload",
             {.json = Json{{"finalizeUploadRequest",
                            {{"video", urn},
                             {"uploadToken", textAt(value, "uploadToken")},
                             {"uploadedPartIds", etags}}}},
              .retrySafe = true});
  awaitVideo(urn);
  return urn;
}

void LinkedInApi::awaitVideo(const std::string& videoUrn) const {
  for (int checks = 0; checks < kMaxVideoChecks;) {
    const TolvaraResponse answer = send("GET", endpoints_.videoStatus(videoUrn),
                                        "Checking the video", {.throwOnError = false});
    const int status = answer.statusCode;
    if (status >= 200 && status <= 299) {
      const Json body = answer.jsonMap();
      const std::string state = textAt(body, "status");
      if (state == "AVAILABLE") return;
      if (state == "PROCESSING_FAILED") {
        const std::string reason = textAt(body, "processingFailureReason");
        throw AdapterException(
            PublishError{.kind = PublishErrorKind::validation,
                         .message = "LinkedIn could not process the video (" +
                                    (reason.empty() ? std::string("unknown reason") : reason) + ")",
                         .retryable = false,
                         .raw = boundedText(answer.body())});
      }
      if (checks == 0) context_.serverWait("Waiting for LinkedIn to process the video");
      context_.wait(kVideoPollInterval, sleeper_);
      ++checks;
      continue;
    }
    if (status == 401) {
      throw AdapterException(mapFailure(HttpFailure(answer), "Checking the video", context_.now()));
    }
    context_.log().debug("Video status check returned HTTP " + std::to_string(status) +
                         "; continuing without it");
    return;
  }
  context_.log().warn("Video " + videoUrn + " still processing after " +
                      std::to_string(kMaxVideoChecks) + " checks; posting anyway");
}

std::string LinkedInApi::uploadAddress(const std::string& given) const {
  // The image upload carries the account's token and every upload the member's file: both go
  // only to LinkedIn's own hosts (the API's, the web site's, or linkedin.com's upload hosts).
  if (auto checked = checkedCredentialDestination(
          given, {endpoints_.hosts.api, endpoints_.hosts.web, "linkedin.com"})) {
    return *checked;
  }
  throw AdapterException(PublishError{
      .kind = PublishErrorKind::platform,
      .message = "LinkedIn named an upload address that is not LinkedIn's own, so nothing was "
                 "sent to it",
      .retryable = false,
      .raw = boundedText(given, 200)});
}

std::string LinkedInApi::createPost(const Json& body) const {
  const TolvaraResponse response =
      send("POST", endpoints_.posts(), "Creating the post", {.json = body});
  std::string id;
  if (const auto header = response.header("x-restli-id")) {
    id = *header;
  } else {
    id = textAt(response.jsonMap(), "id");
  }
  // LinkedIn made the post: an answer that does not name it leaves it live but unknown here.
  if (id.empty()) {
    throw AdapterException(context_.outcomeUnknownError(
        "LinkedIn accepted the post but did not return its id (HTTP " +
        std::to_string(response.statusCode) + "): " + boundedText(response.body())));
  }
  // The id goes into the post's address; one that could turn it into another page is refused,
  // and since the post may well be live, it is reported as unconfirmed.
  if (!checkedServerId(id)) throw AdapterException(refusedPostIdError(context_, id));
  return id;
}

std::string LinkedInApi::unquotedEtag(const std::string& etag) {
  std::string out = trimSpace(etag);
  if (out.size() >= 2 && out.front() == '"' && out.back() == '"')
    out = out.substr(1, out.size() - 2);
  return out;
}

std::chrono::microseconds LinkedInApi::untilNextUtcMidnight(Timestamp now) {
  const auto nextDay = std::chrono::floor<std::chrono::days>(now) + std::chrono::days(1);
  return std::chrono::duration_cast<std::chrono::microseconds>(nextDay - now);
}

PublishError LinkedInApi::mapFailure(const HttpFailure& failure, const std::string& step,
                                     Timestamp now) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const std::string bodyText = response.body();
  const ErrorDetails details = errorDetailsOf(response.jsonMap());
  const std::string code = details.code.value_or("");
  const std::string detail = details.message ? ": " + *details.message : std::string();
  const std::string lower = asciiLower(bodyText);
  const Clock clock = [now] { return now; };
  const auto error = [&](PublishErrorKind kind, bool retryable, std::string message) {
    return PublishError{.kind = kind,
                        .message = std::move(message),
                        .retryable = retryable,
                        .statusCode = status,
                        .raw = boundedText(bodyText)};
  };

  if (status == 401) {
    return error(PublishErrorKind::auth, false,
                 "LinkedIn no longer accepts this sign-in" + detail +
                     ". Reconnect LinkedIn in Accounts (LinkedIn tokens expire after 60 days and "
                     "cannot be renewed automatically).");
  }
  if (status == 403) {
    PublishError refused =
        error(PublishErrorKind::auth, false,
              step + ": LinkedIn refused access" + detail +
                  ". Check that your developer app has the \"Share on LinkedIn\" product "
                  "(w_member_social) and reconnect LinkedIn.");
    refused.notAllowed = true;
    return refused;
  }
  if (status == 429 || code == "TOO_MANY_REQUESTS") {
    PublishError limited = error(PublishErrorKind::quota, true,
                                 "LinkedIn daily limit reached; it resets at midnight UTC");
    limited.retryAfter = response.retryAfter(clock).value_or(untilNextUtcMidnight(now));
    return limited;
  }
  if (status == 426 || contains(code, "VERSION") ||
      (status == 400 && contains(lower, "version") && contains(lower, "not active"))) {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message = "LinkedIn no longer supports the API version this account uses" +
                                   detail +
                                   ". Edit the account and set a newer \"LinkedIn API version\" "
                                   "(format YYYYMM).",
                        .retryable = false};
  }
  if (contains(lower, "duplicate")) {
    return error(PublishErrorKind::validation, false,
                 "LinkedIn rejected this as a duplicate of a recent post. Change the text and try "
                 "again.");
  }
  if (code == "MEDIA_ASSET_WAITING_UPLOAD" || contains(lower, "media_asset_waiting_upload")) {
    PublishError waiting = error(PublishErrorKind::network, true,
                                 "LinkedIn is still processing the media; try again in a minute");
    waiting.retryAfter = std::chrono::seconds(60);
    return waiting;
  }
  if (status == 409) {
    return error(PublishErrorKind::network, true,
                 step + ": LinkedIn reported a write conflict; retrying should help");
  }
  if (status == 400 || status == 413 || status == 415 || status == 422) {
    return error(PublishErrorKind::validation, false,
                 step + ": LinkedIn rejected the request" + detail);
  }
  PublishError other = failure.toPublishError(std::string("LinkedIn"), clock);
  if (details.message) other.message += detail;
  return other;
}

}  // namespace tolvara
