// Records and constants shared by the publish service's source files.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "adapters/publish_failure.h"
#include "publish/publish_service.h"

namespace tolvara {

// Queued so all automatic targets go out before the user is asked to post anything by hand.
struct PublishService::LaterHandoff {
  HandoffPlan plan{};
  PostTarget target{};
  PostVariant variant{};
  ConnectedAccount account{};
};

// What one target's turn in a run carries.
struct PublishService::TargetRun {
  std::shared_ptr<CancellationSignal> cancellation{};
  std::shared_ptr<PublishPauseSignal> pause{};
  std::function<void(const ProgressEvent&)> onEvent{};
  std::vector<LaterHandoff>* later = nullptr;  // none outside a run
  bool forceHandoff = false;

  [[nodiscard]] bool cancelled() const { return cancellation && cancellation->isCancelled(); }
};

namespace publish_errors {

inline PublishError make(PublishErrorKind kind, std::string message) {
  return PublishError{.kind = kind, .message = std::move(message)};
}
inline PublishError removed() {
  return make(PublishErrorKind::configuration, "This account was removed");
}
inline PublishError switchedOff() {
  return make(PublishErrorKind::configuration,
              "Not posted: this account was switched off in Accounts.");
}
inline PublishError cancelledBefore() {
  return cancelledBeforeError();
}
inline PublishError cancelled() {
  return cancelledError();
}
inline PublishError signInCancelled() {
  return make(PublishErrorKind::cancelled, "Sign-in cancelled");
}
inline PublishError held() {
  return make(PublishErrorKind::platform, "The network held this post instead of publishing it");
}

}  // namespace publish_errors

// A held post whose time has come, as a published result: ids, address and notice kept,
// published at the held time.
[[nodiscard]] PublishResult releasedResult(const PublishResult& held);

}  // namespace tolvara
