#include "adapters/mastodon/mastodon_api.h"

#include <algorithm>
#include <map>

#include "adapters/adapter_exception.h"
#include "adapters/lenient_json.h"
#include "adapters/server_id.h"
#include "characters/grapheme_clusters.h"
#include "model/audio_format.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr const char* kProjectPage = "https://tolvara.app";

bool is2xx(int status) {
  return status >= 200 && status <= 299;
}

// The usual file extension of a MIME type, for uploads that have no file name.
std::string extensionFor(const std::string& mimeType) {
  static const std::map<std::string, std::string> kExtensions = {
      {"image/jpeg", "jpg"},      {"image/png", "png"},       {"image/gif", "gif"},
      {"image/webp", "webp"},     {"image/heic", "heic"},     {"image/avif", "avif"},
      {"image/bmp", "bmp"},       {"image/tiff", "tiff"},     {"video/mp4", "mp4"},
      {"video/webm", "webm"},     {"video/quicktime", "mov"}, {"video/ogg", "ogv"},
      {"video/x-matroska", "mkv"}};
  const std::string type = asciiLower(trimSpace(mimeType.substr(0, mimeType.find(';'))));
  if (auto found = kExtensions.find(type); found != kExtensions.end()) return found->second;
  if (canonicalAudioMimeType(type)) return audioExtensionFor(*canonicalAudioMimeType(type));
  return "bin";
}

}  // namespace

MastodonApi::MastodonApi(AdapterContext& context, std::string base,
                         std::optional<std::string> accessToken, ProcessingPolls polling)
    : context_(context),
      base_(std::move(base)),
      accessToken_(std::move(accessToken)),
      polling_(std::move(polling)) {}

std::string MastodonApi::url(const std::string& path, const QueryParameters& query) const {
  Url address = Url::parse(base_).value_or(Url{});
  address.path = path;
  address.query = query.empty() ? std::nullopt : std::optional(encodeQuery(query));
  address.fragment.reset();
  return address.toString();
}

HttpHeaders MastodonApi::headers(bool auth) const {
  HttpHeaders headers{{"Accept", "application/json"}};
  if (auth && accessToken_) headers["Authorization"] = "Bearer " + *accessToken_;
  return headers;
}

std::optional<MastodonInstanceProfile> MastodonApi::fetchInstance(
    std::optional<std::chrono::milliseconds> timeout) const {
  // A time-out limits each request and the two together.
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::hours(1));
  for (const char* path : {"/api/v2/instance", "/api/v1/instance"}) {
    std::optional<std::chrono::milliseconds> limit;
    if (timeout) {
      limit = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (limit->count() <= 0) return std::nullopt;
      limit = std::min(*limit, *timeout);
    }
    const TolvaraResponse response = context_.http().send(
        "GET", url(path), {.headers = headers(false), .throwOnError = false, .timeout = limit});
    if (!is2xx(response.statusCode)) continue;
    const auto body = response.json();
    if (!body || !body->is_object()) continue;
    return MastodonInstanceProfile::fromInstanceJson(*body, base_);
  }
  return std::nullopt;
}

std::optional<NodeInfoSoftware> MastodonApi::fetchNodeInfoSoftware() const {
  const TolvaraResponse index = context_.http().get(
      url("/.well-known/nodeinfo"), {.headers = headers(false), .throwOnError = false});
  if (!is2xx(index.statusCode)) return std::nullopt;
  const Json links = index.jsonMap().value("links", Json());
  if (!links.is_array()) return std::nullopt;

  const std::string ownHost = urlHost(base_);
  std::optional<std::string> chosen;
  double best = -1;
  for (const auto& link : links) {
    if (!link.is_object()) continue;
    const std::string rel = lenient_json::text(lenient_json::at(link, "rel")).value_or("");
    const std::string href = lenient_json::text(lenient_json::at(link, "href")).value_or("");
    const auto address = Url::parse(href);
    if (!address || address->host.empty() || address->host != ownHost ||
        rel.find("nodeinfo.diaspora.software/ns/schema/") == std::string::npos) {
      continue;
    }
    double version = 0;
    try {
      std::size_t used = 0;
      const std::string tail = rel.substr(rel.rfind('/') + 1);
      version = std::stod(tail, &used);
      if (used != tail.size()) version = 0;
    } catch (const std::exception&) {
      version = 0;
    }
    if (version > best) {
      best = version;
      chosen = href;
    }
  }
  if (!chosen) return std::nullopt;

  const TolvaraResponse document =
      context_.http().get(*chosen, {.headers = headers(false), .throwOnError = false});
  if (!is2xx(document.statusCode)) return std::nullopt;
  const Json body = document.jsonMap();
  const Json* software = lenient_json::at(body, "software");
  if (software == nullptr || !software->is_object()) return std::nullopt;
  const std::string name =
      asciiLower(trimSpace(lenient_json::text(lenient_json::at(*software, "name")).value_or("")));
  if (name.empty()) return std::nullopt;
  return NodeInfoSoftware{name, lenient_json::text(lenient_json::at(*software, "version"))};
}

MastodonOAuthMetadata MastodonApi::fetchOAuthMetadata() const {
  MastodonOAuthMetadata metadata{.authorizationEndpoint = url("/oauth/authorize"),
                                 .tokenEndpoint = url("/oauth/token"),
                                 .revocationEndpoint = url("/oauth/revoke")};
  const TolvaraResponse response =
      context_.http().get(url("/.well-known/oauth-authorization-server"),
                          {.headers = headers(false), .throwOnError = false});
  const Json document = response.jsonMap();
  if (!is2xx(response.statusCode) || document.empty()) return metadata;

  const auto own = Url::parse(base_);
  // An endpoint on another host (or scheme) is never used: the sign-in stays on this server.
  auto sameServer = [&](const char* key, std::string& target) {
    const auto value = lenient_json::text(lenient_json::at(document, key));
    if (!value || !own) return;
    const auto address = Url::parse(*value);
    if (address && !address->host.empty() && address->host == own->host &&
        address->scheme == own->scheme) {
      target = *value;
    }
  };
  sameServer("authorization_endpoint", metadata.authorizationEndpoint);
  sameServer("token_endpoint", metadata.tokenEndpoint);
  sameServer("revocation_endpoint", metadata.revocationEndpoint);
  for (const auto& scope : lenient_json::textList(lenient_json::at(document, "scopes_supported"))) {
    metadata.scopesSupported.insert(scope);
  }
  const auto methods =
      lenient_json::textList(lenient_json::at(document, "code_challenge_methods_supported"));
  metadata.supportsS256 = std::find(methods.begin(), methods.end(), "S256") != methods.end();
  return metadata;
}

MastodonClientCredentials MastodonApi::registerApp(const std::string& redirectUri,
                                                   const std::string& scopes) const {
  const TolvaraResponse response =
      context_.http().postForm(url("/api/v1/apps"),
                               {{"client_name", "TOLVARA"},
                                {"redirect_uris", redirectUri},
                                {"scopes", scopes},
                                {"website", kProjectPage}},
                               {.headers = headers(false), .throwOnError = false});
  const Json body = response.jsonMap();
  const Json* id = lenient_json::at(body, "client_id");
  const Json* secret = lenient_json::at(body, "client_secret");
  if (is2xx(response.statusCode) && id != nullptr && !id->is_null() && secret != nullptr &&
      !secret->is_null()) {
    return MastodonClientCredentials{lenient_json::idText(id), lenient_json::idText(secret)};
  }
  throw HttpFailure(response);
}

Json MastodonApi::verifyCredentials(std::optional<std::chrono::milliseconds> timeout) const {
  const TolvaraResponse response =
      context_.http().send("GET", url("/api/v1/accounts/verify_credentials"),
                           {.headers = headers(true), .timeout = timeout});
  return response.jsonMap();
}

std::string MastodonApi::uploadMedia(const MediaAttachment& attachment,
                                     const std::filesystem::path& file,
                                     std::optional<std::int64_t> descriptionLimit,
                                     const std::optional<std::string>& altText,
                                     const std::optional<HttpFilePart>& thumbnail) const {
  std::string description = trimSpace(altText ? *altText : attachment.altText.value_or(""));
  if (descriptionLimit && *descriptionLimit > 0) {
    const auto clusters = graphemeClusters(std::string_view(description));
    if (static_cast<std::int64_t>(clusters.size()) > *descriptionLimit) {
      std::string cut;
      for (std::int64_t i = 0; i < *descriptionLimit; ++i) cut += clusters[i];
      description = cut;
    }
  }
  MultipartOptions options;
  if (!description.empty()) options.fields.emplace_back("description", description);
  options.files.push_back(HttpFilePart{
      .field = "file",
      .bytes = {},
      .filename = attachment.fileName.value_or("upload." + extensionFor(attachment.mimeType)),
      .contentType = attachment.mimeType,
      .file = file});
  if (thumbnail) options.files.push_back(*thumbnail);
  options.headers = headers(true);
  options.retrySafe = true;
  options.throwOnError = false;

  TolvaraResponse response = context_.http().multipart(url("/api/v2/media"), options);
  if (response.statusCode == 404)
    response = context_.http().multipart(url("/api/v1/media"), options);
  if (!is2xx(response.statusCode)) throw HttpFailure(response);

  const Json body = response.jsonMap();
  const Json* id = lenient_json::at(body, "id");
  if (id == nullptr || id->is_null()) {
    throw AdapterException(
        PublishError{.kind = PublishErrorKind::platform,
                     .message = "The server accepted the upload but returned no media id",
                     .retryable = false,
                     .raw = response.body()});
  }
  // The id goes into the path of the processing poll, which carries the token.
  const std::string given = lenient_json::idText(id);
  const auto checked = checkedServerId(given);
  if (!checked) throw AdapterException(refusedMediaIdError(urlHost(base_), given));
  const std::string& mediaId = *checked;
  const auto address = lenient_json::text(lenient_json::at(body, "url"));
  if (response.statusCode == 202 && (!address || address->empty())) {
    waitForProcessing(mediaId, attachment);
  }
  return mediaId;
}

void MastodonApi::waitForProcessing(const std::string& id,
                                    const MediaAttachment& attachment) const {
  const std::string name = attachment.fileName.value_or("the file");
  tolvara::waitForProcessing(
      context_, polling_, urlHost(base_) + " is processing " + name,
      attachment.fileName.value_or("Media"), [&] {
        const TolvaraResponse response =
            context_.http().get(url("/api/v1/media/" + percentEncode(id)),
                                {.headers = headers(true), .throwOnError = false});
        switch (response.statusCode) {
          case 200:
            return ProcessingState::ready;
          case 206:
            return ProcessingState::pending;
          case 404:
            context_.log().warn("Cannot poll media " + id + " (HTTP 404); assuming it is ready");
            return ProcessingState::ready;
          case 422:
            throw AdapterException(
                PublishError{.kind = PublishErrorKind::validation,
                             .message = "The server could not process " +
                                        attachment.fileName.value_or("the media file") + ": " +
                                        errorText(response).value_or("unknown error"),
                             .retryable = false,
                             .statusCode = 422,
                             .raw = response.body()});
          default:
            throw HttpFailure(response);
        }
      });
}

std::string MastodonApi::encodeForm(const MastodonStatusForm& form) {
  return encodeQuery(form);
}

Json MastodonApi::postStatus(const MastodonStatusForm& form,
                             const std::string& idempotencyKey) const {
  HttpHeaders sent = headers(true);
  sent["Content-Type"] = "application/x-www-form-urlencoded; charset=utf-8";
  sent["Idempotency-Key"] = idempotencyKey;
  const TolvaraResponse response = context_.http().send(
      "POST", url("/api/v1/statuses"), {.bytes = encodeForm(form), .headers = sent});
  return response.jsonMap();
}

bool MastodonApi::deleteScheduledStatus(const std::string& id) const {
  const TolvaraResponse response =
      context_.http().delete_(url("/api/v1/scheduled_statuses/" + percentEncode(id)),
                              {.headers = headers(true), .throwOnError = false});
  if (is2xx(response.statusCode)) return true;
  if (response.statusCode == 404 || response.statusCode == 410) return false;
  throw HttpFailure(response);
}

void MastodonApi::revoke(const std::string& endpoint, const std::string& clientId,
                         const std::string& clientSecret, const std::string& token) const {
  (void)context_.http().postForm(
      endpoint, {{"client_id", clientId}, {"client_secret", clientSecret}, {"token", token}},
      {.headers = headers(false), .throwOnError = false});
}

std::optional<std::string> MastodonApi::errorText(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  for (const char* key : {"error_description", "error", "message"}) {
    const auto value = lenient_json::text(lenient_json::at(body, key));
    if (value && !isBlank(*value)) return trimSpace(*value);
  }
  return std::nullopt;
}

PublishError MastodonApi::mapFailure(const HttpFailure& failure,
                                     const std::optional<std::string>& label, Timestamp now) {
  const TolvaraResponse& response = failure.response();
  const PublishError base = failure.toPublishError(label, [now] { return now; });
  const int status = response.statusCode;
  const auto text = errorText(response);
  const std::string lowerText = asciiLower(text.value_or(""));
  const std::string prefix = label ? *label + ": " : std::string();
  const std::string detail = text.value_or("HTTP " + std::to_string(status));
  const auto address = Url::parse(response.url);
  const std::string host = address ? address->host : std::string();

  PublishError error{.kind = PublishErrorKind::validation,
                     .retryable = false,
                     .statusCode = status,
                     .raw = base.raw};
  auto contains = [&](const char* word) { return lowerText.find(word) != std::string::npos; };
  switch (status) {
    case 400:
      error.message = contains("idempotency")
                          ? prefix +
                                "The server says this post was already submitted in the last "
                                "hour. Check your profile before retrying."
                          : prefix + detail;
      return error;
    case 401:
      error.kind = PublishErrorKind::auth;
      error.message =
          prefix + "The server rejected the access token (" + detail + "). Reconnect the account.";
      return error;
    case 403:
      if (contains("empty status")) {
        error.message =
            prefix + "This server (Pixelfed) only accepts posts with at least one image";
      } else {
        error.kind = PublishErrorKind::auth;
        error.notAllowed = true;
        error.message = prefix + detail +
                        ". The app may lack permission or the account is restricted; try "
                        "reconnecting.";
      }
      return error;
    case 404:
      error.kind = PublishErrorKind::platform;
      error.message = prefix + (address ? address->path : std::string()) + " does not exist on " +
                      host + " (" + detail + ")";
      return error;
    case 413:
      error.message = prefix + "The file is larger than the server accepts";
      return error;
    case 422:
      if (contains("scheduled") && (contains("limit") || contains("exceeded"))) {
        error.kind = PublishErrorKind::quota;
        error.retryable = true;
      }
      error.message = prefix + detail;
      return error;
    case 429: {
      error.kind = PublishErrorKind::quota;
      error.retryable = true;
      error.message = prefix + "Rate limited by " + host + ": " + detail;
      error.retryAfter = response.retryAfter([now] { return now; });
      if (!error.retryAfter) {
        if (auto reset = response.header("x-ratelimit-reset")) {
          if (auto at = parseTimestamp(*reset)) {
            error.retryAfter =
                std::max(std::chrono::microseconds(0),
                         std::chrono::duration_cast<std::chrono::microseconds>(*at - now));
          }
        }
      }
      return error;
    }
    default:
      if (!text) return base;
      PublishError worded = base;
      worded.message = prefix + *text;
      return worded;
  }
}

}  // namespace tolvara
