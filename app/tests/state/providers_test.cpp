#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "state/providers.h"
#include "support/wait_until.h"
#include "util/change_notifier.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

// A list whose loads fail while `broken` is set: the error shows, the last list stays, loads
// are retried, and a good load clears the error.
TEST(LiveList, FailingLoadShowsAnErrorRetriesAndRecovers) {
  ChangeNotifier changes;
  std::atomic<bool> broken{false};
  std::atomic<int> loads{0};
  std::atomic<int> version{1};
  std::vector<std::string> logged;
  Logger log("posts", [&](LogLevel, std::string_view, std::string_view message,
                          const std::exception*) { logged.emplace_back(message); });
  LiveList<int> list(
      [&]() -> std::vector<int> {
        ++loads;
        if (broken) throw std::runtime_error("posts.json is damaged");
        return {version.load()};
      },
      changes, log);
  ASSERT_TRUE(waitUntil([&] { return list.state().loaded; }));
  EXPECT_EQ(list.items(), std::vector<int>{1});

  broken = true;
  changes.notify();  // a change on another thread's behalf: the list reloads
  ASSERT_TRUE(waitUntil([&] { return list.state().error.has_value(); }));
  EXPECT_EQ(*list.state().error, "posts.json is damaged");
  EXPECT_EQ(list.items(), std::vector<int>{1});  // the last good list stays
  EXPECT_TRUE(list.state().loaded);
  const int afterFirstFailure = loads;
  ASSERT_TRUE(waitUntil([&] { return loads > afterFirstFailure; }, 5000)) << "no retry";
  EXPECT_TRUE(waitUntil([&] { return list.state().failedLoads >= 2; }));
  EXPECT_EQ(logged.size(), 1u) << "repeated failures are not logged every time";

  broken = false;
  version = 2;
  ASSERT_TRUE(waitUntil([&] { return !list.state().error.has_value(); }, 5000));
  EXPECT_EQ(list.items(), std::vector<int>{2});
  EXPECT_EQ(list.state().failedLoads, 0);
}

TEST(LiveList, FirstLoadFailingLeavesNotLoadedWithAnError) {
  ChangeNotifier changes;
  LiveList<int> list([]() -> std::vector<int> { throw std::runtime_error("unreadable"); }, changes,
                     Logger("accounts"));
  ASSERT_TRUE(waitUntil([&] { return list.state().error.has_value(); }));
  EXPECT_FALSE(list.state().loaded);
  EXPECT_TRUE(list.items().empty());
}

TEST(LiveList, OlderResultIsDroppedWhenANewerLoadStarted) {
  ChangeNotifier changes;
  std::atomic<int> calls{0};
  std::atomic<bool> secondDone{false};
  std::atomic<bool> firstDone{false};
  LiveList<int> list(
      [&]() -> std::vector<int> {
        const int call = ++calls;
        if (call == 1) {
          // The first load answers only after the newer one has answered.
          for (int i = 0; i < 500 && !secondDone; ++i) QThread::msleep(10);
          firstDone = true;
        } else {
          secondDone = true;
        }
        return {call};
      },
      changes, Logger("posts"));
  // The reload starts only once the first load runs, so the first call is the older request.
  ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
  list.reload();
  ASSERT_TRUE(waitUntil([&] { return firstDone && list.state().loaded; }));
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(10);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(list.items(), std::vector<int>{2});
}

Post postWith(const std::string& id, PostStatus status, std::optional<Timestamp> at = {}) {
  Post post;
  post.id = id;
  post.status = status;
  post.scheduledAt = at;
  return post;
}

TEST(PostViews, ScheduledEarliestFirstAndOnlyWithATime) {
  const Timestamp nine = *parseTimestamp("2026-03-01T09:00:00Z");
  const Timestamp ten = *parseTimestamp("2026-03-01T10:00:00Z");
  const std::vector<Post> posts{
      postWith("ten", PostStatus::scheduled, ten), postWith("none", PostStatus::scheduled),
      postWith("nine", PostStatus::scheduled, nine), postWith("draft", PostStatus::draft)};
  const auto scheduled = scheduledPosts(posts);
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0].id, "nine");
  EXPECT_EQ(scheduled[1].id, "ten");
  EXPECT_EQ(draftPosts(posts).size(), 1u);
  EXPECT_TRUE(historyPosts(posts).empty());
}

TEST(PostViews, PartlyLiveFailureThatCannotResumeIsNotARetry) {
  PostTarget stuck;
  stuck.accountId = "a";
  stuck.status = TargetStatus::failed;
  PublishError error;
  error.message = "broke off";
  stuck.result = PublishResult::partialFailure(error, "r1");
  ASSERT_TRUE(stuck.isPartlyLive());
  ASSERT_FALSE(stuck.canResume());
  Post post = postWith("p", PostStatus::partial);
  post.targets = {stuck};
  EXPECT_TRUE(failedPosts({post}).empty());
  EXPECT_EQ(needsAttentionPosts({post}).size(), 1u);

  post.targets[0].result = std::nullopt;
  EXPECT_EQ(failedPosts({post}).size(), 1u);
}

TEST(PublishRunNotifier, RunGoesPreparedStartedDoneAndIgnoresOtherPosts) {
  PublishRunNotifier runs;
  runs.prepare();
  const auto prepared = runs.state()->cancellation;
  EXPECT_EQ(runs.start("p1", {"a", "b"}), prepared);
  EXPECT_EQ(runs.state()->progress.size(), 2u);
  runs.progress("a", "Uploading");
  EXPECT_EQ(runs.state()->progress.at("a").status, TargetStatus::publishing);

  runs.fail("other", "boom");
  EXPECT_FALSE(runs.state()->done);
  Post finished = postWith("p1", PostStatus::published);
  PostTarget target;
  target.accountId = "a";
  target.status = TargetStatus::published;
  finished.targets = {target};
  runs.finish(finished);
  EXPECT_TRUE(runs.state()->done);
  runs.fail("p1", "late");
  EXPECT_FALSE(runs.state()->error);
  EXPECT_NE(runs.start("p2", {"a"}), prepared);  // after a finished run: a new signal
}

TEST(PublishRunNotifier, CancelPublishesACancellingCopy) {
  PublishRunNotifier runs;
  int changes = 0;
  QObject::connect(&runs, &PublishRunNotifier::changed, [&] { ++changes; });
  runs.start("p1", {"a"});
  runs.cancel();
  EXPECT_TRUE(runs.state()->cancelling());
  EXPECT_EQ(changes, 2);
}

TEST(ActivePublishingNotifier, HoldsAPostForOneRunAtATime) {
  ActivePublishingNotifier active;
  auto first = std::make_shared<CancellationSignal>();
  auto second = std::make_shared<CancellationSignal>();
  EXPECT_TRUE(active.begin("p", first));
  EXPECT_FALSE(active.begin("p", second)) << "a second run of a post that is running";
  EXPECT_TRUE(active.begin("p", first)) << "the run that holds the post asks again";
  active.end("p", second);  // a refused run ends nothing
  ASSERT_TRUE(active.state().contains("p"));
  active.cancel("p");
  EXPECT_TRUE(first->isCancelled());
  EXPECT_FALSE(second->isCancelled());
  active.end("p", first);
  EXPECT_TRUE(active.state().empty());
  EXPECT_TRUE(active.begin("p", second)) << "the post is free again once its run ended";
}

TEST(SmallNotifiers, SheetCountNeverGoesBelowZeroAndTickCounts) {
  PublishSheetOpenNotifier sheets;
  sheets.closed();
  EXPECT_EQ(sheets.state(), 0);
  sheets.opened();
  sheets.closed();
  EXPECT_EQ(sheets.state(), 0);
  RefreshTick tick;
  tick.bump();
  tick.bump();
  EXPECT_EQ(tick.state(), 2);
}

}  // namespace
}  // namespace tolvara
