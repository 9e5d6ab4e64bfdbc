// What was planned to show later survives a restart: the reminder of a scheduled post and the
// warnings before a sign-in ends are planned again by the next process, and a warning counts as
// given only once it was shown.
#include <gtest/gtest.h>

#include "publish/sign_in_warnings.h"
#include "scheduler_fixture.h"
#include "state/scheduler.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"

namespace tolvara::scheduler_tests {
namespace {

using namespace std::chrono_literals;

class RestartTest : public WorkspaceFixture {
 protected:
  // The next process: a notification service of its own, since the timers of the last one
  // ended with it.
  void restart() {
    laterServer.lastId = 1000;
    later.useBackend(&laterServer);
    later.useClock(clock.clock());
    later.init();
    open(&later);
    services->scheduler()->start();
  }
  bool shownLater(const std::function<bool(const DesktopNotification&)>& match,
                  int timeoutMs = 60000) {
    return waitUntil(
        [&] { return std::any_of(laterServer.shown.begin(), laterServer.shown.end(), match); },
        timeoutMs);
  }
  std::optional<SignInWarningEntry> ledgerOf(const std::string& accountId) {
    const auto ledger = services->core()->warningStore->read();
    const auto it = ledger.entries.find(accountId);
    if (it == ledger.entries.end()) return std::nullopt;
    return it->second;
  }
  void TearDown() override {
    services.reset();
    QThreadPool::globalInstance()->waitForDone();
  }

  RecordingNotifications laterServer;
  NotificationService later;
};

TEST_F(RestartTest, APostReminderPlannedBeforeARestartIsShownAtItsTime) {
  open();
  account("h1", "handnet", PlatformTier::handoff);
  const Post p = post("p", {"h1"}, PostStatus::scheduled, clock.now() + 2s);
  store(p);
  bool planned = false;
  services->scheduler()->planReminders(p, [&](std::exception_ptr) { planned = true; });
  ASSERT_TRUE(waitUntil([&] { return planned; }));
  ASSERT_EQ(notifications.pendingCount(), 1);

  restart();
  ASSERT_TRUE(waitUntil([&] { return later.pendingCount() == 1; }))
      << "the next start plans the reminder again";
  clock.advance(3s);
  EXPECT_TRUE(shownLater([](const auto& n) { return n.title == "Time to post to Handnet"; }));
}

TEST_F(RestartTest, ASignInWarningDueWhileClosedIsShownAfterTheRestart) {
  const Timestamp ends = at("2026-03-10T12:00:00Z");
  const Timestamp sevenDaysBefore = signInWarningMoment(ends, 7);
  ASSERT_GT(sevenDaysBefore, clock.now());
  // Each case: how the warning was left planned before the restart.
  struct Case {
    const char* name;
    std::function<void()> leavePlanned;
  };
  const std::vector<Case> cases{
      {"by a pass of this version",
       [&] {
         services->scheduler()->start();
         ASSERT_TRUE(waitUntil([&] { return ledgerOf("a1").has_value(); }));
       }},
      {"in a ledger an earlier version wrote",
       [&] {
         services->core()->warningStore->update([&](const SignInWarningLedger& ledger) {
           SignInWarningLedger next = ledger;
           next.entries["a1"] = SignInWarningEntry{
               .expiresAt = ends,
               .firstKnownAt = clock.now(),
               .fired = {14},
               .planned = {{7, sevenDaysBefore}, {3, signInWarningMoment(ends, 3)}}};
           return next;
         });
       }},
  };
  const Timestamp start = clock.now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    clock.set(start);
    laterServer.shown.clear();
    open();
    account("a1", "apinet");
    services->signInStatus()->change("a1", [&](const std::optional<SignInStatus>&) {
      SignInStatus status;
      status.accountId = "a1";
      status.expiresAt = ends;
      status.hasConnection = true;
      return std::optional(status);
    });
    c.leavePlanned();
    EXPECT_TRUE(server.shown.empty()) << "nothing is due yet";

    clock.set(sevenDaysBefore + 1min);
    restart();
    EXPECT_TRUE(shownLater(
        [](const auto& n) { return (n.title + n.body).contains(QStringLiteral("Apinet")); }));
    const auto entry = ledgerOf("a1");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->fired.contains(7));
    EXPECT_TRUE(entry->planned.empty()) << "nothing is left to a timer that a restart ends";
    services.reset();
    QThreadPool::globalInstance()->waitForDone();
  }
}

}  // namespace
}  // namespace tolvara::scheduler_tests
