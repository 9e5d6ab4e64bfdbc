#include "adapters/pinterest/pinterest_api.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "http/retry_after.h"
#include "http/transport_failures.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/bounded_text.h"
#include "util/timestamp.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

AdapterException pinterestFailure(PublishErrorKind kind, std::string message, bool retryable,
                                  std::optional<std::string> raw = std::nullopt) {
  return AdapterException(PublishError{
      .kind = kind, .message = std::move(message), .retryable = retryable, .raw = std::move(raw)});
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  return lenient_json::text(lenient_json::at(object, key));
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

PinterestApi::PinterestApi(AdapterContext& context, std::string accessToken, bool sandbox,
                           PinterestHosts hosts, std::chrono::microseconds pollInterval,
                           int maxPolls)
    : context_(context),
      accessToken_(std::move(accessToken)),
      sandbox_(sandbox),
      hosts_(std::move(hosts)),
      pollInterval_(pollInterval),
      maxPolls_(maxPolls) {}

std::string PinterestApi::baseFor(bool sandbox, const PinterestHosts& hosts) {
  return (sandbox ? hosts.sandbox : hosts.api) + "/v5/";
}

std::string PinterestApi::tokenEndpointFor(bool sandbox, const PinterestHosts& hosts) {
  return baseFor(sandbox, hosts) + "oauth/token";
}

std::string PinterestApi::authorizationEndpoint(const PinterestHosts& hosts) {
  return hosts.web + "/oauth/";
}

std::string PinterestApi::pinUrl(const std::string& id, const PinterestHosts& hosts) {
  return hosts.web + "/pin/" + id + "/";
}

std::string PinterestApi::endpoint(const std::string& path,
                                   const std::optional<QueryParameters>& query) const {
  std::string address = baseFor(sandbox_, hosts_) + path;
  if (query) address += "?" + encodeQuery(*query);
  return address;
}

HttpHeaders PinterestApi::headers() const {
  return {{"Authorization", "Bearer " + accessToken_}, {"Accept", "application/json"}};
}

PinterestUser PinterestApi::userAccount() const {
  const Json json = context_.http().get(endpoint("user_account"), {.headers = headers()}).jsonMap();
  const std::string id = lenient_json::idText(lenient_json::at(json, "id"));
  return PinterestUser{.username = optionalText(json, "username").value_or(""),
                       .id = id.empty() ? std::nullopt : std::optional(id),
                       .accountType = optionalText(json, "account_type"),
                       .profileImage = optionalText(json, "profile_image"),
                       .businessName = optionalText(json, "business_name")};
}

std::vector<PinterestBoard> PinterestApi::boards() const {
  const int pages = sandbox_ ? 40 : 10;
  std::optional<std::string> bookmark;
  std::vector<PinterestBoard> result;
  for (int page = 0; page < pages; ++page) {
    QueryParameters query{{"page_size", "250"}};
    if (bookmark) query.emplace_back("bookmark", *bookmark);
    const Json json =
        context_.http().get(endpoint("boards", query), {.headers = headers()}).jsonMap();
    if (const Json* items = lenient_json::at(json, "items");
        items != nullptr && items->is_array()) {
      for (const Json& item : *items) {
        if (!item.is_object()) continue;
        const std::string id = lenient_json::idText(lenient_json::at(item, "id"));
        if (id.empty()) continue;
        result.push_back(PinterestBoard{.id = id, .name = optionalText(item, "name").value_or(id)});
      }
    }
    bookmark = optionalText(json, "bookmark");
    if (!bookmark || bookmark->empty()) break;
  }
  return result;
}

PinterestBoard PinterestApi::createBoard(const std::string& name) const {
  const TolvaraResponse answer = context_.http().postJson(
      endpoint("boards"),
      Json{{"name", name}, {"description", "Test Pins from TOLVARA (Pinterest API Sandbox)"}},
      {.headers = headers()});
  const Json json = answer.jsonMap();
  const std::string id = lenient_json::idText(lenient_json::at(json, "id"));
  if (id.empty()) {
    throw pinterestFailure(PublishErrorKind::platform, "Pinterest did not return a board id", false,
                           boundedText(answer.body()));
  }
  return PinterestBoard{.id = id, .name = optionalText(json, "name").value_or(name)};
}

std::string PinterestApi::createPin(const Json& body, bool uploads) const {
  TolvaraResponse answer;
  try {
    answer = context_.creating(
        "Creating the Pin",
        [&] { return context_.http().postJson(endpoint("pins"), body, {.headers = headers()}); },
        CreateOptions{.uploads = uploads});
  } catch (const AdapterException&) {
    throw;
  } catch (const std::exception& failure) {
    // The create guard already reported every cut-off request that may have reached Pinterest
    // as unconfirmed; what is left here never left this computer.
    bool interrupted = dynamic_cast<const UploadInterrupted*>(&failure) != nullptr;
    if (const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure)) {
      interrupted = timedOut->trace().has_value();
    }
    if (!interrupted) throw;
    PublishError error{
        .kind = PublishErrorKind::network,
        .message = TolvaraHttp::transportMessage(failure) + " This Pin was not created.",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure),
        .uploadInterrupted = true};
    throw AdapterException(std::move(error));
  }
  const std::string id = lenient_json::idText(lenient_json::at(answer.jsonMap(), "id"));
  if (id.empty()) {
    throw pinterestFailure(PublishErrorKind::platform, "Pinterest did not return a Pin id", false,
                           boundedText(answer.body()));
  }
  return id;
}

std::string PinterestApi::contentTypeOf(const MediaAttachment& media) {
  const std::string type = asciiLower(media.mimeType);
  if (type == "image/png") return type;
  if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg") return "image/jpeg";
  throw pinterestFailure(PublishErrorKind::validation,
                         media.fileName.value_or(media.id) + " is " + media.mimeType +
                             "; Pinterest only accepts JPEG or PNG uploads",
                         false);
}

Json PinterestApi::imageBase64Source(const MediaAttachment& media, const std::string& bytes) {
  return Json{{"source_type", "image_base64"},
              {"content_type", contentTypeOf(media)},
              {"data", base64Encode(bytes)}};
}

Json PinterestApi::multipleImageBase64Source(
    const std::vector<std::pair<MediaAttachment, std::string>>& images) {
  Json items = Json::array();
  for (const auto& [media, bytes] : images) {
    items.push_back(Json{{"content_type", contentTypeOf(media)}, {"data", base64Encode(bytes)}});
  }
  return Json{{"source_type", "multiple_image_base64"}, {"items", std::move(items)}};
}

std::string PinterestApi::uploadVideo(const MediaAttachment& media) const {
  const TolvaraResponse slot = context_.http().postJson(
      endpoint("media"), Json{{"media_type", "video"}}, {.headers = headers()});
  const Json json = slot.jsonMap();
  const std::string mediaId = lenient_json::idText(lenient_json::at(json, "media_id"));
  const auto uploadUrl = optionalText(json, "upload_url");
  if (mediaId.empty() || !uploadUrl || uploadUrl->empty()) {
    throw pinterestFailure(PublishErrorKind::platform,
                           "Pinterest did not return a video upload slot", false,
                           boundedText(slot.body()));
  }
  FormFields fields;
  if (const Json* parameters = lenient_json::at(json, "upload_parameters");
      parameters != nullptr && parameters->is_object()) {
    for (const auto& [key, value] : parameters->items()) {
      fields.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  // Videos may be large: the file goes from disk as it is sent, never whole into memory.
  const MediaFile file = context_.mediaFile(media);
  context_.uploading(media, "Uploading video to Pinterest");
  try {
    (void)context_.http().multipart(
        *uploadUrl, {.fields = fields,
                     .files = {HttpFilePart{.field = "file",
                                            .filename = media.fileName.value_or(media.id + ".mp4"),
                                            .contentType = media.mimeType,
                                            .file = file.path}}});
  } catch (const HttpFailure& refused) {
    const int status = refused.response().statusCode;
    PublishError error{
        .kind = status >= 500 ? PublishErrorKind::network : PublishErrorKind::platform,
        .message = std::string("Video upload to Pinterest storage ") +
                   (status >= 500 ? "failed" : "was refused") + " (HTTP " + std::to_string(status) +
                   ")",
        .retryable = true,
        .statusCode = status,
        .raw = boundedText(refused.body())};
    throw AdapterException(std::move(error));
  }
  context_.serverWait("Waiting for Pinterest to process the video");
  for (int poll = 0; poll < maxPolls_; ++poll) {
    const TolvaraResponse answer =
        context_.http().get(endpoint("media/" + mediaId), {.headers = headers()});
    const auto status = optionalText(answer.jsonMap(), "status");
    if (status == "succeeded") return mediaId;
    if (status == "failed") {
      throw pinterestFailure(
          PublishErrorKind::validation,
          "Pinterest could not process the video (use MP4, H.264/H.265, 4 seconds to 5 minutes)",
          false, boundedText(answer.body()));
    }
    context_.wait(pollInterval_);
  }
  throw pinterestFailure(PublishErrorKind::platform,
                         "Pinterest is still processing the video; try publishing again in a few "
                         "minutes",
                         true);
}

std::string PinterestApi::sandboxSentence(const PinterestHosts& hosts) {
  return "Sandbox Pins are test Pins: only you can see them, on your own profile. Public Pins "
         "need Standard access: click Upgrade on your app card at " +
         hosts.appsPage() + ".";
}

bool PinterestApi::isTrialProductionRefusal(const TolvaraResponse& response) {
  const Json json = response.jsonMap();
  if (lenient_json::integer(lenient_json::at(json, "code")) == 29) return true;
  const std::string message = asciiLower(optionalText(json, "message").value_or(""));
  return contains(message, "api-sandbox") ||
         (contains(message, "trial access") && contains(message, "production"));
}

PublishError PinterestApi::mapFailure(const HttpFailure& failure, const std::string& what,
                                      bool trialAccess, bool videoPin, const PinterestHosts& hosts,
                                      const Clock& clock) {
  const TolvaraResponse& response = failure.response();
  const int s = response.statusCode;
  const Json json = response.jsonMap();
  const auto code = lenient_json::integer(lenient_json::at(json, "code"));
  const std::string message = trimSpace(optionalText(json, "message").value_or(""));
  const std::string detail = message.empty() ? "HTTP " + std::to_string(s) : message;
  const std::string low = asciiLower(message);
  const auto error = [&](PublishErrorKind kind, bool retryable, std::string text) {
    return PublishError{.kind = kind,
                        .message = std::move(text),
                        .retryable = retryable,
                        .statusCode = s,
                        .raw = boundedText(failure.body())};
  };
  const auto wholeSeconds = [](std::optional<std::chrono::microseconds> wait) {
    if (!wait) return wait;
    return std::optional<std::chrono::microseconds>(
        std::chrono::duration_cast<std::chrono::seconds>(*wait));
  };
  using K = PublishErrorKind;
  if (isTrialProductionRefusal(response)) {
    if (trialAccess) {
      return error(K::auth, false,
                   what +
                       ": your Pinterest app has Trial access, and Pinterest lets Trial apps "
                       "create Pins only in its API Sandbox. Reconnect Pinterest to move this "
                       "account to the sandbox. " +
                       sandboxSentence(hosts));
    }
    return error(K::configuration, false,
                 what +
                     ": Pinterest says your app has Trial access, but this account was added as "
                     "Standard access. In Accounts, remove this Pinterest account and add it "
                     "again with Access level \"trial\" (or paste a sandbox token). " +
                     sandboxSentence(hosts));
  }
  if (s == 401 && (code == 3 || contains(low, "consumer type"))) {
    return error(K::configuration, false,
                 "Your Pinterest developer app is not approved yet (Trial access pending or "
                 "denied). Pinterest reviews apps on business days; check " +
                     hosts.appsPage() + " and try again later.");
  }
  if (s == 401 && videoPin) {
    return error(K::auth, false,
                 what + ": Pinterest refused the video Pin (" + detail +
                     "). Pinterest answers 401 when a video Pin has no usable cover image; if "
                     "reconnecting does not help, set a cover image URL for the video.");
  }
  if (s == 401) {
    return error(K::auth, false,
                 what + ": your Pinterest sign-in expired or was revoked (" + detail +
                     "). Reconnect Pinterest.");
  }
  if (s == 403 && (contains(low, "scope") || contains(low, "missing"))) {
    PublishError e = error(K::auth, false,
                           what + ": TOLVARA lacks a Pinterest permission (" + detail +
                               "). Reconnect Pinterest and allow every permission.");
    e.notAllowed = true;
    return e;
  }
  if (s == 403) {
    return error(K::platform, false, what + ": Pinterest refused the request (" + detail + ")");
  }
  if (s == 404) {
    return error(K::configuration, false,
                 what + ": Pinterest could not find the board or media (" + detail +
                     "). Reconnect Pinterest and choose an existing board.");
  }
  if (s == 429) {
    PublishError e =
        error(K::quota, true, what + ": Pinterest rate limit reached (" + detail + ")");
    e.retryAfter = wholeSeconds(response.retryAfter(clock));
    if (!e.retryAfter) {
      if (const auto reset = response.header("x-ratelimit-reset")) {
        const std::string first = trimSpace(reset->substr(0, reset->find(',')));
        try {
          std::size_t used = 0;
          const long long seconds = std::stoll(first, &used);
          // Read as Retry-After is: a negative or far-off reset is no wait at all.
          if (used == first.size() && seconds >= 0 && seconds <= kLongestRetryAfter.count()) {
            e.retryAfter = clampedSeconds(seconds);
          }
        } catch (const std::exception&) {
        }
      }
    }
    return e;
  }
  if (s == 400 || s == 409 || s == 413 || s == 415 || s == 422) {
    return error(K::validation, false, what + ": Pinterest rejected the Pin (" + detail + ")");
  }
  if (s >= 500) {
    PublishError e = error(K::network, true,
                           what + ": Pinterest is having trouble (HTTP " + std::to_string(s) + ")");
    e.retryAfter = wholeSeconds(response.retryAfter(clock));
    return e;
  }
  return failure.toPublishError(what, clock);
}

}  // namespace tolvara
