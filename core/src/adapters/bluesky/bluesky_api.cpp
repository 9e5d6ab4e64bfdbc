#include "adapters/bluesky/bluesky_api.h"

#include <algorithm>
#include <cctype>

#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "http/tolvara_http.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::int64_t kMaxThumbBytes = 1000000;
constexpr std::size_t kTitleLimit = 150;
constexpr std::size_t kDescriptionLimit = 500;
constexpr std::size_t kRawLimit = 600;

AdapterException blueskyPlatformError(std::string message, std::optional<std::string> raw = {}) {
  return AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                       .message = std::move(message),
                                       .retryable = false,
                                       .raw = std::move(raw)});
}

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

std::optional<std::string> textAt(const Json& object, const char* key) {
  return lenient_json::text(lenient_json::at(object, key));
}

// Names under "localhost" stay on this machine too.
bool isLocalHost(const std::string& host) {
  return isLoopbackHost(host) || host.ends_with(".localhost");
}

std::string clipUnits(const std::string& text, std::size_t limit) {
  if (utf16Length(text) <= limit) return text;
  return firstUtf16Units(text, limit - 1) + "…";
}

std::string rawOf(const TolvaraResponse& response) {
  return boundedText(response.body(), kRawLimit);
}

// &amp; &lt; &gt; &quot; &apos; &#39; &nbsp; and numeric references; anything else stays.
std::string decodeEntities(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string::npos) {
      out += text.substr(i);
      break;
    }
    const std::string name = text.substr(i + 1, semicolon - i - 1);
    std::optional<std::string> replacement;
    if (name == "amp")
      replacement = "&";
    else if (name == "lt")
      replacement = "<";
    else if (name == "gt")
      replacement = ">";
    else if (name == "quot")
      replacement = "\"";
    else if (name == "apos" || name == "#39")
      replacement = "'";
    else if (name == "nbsp")
      replacement = " ";
    else if (name.size() > 2 && name[0] == '#' && name[1] == 'x' &&
             std::all_of(name.begin() + 2, name.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      const std::string digits = name.substr(2);
      if (digits.size() <= 8) {
        const unsigned long code = std::stoul(digits, nullptr, 16);
        if (code <= 0x10FFFF) {
          replacement = std::string();
          appendUtf8(*replacement, static_cast<char32_t>(code));
        }
      } else {
        replacement = std::nullopt;
      }
    } else if (name.size() > 1 && name[0] == '#' &&
               std::all_of(name.begin() + 1, name.end(),
                           [](char c) { return c >= '0' && c <= '9'; })) {
      const std::string digits = name.substr(1);
      if (digits.size() <= 8) {
        const unsigned long code = std::stoul(digits);
        if (code <= 0x10FFFF) {
          replacement = std::string();
          appendUtf8(*replacement, static_cast<char32_t>(code));
        }
      }
    }
    if (replacement) {
      out += *replacement;
      i = semicolon + 1;
    } else {
      out += '&';
      ++i;
    }
  }
  return out;
}

bool isAttributeNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c == '-';
}

bool isHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// name = "value" or name = 'value'; later attributes of the same name win.
std::map<std::string, std::string> metaAttributes(const std::string& tag) {
  std::map<std::string, std::string> attributes;
  std::size_t i = 0;
  while (i < tag.size()) {
    if (!isAttributeNameChar(tag[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < tag.size() && isAttributeNameChar(tag[j])) ++j;
    const std::string name = asciiLower(tag.substr(i, j - i));
    std::size_t k = j;
    while (k < tag.size() && isHtmlSpace(tag[k])) ++k;
    if (k < tag.size() && tag[k] == '=') {
      ++k;
      while (k < tag.size() && isHtmlSpace(tag[k])) ++k;
      if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
        const std::size_t close = tag.find(tag[k], k + 1);
        if (close != std::string::npos) {
          attributes[name] = tag.substr(k + 1, close - k - 1);
          i = close + 1;
          continue;
        }
      }
    }
    i = j;
  }
  return attributes;
}

// A reference resolved against the page's address.
std::optional<std::string> resolveAgainst(const std::string& page, const std::string& reference) {
  const auto base = Url::parse(page);
  const auto ref = Url::parse(reference);
  if (!ref) return std::nullopt;
  if (!ref->scheme.empty()) return reference;
  if (!base || base->scheme.empty()) return std::nullopt;
  const std::string origin = base->scheme + "://" + std::string(UrlParts::split(page)->authority);
  if (reference.starts_with("//")) return base->scheme + ":" + reference;
  if (reference.starts_with("/")) return origin + reference;
  std::string directory = base->path.empty() ? "/" : base->path;
  directory.resize(directory.rfind('/') + 1);
  return origin + directory + reference;
}

}  // namespace

BlueskySession BlueskySession::fromJson(const Json& answer) {
  const auto access = textAt(answer, "accessJwt");
  const auto refresh = textAt(answer, "refreshJwt");
  const auto did = textAt(answer, "did");
  if (!access || !refresh || !did) {
    throw BlueskyFormatError("Session response is missing accessJwt/refreshJwt/did");
  }
  BlueskySession session;
  session.accessJwt = *access;
  session.refreshJwt = *refresh;
  session.did = *did;
  session.handle = textAt(answer, "handle").value_or(*did);
  if (const Json* active = lenient_json::at(answer, "active"); active && active->is_boolean()) {
    session.active = active->get<bool>();
  }
  session.status = textAt(answer, "status");
  if (const Json* document = lenient_json::at(answer, "didDoc")) {
    session.pds = pdsFromDidDoc(*document);
  }
  return session;
}

Json StrongRef::toJson() const {
  Json out = Json::object();
  out["uri"] = uri;
  out["cid"] = cid;
  return out;
}

BlueskyApi::BlueskyApi(AdapterContext& context, std::string service,
                       std::optional<std::string> accessJwt, BlueskyServices services)
    : context_(context),
      service_(std::move(service)),
      accessJwt_(std::move(accessJwt)),
      services_(std::move(services)) {}

std::string BlueskyApi::xrpc(const std::string& base, const std::string& nsid,
                             const QueryParameters& query) {
  auto url = Url::parse(base).value_or(Url{});
  url.path = "/xrpc/" + nsid;
  url.query = query.empty() ? std::nullopt : std::optional(encodeQuery(query));
  url.fragment.reset();
  return url.toString();
}

HttpHeaders BlueskyApi::auth() const {
  if (!accessJwt_) return {};
  return {{"Authorization", "Bearer " + *accessJwt_}};
}

BlueskySession BlueskyApi::createSession(AdapterContext& context, const std::string& base,
                                         const std::string& identifier,
                                         const std::string& password) {
  Json body = Json::object();
  body["identifier"] = identifier;
  body["password"] = password;
  const TolvaraResponse answer =
      context.http().postJson(xrpc(base, "com.atproto.server.createSession"), body);
  return BlueskySession::fromJson(answer.jsonMap());
}

BlueskySession BlueskyApi::refreshSession(AdapterContext& context, const std::string& base,
                                          const std::string& refreshJwt) {
  const TolvaraResponse answer =
      context.http().send("POST", xrpc(base, "com.atproto.server.refreshSession"),
                          {.headers = {{"Authorization", "Bearer " + refreshJwt}}});
  return BlueskySession::fromJson(answer.jsonMap());
}

void BlueskyApi::deleteSession(AdapterContext& context, const std::string& base,
                               const std::string& refreshJwt) {
  (void)context.http().send(
      "POST", xrpc(base, "com.atproto.server.deleteSession"),
      {.headers = {{"Authorization", "Bearer " + refreshJwt}}, .throwOnError = false});
}

Json BlueskyApi::getProfile(const std::string& actor) const {
  try {
    const TolvaraResponse answer =
        context_.http().get(xrpc(service_, "app.bsky.actor.getProfile", {{"actor", actor}}),
                            {.headers = auth(), .throwOnError = false});
    if (!isSuccess(answer.statusCode)) return Json::object();
    return answer.jsonMap();
  } catch (const std::exception& error) {
    context_.throwIfCancelled();
    context_.log().debug(std::string("getProfile failed: ") + error.what());
    return Json::object();
  }
}

std::optional<std::string> BlueskyApi::resolveHandle(const std::string& handle) const {
  try {
    const TolvaraResponse answer = context_.http().get(
        xrpc(service_, "com.atproto.identity.resolveHandle", {{"handle", handle}}),
        {.headers = auth(), .throwOnError = false});
    if (!isSuccess(answer.statusCode)) return std::nullopt;
    const auto did = textAt(answer.jsonMap(), "did");
    if (did && did->starts_with("did:")) return did;
    return std::nullopt;
  } catch (const std::exception& error) {
    context_.throwIfCancelled();
    context_.log().debug("resolveHandle(" + handle + ") failed: " + error.what());
    return std::nullopt;
  }
}

StrongRef BlueskyApi::getPostRef(const std::string& atUri) const {
  std::string rest = atUri;
  if (const auto at = rest.find("at://"); at != std::string::npos) rest.erase(at, 5);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rest.find('/', start);
    parts.push_back(
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() != 3) throw blueskyPlatformError("Not a Bluesky post address: " + atUri);
  const TolvaraResponse answer =
      context_.http().get(xrpc(service_, "com.atproto.repo.getRecord",
                               {{"repo", parts[0]}, {"collection", parts[1]}, {"rkey", parts[2]}}),
                          {.headers = auth()});
  const Json body = answer.jsonMap();
  const auto cid = textAt(body, "cid");
  if (!cid) throw blueskyPlatformError("Bluesky returned no cid for " + atUri);
  return StrongRef{textAt(body, "uri").value_or(atUri), *cid};
}

bool isUsablePostUri(std::string_view uri) {
  return uri.size() <= 2 * kLongestServerId && uri.starts_with("at://") &&
         checkedServerId(uri.substr(uri.rfind('/') + 1)).has_value();
}

StrongRef BlueskyApi::createPost(const std::string& did, const Json& record) const {
  Json body = Json::object();
  body["repo"] = did;
  body["collection"] = "app.bsky.feed.post";
  body["record"] = record;
  const TolvaraResponse answer = context_.http().postJson(
      xrpc(service_, "com.atproto.repo.createRecord"), body, {.headers = auth()});
  const Json created = answer.jsonMap();
  const auto uri = textAt(created, "uri");
  const auto cid = textAt(created, "cid");
  if (!uri || !cid) throw blueskyPlatformError("Bluesky createRecord returned no uri/cid");
  if (!isUsablePostUri(*uri) || !checkedServerId(*cid)) {
    throw AdapterException(refusedPostIdError(context_, *uri));
  }
  return StrongRef{*uri, *cid};
}

Json BlueskyApi::uploadBlob(const std::string& bytes, const std::string& mediaType) const {
  HttpHeaders headers = auth();
  headers["Content-Type"] = mediaType;
  const TolvaraResponse answer =
      context_.http().send("POST", xrpc(service_, "com.atproto.repo.uploadBlob"),
                           {.bytes = bytes, .headers = headers, .retrySafe = true});
  const Json body = answer.jsonMap();
  const Json* blob = lenient_json::at(body, "blob");
  if (!blob || !blob->is_object())
    throw blueskyPlatformError("Bluesky uploadBlob returned no blob");
  return *blob;
}

std::string BlueskyApi::getServiceAuth(const std::string& audience, Timestamp expiry) const {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch()).count();
  const TolvaraResponse answer =
      context_.http().get(xrpc(service_, "com.atproto.server.getServiceAuth",
                               {{"aud", audience},
                                {"lxm", "com.atproto.repo.uploadBlob"},
                                {"exp", std::to_string(seconds)}}),
                          {.headers = auth()});
  const auto token = textAt(answer.jsonMap(), "token");
  if (!token) throw blueskyPlatformError("Bluesky getServiceAuth returned no token");
  return *token;
}

namespace {

Json jobOf(const Json& answer) {
  const Json* job = lenient_json::at(answer, "jobStatus");
  return job && job->is_object() ? *job : (answer.is_object() ? answer : Json::object());
}

const Json* blobOf(const Json& job) {
  const Json* blob = lenient_json::at(job, "blob");
  return blob && blob->is_object() ? blob : nullptr;
}

PublishError videoUploadError(const HttpFailure& failure, Timestamp now) {
  const PublishError mapped = mapBlueskyFailure(failure, now, "Bluesky video upload");
  const Json body = failure.response().jsonMap();
  const std::string message = textAt(body, "message").value_or("");
  const std::string look =
      asciiLower(message + " " + xrpcErrorCode(failure.response()).value_or(""));
  if (look.find("email") != std::string::npos) {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message =
                            "Bluesky only accepts video from accounts with a verified email "
                            "address. Verify it in Bluesky > Settings > Account, then try again.",
                        .retryable = false};
  }
  if (look.find("limit") != std::string::npos) {
    if (mapped.kind == PublishErrorKind::quota) return mapped;
    return PublishError{.kind = PublishErrorKind::quota,
                        .message = "Bluesky daily video upload limit reached: " +
                                   (message.empty() ? std::string("try again tomorrow") : message),
                        .retryable = true,
                        .statusCode = failure.response().statusCode,
                        .raw = failure.response().body()};
  }
  return mapped;
}

}  // namespace

Json BlueskyApi::uploadVideo(const std::string& bytes, const std::string& did,
                             const std::string& fileName) const {
  const std::string audience = "did:web:" + Url::parse(service_).value_or(Url{}).host;
  const std::string token = getServiceAuth(audience, context_.now() + std::chrono::minutes(30));
  const TolvaraResponse uploaded = context_.http().send(
      "POST",
      xrpc(services_.videoService, "app.bsky.video.uploadVideo",
           {{"did", did}, {"name", fileName}}),
      {.bytes = bytes,
       .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "video/mp4"}},
       .throwOnError = false});
  Json job = jobOf(uploaded.jsonMap());
  if (const Json* blob = blobOf(job)) return *blob;
  if (!textAt(job, "jobId")) {
    if (isSuccess(uploaded.statusCode)) {
      throw blueskyPlatformError("Bluesky video service returned no job id", uploaded.body());
    }
    throw AdapterException(videoUploadError(HttpFailure(uploaded), context_.now()));
  }
  const std::string jobId = *textAt(job, "jobId");
  const Timestamp deadline = context_.now() + services_.videoDeadline;
  context_.serverWait("Bluesky is processing the video");
  std::optional<std::int64_t> lastProgress;
  while (true) {
    if (const Json* blob = blobOf(job)) return *blob;
    if (textAt(job, "state") == "JOB_STATE_FAILED") {
      const std::string reason =
          textAt(job, "message").value_or(textAt(job, "error").value_or("unknown reason"));
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::validation,
                       .message = "Bluesky could not process the video: " + reason,
                       .retryable = false});
    }
    if (context_.now() > deadline) {
      throw AdapterException(
          PublishError{.kind = PublishErrorKind::network,
                       .message = "Bluesky is still processing the video; try again later",
                       .retryable = true});
    }
    if (const Json* progress = lenient_json::at(job, "progress");
        progress && progress->is_number_integer() &&
        progress->get<std::int64_t>() != lastProgress) {
      lastProgress = progress->get<std::int64_t>();
      context_.serverWait(
          "Bluesky is processing the video (" + std::to_string(*lastProgress) + "%)",
          static_cast<int>(*lastProgress));
    }
    context_.wait(services_.videoPollInterval);
    const TolvaraResponse answer = context_.http().get(
        xrpc(services_.videoService, "app.bsky.video.getJobStatus", {{"jobId", jobId}}),
        {.throwOnError = false});
    job = jobOf(answer.jsonMap());
    if (!isSuccess(answer.statusCode) && !blobOf(job)) {
      throw AdapterException(
          mapBlueskyFailure(HttpFailure(answer), context_.now(), "Bluesky video"));
    }
  }
}

std::optional<LinkPreview> BlueskyApi::fetchLinkPreview(const std::string& page) const {
  try {
    const TolvaraResponse answer = context_.http().get(
        page, {.headers = {{"Accept", "text/html,application/xhtml+xml"}}, .throwOnError = false});
    if (!isSuccess(answer.statusCode)) return std::nullopt;
    if (answer.header("content-type").value_or("text/html").find("html") == std::string::npos) {
      return std::nullopt;
    }
    return parseLinkPreview(page, answer.body());
  } catch (const std::exception& error) {
    context_.throwIfCancelled();
    context_.log().debug("Link preview for " + page + " failed: " + error.what());
    return std::nullopt;
  }
}

std::optional<Json> BlueskyApi::uploadThumb(const std::string& image) const {
  TolvaraResponse answer;
  std::string mediaType;
  try {
    answer = context_.http().get(image, {.throwOnError = false});
    std::string type = answer.header("content-type").value_or("");
    type = type.substr(0, type.find(';'));
    mediaType = asciiLower(trimSpace(type));
  } catch (const std::exception& error) {
    context_.throwIfCancelled();
    context_.log().debug(std::string("Thumbnail download failed: ") + error.what());
    return std::nullopt;
  }
  if (!isSuccess(answer.statusCode) || !mediaType.starts_with("image/")) return std::nullopt;
  const auto size = static_cast<std::int64_t>(answer.bodyBytes.size());
  if (size > kMaxThumbBytes) {
    context_.log().info("Link-card image is " + std::to_string(size) + " bytes (> " +
                        std::to_string(kMaxThumbBytes) + "); posting the card without it");
    return std::nullopt;
  }
  return uploadBlob(answer.bodyBytes, mediaType);
}

bool isBlueskyServiceAddress(const Url& url) {
  if (url.host.empty()) return false;
  if (url.scheme == "https") return true;
  return url.scheme == "http" && isLocalHost(url.host);
}

std::optional<std::string> pdsFromDidDoc(const Json& document) {
  const Json* services = lenient_json::at(document, "service");
  if (!services || !services->is_array()) return std::nullopt;
  for (const Json& entry : *services) {
    const auto id = textAt(entry, "id");
    const auto endpoint = textAt(entry, "serviceEndpoint");
    if (!id || !id->ends_with("#atproto_pds") || !endpoint) continue;
    const auto url = Url::parse(*endpoint);
    if (url && isBlueskyServiceAddress(*url)) return *endpoint;
  }
  return std::nullopt;
}

std::optional<std::string> xrpcErrorCode(const TolvaraResponse& response) {
  return textAt(response.jsonMap(), "error");
}

std::optional<std::chrono::microseconds> rateLimitResetIn(const TolvaraResponse& response,
                                                          Timestamp now) {
  const Clock clock = [now] { return now; };
  if (auto wait = response.retryAfter(clock)) return wait;
  const auto header = response.header("ratelimit-reset");
  if (!header) return std::nullopt;
  const std::string text = trimSpace(*header);
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }) ||
      text == "-") {
    return std::nullopt;
  }
  const auto reset = Timestamp(std::chrono::seconds(std::stoll(text)));
  return std::max(std::chrono::microseconds(0),
                  std::chrono::duration_cast<std::chrono::microseconds>(reset - now));
}

PublishError mapBlueskyFailure(const HttpFailure& failure, Timestamp now,
                               const std::string& context) {
  const TolvaraResponse& response = failure.response();
  const int status = response.statusCode;
  const auto code = xrpcErrorCode(response);
  auto message = textAt(response.jsonMap(), "message");
  if (message && message->empty()) message.reset();
  std::string detail;
  if (code) detail = *code;
  if (message) detail += (detail.empty() ? "" : ": ") + *message;
  if (detail.empty()) detail = "HTTP " + std::to_string(status);

  PublishError error{.statusCode = status, .raw = rawOf(response)};
  const auto is = [&](std::initializer_list<const char*> names) {
    return code &&
           std::any_of(names.begin(), names.end(), [&](const char* name) { return *code == name; });
  };
  if (status == 429 || is({"RateLimitExceeded"})) {
    error.kind = PublishErrorKind::quota;
    error.message = context + " rate limit reached (" + detail + ")";
    error.retryable = true;
    error.retryAfter = rateLimitResetIn(response, now);
  } else if (is({"AccountTakedown", "AccountDeactivated"})) {
    error.kind = PublishErrorKind::auth;
    error.message = context + " will not let this account post (" + detail +
                    "). Reconnecting will not help: check the account on Bluesky";
    error.notAllowed = true;
  } else if (is({"ExpiredToken", "InvalidToken", "AuthenticationRequired", "AuthMissing",
                 "AuthFactorTokenRequired"})) {
    error.kind = PublishErrorKind::auth;
    error.message = context + " sign-in is no longer valid (" + detail + "); reconnect the account";
  } else if (is({"BlobTooLarge", "PayloadTooLarge"}) || status == 413) {
    error.kind = PublishErrorKind::validation;
    error.message = context + " rejected a file as too large (" + detail + ")";
  } else if (is({"InvalidRequest", "InvalidMimeType", "InvalidSwap"})) {
    error.kind = PublishErrorKind::validation;
    error.message = context + " rejected the post (" + detail + ")";
  } else {
    const Clock clock = [now] { return now; };
    PublishError generic = failure.toPublishError(context, clock);
    if (code || message) {
      generic.message = context + ": " + detail + " (HTTP " + std::to_string(status) + ")";
    }
    generic.raw = error.raw;
    return generic;
  }
  return error;
}

std::optional<LinkPreview> parseLinkPreview(const std::string& page, const std::string& html) {
  const std::string lower = asciiLower(html);
  std::map<std::string, std::string> meta;
  std::size_t at = 0;
  while ((at = lower.find("<meta", at)) != std::string::npos) {
    if (at + 5 >= lower.size() || !isHtmlSpace(lower[at + 5])) {
      at += 5;
      continue;
    }
    const std::size_t close = lower.find('>', at);
    if (close == std::string::npos) break;
    const auto attributes = metaAttributes(html.substr(at + 5, close - at - 5));
    std::optional<std::string> key;
    if (auto found = attributes.find("property"); found != attributes.end())
      key = found->second;
    else if (auto named = attributes.find("name"); named != attributes.end())
      key = named->second;
    const auto content = attributes.find("content");
    if (key && content != attributes.end()) {
      meta.try_emplace(asciiLower(*key), trimSpace(decodeEntities(content->second)));
    }
    at = close + 1;
  }
  const auto metaValue =
      [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
    for (const char* key : keys) {
      if (auto found = meta.find(key); found != meta.end()) return found->second;
    }
    return std::nullopt;
  };

  std::optional<std::string> title = metaValue({"og:title", "twitter:title"});
  if (!title) {
    std::size_t open = lower.find("<title");
    while (open != std::string::npos) {
      const std::size_t tagEnd = lower.find('>', open);
      const std::size_t end =
          tagEnd == std::string::npos ? std::string::npos : lower.find("</title>", tagEnd);
      if (end == std::string::npos) break;
      title = trimSpace(decodeEntities(html.substr(tagEnd + 1, end - tagEnd - 1)));
      break;
    }
  }
  const std::string description =
      metaValue({"og:description", "twitter:description", "description"}).value_or("");
  if ((!title || title->empty()) && description.empty()) return std::nullopt;

  LinkPreview preview{.uri = page,
                      .title = clipUnits(title.value_or(""), kTitleLimit),
                      .description = clipUnits(description, kDescriptionLimit)};
  const std::string image = metaValue({"og:image", "og:image:url", "twitter:image"}).value_or("");
  if (!image.empty()) {
    if (auto resolved = resolveAgainst(page, image)) {
      const auto url = Url::parse(*resolved);
      if (url && (url->scheme == "https" || url->scheme == "http")) preview.image = *resolved;
    }
  }
  return preview;
}

}  // namespace tolvara
