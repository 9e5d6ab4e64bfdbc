// Holds the first caller at a point of a run until the test releases it, so that a second
// request meets a run that is under way, whatever the machine's speed.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tolvara::testing {

class HeldGate {
 public:
  // Only the first caller is held: a second run that got through must not hang the test, and
  // the test sees what it sent.
  void enterAndWait() {
    std::unique_lock lock(mutex_);
    if (entered_) return;
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  [[nodiscard]] bool entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  void waitEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

}  // namespace tolvara::testing
