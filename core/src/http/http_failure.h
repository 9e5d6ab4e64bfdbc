// An HTTP answer treated as a failure, and its mapping to the PublishError the user reads.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "http/tolvara_response.h"
#include "model/publish_result.h"

namespace tolvara {

class HttpFailure : public std::runtime_error {
 public:
  explicit HttpFailure(TolvaraResponse response);

  const TolvaraResponse& response() const { return response_; }
  // The body as UTF-8 text, malformed sequences replaced.
  std::string body() const { return response_.body(); }
  // "HttpFailure(<status> <host><path>): <first 200 characters of the body>", the path with
  // token-like segments masked; for debug logs only.
  std::string toString() const;
  // Kind by status; the message names the host only, never the path, which may hold a token.
  PublishError toPublishError(const std::optional<std::string>& context = std::nullopt,
                              const Clock& clock = systemClock) const;

 private:
  TolvaraResponse response_;
};

// The path of an address with every segment that looks like a credential (a long mix of
// letters and digits, or anything with a colon, as bot and webhook addresses carry) shown as
// "***".
std::string maskedPath(const std::string& address);

}  // namespace tolvara
