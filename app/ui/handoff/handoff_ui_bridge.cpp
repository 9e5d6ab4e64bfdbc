#include "ui/handoff/handoff_ui_bridge.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace tolvara {

// What the worker and the UI thread share: the window (read on the UI thread only) and the
// answers the workers wait for.
struct HandoffUiBridge::Shared {
  QPointer<QWidget> window;
  AppServices* services = nullptr;
  HandoffSheetHooks hooks;
  std::mutex mutex;
  std::condition_variable answered;
  bool gone = false;  // the window went: every question answers "later"
  bool shown = false;
};

namespace {

// Lives on the UI thread beside the window and tells the waiting workers when it goes.
class HandoffWindowWatch : public QObject {
 public:
  HandoffWindowWatch(QWidget* window, std::function<void()> gone)
      : QObject(window), gone_(std::move(gone)) {}
  ~HandoffWindowWatch() override { gone_(); }

 private:
  std::function<void()> gone_;
};

}  // namespace

HandoffUiBridge::HandoffUiBridge(QWidget* window, AppServices& services,
                                 std::shared_ptr<UiBridge> previous, HandoffSheetHooks hooks)
    : shared_(std::make_shared<Shared>()), previous_(std::move(previous)) {
  shared_->window = window;
  shared_->services = &services;
  shared_->hooks = std::move(hooks);
  shared_->shown = window != nullptr;
  std::weak_ptr<Shared> weak = shared_;
  new HandoffWindowWatch(window, [weak] {
    if (auto shared = weak.lock()) {
      std::lock_guard lock(shared->mutex);
      shared->gone = true;
      shared->answered.notify_all();
    }
  });
}

HandoffUiBridge::~HandoffUiBridge() = default;

bool HandoffUiBridge::interactive() const {
  std::lock_guard lock(shared_->mutex);
  return !shared_->gone && shared_->shown;
}

HandoffAnswer HandoffUiBridge::showHandoff(const HandoffPlan& plan, const ConnectedAccount& account,
                                           const Post& post, const PostVariant& variant) {
  struct Question {
    std::optional<HandoffAnswer> answer;
  };
  auto question = std::make_shared<Question>();
  auto shared = shared_;
  const auto ask = [shared, question, plan, account, post, variant] {
    QWidget* window = shared->window;
    if (!window || !shared->services) {
      std::lock_guard lock(shared->mutex);
      question->answer = HandoffAnswer{};
      shared->answered.notify_all();
      return;
    }
    showHandoffSheet(
        window, *shared->services, account, plan, post, variant,
        [shared, question](HandoffAnswer answer) {
          std::lock_guard lock(shared->mutex);
          question->answer = std::move(answer);
          shared->answered.notify_all();
        },
        shared->hooks);
  };
  QObject* context = nullptr;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->gone) return {};
    context = shared->window.data();
  }
  if (!context) return {};
  if (QThread::currentThread() == context->thread()) {
    // Asked on the UI thread itself: nothing may block it, so the answer is "later".
    return {};
  }
  QMetaObject::invokeMethod(context, ask, Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  shared->answered.wait(lock, [&] { return question->answer.has_value() || shared->gone; });
  return question->answer.value_or(HandoffAnswer{});
}

std::optional<std::string> HandoffUiBridge::askPaste(
    const std::string& redirectUri, const std::optional<std::string>& unopenedAddress) {
  return previous_ ? previous_->askPaste(redirectUri, unopenedAddress) : std::nullopt;
}

std::function<void()> HandoffUiBridge::showSignInAddress(const std::string& address,
                                                         std::function<void()> cancel) {
  if (!previous_) return [] {};
  return previous_->showSignInAddress(address, std::move(cancel));
}

void installHandoffUiBridge(QWidget* window, AppServices& services, HandoffSheetHooks hooks) {
  auto previous = UiBridge::instance();
  auto bridge = std::make_shared<HandoffUiBridge>(window, services, previous, std::move(hooks));
  UiBridge::install(bridge);
  std::weak_ptr<UiBridge> installed = bridge;
  QObject::connect(window, &QObject::destroyed, [installed, previous] {
    // Only the bridge this window installed is taken down.
    if (auto current = installed.lock(); current && UiBridge::instance() == current) {
      UiBridge::install(previous);
    }
  });
}

}  // namespace tolvara
