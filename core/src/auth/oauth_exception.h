// A failed OAuth step (a refused authorization, a bad redirect, a token endpoint that said no)
// and the sign-in that the user ended.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "model/publish_result.h"

namespace tolvara {

class OAuthException : public std::runtime_error {
 public:
  explicit OAuthException(const std::string& message,
                          std::optional<std::string> error = std::nullopt,
                          std::optional<std::string> description = std::nullopt,
                          std::optional<int> statusCode = std::nullopt);

  std::string message() const { return what(); }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& description() const { return description_; }
  std::optional<int> statusCode() const { return statusCode_; }

  // The grant is gone for good (a refused grant or client, or status 400, 401 or 403): the user
  // has to connect the account again.
  [[nodiscard]] bool isGrantRejected() const;
  // The error of a failed sign-in renewal for the network named `networkName`.
  [[nodiscard]] PublishError toRefreshError(const std::string& networkName) const;
  // "OAuthException(<message> [<error>]: <description>)"
  [[nodiscard]] std::string toString() const;

 private:
  std::optional<std::string> error_;
  std::optional<std::string> description_;
  std::optional<int> statusCode_;
};

// Thrown when the user or the server stops a sign-in before it completes.
class AuthCancelled : public std::runtime_error {
 public:
  explicit AuthCancelled(const std::string& message = "Sign-in was cancelled")
      : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

}  // namespace tolvara
