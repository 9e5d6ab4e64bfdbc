// The shell's answer to the services' questions: a sign-in that ends on a local address asks
// for the pasted address here. Hand-offs wait for later until the hand-off sheet answers them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui_bridge.h"

namespace tolvara {

class ShellUiBridge : public UiBridge {
 public:
  // `window` is where the questions show; once it is gone nothing is asked.
  explicit ShellUiBridge(QWidget* window);

  [[nodiscard]] bool interactive() const override;
  HandoffAnswer showHandoff(const HandoffPlan& plan, const ConnectedAccount& account,
                            const Post& post, const PostVariant& variant) override;
  // Blocks the calling worker while the dialog shows on the UI thread.
  std::optional<std::string> askPaste(const std::string& redirectUri,
                                      const std::optional<std::string>& unopenedAddress) override;
  // Shows the address in a window over the shell until the sign-in ends or the user cancels.
  std::function<void()> showSignInAddress(const std::string& address,
                                          std::function<void()> cancel) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace tolvara
