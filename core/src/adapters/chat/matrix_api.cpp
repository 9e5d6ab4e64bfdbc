#include "adapters/chat/matrix_api.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/chat/chat_common.h"
#include "adapters/lenient_json.h"
#include "http/safe_details.h"
#include "http/tolvara_http.h"
#include "util/cancellation_signal.h"
#include "util/percent_encoding.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::string matrixOrigin(const Url& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  std::string out = url.scheme + "://" + host;
  if (url.port) out += ":" + std::to_string(*url.port);
  return out;
}

std::string matrixWithoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

MatrixApiError::MatrixApiError(int status, std::optional<std::string> errcode,
                               std::optional<std::string> error,
                               std::optional<std::chrono::microseconds> retryAfter, bool softLogout,
                               std::string body)
    : std::runtime_error("MatrixApiError(" + std::to_string(status) + " " + errcode.value_or("") +
                         ": " + error.value_or("") + ")"),
      status_(status),
      errcode_(std::move(errcode)),
      error_(std::move(error)),
      retryAfter_(retryAfter),
      softLogout_(softLogout),
      body_(std::move(body)) {}

std::string MatrixApiError::message() const {
  if (error_) return *error_;
  if (errcode_) return *errcode_;
  return "HTTP " + std::to_string(status_);
}

PublishError MatrixApiError::toPublishError(const std::string& label) const {
  PublishError out{.statusCode = status_, .raw = chatSnippet(body_)};
  const std::string code = errcode_.value_or("");
  if (code == "M_UNKNOWN_TOKEN" || code == "M_MISSING_TOKEN") {
    out.kind = PublishErrorKind::auth;
    out.message = label + ": the homeserver no longer accepts this login" +
                  (softLogout_ ? " (session expired)" : "") + ". Reconnect the account.";
  } else if (code == "M_FORBIDDEN") {
    out.kind = PublishErrorKind::auth;
    out.message =
        label + ": not allowed (" + message() + "). Check that the account may post in this room.";
    out.notAllowed = true;
  } else if (code == "M_LIMIT_EXCEEDED") {
    out.kind = PublishErrorKind::quota;
    out.message = label + ": rate limited by the homeserver";
    out.retryable = true;
    out.retryAfter = retryAfter_;
  } else if (code == "M_TOO_LARGE") {
    out.kind = PublishErrorKind::validation;
    out.message = label + ": file too large for this homeserver";
  } else if (code == "M_NOT_FOUND") {
    out.kind = PublishErrorKind::configuration;
    out.message = label + ": room not found (" + message() + "). Reconnect the account.";
  } else if (status_ == 429) {
    out.kind = PublishErrorKind::quota;
    out.message = label + ": rate limited";
    out.retryable = true;
    out.retryAfter = retryAfter_;
  } else if (status_ == 401 || status_ == 403) {
    out.kind = PublishErrorKind::auth;
    out.message = label + ": " + message();
    out.notAllowed = status_ == 403;
  } else if (status_ == 413) {
    out.kind = PublishErrorKind::validation;
    out.message = label + ": too large";
  } else if (status_ >= 500) {
    out.kind = PublishErrorKind::network;
    out.message = label + ": homeserver error " + std::to_string(status_);
    out.retryable = true;
  } else if (status_ == 400) {
    out.kind = PublishErrorKind::validation;
    out.message = label + ": " + message();
  } else {
    out.kind = PublishErrorKind::platform;
    out.message = label + ": " + message();
  }
  return out;
}

MatrixPath matrixClient(const MatrixPath& segments) {
  MatrixPath path{"client", "v3"};
  path.insert(path.end(), segments.begin(), segments.end());
  return path;
}

MatrixApi::MatrixApi(AdapterContext& context, std::string base,
                     std::optional<std::string> accessToken)
    : context_(context), base_(std::move(base)), accessToken_(std::move(accessToken)) {}

std::string MatrixApi::uri(const MatrixPath& segments, const QueryParameters& query) const {
  const auto parsed = Url::parse(base_);
  std::string out = parsed ? matrixOrigin(*parsed) : matrixWithoutTrailingSlashes(base_);
  if (parsed) {
    std::size_t start = 0;
    const std::string& path = parsed->path;
    while (start < path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) out += "/" + path.substr(start, end - start);
      start = end + 1;
    }
  }
  out += "/_matrix";
  for (const auto& segment : segments) out += "/" + percentEncode(segment);
  if (!query.empty()) out += "?" + encodeQuery(query);
  return out;
}

std::map<std::string, std::string> MatrixApi::authorization() const {
  if (!accessToken_) return {};
  return {{"Authorization", "Bearer " + *accessToken_}};
}

Json MatrixApi::check(const TolvaraResponse& response) const {
  const int status = response.statusCode;
  if (status >= 200 && status <= 299) return response.jsonMap();
  const Json body = response.jsonMap();
  std::optional<std::chrono::microseconds> retryAfter = response.retryAfter(context_.clock());
  if (!retryAfter) {
    if (auto ms = lenient_json::integer(lenient_json::at(body, "retry_after_ms"))) {
      retryAfter = std::chrono::milliseconds(*ms);
    }
  }
  const Json* soft = lenient_json::at(body, "soft_logout");
  throw MatrixApiError(status, chatText(lenient_json::at(body, "errcode")),
                       chatText(lenient_json::at(body, "error")), retryAfter,
                       soft != nullptr && soft->is_boolean() && soft->get<bool>(), response.body());
}

Json MatrixApi::get(const MatrixPath& segments) const {
  return check(
      context_.http().get(uri(segments), {.headers = authorization(), .throwOnError = false}));
}

std::optional<Json> MatrixApi::getOptional(const MatrixPath& segments) const {
  const TolvaraResponse response =
      context_.http().get(uri(segments), {.headers = authorization(), .throwOnError = false});
  if (response.statusCode == 404) return std::nullopt;
  return check(response);
}

Json MatrixApi::post(const MatrixPath& segments, const Json& body, bool auth,
                     const QueryParameters& query) const {
  return check(context_.http().postJson(
      uri(segments, query), body,
      {.headers = auth ? authorization() : std::map<std::string, std::string>{},
       .throwOnError = false}));
}

TolvaraResponse MatrixApi::putAnswer(const MatrixPath& segments, const Json& body) const {
  // The PUT a create sends is a message send, whose path names its transaction: the homeserver
  // makes the event once however often it arrives.
  return context_.http().postJson(
      uri(segments), body,
      {.method = "PUT", .headers = authorization(), .throwOnError = false, .keyedByAddress = true});
}

Json MatrixApi::put(const MatrixPath& segments, const Json& body) const {
  return check(putAnswer(segments, body));
}

std::string MatrixApi::upload(const std::filesystem::path& file, const std::string& contentType,
                              const std::string& fileName) const {
  auto headers = authorization();
  headers["Content-Type"] = contentType;
  const TolvaraResponse response = context_.http().putFile(
      uri({"media", "v3", "upload"}, {{"filename", fileName}}), FileRange{.path = file}, headers,
      {.method = "POST", .retrySafe = true, .throwOnError = false});
  const Json answer = check(response);
  const auto address = chatText(lenient_json::at(answer, "content_uri"));
  if (!address || !address->starts_with("mxc://")) {
    throw MatrixApiError(response.statusCode, std::nullopt, "upload returned no content_uri",
                         std::nullopt, false, response.body());
  }
  return *address;
}

bool matrixLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1";
}

std::string discoverMatrixBase(std::string_view typed, AdapterContext& context) {
  std::string text = trimSpace(typed);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto parsed = Url::parse(text);
  if (!parsed || parsed->host.empty()) {
    throw ConnectException("That is not a homeserver address.", "homeserver");
  }
  const bool secure = parsed->scheme == "https";
  if (!secure && !(parsed->scheme == "http" && matrixLoopbackHost(parsed->host))) {
    throw ConnectException("The homeserver must use https://", "homeserver");
  }
  const std::string origin = matrixOrigin(*parsed);
  std::string base = origin + matrixWithoutTrailingSlashes(parsed->path);
  context.progress("Finding the homeserver for " + parsed->host);
  try {
    const TolvaraResponse known =
        context.http().get(origin + "/.well-known/matrix/client", {.throwOnError = false});
    if (known.statusCode >= 200 && known.statusCode <= 299) {
      const Json document = known.jsonMap();
      const Json* server = lenient_json::at(document, "m.homeserver");
      if (auto named =
              chatText(server != nullptr ? lenient_json::at(*server, "base_url") : nullptr)) {
        const std::string address = matrixWithoutTrailingSlashes(*named);
        const auto target = Url::parse(address);
        // Plain http only on this machine, as for a typed address: the login and the token
        // must not cross the network in clear text.
        if (target && !target->host.empty() &&
            (target->scheme == "https" ||
             (target->scheme == "http" && matrixLoopbackHost(target->host)))) {
          base = address;
        } else if (target && target->scheme == "http") {
          context.log().warn("Ignored the homeserver's well-known address " + target->host +
                             ": it does not use https");
        }
      }
    }
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception&) {
    // No well-known document: the typed address is the homeserver.
  }
  const std::string host = urlHost(base);
  try {
    const TolvaraResponse versions = context.http().get(
        MatrixApi(context, base).uri({"client", "versions"}), {.throwOnError = false});
    const Json answer = versions.jsonMap();
    const Json* list = lenient_json::at(answer, "versions");
    if (versions.statusCode >= 200 && versions.statusCode <= 299 && list != nullptr &&
        list->is_array()) {
      return base;
    }
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const std::exception& failure) {
    throw ConnectException(
        "Could not reach " + host + ": " +
            (TolvaraHttp::isTransportError(failure) ? TolvaraHttp::transportMessage(failure)
                                                    : safeDetails(failure.what())),
        "homeserver");
  }
  throw ConnectException(host + " does not answer like a Matrix homeserver.", "homeserver");
}

}  // namespace tolvara
