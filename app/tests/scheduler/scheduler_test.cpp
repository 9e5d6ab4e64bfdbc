// The scheduler over a real workspace: due posts run once, at their time, in publishing order,
// and each run is announced once; the tray names what waits; a restart settles what a previous
// process left and keeps the results the user has not seen.
#include <gtest/gtest.h>

#include <fstream>

#include "scheduler_fixture.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "state/scheduler.h"
#include "storage/publish_journal.h"

namespace tolvara::scheduler_tests {
namespace {

class SchedulerTest : public WorkspaceFixture {
 protected:
  std::vector<Post> runDue(bool interactive = false) {
    std::optional<std::vector<Post>> ran;
    services->scheduler()->runDue(interactive, [&](std::vector<Post> posts) { ran = posts; });
    EXPECT_TRUE(waitUntil([&] { return ran.has_value(); }));
    // The announcement's account lookup runs on a worker; let it land.
    waitUntil([] { return false; }, 150);
    return ran.value_or(std::vector<Post>{});
  }
  int count(const std::string& title) {
    const auto titles = server.titles();
    return static_cast<int>(std::count(titles.begin(), titles.end(), title));
  }
};

TEST_F(SchedulerTest, DuePostsRunOnceAtTheirTimeInPublishingOrder) {
  open();
  std::vector<std::string> order;
  api->onPublish = [&](const PostVariant&, const ConnectedAccount& a, const AccountSecrets&,
                       AdapterContext& context) {
    order.push_back(a.id);
    return PublishResult::ok("r-" + a.id, {.remoteUrl = "https://api.example/" + a.id},
                             context.clock());
  };
  other->onPublish = api->onPublish;
  // Unlisted accounts go oldest first: "older" before "newer" whatever the target order.
  auto newer = account("newer", "apinet");
  clock.advance(-std::chrono::hours(1));
  account("older", "othernet");
  clock.advance(std::chrono::hours(1));
  store(post("now", {"newer", "older"}, PostStatus::scheduled,
             clock.now() - std::chrono::minutes(1)));
  store(post("later", {"newer"}, PostStatus::scheduled, clock.now() + std::chrono::hours(1)));

  auto ran = runDue();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].id, "now");
  EXPECT_EQ(order, (std::vector<std::string>{"older", "newer"}));
  EXPECT_EQ(ran[0].status, PostStatus::published);
  EXPECT_FALSE(stored("now")) << "complete, so discarded on completion";
  EXPECT_EQ(stored("later")->status, PostStatus::scheduled);
  EXPECT_EQ(count("Posted to 2 networks"), 1);

  // Nothing is due now: nothing is posted twice, nothing announced again.
  EXPECT_TRUE(runDue().empty());
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(count("Posted to 2 networks"), 1);

  clock.advance(std::chrono::hours(1));
  ran = runDue();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].id, "later");
  EXPECT_EQ(order.size(), 3u);
  // Once in the first run's group, once alone now.
  EXPECT_EQ(count("Posted to Apinet"), 2);
}

TEST_F(SchedulerTest, ARunInProgressMakesTheNextOneWait) {
  open();
  account("a1", "apinet");
  store(post("p1", {"a1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1)));
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  api->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext& context) {
    ++calls;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return PublishResult::ok("r1", {}, context.clock());
  };
  std::optional<std::vector<Post>> first;
  services->scheduler()->runDue(false, [&](std::vector<Post> p) { first = p; });
  ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
  EXPECT_TRUE(services->activePublishing()->state().contains("p1"));
  // A tick during the run, or the tray's "publish due posts now", does nothing.
  std::optional<std::vector<Post>> second;
  services->scheduler()->runDue(true, [&](std::vector<Post> p) { second = p; });
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->empty());
  release = true;
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  EXPECT_EQ(first->size(), 1u);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(services->activePublishing()->state().contains("p1"));
}

TEST_F(SchedulerTest, DiscardingKeepsSharedMediaAndStrayFilesGetTheirGrace) {
  open();
  account("a1", "apinet");
  auto file = [&](const std::string& name) {
    const auto path = root / "media" / name;
    std::ofstream(path) << "bytes";
    return path.string();
  };
  auto withMedia = [&](const std::string& id, std::vector<std::string> paths) {
    Post p = post(id, {"a1"}, PostStatus::published);
    p.targets[0].status = TargetStatus::published;
    for (const auto& path : paths) {
      MediaAttachment m;
      m.id = path;
      m.path = path;
      m.mimeType = "image/jpeg";
      p.media.push_back(m);
    }
    store(p);
    return p;
  };
  const auto shared = file("Shared.JPG");
  const auto own = file("own.jpg");
  const Post first = withMedia("first", {shared, own});
  const Post second = withMedia("second", {shared});
  auto discard = [&](const Post& p) {
    bool done = false;
    services->discardPosts({p}, {}, [&](std::exception_ptr) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  };
  discard(first);
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(shared)) << "still named by the second post";
  discard(second);
  EXPECT_FALSE(std::filesystem::exists(shared));

  const auto stray = file("stray.jpg");
  auto sweep = [&] {
    std::optional<int> deleted;
    services->deleteUnreferencedMedia([&](int n, std::exception_ptr) { deleted = n; });
    EXPECT_TRUE(waitUntil([&] { return deleted.has_value(); }));
    return deleted.value_or(-1);
  };
  clock.set(systemClock() + std::chrono::minutes(9));
  EXPECT_EQ(sweep(), 0);
  EXPECT_TRUE(std::filesystem::exists(stray));
  clock.set(systemClock() + std::chrono::minutes(11));
  EXPECT_EQ(sweep(), 1);
  EXPECT_FALSE(std::filesystem::exists(stray));
}

TEST_F(SchedulerTest, ARunThatEndsWhileTheWindowIsInTheTrayIsKeptUnseen) {
  open();
  account("a1", "apinet");
  // Each case: the application's state when the run ends, and whether the result waits unseen.
  // Qt calls a window closed to the tray merely inactive; our own state says hidden.
  struct Case {
    const char* post;
    AppLifecycleState state;
    bool keptUnseen;
  };
  const std::vector<Case> cases{
      {"focused", AppLifecycleState::resumed, false},
      {"shown-without-focus", AppLifecycleState::inactive, false},
      {"in-tray", AppLifecycleState::hidden, true},
      {"suspended", AppLifecycleState::paused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.post);
    services->scheduler()->setLifecycleReader([state = c.state] { return state; });
    store(post(c.post, {"a1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1)));
    ASSERT_EQ(runDue().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return count("Posted to Apinet") > 0; }));
    const bool kept = waitUntil(
        [&] {
          for (const auto& e : services->unseenResults()->read().entries)
            if (e.postId == c.post) return true;
          return false;
        },
        c.keptUnseen ? 5000 : 300);
    EXPECT_EQ(kept, c.keptUnseen);
    server.shown.clear();
  }
}

// "While you were away" names every network of a run to several: the run's summary is kept, not
// the first network's notice.
TEST_F(SchedulerTest, ARunToSeveralNetworksIsKeptUnseenByItsSummary) {
  open();
  account("a1", "apinet");
  account("o1", "othernet");
  services->scheduler()->setLifecycleReader([] { return AppLifecycleState::hidden; });
  store(post("both", {"a1", "o1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1)));
  ASSERT_EQ(runDue().size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !services->unseenResults()->read().entries.empty(); }));
  const auto entry = services->unseenResults()->read().entries.front();
  EXPECT_EQ(entry.postId, "both");
  const std::vector<std::string> lines{"Posted to Apinet", "Posted to Othernet"};
  EXPECT_EQ(entry.lines, lines) << entry.title;
  EXPECT_NE(entry.title, "Posted to Apinet");
}

TEST_F(SchedulerTest, TrayTooltipCountsWhatWaits) {
  open();
  account("a1", "apinet");
  store(post("s1", {"a1"}, PostStatus::scheduled, clock.now() + std::chrono::hours(1)));
  store(post("s2", {"a1"}, PostStatus::scheduled, clock.now() + std::chrono::hours(2)));
  store(post("f1", {"a1"}, PostStatus::failed));
  settlePostList();
  services->scheduler()->updateTrayStatus();
  EXPECT_EQ(services->scheduler()->trayStatus().toStdString(),
            "TOLVARA · 2 scheduled · 1 need you");
}

TEST_F(SchedulerTest, ARestartSettlesWhatTheLastProcessLeftAndKeepsUnseenResults) {
  open();
  account("a1", "apinet");
  // Left publishing by a process that is gone, with no journal entry, three hours ago.
  Post stuck = post("stuck", {"a1"}, PostStatus::publishing);
  stuck.targets[0].status = TargetStatus::publishing;
  stuck.updatedAt = clock.now() - std::chrono::hours(3);
  store(stuck);
  // Recently changed: another process may still be working on it.
  Post recent = post("recent", {"a1"}, PostStatus::publishing);
  recent.updatedAt = clock.now() - std::chrono::minutes(119);
  store(recent);

  open();  // the next start
  bool done = false;
  services->performStartupMaintenance([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto settled = stored("stuck");
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->status, PostStatus::failed);
  // Nothing tells what was in flight, so it is settled as not confirmed: the user checks first.
  EXPECT_EQ(settled->targets[0].result->error->message,
            "TOLVARA could not confirm this. Check Apinet before retrying.");
  EXPECT_EQ(stored("recent")->status, PostStatus::publishing);
  EXPECT_EQ(count("Posting stopped"), 1);
  EXPECT_EQ(api->published.size(), 0u);  // settling never posts

  ASSERT_TRUE(waitUntil([&] { return !services->unseenResults()->read().entries.empty(); }));
  open();  // and again: what was not seen is still there
  const auto unseen = services->unseenResults()->read();
  ASSERT_EQ(unseen.entries.size(), 1u);
  EXPECT_EQ(unseen.entries[0].postId, "stuck");
  EXPECT_EQ(unseen.entries[0].title, "Posting stopped");
}

// The start keeps the post list and the housekeeping off its first frame; once the frame is up
// both run whole.
TEST_F(SchedulerTest, ThePostListAndTheHousekeepingWaitForTheFirstFrameThenRunWhole) {
  open();
  account("a1", "apinet");
  for (int i = 0; i < 40; ++i)
    store(post("s" + std::to_string(i), {"a1"}, PostStatus::scheduled,
               clock.now() + std::chrono::hours(i + 1)));
  Post stuck = post("stuck", {"a1"}, PostStatus::publishing);
  stuck.targets[0].status = TargetStatus::publishing;
  stuck.updatedAt = clock.now() - std::chrono::hours(3);
  store(stuck);

  // Control: services opened without waiting load their list at once.
  open();
  settlePostList();
  EXPECT_EQ(services->posts()->items().size(), 41u);

  waitForFirstFrame = true;
  open();
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(services->posts()->state().loaded);
  EXPECT_TRUE(services->posts()->items().empty());
  EXPECT_EQ(stored("stuck")->status, PostStatus::publishing);

  services->startAfterFirstFrame();
  settlePostList();
  EXPECT_EQ(services->posts()->items().size(), 41u);
  ASSERT_TRUE(waitUntil([&] { return stored("stuck")->status == PostStatus::failed; }));
  ASSERT_TRUE(waitUntil([&] { return count("Posting stopped") == 1; }));
  // Only once.
  services->startAfterFirstFrame();
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(count("Posting stopped"), 1);
}

TEST_F(SchedulerTest, APostDueDuringTheStartGoesOutOnceTheSchedulerStartsAfterTheFrame) {
  open();
  account("a1", "apinet");
  store(post("due", {"a1"}, PostStatus::scheduled, clock.now() - std::chrono::minutes(1)));
  waitForFirstFrame = true;
  open();
  // What the window does once its first frame is up.
  services->startAfterFirstFrame();
  services->scheduler()->start();
  ASSERT_TRUE(waitUntil([&] { return !stored("due"); })) << "published, so discarded";
  EXPECT_EQ(api->published.size(), 1u);
  EXPECT_TRUE(runDue().empty());
  EXPECT_EQ(api->published.size(), 1u);
}

}  // namespace
}  // namespace tolvara::scheduler_tests
