#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <mutex>

#include "composer/composer_fixture.h"
#include "state/composer/post_actions.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using namespace std::chrono_literals;
using testing_support::waitUntil;

const Timestamp kActionsNow = Timestamp{} + std::chrono::hours(24 * 20000);

class PostActionsTest : public ::testing::Test {
 protected:
  ComposerWorld world;
  std::shared_ptr<InMemoryPostRepository> posts = std::make_shared<InMemoryPostRepository>();
  std::shared_ptr<InMemoryAccountRepository> accountStore =
      std::make_shared<InMemoryAccountRepository>();
  std::unique_ptr<ComposerNotifier> composer;
  std::unique_ptr<PostActions> actions;
  std::mutex mutex;
  std::vector<std::string> events;  // what the networks were asked, in order
  std::vector<std::string> logged;
  std::function<ReleaseOutcome(const std::string&)> release = [](const std::string&) {
    return ReleaseOutcome{};
  };
  std::function<Post(const std::string&)> delegateHook;
  int reminderPlans = 0;
  int reminderCancels = 0;

  void SetUp() override {
    world.accounts = {account("f", "feedy"), account("d", "discord"), account("c", "chatty")};
    for (const auto& a : world.accounts) accountStore->upsert(a);
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    PostActionsServices services;
    services.posts = posts;
    services.accounts = accountStore;
    services.registry = world.registry;
    services.composer = composer.get();
    services.settings = [this] { return world.settings; };
    services.accountList = [this] { return world.accounts; };
    services.delegateSchedules = [this](const std::string& id) {
      if (delegateHook) return delegateHook(id);
      note("delegate " + id);
      return *posts->get(id);
    };
    services.releaseSchedules = [this](const std::string& id,
                                       const std::optional<std::set<std::string>>&) {
      note("release " + id);
      return release(id);
    };
    services.planReminders = [this](const Post&) { ++reminderPlans; };
    services.cancelReminders = [this](const Post&) { ++reminderCancels; };
    services.clock = [] { return kActionsNow; };
    services.scheduleClock = [] { return kActionsNow; };
    services.log = Logger("post-actions", [this](LogLevel, std::string_view, std::string_view m,
                                                 const std::exception*) {
      std::lock_guard lock(mutex);
      logged.emplace_back(m);
    });
    actions = std::make_unique<PostActions>(std::move(services));
  }
  // Hand-overs still running use this fixture.
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
  void note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> eventsSoFar() {
    std::lock_guard lock(mutex);
    return events;
  }

  struct Outcome {
    std::optional<Post> post;
    std::exception_ptr error;
  };
  Outcome run(void (PostActions::*action)(PostActions::Done)) {
    std::optional<Outcome> outcome;
    (actions.get()->*action)([&](std::optional<Post> post, std::exception_ptr error) {
      outcome = Outcome{std::move(post), error};
    });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Outcome{});
  }
  template <typename E>
  static std::optional<E> errorAs(const Outcome& outcome) {
    try {
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  Post storedPost(std::string id, PostStatus status) {
    Post post;
    post.id = std::move(id);
    post.text = "Stored";
    post.status = status;
    post.createdAt = kActionsNow - 24h;
    post.updatedAt = kActionsNow - 24h;
    post.targets = {PostTarget{.accountId = "f"}, PostTarget{.accountId = "c"}};
    return post;
  }
};

TEST_F(PostActionsTest, ScheduleNeedsEveryTargetAMinuteAhead) {
  struct Case {
    std::chrono::seconds ahead;
    bool passes;
  } cases[] = {{60s, true}, {59s, false}, {-3600s, false}};
  for (const auto& c : cases) {
    composer->selectAccounts({"f"});
    composer->setText("Later");
    composer->setSchedule(kActionsNow + c.ahead);
    const auto before = posts->all().size();
    const Outcome outcome = run(&PostActions::schedule);
    EXPECT_EQ(outcome.post.has_value(), c.passes) << c.ahead.count();
    if (!c.passes) {
      EXPECT_TRUE(errorAs<SchedulePassedException>(outcome));
      EXPECT_EQ(posts->all().size(), before) << "nothing stored";
    } else {
      EXPECT_EQ(outcome.post->status, PostStatus::scheduled);
      // Planned on saving, and again once the hand-over settles, which may already have run.
      EXPECT_GE(reminderPlans, 1);
      ASSERT_TRUE(waitUntil([&] { return !actions->delegating(outcome.post->id); }));
      EXPECT_EQ(eventsSoFar(), std::vector<std::string>{"delegate " + outcome.post->id});
    }
    composer->reset();
  }
}

TEST_F(PostActionsTest, DraftOfANewPostGetsATimeOrderedIdAndMentionDefaults) {
  world.settings.discordMentionEveryone = true;
  composer->selectAccounts({"f", "d"});
  composer->setText("Hello");
  const Outcome outcome = run(&PostActions::saveDraft);
  ASSERT_TRUE(outcome.post);
  EXPECT_EQ(outcome.post->id.size(), 36u);
  EXPECT_EQ(outcome.post->id[14], '7');
  EXPECT_EQ(outcome.post->status, PostStatus::draft);
  EXPECT_EQ(reminderCancels, 1);
  EXPECT_EQ(posts->get(outcome.post->id), outcome.post);
  EXPECT_EQ(outcome.post->targetFor("d")->overrides.extra["mentionEveryone"], true);
  EXPECT_FALSE(outcome.post->targetFor("f")->overrides.extra.contains("mentionEveryone"));

  // A choice the target already holds is never overwritten.
  PostTarget own{.accountId = "d"};
  own.overrides.extra["mentionEveryone"] = false;
  EXPECT_EQ(withMentionDefault(own, "discord", world.settings), own);
}

TEST_F(PostActionsTest, EditingKeepsWhatAlreadyWentOutAndSkipsItsTime) {
  Post stored = storedPost("p1", PostStatus::scheduled);
  stored.targets[0].status = TargetStatus::published;
  stored.targets[0].result = PublishResult::ok("remote-1");
  stored.targets[0].attempts = 1;
  stored.targets[0].overrides.scheduledAt = kActionsNow - 1h;  // already past: not checked again
  stored.targets[1].overrides.scheduledAt = kActionsNow + 2h;
  posts->upsert(stored);
  composer->load(stored);
  composer->setText("Edited");
  const Outcome outcome = run(&PostActions::schedule);
  ASSERT_TRUE(outcome.post) << (outcome.error ? "failed" : "");
  EXPECT_EQ(outcome.post->id, "p1");
  EXPECT_EQ(outcome.post->createdAt, kActionsNow - 24h);
  const auto published = outcome.post->targetFor("f");
  EXPECT_EQ(published->status, TargetStatus::published);
  EXPECT_EQ(published->result, stored.targets[0].result);
  EXPECT_EQ(published->attempts, 1);
  EXPECT_EQ(outcome.post->targetFor("c")->status, TargetStatus::pending);
  EXPECT_EQ(outcome.post->text, "Edited");
}

TEST_F(PostActionsTest, PostThatWentOutBeforeTheSaveIsNotOverwritten) {
  Post stored = storedPost("p1", PostStatus::draft);
  posts->upsert(stored);
  composer->load(stored);
  composer->setText("My changes");
  stored.status = PostStatus::published;
  posts->upsert(stored);  // published meanwhile
  const Outcome outcome = run(&PostActions::saveDraft);
  ASSERT_TRUE(outcome.post);
  EXPECT_NE(outcome.post->id, "p1");
  EXPECT_EQ(outcome.post->text, "My changes");
  EXPECT_EQ(posts->get("p1"), stored);
}

TEST_F(PostActionsTest, HeldCopiesThatStayStopTheSaveWithACleanedDetail) {
  world.accounts.push_back(account("gone", "feedy"));
  Post stored = storedPost("p1", PostStatus::scheduled);
  stored.targets[0].status = TargetStatus::heldByPlatform;
  stored.targets.push_back(PostTarget{.accountId = "gone", .status = TargetStatus::heldByPlatform});
  posts->upsert(stored);
  struct Case {
    std::vector<std::string> failing;
    std::string message;
  } cases[] = {
      {{"f"},
       "Feedy still holds a scheduled copy that TOLVARA could not remove (failed calling "
       "https://api.example.com now). Try again when you are online, or delete it on that site."},
      {{"f", "gone"},
       "Feedy, A removed account still hold a scheduled copy that TOLVARA could not remove "
       "(failed calling https://api.example.com now). Try again when you are online, or delete "
       "it on those sites."},
  };
  for (const auto& c : cases) {
    release = [&](const std::string&) {
      ReleaseOutcome outcome;
      for (const auto& id : c.failing) {
        PublishError error;
        error.message = "failed calling https://api.example.com/v1/delete?access_token=s3cret now";
        outcome.failures.emplace_back(id, error);
      }
      return outcome;
    };
    composer->load(stored);
    composer->setText("Changed");
    const Outcome outcome = run(&PostActions::saveDraft);
    const auto error = errorAs<HeldCopiesException>(outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), c.message);
    EXPECT_EQ(error->detail.find("s3cret"), std::string::npos);
    EXPECT_EQ(posts->get("p1"), stored) << "nothing written";
  }
}

TEST_F(PostActionsTest, WithdrawalWaitsForTheRunningHandOver) {
  Post stored = storedPost("p1", PostStatus::scheduled);
  stored.targets[0].status = TargetStatus::heldByPlatform;
  posts->upsert(stored);
  std::atomic<bool> letGo{false};
  delegateHook = [&](const std::string& id) {
    note("delegate started " + id);
    while (!letGo) QThread::msleep(5);
    // The network now holds the copy.
    Post held = *posts->get(id);
    held.targets[0].status = TargetStatus::heldByPlatform;
    posts->upsert(held);
    note("delegate finished " + id);
    return held;
  };
  composer->load(stored);
  composer->setSchedule(kActionsNow + 2h);
  ASSERT_TRUE(run(&PostActions::schedule).post);  // its own withdrawal comes first
  ASSERT_TRUE(waitUntil([&] { return eventsSoFar().size() == 2; }));
  EXPECT_TRUE(actions->delegating("p1"));

  std::optional<Outcome> second;
  composer->setText("again");
  actions->schedule([&](std::optional<Post> post, std::exception_ptr error) {
    second = Outcome{std::move(post), error};
  });
  QThread::msleep(50);
  EXPECT_EQ(eventsSoFar().size(), 2u) << "the second withdrawal has not started";
  letGo = true;
  ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
  const auto events = eventsSoFar();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "release p1");
  EXPECT_EQ(events[1], "delegate started p1");
  EXPECT_EQ(events[2], "delegate finished p1");
  EXPECT_EQ(events[3], "release p1");
  letGo = true;
  EXPECT_TRUE(waitUntil([&] { return !actions->delegating("p1"); }));
}

TEST_F(PostActionsTest, FailedHandOverIsOnlyLogged) {
  delegateHook = [](const std::string&) -> Post {
    throw std::runtime_error("failed calling https://api.example.com/x?token=abc");
  };
  composer->selectAccounts({"f"});
  composer->setText("Later");
  composer->setSchedule(kActionsNow + 1h);
  const Outcome outcome = run(&PostActions::schedule);
  ASSERT_TRUE(outcome.post);
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return !logged.empty();
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(logged[0], "Server-side scheduling failed: failed calling https://api.example.com");
}

}  // namespace
}  // namespace tolvara
