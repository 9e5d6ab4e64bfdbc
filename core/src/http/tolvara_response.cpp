#include "http/tolvara_response.h"

#include "http/retry_after.h"
#include "util/utf8.h"

namespace tolvara {

std::string TolvaraResponse::body() const {
  return sanitizeUtf8(bodyBytes);
}

std::optional<Json> TolvaraResponse::json() const {
  if (bodyBytes.empty()) return std::nullopt;
  return json::tryParseText(body());
}

Json TolvaraResponse::jsonMap() const {
  auto parsed = json();
  if (parsed && parsed->is_object()) return std::move(*parsed);
  return Json::object();
}

std::optional<std::string> TolvaraResponse::header(const std::string& lowerCaseName) const {
  const auto found = headers.find(lowerCaseName);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<std::chrono::microseconds> TolvaraResponse::retryAfter(const Clock& clock) const {
  return parseRetryAfter(header("retry-after"), clock());
}

}  // namespace tolvara
