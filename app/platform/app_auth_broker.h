// Browser sign-ins until the loopback relay exists: the system browser opens the page and the
// user pastes back where it ended up. Blocks, so adapters call it from their worker.
#pragma once

#include <functional>
#include <string>

#include "auth/auth_broker.h"

namespace tolvara {

class AppAuthBroker : public AuthBroker {
 public:
  using UrlOpener = std::function<void(const std::string& url)>;
  using PastePrompt = std::function<std::optional<std::string>(const std::string& redirectUri)>;

  // The defaults open the system browser and ask through UiBridge::instance().
  explicit AppAuthBroker(UrlOpener open = {}, PastePrompt paste = {});

  // Throws AuthCancelled when the user gives no address.
  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds timeout = std::chrono::seconds(300)) override;

 private:
  UrlOpener open_;
  PastePrompt paste_;
};

}  // namespace tolvara
