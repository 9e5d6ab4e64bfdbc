#include "adapters/blogs_a/ghost_api.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/base64.h"
#include "util/digest.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using blog_common::blogStr;
using blog_common::member;

bool ghostAllHex(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return asciiHexValue(c) >= 0; });
}

std::string ghostHexBytes(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(asciiHexValue(hex[i]) * 16 + asciiHexValue(hex[i + 1])));
  }
  return bytes;
}

}  // namespace

GhostAdminKey GhostAdminKey::parse(std::string_view text) {
  const std::string trimmed = trimSpace(std::string(text));
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == trimmed.size()) {
    throw GhostKeyFormatError("expected id:secret");
  }
  std::string id = trimmed.substr(0, colon);
  std::string secret = asciiLower(trimmed.substr(colon + 1));
  if (!ghostAllHex(id) || !ghostAllHex(secret) || secret.size() % 2 != 0) {
    throw GhostKeyFormatError("id and secret must be hexadecimal");
  }
  return GhostAdminKey(std::move(id), std::move(secret));
}

std::string GhostAdminKey::token(Timestamp time) const {
  const auto iat = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  const Json header{{"alg", "HS256"}, {"kid", id_}, {"typ", "JWT"}};
  const Json payload{{"iat", iat}, {"exp", iat + 300}, {"aud", "/admin/"}};
  const std::string signingInput =
      base64UrlEncodeUnpadded(header.dump()) + "." + base64UrlEncodeUnpadded(payload.dump());
  return signingInput + "." +
         base64UrlEncodeUnpadded(hmacSha256(ghostHexBytes(secret_), signingInput));
}

GhostAdminKey parseGhostKeyForConnect(std::string_view text) {
  try {
    return GhostAdminKey::parse(text);
  } catch (const GhostKeyFormatError&) {
    throw ConnectException(
        "That is not a Ghost Admin API key. Copy the \"Admin API key\" (it looks like "
        "`64f0…:a1b2…` with a colon in the middle) from Settings > Integrations > your custom "
        "integration.",
        "adminKey");
  }
}

GhostApi::GhostApi(std::string base, AdapterContext& context, std::optional<GhostAdminKey> key)
    : base_(std::move(base)), context_(context), key_(std::move(key)) {}

std::string GhostApi::endpoint(std::string_view path, const QueryParameters& query) const {
  return blog_common::joinPath(base_, "/ghost/api/admin/" + std::string(path), query);
}

HttpHeaders GhostApi::headers() const {
  return {{"Accept-Version", "v5.0"}, {"Accept", "application/json"}};
}

SignHeaders GhostApi::signer() const {
  if (!key_) return {};
  return [key = *key_, clock = context_.clock()]() -> HttpHeaders {
    return {{"Authorization", "Ghost " + key.token(clock())}};
  };
}

TolvaraResponse GhostApi::get(std::string_view path, const QueryParameters& query) const {
  return context_.http().get(endpoint(path, query),
                             {.headers = headers(), .signHeaders = signer()});
}

TolvaraResponse GhostApi::postJson(const Json& body, const QueryParameters& query) const {
  return context_.http().postJson(endpoint("posts/", query), body,
                                  {.headers = headers(), .signHeaders = signer()});
}

TolvaraResponse GhostApi::uploadImage(const std::filesystem::path& file,
                                      const std::string& mimeType,
                                      const std::string& fileName) const {
  // A repeated upload only leaves a second copy of the file, never a second post.
  return context_.http().multipart(
      endpoint("images/upload/"),
      {.fields = {{"purpose", "image"}, {"ref", fileName}},
       .files = {HttpFilePart{
           .field = "file", .filename = fileName, .contentType = mimeType, .file = file}},
       .headers = headers(),
       .retrySafe = true,
       .signHeaders = signer()});
}

TolvaraResponse GhostApi::uploadMedia(const std::filesystem::path& file,
                                      const std::string& mimeType, const std::string& fileName,
                                      const std::optional<HttpFilePart>& thumbnail) const {
  std::vector<HttpFilePart> files{
      HttpFilePart{.field = "file", .filename = fileName, .contentType = mimeType, .file = file}};
  if (thumbnail) files.push_back(*thumbnail);
  return context_.http().multipart(endpoint("media/upload/"), {.fields = {{"ref", fileName}},
                                                               .files = std::move(files),
                                                               .headers = headers(),
                                                               .retrySafe = true,
                                                               .signHeaders = signer()});
}

TolvaraResponse GhostApi::delete_(std::string_view path) const {
  return context_.http().delete_(endpoint(path), {.headers = headers(), .signHeaders = signer()});
}

GhostErrorBody ghostErrorOf(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  const Json* errors = member(body, "errors");
  if (!errors || !errors->is_array() || errors->empty() || !errors->front().is_object()) return {};
  const Json& first = errors->front();
  auto type = blogStr(member(first, "type"));
  if (!type) type = blogStr(member(first, "errorType"));
  return GhostErrorBody{.type = type.value_or(""),
                        .message = blogStr(member(first, "message")),
                        .context = blogStr(member(first, "context"))};
}

PublishError mapGhostFailure(const HttpFailure& failure, const std::string& label) {
  const TolvaraResponse& answer = failure.response();
  const int status = answer.statusCode;
  const GhostErrorBody error = ghostErrorOf(answer);
  std::string said;
  if (error.message) said = *error.message;
  if (error.context) said += (said.empty() ? "" : " ") + *error.context;
  const std::string detail = said.empty() ? "" : ": " + said;
  // Ghost's messages end with a full stop of their own more often than not.
  const std::string stop = said.ends_with('.') ? "" : ".";
  const std::string snippet = blog_common::bodySnippet(answer);
  const std::string& type = error.type;
  auto refused = [&](PublishErrorKind kind, std::string message) {
    return PublishError{
        .kind = kind, .message = std::move(message), .statusCode = status, .raw = snippet};
  };

  if (status == 429 || type == "TooManyRequestsError") {
    PublishError quota =
        refused(PublishErrorKind::quota, label + ": Ghost is rate limiting requests" + detail);
    quota.retryable = true;
    quota.retryAfter = answer.retryAfter();
    return quota;
  }
  if (status == 401 || type == "UnauthorizedError" || type == "TokenExpiredError") {
    const std::string lowered = asciiLower(said);
    const bool aboutToken =
        lowered.find("token") != std::string::npos || lowered.find("jwt") != std::string::npos;
    return refused(PublishErrorKind::auth,
                   label + ": Ghost rejected the Admin API key" + detail + stop +
                       (aboutToken ? " Make sure this device's clock is correct." : "") +
                       " If you deleted or regenerated the integration key, reconnect with the "
                       "new one.");
  }
  if (status == 403 || type == "NoPermissionError") {
    PublishError denied = refused(
        PublishErrorKind::auth, label + ": this Admin API key is not allowed to do that" + detail);
    denied.notAllowed = true;
    return denied;
  }
  if (status == 404 || type == "NotFoundError") {
    const Url asked = Url::parse(answer.url).value_or(Url{});
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message = label + ": " + asked.host + " has no Ghost Admin API at " +
                                   asked.path + detail + stop +
                                   " Reconnect with the API URL shown on the integration page."};
  }
  if (status == 413 || type == "RequestEntityTooLargeError") {
    return refused(PublishErrorKind::validation,
                   label + ": the file is too large for this Ghost site" + detail);
  }
  if (status == 415 || status == 422 || status == 400 || type == "ValidationError" ||
      type == "UnsupportedMediaTypeError") {
    return refused(PublishErrorKind::validation, label + detail);
  }
  return failure.toPublishError(label + detail);
}

}  // namespace tolvara
