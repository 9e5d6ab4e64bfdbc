// The application's sign-in broker: shows a network's authorization page in the system browser
// and hands back the redirect address that carries the answer. A loopback redirect is received
// by the loopback relay, which tells the browser when it is done; every other redirect is
// pasted back by the user. Blocks, so adapters call it from their worker.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_broker.h"
#include "auth/sign_in_redirect.h"
#include "platform/loopback_relay.h"
#include "util/clock.h"

namespace tolvara {

// What tests replace; the application leaves every member at its default.
struct AppAuthBrokerOptions {
  using RelayStarter = std::function<std::unique_ptr<LoopbackRelay>(
      const Url& redirect, const std::string& target, RelayAcceptance accept)>;
  // Calls the function each time the application comes back to the front; answers the
  // function that stops watching.
  using ForegroundWatch = std::function<std::function<void()>(std::function<void()> onReturn)>;

  // Shows the sign-in address when no browser opened it, with a way to give up the sign-in;
  // answers the function that takes it away. Default: UiBridge::instance()->showSignInAddress.
  using AddressNotice = std::function<std::function<void()>(const std::string& address,
                                                            std::function<void()> cancel)>;

  RelayStarter startRelay{};            // default LoopbackRelay::start
  AddressNotice showAddress{};          // default the UI bridge
  ForegroundWatch watchForeground{};    // default the application's state changes
  Clock clock = systemClock;            // for the sign-in's time limit
  std::chrono::milliseconds tick{200};  // how often a waiting sign-in looks at the clock
};

class AppAuthBroker : public AuthBroker {
 public:
  // Answers whether a browser took the address.
  using UrlOpener = std::function<bool(const std::string& url)>;
  // `unopenedAddress`: the sign-in address when no browser took it.
  using PastePrompt = std::function<std::optional<std::string>(
      const std::string& redirectUri, const std::optional<std::string>& unopenedAddress)>;

  static constexpr std::string_view kCustomSchemeRedirect = tolvara::kCustomSchemeRedirect;
  static constexpr std::string_view kLoopbackRedirect = tolvara::kLoopbackRedirect;
  static constexpr std::string_view kOutOfBandRedirect = tolvara::kOutOfBandRedirect;

  // The defaults open the system browser and ask through UiBridge::instance().
  explicit AppAuthBroker(UrlOpener open = {}, PastePrompt paste = {},
                         AppAuthBrokerOptions options = {});

  // A loopback redirect: waits for the relay up to `timeout`; when no browser opened, the user is
  // shown the address with a way to give up. Any other: the pasted address.
  // Throws AuthCancelled, OAuthException (time limit) or LoopbackRelayUnavailable.
  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds timeout = std::chrono::seconds(300)) override;
  // The same; a relay sign-in that waits ends with AuthCancelled once `cancel` fires.
  std::string authorizeCancellable(const std::string& authorizationUrl,
                                   const std::string& redirectUrl, std::chrono::seconds timeout,
                                   const std::shared_ptr<CancellationSignal>& cancel) override;

  // The redirect an adapter sends (the core's one choice): the fixed one, else loopback, else
  // out-of-band; nothing receives the custom scheme on this platform.
  [[nodiscard]] static std::string chooseRedirectUri(bool acceptsCustomScheme, bool acceptsLoopback,
                                                     const std::optional<std::string>& fixed = {});
  [[nodiscard]] static bool isCustomScheme(const std::string& scheme);
  [[nodiscard]] static bool isLoopbackRedirect(const Url& url);

 private:
  std::string viaRelay(const std::string& authorizationUrl, const Url& redirect,
                       std::chrono::seconds timeout,
                       const std::shared_ptr<CancellationSignal>& cancel);
  std::string viaPaste(const std::string& authorizationUrl, const std::string& redirectUrl);

  UrlOpener open_;
  PastePrompt paste_;
  AppAuthBrokerOptions options_;
};

}  // namespace tolvara
