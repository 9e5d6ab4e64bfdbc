// One answer of the HTTP client: status, lower-cased headers, the whole body, and the address
// that was requested.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

struct TolvaraResponse {
  int statusCode = 0;
  std::map<std::string, std::string> headers;  // names lower case
  std::string bodyBytes;
  std::string url;

  // The body as UTF-8 text, malformed sequences replaced by U+FFFD.
  std::string body() const;
  // Never throws: an empty or non-JSON body (an HTML error page, say) gives nullopt.
  std::optional<Json> json() const;
  // `json` when it is an object, otherwise an empty object.
  Json jsonMap() const;
  std::optional<std::string> header(const std::string& lowerCaseName) const;
  // The "retry-after" header as a wait from the clock's now (seconds or an HTTP date).
  std::optional<std::chrono::microseconds> retryAfter(const Clock& clock = systemClock) const;
};

}  // namespace tolvara
