// The failures an adapter raises: a classified publish failure, and a sign-in form value the
// user can fix.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "model/publish_result.h"

namespace tolvara {

// Wraps an already classified PublishError; the engine keeps its kind, message and
// retryability. Its text is the error's message.
class AdapterException : public std::runtime_error {
 public:
  explicit AdapterException(PublishError error);
  const PublishError& error() const { return error_; }

 private:
  PublishError error_;
};

// Thrown from `connect` for the form to show: under `field` when set, else above the form.
class ConnectException : public std::runtime_error {
 public:
  explicit ConnectException(std::string message, std::optional<std::string> field = std::nullopt);
  const std::string& message() const { return message_; }
  const std::optional<std::string>& field() const { return field_; }

 private:
  std::string message_;
  std::optional<std::string> field_;
};

}  // namespace tolvara
