// The application's cloud sync driver. Until the sync engine is wired here it never starts an
// engine: it keeps its running state and hears the calls the services make.
#pragma once

#include <atomic>

namespace tolvara {

class CloudSync {
 public:
  // Starts syncing when a sync is configured on this device.
  void start() { started_ = !disposed_; }
  // A settings save that may change the sync set-up.
  void settingsChanged() { ++settingsChanges_; }
  void dispose() {
    disposed_ = true;
    started_ = false;
  }
  // Whether a sync engine exists (sync is configured on this device).
  [[nodiscard]] bool hasEngine() const { return false; }
  [[nodiscard]] bool started() const { return started_; }
  // False while sync still waits for media of this post to arrive here; with no sync engine
  // there is nothing to wait for.
  [[nodiscard]] bool mayPublish(const std::string& /*postId*/) const { return true; }
  [[nodiscard]] int settingsChanges() const { return settingsChanges_; }

 private:
  std::atomic<bool> started_{false};
  std::atomic<bool> disposed_{false};
  std::atomic<int> settingsChanges_{0};
};

}  // namespace tolvara
