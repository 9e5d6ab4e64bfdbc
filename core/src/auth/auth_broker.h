// Shows a sign-in page and catches the redirect. The application's broker drives the browser;
// PasteCodeAuthBroker is the fallback where the user pastes the code or the final URL.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/cancellation_signal.h"

namespace tolvara {

class AuthBroker {
 public:
  virtual ~AuthBroker();
  // Returns the URL the flow finally landed on; the answer is in its query or fragment.
  // Throws AuthCancelled if the user gives up.
  virtual std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                                std::chrono::seconds timeout = std::chrono::seconds(300)) = 0;
  // The same, but a waiting sign-in ends with AuthCancelled as soon as `cancel` fires. A broker
  // whose wait cannot be cut short ignores the signal.
  virtual std::string authorizeCancellable(const std::string& authorizationUrl,
                                           const std::string& redirectUrl,
                                           std::chrono::seconds timeout,
                                           const std::shared_ptr<CancellationSignal>& cancel);
};

// `broker` with every sign-in bound to `cancel`, for a context whose caller can give up (the
// connect form's Cancel).
[[nodiscard]] std::shared_ptr<AuthBroker> cancellableAuthBroker(
    std::shared_ptr<AuthBroker> broker, std::shared_ptr<CancellationSignal> cancel);

class PasteCodeAuthBroker : public AuthBroker {
 public:
  // Shows both addresses and blocks until the user pastes a text (nothing when they close it).
  using Prompt = std::function<std::optional<std::string>(const std::string& authorizationUrl,
                                                          const std::string& redirectUrl)>;

  explicit PasteCodeAuthBroker(Prompt prompt) : prompt_(std::move(prompt)) {}

  // A pasted redirect address is answered as it is; a bare code is added to the redirect
  // address as "code" (without a state, so only a flow that skips the state check accepts it).
  // The time-out is not applied: the user takes the time they need.
  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds timeout = std::chrono::seconds(300)) override;

 private:
  Prompt prompt_;
};

}  // namespace tolvara
