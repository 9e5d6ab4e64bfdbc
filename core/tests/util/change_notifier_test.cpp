#include "util/change_notifier.h"

#include <gtest/gtest.h>

#include <optional>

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

}  // namespace
}  // namespace tolvara
