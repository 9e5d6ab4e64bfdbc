#include "platform/app_auth_broker.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <future>
#include <regex>

#include "auth/oauth_exception.h"
#include "platform/ui_bridge.h"

namespace tolvara {

namespace {

// The sign-in's own marker in the authorization address, which the answer carries back: the
// OAuth 2 state, the request token of OAuth 1.0a, or the session id that a MiAuth address
// ("/miauth/<session>") names in its path and the server returns as "session".
std::optional<std::pair<std::string, std::string>> expectedMarker(
    const std::string& authorizationUrl) {
  const auto url = Url::parse(authorizationUrl);
  if (!url) return std::nullopt;
  const QueryParameters query = url->queryParameters();
  for (const char* name : {"state", "oauth_token"}) {
    for (const auto& [key, value] : query) {
      if (key == name && !value.empty()) return std::make_pair(key, value);
    }
  }
  constexpr std::string_view miauth = "/miauth/";
  if (url->path.starts_with(miauth)) {
    const std::string session = url->path.substr(miauth.size());
    if (!session.empty() && session.find('/') == std::string::npos) {
      return std::make_pair(std::string("session"), session);
    }
  }
  return std::nullopt;
}

std::function<void()> watchApplicationState(std::function<void()> onReturn) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return [] {};
  auto left = std::make_shared<bool>(false);
  const QMetaObject::Connection connection =
      QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                       [left, onReturn](Qt::ApplicationState state) {
                         // Passing through "inactive" alone is not leaving.
                         if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                           *left = true;
                         if (state == Qt::ApplicationActive && *left) {
                           *left = false;
                           onReturn();
                         }
                       });
  return [connection] { QObject::disconnect(connection); };
}

// The desktop services belong to the UI thread; a sign-in asks from its worker and waits for
// the answer. A window too busy to answer soon counts as no browser: the address is then shown,
// which does no harm if a browser opens after all.
bool openInBrowser(const std::string& url) {
  const QUrl link(QString::fromStdString(url));
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (QThread::currentThread() == app->thread()) return QDesktopServices::openUrl(link);
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> opened = answer->get_future();
  QMetaObject::invokeMethod(
      app, [answer, link] { answer->set_value(QDesktopServices::openUrl(link)); },
      Qt::QueuedConnection);
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
  return opened.get();
}

}  // namespace

AppAuthBroker::AppAuthBroker(UrlOpener open, PastePrompt paste, AppAuthBrokerOptions options)
    : open_(std::move(open)), paste_(std::move(paste)), options_(std::move(options)) {
  if (!open_) open_ = openInBrowser;
  if (!options_.showAddress) {
    options_.showAddress = [](const std::string& address, std::function<void()> cancel) {
      return UiBridge::instance()->showSignInAddress(address, std::move(cancel));
    };
  }
  if (!paste_) {
    paste_ = [](const std::string& redirectUri, const std::optional<std::string>& unopenedAddress) {
      return UiBridge::instance()->askPaste(redirectUri, unopenedAddress);
    };
  }
  if (!options_.startRelay) {
    options_.startRelay = [](const Url& redirect, const std::string& target,
                             RelayAcceptance accept) {
      return LoopbackRelay::start(redirect, target, std::move(accept));
    };
  }
  if (!options_.watchForeground) options_.watchForeground = watchApplicationState;
  if (!options_.clock) options_.clock = systemClock;
}

std::string AppAuthBroker::chooseRedirectUri(bool acceptsCustomScheme, bool acceptsLoopback,
                                             const std::optional<std::string>& fixed) {
  return tolvara::chooseRedirectUri(acceptsCustomScheme, acceptsLoopback, fixed);
}

bool AppAuthBroker::isCustomScheme(const std::string& scheme) {
  static const std::regex pattern("[a-z][a-z0-9+.-]*");
  return std::regex_match(scheme, pattern) && scheme != "http" && scheme != "https" &&
         scheme != "urn";
}

bool AppAuthBroker::isLoopbackRedirect(const Url& url) {
  return url.scheme == "http" && (url.host == "127.0.0.1" || url.host == "localhost");
}

std::string AppAuthBroker::authorize(const std::string& authorizationUrl,
                                     const std::string& redirectUrl, std::chrono::seconds timeout) {
  return authorizeCancellable(authorizationUrl, redirectUrl, timeout, nullptr);
}

std::string AppAuthBroker::authorizeCancellable(const std::string& authorizationUrl,
                                                const std::string& redirectUrl,
                                                std::chrono::seconds timeout,
                                                const std::shared_ptr<CancellationSignal>& cancel) {
  if (cancel && cancel->isCancelled()) throw AuthCancelled("Sign-in was cancelled");
  const auto redirect = Url::parse(redirectUrl);
  if (redirect && isLoopbackRedirect(*redirect)) {
    return viaRelay(authorizationUrl, *redirect, timeout, cancel);
  }
  // No web-authentication session here: a custom-scheme callback is not caught by anything, so
  // the user pastes the address the browser ended on, as for every other redirect.
  return viaPaste(authorizationUrl, redirectUrl);
}

std::string AppAuthBroker::viaRelay(const std::string& authorizationUrl, const Url& redirect,
                                    std::chrono::seconds timeout,
                                    const std::shared_ptr<CancellationSignal>& cancel) {
  RelayAcceptance accept;
  if (auto marker = expectedMarker(authorizationUrl)) {
    accept = [marker = *marker](const QueryParameters& query) {
      for (const auto& [key, value] : query) {
        if (key == marker.first && value == marker.second) return true;
      }
      return false;
    };
  }
  // No target: nothing here receives the custom scheme, so the relay keeps the answer itself and
  // tells the browser that the tab can be closed.
  std::shared_ptr<LoopbackRelay> relay = options_.startRelay(redirect, "", std::move(accept));
  std::weak_ptr<LoopbackRelay> weak = relay;
  const auto stopWatching = options_.watchForeground([weak] {
    if (auto live = weak.lock()) live->restart();
  });
  struct Cleanup {
    std::function<void()> stopWatching;
    std::shared_ptr<LoopbackRelay> relay;
    std::function<void()> hideAddress{};
    ~Cleanup() {
      if (hideAddress) hideAddress();
      if (stopWatching) stopWatching();
      relay->close();
    }
  } cleanup{stopWatching, relay};

  // Given up by the user from the shown address.
  auto gaveUp = std::make_shared<std::atomic<bool>>(false);
  if (!open_(authorizationUrl)) {
    cleanup.hideAddress = options_.showAddress(authorizationUrl, [gaveUp] { *gaveUp = true; });
  }
  const Clock clock = options_.clock;
  const Timestamp deadline = clock() + timeout;
  const auto cancelled = [&] { return *gaveUp || (cancel && cancel->isCancelled()); };
  const auto received =
      relay->waitForAnswer([&] { return clock() >= deadline || cancelled(); }, options_.tick);
  if (!received && cancelled()) throw AuthCancelled("Sign-in was cancelled");
  if (!received) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout).count();
    throw OAuthException("The sign-in did not come back within " + std::to_string(minutes) +
                         (minutes == 1 ? " minute" : " minutes") + ". Try again.");
  }
  Url answer = redirect;
  if (const auto got = Url::parse(*received)) {
    if (got->query && !got->query->empty()) answer.query = got->query;
    if (got->fragment && !got->fragment->empty()) answer.fragment = got->fragment;
  }
  return answer.toString();
}

std::string AppAuthBroker::viaPaste(const std::string& authorizationUrl,
                                    const std::string& redirectUrl) {
  PasteCodeAuthBroker paste([this](const std::string& url, const std::string& redirect) {
    // Without a browser the user is told so and given the address, not sent to look for a
    // page that never opened.
    const bool opened = open_(url);
    return paste_(redirect, opened ? std::nullopt : std::optional<std::string>(url));
  });
  return paste.authorize(authorizationUrl, redirectUrl);
}

}  // namespace tolvara
