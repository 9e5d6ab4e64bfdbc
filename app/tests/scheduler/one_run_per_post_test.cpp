// The application's own entry points against each other over a real workspace: the scheduler's
// pass, the tray's "Publish due posts", the post menu's "Publish now", a target's Retry and the
// composer's "Post now", each started while another one is sending the same post. Whichever
// comes second sends nothing, and the composer keeps what the user typed. The second comes
// while the first is held before its first request, and again once its create has been made.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "publish/post_run_claims.h"
#include "scheduler_fixture.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/scheduler.h"
#include "support/held_gate.h"

namespace tolvara::scheduler_tests {
namespace {

// The first run is held at one point of its create: before its first request, as an upload or
// a container would be, or just after the create, before the outcome is saved.
enum class HoldAt { beforeFirstRequest, afterCreate };

enum class Entry { schedulerPass, trayPublishDue, menuPublishNow, retry, composerPostNow };

const char* nameOf(Entry entry) {
  switch (entry) {
    case Entry::schedulerPass:
      return "scheduler pass";
    case Entry::trayPublishDue:
      return "tray Publish due posts";
    case Entry::menuPublishNow:
      return "post menu Publish now";
    case Entry::retry:
      return "Retry";
    case Entry::composerPostNow:
      return "composer Post now";
  }
  return "";
}

class OneRunPerPostTest : public WorkspaceFixture {
 protected:
  int creates = 0;
  std::mutex createsMutex;
  std::unique_ptr<testing::HeldGate> held;
  HoldAt holdAt = HoldAt::beforeFirstRequest;
  std::exception_ptr refusal;  // what the second entry point answered, when it answers

  int createCount() {
    std::lock_guard lock(createsMutex);
    return creates;
  }

  void prepare() {
    open();
    account("a1", "apinet");
    api->onPublish = [this](const PostVariant&, const ConnectedAccount& a, const AccountSecrets&,
                            AdapterContext& context) {
      if (holdAt == HoldAt::beforeFirstRequest) held->enterAndWait();
      PublishResult result = context.creating("Posting", [&] {
        std::lock_guard lock(createsMutex);
        ++creates;
        return PublishResult::ok("r-" + a.id + std::to_string(creates), {}, context.clock());
      });
      if (holdAt == HoldAt::afterCreate) held->enterAndWait();
      return result;
    };
    // Due a minute ago.
    Post p = post("p1", {"a1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1));
    store(p);
    settlePostList();
  }

  // Starts the entry point; `done` is set when it has answered.
  void start(Entry entry, std::shared_ptr<bool> done) {
    auto answered = [this, done](std::optional<Post>, std::exception_ptr error) {
      if (error) refusal = error;
      *done = true;
    };
    PostActions* actions = services->composer()->actions();
    switch (entry) {
      case Entry::schedulerPass:
      case Entry::trayPublishDue:
        services->scheduler()->runDue(entry == Entry::trayPublishDue,
                                      [done](std::vector<Post>) { *done = true; });
        return;
      case Entry::menuPublishNow:
        actions->publishExisting("p1", {}, answered);
        return;
      case Entry::retry: {
        PublishExistingOptions options;
        options.accountIds = std::set<std::string>{"a1"};
        options.resendUnconfirmed = true;
        actions->publishExisting("p1", options, answered);
        return;
      }
      case Entry::composerPostNow: {
        auto* composer = services->composer()->notifier();
        composer->load(*stored("p1"));
        composer->setText("Edited in the composer");
        actions->publishNow(answered);
        return;
      }
    }
  }
};

TEST_F(OneRunPerPostTest, WhicheverEntryPointComesSecondSendsNothing) {
  const std::vector<Entry> entries{Entry::schedulerPass, Entry::trayPublishDue,
                                   Entry::menuPublishNow, Entry::retry, Entry::composerPostNow};
  for (HoldAt at : {HoldAt::beforeFirstRequest, HoldAt::afterCreate}) {
    for (Entry first : entries) {
      for (Entry second : entries) {
        // The tray's and the timer's passes share the scheduler's own guard; every other pair
        // meets only in the one-run rule.
        SCOPED_TRACE(
            std::string(nameOf(first)) + ", then " + nameOf(second) +
            (at == HoldAt::afterCreate ? " after its create" : " before its first request"));
        holdAt = at;
        creates = 0;
        refusal = nullptr;
        held = std::make_unique<testing::HeldGate>();
        prepare();
        auto firstDone = std::make_shared<bool>(false);
        start(first, firstDone);
        ASSERT_TRUE(waitUntil([&] { return held->entered(); }));
        ASSERT_TRUE(PostRunClaim::held("p1"));
        const std::string textBefore = stored("p1")->text;

        auto secondDone = std::make_shared<bool>(false);
        start(second, secondDone);
        // The second answers without waiting for the first (nothing of it runs).
        ASSERT_TRUE(waitUntil([&] { return *secondDone; }));
        const int madeByFirst = at == HoldAt::afterCreate ? 1 : 0;
        EXPECT_EQ(createCount(), madeByFirst);
        if (second != Entry::schedulerPass && second != Entry::trayPublishDue) {
          EXPECT_TRUE(isPublishRunInProgress(refusal)) << describeError(refusal);
        }
        EXPECT_EQ(stored("p1")->text, textBefore) << "the second request wrote over the post";
        if (second == Entry::composerPostNow) {
          // The edit stays in the composer for the user to post deliberately.
          EXPECT_EQ(services->composer()->notifier()->state().text, "Edited in the composer");
        }

        held->release();
        ASSERT_TRUE(waitUntil([&] { return *firstDone; }));
        ASSERT_TRUE(waitUntil([&] { return !PostRunClaim::held("p1"); }));
        EXPECT_EQ(createCount(), 1) << "the post went out twice";
        services.reset();
        QThreadPool::globalInstance()->waitForDone();
      }
    }
  }
}

}  // namespace
}  // namespace tolvara::scheduler_tests
