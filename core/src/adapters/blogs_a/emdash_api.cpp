#include "adapters/blogs_a/emdash_api.h"

#include "util/url.h"

namespace tolvara {

using blog_common::blogStr;
using blog_common::member;

EmDashApi::EmDashApi(std::string site, AdapterContext& context, std::optional<std::string> token)
    : site_(std::move(site)), context_(context), token_(std::move(token)) {}

std::string EmDashApi::endpoint(std::string_view path, const QueryParameters& query) const {
  return blog_common::joinPath(site_, "/_emdash/api/" + std::string(path), query);
}

HttpHeaders EmDashApi::headers() const {
  HttpHeaders sent{{"Accept", "application/json"}};
  if (token_) sent["Authorization"] = "Bearer " + *token_;
  return sent;
}

TolvaraResponse EmDashApi::get(std::string_view path, const QueryParameters& query) const {
  return context_.http().get(endpoint(path, query), {.headers = headers()});
}

TolvaraResponse EmDashApi::postJson(std::string_view path, const Json& body) const {
  return context_.http().postJson(endpoint(path), body, {.headers = headers()});
}

TolvaraResponse EmDashApi::uploadMedia(const std::string& bytes, const std::string& alt,
                                       const std::string& mimeType, const std::string& fileName,
                                       std::optional<std::int64_t> width,
                                       std::optional<std::int64_t> height) const {
  FormFields fields{{"deduplicate", "true"}};
  if (!alt.empty()) fields.emplace_back("alt", alt);
  if (width && height && *width > 0 && *height > 0) {
    fields.emplace_back("width", std::to_string(*width));
    fields.emplace_back("height", std::to_string(*height));
  }
  // The site keeps one library item per file content, so a repeated upload is harmless.
  return context_.http().multipart(
      endpoint("media"),
      {.fields = fields,
       .files = {HttpFilePart{
           .field = "file", .bytes = bytes, .filename = fileName, .contentType = mimeType}},
       .headers = headers(),
       .retrySafe = true});
}

Json emdashData(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  const Json* data = member(body, "data");
  return data && data->is_object() ? *data : Json::object();
}

EmDashErrorBody emdashErrorOf(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  const Json* error = member(body, "error");
  if (!error || !error->is_object()) return {};
  return EmDashErrorBody{.code = blogStr(member(*error, "code")).value_or(""),
                         .message = blogStr(member(*error, "message"))};
}

PublishError mapEmDashFailure(const HttpFailure& failure, const std::string& what) {
  const TolvaraResponse& answer = failure.response();
  const int status = answer.statusCode;
  const auto [code, message] = emdashErrorOf(answer);
  const std::string detail = message ? ": " + *message : "";
  const std::string raw = blog_common::bodySnippet(answer);
  auto error = [&](PublishErrorKind kind, std::string text) {
    return PublishError{.kind = kind, .message = std::move(text), .statusCode = status, .raw = raw};
  };
  if (status == 429 || code == "RATE_LIMITED") {
    PublishError quota =
        error(PublishErrorKind::quota, what + ": EmDash is limiting requests" + detail);
    quota.retryable = true;
    quota.retryAfter = answer.retryAfter();
    return quota;
  }
  if (status == 401 || code == "INVALID_TOKEN" || code == "UNAUTHORIZED" ||
      code == "NOT_AUTHENTICATED") {
    return error(PublishErrorKind::auth,
                 what +
                     ": EmDash did not accept the API token. It may have expired or been revoked; "
                     "make a new one in Settings > API Tokens and reconnect.");
  }
  if (code == "INSUFFICIENT_SCOPE") {
    PublishError denied = error(PublishErrorKind::auth,
                                what + ": the API token is missing a permission" + detail +
                                    ". Make a token with Content Read, Content Write and Media "
                                    "Write and reconnect.");
    denied.notAllowed = true;
    return denied;
  }
  if (status == 403 || code == "FORBIDDEN") {
    PublishError denied = error(PublishErrorKind::auth,
                                what + ": your EmDash role is not allowed to do that" + detail);
    denied.notAllowed = true;
    return denied;
  }
  if (code == "COLLECTION_NOT_FOUND") {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message = what + ": this EmDash site has no \"posts\" collection" +
                                   detail + ". TOLVARA posts to the blog template's Posts.",
                        .raw = raw};
  }
  if (status == 404 && code.empty()) {
    const auto asked = Url::parse(answer.url).value_or(Url{});
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message = what + ": " + asked.host + " has no EmDash API at " +
                                   asked.path + ". Reconnect with the address of your EmDash site.",
                        .raw = raw};
  }
  if (status == 413 || code == "PAYLOAD_TOO_LARGE") {
    return error(PublishErrorKind::validation,
                 what + ": the file is too large for this EmDash site" + detail);
  }
  if (status == 400 || status == 409 || status == 422) {
    return error(PublishErrorKind::validation, what + detail);
  }
  return failure.toPublishError(what + detail);
}

}  // namespace tolvara
