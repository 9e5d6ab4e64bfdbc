#include "auth/oauth_exception.h"

#include <array>
#include <string_view>

namespace tolvara {

OAuthException::OAuthException(const std::string& message, std::optional<std::string> error,
                               std::optional<std::string> description,
                               std::optional<int> statusCode)
    : std::runtime_error(message),
      error_(std::move(error)),
      description_(std::move(description)),
      statusCode_(statusCode) {}

bool OAuthException::isGrantRejected() const {
  static constexpr std::array<std::string_view, 6> kRejected = {
      "invalid_grant",       "invalid_request",        "invalid_client",
      "unauthorized_client", "unsupported_grant_type", "access_denied"};
  if (error_) {
    for (auto code : kRejected) {
      if (*error_ == code) return true;
    }
  }
  return statusCode_ == 400 || statusCode_ == 401 || statusCode_ == 403;
}

PublishError OAuthException::toRefreshError(const std::string& networkName) const {
  const std::string detail = description_.value_or(error_.value_or(message()));
  PublishError out;
  out.statusCode = statusCode_;
  if (statusCode_ == 429) {
    out.kind = PublishErrorKind::quota;
    out.message = networkName + " is rate limiting sign-in renewals; will retry";
    out.retryable = true;
  } else if (isGrantRejected()) {
    out.kind = PublishErrorKind::auth;
    out.message =
        networkName + " refused to renew the sign-in (" + detail + "); reconnect the account";
    out.retryable = false;
  } else {
    out.kind = PublishErrorKind::network;
    out.message =
        networkName + " could not renew the sign-in right now (" + detail + "); will retry";
    out.retryable = true;
  }
  return out;
}

std::string OAuthException::toString() const {
  std::string out = "OAuthException(" + message();
  if (error_) out += " [" + *error_ + "]";
  if (description_) out += ": " + *description_;
  return out + ")";
}

}  // namespace tolvara
