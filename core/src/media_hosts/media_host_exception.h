// The one failure of the media hosts, with a finished sentence for the user.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "model/publish_result.h"

namespace tolvara {

class MediaHostException : public std::runtime_error {
 public:
  // Text form: "MediaHostException(<hostId>: <message>)".
  MediaHostException(std::string message, std::string hostId,
                     std::optional<std::string> detail = std::nullopt, bool retryable = false);

  const std::string& message() const { return message_; }
  const std::string& hostId() const { return hostId_; }
  const std::optional<std::string>& detail() const { return detail_; }
  bool retryable() const { return retryable_; }

  // Retryable: a network error carrying the detail as raw text; otherwise a configuration error.
  [[nodiscard]] PublishError toPublishError() const;

 private:
  std::string message_;
  std::string hostId_;
  std::optional<std::string> detail_;
  bool retryable_;
};

}  // namespace tolvara
