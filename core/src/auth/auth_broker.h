// Shows a sign-in page and catches the redirect. The application's broker drives the browser;
// PasteCodeAuthBroker is the fallback where the user pastes the code or the final URL.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tolvara {

class AuthBroker {
 public:
  virtual ~AuthBroker();
  // Returns the URL the flow finally landed on; the answer is in its query or fragment.
  // Throws AuthCancelled if the user gives up.
  virtual std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                                std::chrono::seconds timeout = std::chrono::seconds(300)) = 0;
};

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
