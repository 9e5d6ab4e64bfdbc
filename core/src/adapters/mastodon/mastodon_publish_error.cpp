#include "adapters/mastodon/mastodon_publish_error.h"

#include "adapters/mastodon/mastodon_api.h"
#include "adapters/publish_failure.h"
#include "http/http_failure.h"

namespace tolvara {

PublishError mastodonPublishError(const std::exception& failure,
                                  const std::optional<std::string>& label, std::int64_t live,
                                  Timestamp now) {
  if (auto settled = settledPublishError(failure)) return *settled;
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return MastodonApi::mapFailure(*answered, label, now);
  }
  const std::string prefix = label ? *label + ": " : std::string();
  if (auto transport = transportPublishError(failure, prefix, live)) return *transport;
  const std::string text = failure.what();
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = prefix + "Unexpected error: " + text,
                      .retryable = false,
                      .raw = text};
}

}  // namespace tolvara
