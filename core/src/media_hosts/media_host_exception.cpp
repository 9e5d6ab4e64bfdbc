#include "media_hosts/media_host_exception.h"

#include <utility>

namespace tolvara {

MediaHostException::MediaHostException(std::string message, std::string hostId,
                                       std::optional<std::string> detail, bool retryable)
    : std::runtime_error("MediaHostException(" + hostId + ": " + message + ")"),
      message_(std::move(message)),
      hostId_(std::move(hostId)),
      detail_(std::move(detail)),
      retryable_(retryable) {}

PublishError MediaHostException::toPublishError() const {
  if (retryable_) {
    return PublishError{
        .kind = PublishErrorKind::network, .message = message_, .retryable = true, .raw = detail_};
  }
  return PublishError{.kind = PublishErrorKind::configuration, .message = message_};
}

}  // namespace tolvara
