// Actions on stored posts through the real services: moving, unscheduling with the networks'
// held copies withdrawn, deleting with the notifications, clearing failures without losing
// what is live, completing hand-offs; every failure reaches the caller.
#include <gtest/gtest.h>

#include "scheduler_fixture.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "state/scheduler.h"

namespace tolvara::scheduler_tests {
namespace {

class StoredPostActionsTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    open();
    account("a1", "apinet");
    account("a2", "othernet");
    account("h1", "handnet", PlatformTier::handoff);
    api->onCancelScheduled = [this](const PublishResult&) { ++withdrawn; };
  }
  PostActions& actions() { return *services->composer()->actions(); }

  struct Answer {
    std::optional<Post> post;
    std::exception_ptr error;
    bool done = false;
  };
  Answer wait(const std::function<void(PostActions::Done)>& action) {
    Answer answer;
    action([&](std::optional<Post> post, std::exception_ptr error) {
      answer = {std::move(post), error, true};
    });
    EXPECT_TRUE(waitUntil([&] { return answer.done; }));
    return answer;
  }
  std::exception_ptr deleted(const Post& post, bool force) {
    std::optional<std::exception_ptr> result;
    actions().deletePost(post, force, [&](std::exception_ptr error) { result = error; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(nullptr);
  }
  Post heldPost(const std::string& id, std::chrono::microseconds heldFor) {
    Post p = post(id, {"a1"}, PostStatus::scheduled, clock.now() + heldFor);
    p.targets[0].status = TargetStatus::heldByPlatform;
    p.targets[0].result = PublishResult::scheduled("remote-1", clock.now() + heldFor);
    store(p);
    return p;
  }
  static PostTarget failedTarget(const std::string& accountId) {
    PostTarget t;
    t.accountId = accountId;
    t.status = TargetStatus::failed;
    PublishError error;
    error.message = "The server refused it.";
    t.result = PublishResult::failure(error);
    return t;
  }
  int withdrawn = 0;
};

TEST_F(StoredPostActionsTest, RescheduleAndUnscheduleKeepTheReminderInStep) {
  Post p = post("p", {"a1", "h1"}, PostStatus::scheduled, clock.now() + std::chrono::hours(1));
  store(p);
  const auto moved =
      wait([&](auto done) { actions().reschedule(p, clock.now() + std::chrono::hours(2), done); });
  ASSERT_TRUE(moved.post) << "failed";
  EXPECT_EQ(stored("p")->scheduledAt, clock.now() + std::chrono::hours(2));
  EXPECT_EQ(stored("p")->status, PostStatus::scheduled);
  // The hand-off network gets its reminder at the new time.
  ASSERT_TRUE(waitUntil([&] { return notifications.pendingCount() == 1; }));

  const auto draft = wait([&](auto done) { actions().unschedule(*moved.post, done); });
  ASSERT_TRUE(draft.post);
  EXPECT_EQ(stored("p")->status, PostStatus::draft);
  EXPECT_FALSE(stored("p")->scheduledAt);
  EXPECT_TRUE(waitUntil([&] { return notifications.pendingCount() == 0; }));
}

TEST_F(StoredPostActionsTest, AReminderPlanOvertakenByACancelOrByTheStoredPostIsDropped) {
  Post p = post("p", {"h1"}, PostStatus::scheduled, clock.now() + std::chrono::hours(1));
  store(p);
  const auto plan = [&](const Post& copy) {
    auto planned = std::make_shared<bool>(false);
    services->scheduler()->planReminders(copy, [planned](std::exception_ptr) { *planned = true; });
    return planned;
  };
  // Cancelled while its plan is still being worked out: the plan must not bring it back.
  auto planned = plan(p);
  services->scheduler()->cancelReminders(p);
  ASSERT_TRUE(waitUntil([&] { return *planned; }));
  EXPECT_EQ(notifications.pendingCount(), 0);

  // A copy older than the stored post (moved to the drafts meanwhile) plans nothing.
  store(p.copyWith({.clearScheduledAt = true, .status = PostStatus::draft}));
  planned = plan(p);
  ASSERT_TRUE(waitUntil([&] { return *planned; }));
  EXPECT_EQ(notifications.pendingCount(), 0);

  store(p);
  planned = plan(p);
  ASSERT_TRUE(waitUntil([&] { return *planned; }));
  EXPECT_EQ(notifications.pendingCount(), 1);
}

TEST_F(StoredPostActionsTest, NetworkHeldCopiesAreWithdrawnFirstOrNothingChanges) {
  const Post released = heldPost("released", std::chrono::hours(3));
  const auto draft = wait([&](auto done) { actions().unschedule(released, done); });
  ASSERT_TRUE(draft.post);
  EXPECT_EQ(withdrawn, 1);
  EXPECT_EQ(stored("released")->targets[0].status, TargetStatus::pending);
  EXPECT_EQ(stored("released")->status, PostStatus::draft);

  // A network about to publish cannot give its copy back: the action fails with the reason
  // and the post stays as it was.
  const Post busy = heldPost("busy", std::chrono::minutes(1));
  const auto refused = wait([&](auto done) { actions().unschedule(busy, done); });
  ASSERT_TRUE(refused.error);
  try {
    std::rethrow_exception(refused.error);
  } catch (const HeldCopiesException& e) {
    EXPECT_EQ(e.names, std::vector<std::string>{"Apinet"});
    EXPECT_NE(std::string(e.what()).find("Apinet still holds a scheduled copy"), std::string::npos);
  }
  EXPECT_EQ(stored("busy")->status, PostStatus::scheduled);

  EXPECT_TRUE(deleted(busy, false));
  EXPECT_TRUE(stored("busy"));
  EXPECT_FALSE(deleted(busy, true));  // forced: the local post goes
  EXPECT_FALSE(stored("busy"));
}

TEST_F(StoredPostActionsTest, DeleteWithdrawsTheNotificationsOfThePost) {
  Post p = post("p", {"h1"}, PostStatus::scheduled, clock.now() + std::chrono::hours(1));
  store(p);
  services->scheduler()->planReminders(p);
  ASSERT_TRUE(waitUntil([&] { return notifications.pendingCount() == 1; }));
  EXPECT_FALSE(deleted(p, false));
  EXPECT_FALSE(stored("p"));
  const auto cancelled = notifications.cancelledPosts();
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "p"), cancelled.end());
  EXPECT_TRUE(waitUntil([&] { return notifications.pendingCount() == 0; }));
}

TEST_F(StoredPostActionsTest, ClearFailedDeletesOnlyWhatNeverWentLive) {
  bool saved = false;
  services->saveSettings(
      services->settings().copyWith(
          {.publishedPostRetention = PublishedPostRetention::retainIndefinitely}),
      [&](const auto&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));

  Post nothing = post("nothing", {"a1", "a2"}, PostStatus::failed);
  nothing.targets = {failedTarget("a1"), failedTarget("a2")};
  Post partly = post("partly", {"a1", "a2"}, PostStatus::partial);
  partly.targets = {failedTarget("a1"), failedTarget("a2")};
  partly.targets[1].status = TargetStatus::published;
  partly.targets[1].result = PublishResult::ok("live-1");
  // Every target failed, but one thread is half up and can resume: its ids are the only
  // record of what that network shows.
  Post halfThread = post("half", {"a1", "a2"}, PostStatus::failed);
  halfThread.targets = {failedTarget("a1"), failedTarget("a2")};
  PublishError broken;
  broken.message = "Part 2 of 3 failed.";
  halfThread.targets[0].result = PublishResult::partialFailure(
      broken, "t-1", std::nullopt, {.threadRemoteIds = {"t-1"}, .resumable = true});
  Post running = post("running", {"a1"}, PostStatus::failed);
  running.targets = {failedTarget("a1")};
  for (const auto& p : {nothing, partly, halfThread, running}) store(p);
  services->activePublishing()->begin("running", std::make_shared<CancellationSignal>());

  std::optional<ClearedFailures> counts;
  std::exception_ptr error;
  actions().clearFailed({nothing, partly, halfThread, running},
                        [&](ClearedFailures c, std::exception_ptr e) {
                          counts = c;
                          error = e;
                        });
  ASSERT_TRUE(waitUntil([&] { return counts.has_value(); }));
  EXPECT_FALSE(error);
  EXPECT_EQ(counts->deleted, 1);
  EXPECT_EQ(counts->cleared, 2);
  EXPECT_FALSE(stored("nothing"));
  EXPECT_EQ(stored("partly")->targets[0].status, TargetStatus::skipped);
  EXPECT_EQ(stored("partly")->targets[1].status, TargetStatus::published);
  ASSERT_TRUE(stored("half"));
  EXPECT_EQ(stored("half")->targets[0].status, TargetStatus::skipped);
  EXPECT_EQ(stored("half")->targets[0].result->allRemoteIds(), std::vector<std::string>{"t-1"});
  EXPECT_EQ(stored("running")->targets[0].status, TargetStatus::failed);
}

TEST_F(StoredPostActionsTest, HandOffsAreConfirmedOrReopened) {
  Post p = post("p", {"a1", "h1"}, PostStatus::partial);
  p.targets[0].status = TargetStatus::published;
  p.targets[0].result = PublishResult::ok("r1");
  p.targets[1].status = TargetStatus::awaitingHandoff;
  store(p);

  const auto reopened = wait([&](auto done) { actions().markHandedOff("p", "h1", false, done); });
  ASSERT_TRUE(reopened.post);
  EXPECT_EQ(reopened.post->targets[1].status, TargetStatus::awaitingHandoff);

  const auto confirmed = wait([&](auto done) { actions().markHandedOff("p", "h1", true, done); });
  ASSERT_TRUE(confirmed.post);
  EXPECT_EQ(confirmed.post->targets[1].status, TargetStatus::handedOff);
  // Complete now, so the default retention lets it go.
  EXPECT_TRUE(waitUntil([&] { return !stored("p"); }));

  const auto missing = wait([&](auto done) { actions().markHandedOff("gone", "h1", true, done); });
  EXPECT_FALSE(missing.post);
  EXPECT_TRUE(missing.error) << "a failure reaches the caller";
}

}  // namespace
}  // namespace tolvara::scheduler_tests
