// The screens' side of the hand-off question: a publish run on a worker asks, the sheet opens
// on the UI thread over the window, and the worker waits for the answer. Sign-in pastes go to
// the bridge that was there before.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/ui_bridge.h"
#include "ui/handoff/handoff_sheet.h"

namespace tolvara {

class AppServices;

class HandoffUiBridge : public UiBridge {
 public:
  // `window` parents the sheets; its deletion answers every open question with "later".
  HandoffUiBridge(QWidget* window, AppServices& services, std::shared_ptr<UiBridge> previous,
                  HandoffSheetHooks hooks = {});
  ~HandoffUiBridge() override;

  [[nodiscard]] bool interactive() const override;
  HandoffAnswer showHandoff(const HandoffPlan& plan, const ConnectedAccount& account,
                            const Post& post, const PostVariant& variant) override;
  std::optional<std::string> askPaste(const std::string& redirectUri,
                                      const std::optional<std::string>& unopenedAddress) override;
  std::function<void()> showSignInAddress(const std::string& address,
                                          std::function<void()> cancel) override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<UiBridge> previous_;
};

// Installs the bridge while `window` lives, and puts the previous one back afterwards.
void installHandoffUiBridge(QWidget* window, AppServices& services, HandoffSheetHooks hooks = {});

}  // namespace tolvara
