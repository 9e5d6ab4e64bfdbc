#include "util/change_notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace tolvara {
namespace {

TEST(ChangeNotifierTest, NotifiesCurrentListenersOnly) {
  ChangeNotifier notifier;
  int first = 0;
  int late = 0;
  auto a = notifier.subscribe([&] { ++first; });
  notifier.notify();
  auto b = notifier.subscribe([&] { ++late; });
  notifier.notify();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(late, 1);
  a.cancel();
  notifier.notify();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(late, 2);
}

TEST(ChangeNotifierTest, ListenersMayResubscribeAndAThrowingOneDoesNotSilenceOthers) {
  ChangeNotifier notifier;
  int heard = 0;
  std::optional<ChangeNotifier::Subscription> extra;
  auto thrower = notifier.subscribe([] { throw std::runtime_error("listener failed"); });
  auto nested = notifier.subscribe([&] {
    ++heard;
    if (!extra) extra = notifier.subscribe([&] { ++heard; });
  });
  EXPECT_NO_THROW(notifier.notify());
  EXPECT_EQ(heard, 1);
  notifier.notify();
  EXPECT_EQ(heard, 3);
}

TEST(ChangeNotifierTest, ASubscriptionMayOutliveItsNotifier) {
  ChangeNotifier::Subscription subscription;
  {
    ChangeNotifier notifier;
    subscription = notifier.subscribe([] {});
  }
  subscription.cancel();  // nothing left to unsubscribe from
  SUCCEED();
}

// A notifier firing on another thread while subscriptions come and go: once a subscription's
// destructor returns, its listener must neither be running nor start again, because the state
// it captured is about to be destroyed.
TEST(ChangeNotifierTest, AListenerNeverRunsAfterItsSubscriptionWasDestroyed) {
  ChangeNotifier notifier;
  std::atomic<bool> stop{false};
  std::atomic<int> lateCalls{0};
  std::thread firing([&] {
    while (!stop) notifier.notify();
  });
  for (int round = 0; round < 2000; ++round) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    {
      auto subscription = notifier.subscribe([&lateCalls, flag = alive.get()] {
        if (!*flag) ++lateCalls;
        std::this_thread::yield();  // widen the window between start and end of a call
        if (!*flag) ++lateCalls;
      });
      std::this_thread::yield();
    }
    *alive = false;
  }
  stop = true;
  firing.join();
  EXPECT_EQ(lateCalls, 0);
}

TEST(ChangeNotifierTest, AListenerMayCancelItselfAndOthersWithoutDeadlock) {
  ChangeNotifier notifier;
  int selfCalls = 0;
  int otherCalls = 0;
  std::optional<ChangeNotifier::Subscription> self;
  std::optional<ChangeNotifier::Subscription> other;
  self = notifier.subscribe([&] {
    ++selfCalls;
    self.reset();   // its own subscription, from inside the call
    other.reset();  // a later listener of the same notification
  });
  other = notifier.subscribe([&] { ++otherCalls; });
  notifier.notify();
  notifier.notify();
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(otherCalls, 0);
}

}  // namespace
}  // namespace tolvara
