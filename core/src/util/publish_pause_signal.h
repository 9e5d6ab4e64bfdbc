// The gate a publish run is held at while the user is asked something: pause closes it,
// resume opens it. Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>

#include "util/cancellation_signal.h"

namespace tolvara {

class PublishPauseSignal {
 public:
  PublishPauseSignal() = default;
  PublishPauseSignal(const PublishPauseSignal&) = delete;
  PublishPauseSignal& operator=(const PublishPauseSignal&) = delete;

  // Closes the gate; pausing a closed gate changes nothing (pauses do not count up).
  void pause();
  // Opens the gate and wakes every waiter; does nothing when it is open.
  void resume();
  bool isPaused() const;

  // Returns at once when the gate is open; otherwise blocks until it opens or `cancellation`
  // (when given) fires, and then throws OperationCancelledException if it has fired.
  void waitUntilOpen(const CancellationSignal* cancellation = nullptr) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool paused_ = false;
};

}  // namespace tolvara
