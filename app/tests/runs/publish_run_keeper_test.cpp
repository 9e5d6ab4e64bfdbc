// The keeper of runs in progress: hold counts, snapshots sent and re-sent to the host, the sync
// before the last run is released in the background, and a host that fails.
#include <gtest/gtest.h>

#include <mutex>

#include "runs/recording_publish_host.h"
#include "runs/run_progress_fixture.h"
#include "state/publish_run_keeper.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace runs_testing;
using namespace std::chrono_literals;
using testing_support::waitUntil;

const Timestamp kKeeperNow = Timestamp{} + std::chrono::hours(24 * 20000);

class PublishRunKeeperTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPublishHost> host = std::make_shared<RecordingPublishHost>();
  testing::ManualClock clock{kKeeperNow};
  std::optional<AppLifecycleState> lifecycle = AppLifecycleState::resumed;
  int refused = 0;
  int syncs = 0;
  std::function<void(std::optional<std::string>)> pendingSync;
  bool syncAnswers = true;
  std::vector<std::string> logged;
  std::unique_ptr<PublishRunKeeper> keeper;

  void SetUp() override { make(); }
  void make(std::chrono::milliseconds syncTimeout = 30s) {
    PublishRunKeeperOptions o;
    o.host = host;
    o.sync = [this](std::function<void(std::optional<std::string>)> done) {
      ++syncs;
      if (syncAnswers) {
        done(std::nullopt);
      } else {
        pendingSync = std::move(done);
      }
    };
    o.onRefused = [this] { ++refused; };
    o.lifecycleState = [this] { return lifecycle; };
    o.clock = clock.clock();
    o.log = Logger("publish-keeper", [this](LogLevel, std::string_view, std::string_view m,
                                            const std::exception*) { logged.emplace_back(m); });
    o.syncTimeout = syncTimeout;
    keeper = std::make_unique<PublishRunKeeper>(std::move(o));
  }
  bool loggedLine(const std::string& line) const {
    return std::find(logged.begin(), logged.end(), line) != logged.end();
  }
};

TEST_F(PublishRunKeeperTest, ThreeHoldsReleaseAtTheThirdEndWithTheFirstSummary) {
  KeptPublishHost session(keeper.get());
  EXPECT_TRUE(keeper->begin("p1"));  // the publish action
  EXPECT_TRUE(session.begin("p1", {{"a", "Mastodon", 10}}, "Posting to 1 network"));  // session
  EXPECT_TRUE(keeper->hold("p1"));  // the scheduler
  EXPECT_EQ(keeper->holds("p1"), 3);
  ASSERT_EQ(host->begins.size(), 2U);  // first hold, then the session's networks and title
  EXPECT_EQ(host->begins[1].title, "Posting to 1 network");
  EXPECT_EQ(host->begins[1].networks.size(), 1U);

  keeper->end("p1");
  session.end("p1", "Posted to 1 network");
  EXPECT_TRUE(keeper->held("p1"));
  EXPECT_TRUE(host->ends.empty());
  keeper->end("p1", "ignored: the first summary stays");
  EXPECT_FALSE(keeper->held("p1"));
  ASSERT_EQ(host->ends.size(), 1U);
  EXPECT_EQ(host->ends[0], std::make_pair(std::string("p1"), std::string("Posted to 1 network")));

  keeper->end("p1", "too late");  // not held: nothing
  EXPECT_EQ(host->ends.size(), 1U);
}

TEST_F(PublishRunKeeperTest, FinalTextWithoutSummary) {
  keeper->begin("empty");
  keeper->end("empty");
  keeper->begin("progressed");
  keeper->progress("progressed", progressOf({target("a", "A", TargetOutcome::published),
                                             target("b", "B", TargetOutcome::failed)},
                                            1000, "progressed"));
  keeper->end("progressed");
  EXPECT_EQ(host->ends,
            (std::vector<std::pair<std::string, std::string>>{
                {"empty", "Posting stopped"}, {"progressed", "Posted to 1 of 2, 1 failed"}}));
}

TEST_F(PublishRunKeeperTest, LastRunInTheBackgroundWaitsForSyncInFrontItDoesNot) {
  keeper->begin("front");
  keeper->end("front");
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(host->ends.size(), 1U);

  lifecycle = AppLifecycleState::hidden;
  syncAnswers = false;
  keeper->begin("back");
  bool released = false;
  keeper->end("back", std::nullopt, [&] { released = true; });
  EXPECT_EQ(syncs, 1);
  EXPECT_FALSE(released);
  EXPECT_EQ(host->ends.size(), 1U);
  pendingSync(std::nullopt);
  EXPECT_TRUE(released);
  EXPECT_EQ(host->ends.back().first, "back");

  // A failing sync is logged and the release goes on.
  keeper->begin("failing");
  keeper->end("failing");
  pendingSync("SyncBackendException");
  EXPECT_TRUE(loggedLine("Before releasing the run: SyncBackendException"));
  EXPECT_EQ(host->ends.back().first, "failing");

  // Two runs: ending one is not the last, so no sync.
  keeper->begin("x");
  keeper->begin("y");
  keeper->end("x");
  EXPECT_EQ(syncs, 2);
}

TEST_F(PublishRunKeeperTest, SyncThatNeverAnswersIsCutAfterItsTimeOut) {
  make(50ms);
  lifecycle = AppLifecycleState::hidden;
  syncAnswers = false;
  keeper->begin("p1");
  bool released = false;
  keeper->end("p1", std::nullopt, [&] { released = true; });
  EXPECT_TRUE(waitUntil([&] { return released; }, 5000));
  EXPECT_TRUE(loggedLine("Before releasing the run: TimeoutException"));
  pendingSync(std::nullopt);  // a late answer changes nothing
  EXPECT_EQ(host->ends.size(), 1U);
}

TEST_F(PublishRunKeeperTest, HeldAgainDuringTheSyncKeepsTheRun) {
  lifecycle = AppLifecycleState::hidden;
  syncAnswers = false;
  keeper->begin("p1");
  bool released = false;
  keeper->end("p1", "Posted to 1 network", [&] { released = true; });
  keeper->end("p1");  // nothing left to give back while it is being released
  EXPECT_TRUE(keeper->hold("p1"));
  pendingSync(std::nullopt);
  EXPECT_TRUE(released);  // the ending call is over
  EXPECT_TRUE(keeper->held("p1"));
  EXPECT_TRUE(host->ends.empty());
  keeper->end("p1");
  pendingSync(std::nullopt);
  EXPECT_EQ(host->ends.size(), 1U);
}

TEST_F(PublishRunKeeperTest, TwoRunsShareTheHeadlineAndTheSurvivorIsSentAgain) {
  keeper->begin("p1");
  keeper->begin("p2");
  keeper->progress("p1",
                   progressOf({target("a", "A", std::nullopt, ProgressStage::posting)}, 0, "p1"));
  ASSERT_FALSE(host->updatesOf("p1").empty());
  EXPECT_EQ(host->updatesOf("p1").back()["headline"], "Posting 2 posts");
  EXPECT_EQ(host->updatesOf("p2").back()["headline"], "Posting 2 posts");

  // A session's own snapshot gets the shared headline too.
  Json session = Json{{"postId", "p2"}, {"headline", "Posting to Bluesky"}};
  keeper->sessionUpdate("p2", session);
  EXPECT_EQ(host->updatesOf("p2").back()["headline"], "Posting 2 posts");

  const auto before = host->updatesOf("p2").size();
  keeper->end("p1");
  ASSERT_EQ(host->updatesOf("p2").size(), before + 1);  // sent again at once
  EXPECT_EQ(host->updatesOf("p2").back(), session);     // alone again: as the session made it
}

TEST_F(PublishRunKeeperTest, UnchangedSnapshotIsResentOnlyAfterAMinute) {
  keeper->begin("p1");
  const auto p = progressOf({target("a", "A", std::nullopt, ProgressStage::uploading, 100)}, 100);
  keeper->progress("p1", p);
  const auto sent = host->updates.size();
  keeper->alive("p1");
  clock.advance(59s);
  keeper->alive("p1");
  EXPECT_EQ(host->updates.size(), sent);
  clock.advance(1s);
  keeper->alive("p1");
  EXPECT_EQ(host->updates.size(), sent + 1);

  auto moved = p;
  moved.targets[0].permille = 200;
  keeper->progress("p1", moved);  // a change goes out at once
  EXPECT_EQ(host->updates.size(), sent + 2);
  EXPECT_EQ(host->updates.back()["networks"][0]["permille"], 200);
}

TEST_F(PublishRunKeeperTest, PlanNamesTheNetworksWithAtLeastOneMebibyte) {
  keeper->begin("p1");
  PublishRunPlan plan;
  plan.push_back(PlannedTarget{"a", "Mastodon", ProgressShape{}});
  PlannedTarget video{"b", "YouTube", ProgressShape{}};
  video.shape.slots = {ProgressSlot{"v", 50'000'000}};
  plan.push_back(video);
  keeper->planned("p1", plan);
  ASSERT_EQ(host->begins.size(), 2U);
  const auto& networks = host->begins[1].networks;
  ASSERT_EQ(networks.size(), 2U);
  EXPECT_EQ(networks[0].accountId, "a");
  EXPECT_EQ(networks[0].name, "Mastodon");
  EXPECT_EQ(networks[0].plannedBytes, 1'048'576);
  EXPECT_EQ(networks[1].plannedBytes, 50'000'000);
  EXPECT_EQ(host->begins[1].title, "Getting your post ready");  // no title: the headline
}

TEST_F(PublishRunKeeperTest, CallsForPostsNotHeldAreIgnored) {
  keeper->planned("nope", {});
  keeper->alive("nope");
  keeper->progress("nope", progressOf({}));
  keeper->sessionUpdate("nope", Json{{"postId", "nope"}});
  keeper->end("nope");
  EXPECT_FALSE(keeper->retake("nope", {}, "title"));
  EXPECT_TRUE(host->begins.empty());
  EXPECT_TRUE(host->updates.empty());
  EXPECT_TRUE(host->ends.empty());
}

TEST_F(PublishRunKeeperTest, HostFailuresNeverReachTheCaller) {
  host->throwOnBegin = true;
  EXPECT_FALSE(keeper->hold("p1"));
  EXPECT_TRUE(loggedLine("publish-host begin failed: HostRefused"));
  EXPECT_TRUE(loggedLine("publish-host begin started=false"));
  EXPECT_EQ(refused, 1);  // first hold while in front
  EXPECT_TRUE(keeper->held("p1"));

  EXPECT_FALSE(keeper->retake("p1", {}, "again"));  // not the first hold
  EXPECT_EQ(refused, 1);

  lifecycle = AppLifecycleState::hidden;
  host->throwOnBegin = false;
  host->accept = false;
  EXPECT_FALSE(keeper->hold("p2"));
  EXPECT_EQ(refused, 1);  // refused while hidden: nobody to tell
}

TEST(PublishKeepAliveRefused, BumpCountsAndNotifies) {
  PublishKeepAliveRefused refused;
  int changes = 0;
  QObject::connect(&refused, &PublishKeepAliveRefused::changed, [&] { ++changes; });
  refused.bump();
  EXPECT_EQ(refused.state(), 1);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tolvara
