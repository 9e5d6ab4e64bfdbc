#include "http/http_failure.h"

#include "http/request_secrets.h"
#include "util/bounded_text.h"
#include "util/url.h"

namespace tolvara {

std::string maskedPath(const std::string& address) {
  const auto url = Url::parse(address);
  if (!url) return std::string();
  std::string out;
  std::string_view path = url->path;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto segment =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    out += looksLikeToken(segment) ? "***" : std::string(segment);
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

HttpFailure::HttpFailure(TolvaraResponse response)
    : std::runtime_error("HTTP " + std::to_string(response.statusCode) + " from " +
                         urlHost(response.url)),
      response_(std::move(response)) {}

std::string HttpFailure::toString() const {
  return "HttpFailure(" + std::to_string(response_.statusCode) + " " + urlHost(response_.url) +
         maskedPath(response_.url) + "): " + firstUtf16Units(body(), 200);
}

PublishError HttpFailure::toPublishError(const std::optional<std::string>& context,
                                         const Clock& clock) const {
  const int status = response_.statusCode;
  const std::string where = urlHost(response_.url);
  const std::string prefix = context ? *context + ": " : std::string();
  std::string raw = boundedText(body());

  PublishError error;
  error.message = prefix + "HTTP " + std::to_string(status) + " from " + where;
  error.statusCode = status;
  error.raw = std::move(raw);
  if (status == 401) {
    error.kind = PublishErrorKind::auth;
  } else if (status == 403) {
    error.kind = PublishErrorKind::auth;
    error.notAllowed = true;
  } else if (status == 400 || status == 413 || status == 415 || status == 422) {
    error.kind = PublishErrorKind::validation;
  } else if (status == 429) {
    error.kind = PublishErrorKind::quota;
    error.retryable = true;
    error.message = prefix + "rate limited by " + where;
    error.retryAfter = response_.retryAfter(clock);
  } else if (status >= 500) {
    error.kind = PublishErrorKind::network;
    error.retryable = true;
    error.retryAfter = response_.retryAfter(clock);
  } else {
    error.kind = PublishErrorKind::platform;
  }
  return error;
}

}  // namespace tolvara
