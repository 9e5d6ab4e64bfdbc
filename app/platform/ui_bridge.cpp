#include "platform/ui_bridge.h"

namespace tolvara {

namespace {

std::mutex& bridgeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<UiBridge>& bridgeSlot() {
  static std::shared_ptr<UiBridge> bridge = std::make_shared<HeadlessUiBridge>();
  return bridge;
}

}  // namespace

std::function<void()> UiBridge::showSignInAddress(const std::string&, std::function<void()>) {
  return [] {};
}

std::shared_ptr<UiBridge> UiBridge::instance() {
  std::lock_guard lock(bridgeMutex());
  return bridgeSlot();
}

void UiBridge::install(std::shared_ptr<UiBridge> bridge) {
  std::lock_guard lock(bridgeMutex());
  bridgeSlot() = bridge ? std::move(bridge) : std::make_shared<HeadlessUiBridge>();
}

void UiBridge::reset() {
  install(nullptr);
}

AppHandoffLauncher::AppHandoffLauncher(SkipRecorder recordSkip)
    : recordSkip_(std::move(recordSkip)) {}

HandoffResult AppHandoffLauncher::launch(const HandoffPlan& plan, const ConnectedAccount& account,
                                         const Post& post, const PostVariant& variant) {
  const auto bridge = UiBridge::instance();
  if (!bridge->interactive()) return {HandoffOutcome::deferred, std::nullopt};
  const HandoffAnswer answer = bridge->showHandoff(plan, account, post, variant);
  switch (answer.choice) {
    case HandoffChoice::posted:
      return {HandoffOutcome::launched, std::nullopt};
    case HandoffChoice::later:
      return {HandoffOutcome::deferred, answer.note};
    case HandoffChoice::skip:
      if (recordSkip_) recordSkip_(post.id, account.id);
      return {HandoffOutcome::deferred, answer.note};
  }
  return {HandoffOutcome::deferred, answer.note};
}

std::shared_ptr<PublishHost> createPublishHost() {
  static const std::shared_ptr<PublishHost> host = std::make_shared<NoPublishHost>();
  return host;
}

}  // namespace tolvara
