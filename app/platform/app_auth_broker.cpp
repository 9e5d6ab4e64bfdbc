#include "platform/app_auth_broker.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

#include "platform/ui_bridge.h"

namespace tolvara {

AppAuthBroker::AppAuthBroker(UrlOpener open, PastePrompt paste)
    : open_(std::move(open)), paste_(std::move(paste)) {
  if (!open_) {
    open_ = [](const std::string& url) {
      // The desktop services belong to the UI thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [link = QString::fromStdString(url)] { QDesktopServices::openUrl(QUrl(link)); },
          Qt::QueuedConnection);
    };
  }
  if (!paste_) {
    paste_ = [](const std::string& redirectUri) {
      return UiBridge::instance()->askPaste(redirectUri);
    };
  }
}

std::string AppAuthBroker::authorize(const std::string& authorizationUrl,
                                     const std::string& redirectUrl, std::chrono::seconds timeout) {
  PasteCodeAuthBroker paste([this](const std::string& url, const std::string& redirect) {
    open_(url);
    return paste_(redirect);
  });
  return paste.authorize(authorizationUrl, redirectUrl, timeout);
}

}  // namespace tolvara
