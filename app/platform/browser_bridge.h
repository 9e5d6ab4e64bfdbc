// The local bridge the companion browser extension talks to. Until the bridge server exists in
// this application it is inert: it never runs and never fills hand-off pages.
#pragma once

#include <atomic>
#include <memory>

namespace tolvara {

class SecretStore;

class BrowserBridge {
 public:
  virtual ~BrowserBridge() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void dispose() = 0;
  [[nodiscard]] virtual bool running() const = 0;
  // Whether the extension can fill hand-off pages now.
  [[nodiscard]] virtual bool canFill() const = 0;
};

// Keeps only its state; serves nothing.
class InertBrowserBridge : public BrowserBridge {
 public:
  void start() override {
    if (!disposed_) running_ = true;
  }
  void stop() override { running_ = false; }
  void dispose() override {
    disposed_ = true;
    running_ = false;
  }
  [[nodiscard]] bool running() const override { return running_; }
  [[nodiscard]] bool canFill() const override { return false; }

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> disposed_{false};
};

// The bridge over its own secret store (the pairing state); `demo` for the demo workspace.
[[nodiscard]] std::shared_ptr<BrowserBridge> createBrowserBridge(
    std::shared_ptr<SecretStore> secrets, bool demo);

}  // namespace tolvara
