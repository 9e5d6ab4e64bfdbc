#include "util/cancellation_signal.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "util/publish_pause_signal.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

// Generous bound that only keeps a broken wake-up from hanging the test run.
constexpr auto kHangGuard = 10s;

TEST(CancellationSignal, CancelIsOneShotAndIdempotent) {
  CancellationSignal signal;
  EXPECT_FALSE(signal.isCancelled());
  EXPECT_NO_THROW(signal.throwIfCancelled());
  signal.cancel();
  EXPECT_NO_THROW(signal.cancel());
  EXPECT_TRUE(signal.isCancelled());
  try {
    signal.throwIfCancelled();
    FAIL() << "expected a cancellation";
  } catch (const OperationCancelledException& e) {
    EXPECT_STREQ(e.what(), "The operation was cancelled");
    EXPECT_FALSE(e.betweenAttempts());
  }
}

TEST(CancellationSignal, TwoSharedInstancesWithTheSameText) {
  const auto& during = OperationCancelledException::instance(false);
  const auto& between = OperationCancelledException::instance(true);
  EXPECT_EQ(&during, &OperationCancelledException::instance(false));
  EXPECT_TRUE(between.betweenAttempts());
  EXPECT_FALSE(during.betweenAttempts());
  EXPECT_STREQ(between.what(), during.what());
}

TEST(CancellationSignal, WaitEndsAtOnceWhenAlreadyCancelled) {
  CancellationSignal signal;
  signal.cancel();
  EXPECT_TRUE(signal.waitFor(1h));
}

TEST(CancellationSignal, WaitWithoutCancelRunsOut) {
  CancellationSignal signal;
  EXPECT_FALSE(signal.waitFor(10ms));
}

TEST(CancellationSignal, CancelFromAnotherThreadWakesEveryWaiter) {
  CancellationSignal signal;
  auto first = std::async(std::launch::async, [&] { return signal.waitFor(1h); });
  auto second = std::async(std::launch::async, [&] { return signal.waitFor(1h); });
  std::this_thread::sleep_for(20ms);
  signal.cancel();
  ASSERT_EQ(first.wait_for(kHangGuard), std::future_status::ready);
  ASSERT_EQ(second.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

TEST(CancellationSignal, RegistrationRunsOnceAndNotAfterRemoval) {
  CancellationSignal signal;
  int fired = 0;
  int removedFired = 0;
  auto kept = signal.onCancel([&] { ++fired; });
  {
    auto dropped = signal.onCancel([&] { ++removedFired; });
  }
  signal.cancel();
  signal.cancel();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(removedFired, 0);
  int late = 0;
  auto afterwards = signal.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(PublishPauseSignal, PausesDoNotCountUp) {
  PublishPauseSignal gate;
  EXPECT_FALSE(gate.isPaused());
  gate.resume();  // open gate: nothing happens
  EXPECT_FALSE(gate.isPaused());
  gate.pause();
  gate.pause();
  EXPECT_TRUE(gate.isPaused());
  gate.resume();
  EXPECT_FALSE(gate.isPaused());
}

TEST(PublishPauseSignal, OpenGateDoesNotBlock) {
  PublishPauseSignal gate;
  CancellationSignal cancel;
  EXPECT_NO_THROW(gate.waitUntilOpen(&cancel));
  EXPECT_NO_THROW(gate.waitUntilOpen());
}

TEST(PublishPauseSignal, ResumeWakesWaiters) {
  PublishPauseSignal gate;
  gate.pause();
  CancellationSignal cancel;
  auto waiter = std::async(std::launch::async, [&] { gate.waitUntilOpen(&cancel); });
  auto plainWaiter = std::async(std::launch::async, [&] { gate.waitUntilOpen(); });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout);
  gate.resume();
  ASSERT_EQ(waiter.wait_for(kHangGuard), std::future_status::ready);
  ASSERT_EQ(plainWaiter.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_NO_THROW(waiter.get());
}

TEST(PublishPauseSignal, CancelWhilePausedWakesWithCancellation) {
  PublishPauseSignal gate;
  gate.pause();
  CancellationSignal cancel;
  auto waiter = std::async(std::launch::async, [&] { gate.waitUntilOpen(&cancel); });
  std::this_thread::sleep_for(20ms);
  cancel.cancel();
  ASSERT_EQ(waiter.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_THROW(waiter.get(), OperationCancelledException);
  EXPECT_TRUE(gate.isPaused());
}

TEST(PublishPauseSignal, AlreadyCancelledRunDoesNotWaitAtClosedGate) {
  PublishPauseSignal gate;
  gate.pause();
  CancellationSignal cancel;
  cancel.cancel();
  EXPECT_THROW(gate.waitUntilOpen(&cancel), OperationCancelledException);
}

}  // namespace
}  // namespace tolvara
