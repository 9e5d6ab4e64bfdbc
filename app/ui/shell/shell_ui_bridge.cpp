#include "ui/shell/shell_ui_bridge.h"

#include <QThread>

#include <atomic>
#include <memory>

#include "ui/shell/first_start_prompts.h"
#include "ui/sign_ins/sign_in_address_dialog.h"

namespace tolvara {

ShellUiBridge::ShellUiBridge(QWidget* window) : window_(window) {}

bool ShellUiBridge::interactive() const {
  return !window_.isNull();
}

HandoffAnswer ShellUiBridge::showHandoff(const HandoffPlan&, const ConnectedAccount&, const Post&,
                                         const PostVariant&) {
  return {HandoffChoice::later, std::nullopt};
}

std::optional<std::string> ShellUiBridge::askPaste(
    const std::string& redirectUri, const std::optional<std::string>& unopenedAddress) {
  QPointer<QWidget> window = window_;
  if (!window) return std::nullopt;
  std::optional<QString> answer;
  const auto ask = [&answer, window, redirectUri, unopenedAddress] {
    if (window)
      answer = showPasteCodeDialog(
          window, QString::fromStdString(redirectUri),
          unopenedAddress ? std::optional(QString::fromStdString(*unopenedAddress)) : std::nullopt);
  };
  if (QThread::currentThread() == window->thread())
    ask();
  else
    QMetaObject::invokeMethod(window, ask, Qt::BlockingQueuedConnection);
  if (!answer) return std::nullopt;
  return answer->toStdString();
}

std::function<void()> ShellUiBridge::showSignInAddress(const std::string& address,
                                                       std::function<void()> cancel) {
  QPointer<QWidget> window = window_;
  if (!window) return [] {};
  // The dialog lives on the UI thread; the sign-in's worker only asks for it and takes it away.
  auto shown = std::make_shared<QPointer<SignInAddressDialog>>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  QMetaObject::invokeMethod(
      window,
      [window, shown, ended, text = QString::fromStdString(address), cancel] {
        if (!window || *ended) return;
        *shown = showSignInAddressDialog(window, text, cancel);
      },
      Qt::QueuedConnection);
  return [window, shown, ended] {
    *ended = true;
    if (!window) return;
    QMetaObject::invokeMethod(
        window,
        [shown] {
          if (*shown) (*shown)->finish();
        },
        Qt::QueuedConnection);
  };
}

}  // namespace tolvara
