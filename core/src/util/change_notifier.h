// A payload-free change notification: the stores fire it after each change they save, and the
// screens and cloud sync listen. Thread-safe; listeners run on the thread that fires.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tolvara {

class ChangeNotifier {
 public:
  using Listener = std::function<void()>;

  // Unsubscribes when destroyed; may outlive its notifier. Once `cancel` or the destructor has
  // returned, the listener is not running and is never called again. A listener may cancel
  // its own subscription (it is not waited for); cancelling from another thread waits for
  // calls in progress, so a listener must not wait for a thread that is cancelling it.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();
    void cancel();

   private:
    friend class ChangeNotifier;
    struct State;
    Subscription(std::weak_ptr<State> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<State> state_;
    std::uint64_t id_ = 0;
  };

  ChangeNotifier();

  // The listener hears every notification fired after this call, none from before it.
  [[nodiscard]] Subscription subscribe(Listener listener);

  // Calls every listener subscribed at this moment, outside any lock, so a listener may read
  // the store or subscribe again. A listener that throws does not keep the others from hearing.
  void notify() const;

 private:
  struct Entry;
  std::shared_ptr<Subscription::State> state_;
};

}  // namespace tolvara
