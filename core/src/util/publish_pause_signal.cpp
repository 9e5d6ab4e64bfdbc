#include "util/publish_pause_signal.h"

#include <optional>

namespace tolvara {

void PublishPauseSignal::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void PublishPauseSignal::resume() {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  paused_ = false;
  changed_.notify_all();
}

bool PublishPauseSignal::isPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void PublishPauseSignal::waitUntilOpen(const CancellationSignal* cancellation) const {
  std::optional<CancellationSignal::Registration> wake;
  if (cancellation) {
    // Taking our lock before notifying keeps the wake-up from slipping between the waiter's
    // test of the predicate and its sleep.
    wake.emplace(cancellation->onCancel([this] {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    }));
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !paused_ || (cancellation && cancellation->isCancelled()); });
  }
  wake.reset();
  if (cancellation) cancellation->throwIfCancelled();
}

}  // namespace tolvara
