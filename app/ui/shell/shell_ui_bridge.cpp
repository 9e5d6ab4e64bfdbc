#include "ui/shell/shell_ui_bridge.h"

#include <QThread>

#include "ui/shell/first_start_prompts.h"

namespace tolvara {

ShellUiBridge::ShellUiBridge(QWidget* window) : window_(window) {}

bool ShellUiBridge::interactive() const {
  return !window_.isNull();
}

HandoffAnswer ShellUiBridge::showHandoff(const HandoffPlan&, const ConnectedAccount&, const Post&,
                                         const PostVariant&) {
  return {HandoffChoice::later, std::nullopt};
}

std::optional<std::string> ShellUiBridge::askPaste(const std::string& redirectUri) {
  QPointer<QWidget> window = window_;
  if (!window) return std::nullopt;
  std::optional<QString> answer;
  const auto ask = [&answer, window, redirectUri] {
    if (window) answer = showPasteCodeDialog(window, QString::fromStdString(redirectUri));
  };
  if (QThread::currentThread() == window->thread())
    ask();
  else
    QMetaObject::invokeMethod(window, ask, Qt::BlockingQueuedConnection);
  if (!answer) return std::nullopt;
  return answer->toStdString();
}

}  // namespace tolvara
