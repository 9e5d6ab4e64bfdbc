// The session of one interactive run: heartbeat and freezes, window changes and the pause
// signal, the final state and what the keeper and the log are told, and the sessions'
// notifier.
#include <gtest/gtest.h>

#include "runs/recording_publish_host.h"
#include "runs/run_progress_fixture.h"
#include "state/publish_run_session.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace runs_testing;
using namespace std::chrono_literals;
using O = TargetOutcome;

const Timestamp kSessionNow = Timestamp{} + std::chrono::hours(24 * 20000);

class PublishRunSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPublishHost> host = std::make_shared<RecordingPublishHost>();
  testing::ManualClock clock{kSessionNow};
  std::vector<std::string> logged;
  std::unique_ptr<PublishRunKeeper> keeper;
  std::unique_ptr<PublishSurfaceNotifier> surface;

  void SetUp() override {
    PublishRunKeeperOptions o;
    o.host = host;
    o.lifecycleState = [] { return AppLifecycleState::resumed; };
    o.clock = clock.clock();
    keeper = std::make_unique<PublishRunKeeper>(std::move(o));
    surface = std::make_unique<PublishSurfaceNotifier>(
        keeper.get(), clock.clock(),
        Logger("publish-run", [this](LogLevel, std::string_view, std::string_view m,
                                     const std::exception*) { logged.emplace_back(m); }));
  }
  std::shared_ptr<PublishRunSession> start(const std::string& postId = "p1") {
    return surface->start(postId, {{"a", "Mastodon", 100}}, publishSurfaceTitle(1));
  }
};

TEST_F(PublishRunSessionTest, SleepBetweenHeartbeatsCountsOneFreeze) {
  auto session = start();
  clock.advance(15s);
  session->beat();
  EXPECT_EQ(session->freezes(), 0);
  clock.advance(2min);  // the machine slept
  session->beat();
  EXPECT_EQ(session->freezes(), 1);
  session->windowChanged(false);
  clock.advance(1min);
  session->windowChanged(true);  // the gap since the last beat is new, but the freeze is counted
  EXPECT_EQ(session->freezes(), 1);
  clock.advance(1min);
  session->windowChanged(false);
  clock.advance(10s);
  session->windowChanged(true);  // back in front after a long quiet time: a new freeze
  EXPECT_EQ(session->freezes(), 2);

  session->finish(std::nullopt, "ended");
  EXPECT_EQ(logged.back(),
            "Run p1: keeper took it, freezes 2, closings 0, stops 0, ended preparing");
}

TEST_F(PublishRunSessionTest, ShortAbsenceCountsNoFreezeAndReopensThePause) {
  auto session = start();
  session->pause()->pause();
  clock.advance(10s);
  session->windowChanged(false);
  EXPECT_TRUE(surface->state()->backgrounded);
  clock.advance(30s);
  session->windowChanged(true);
  EXPECT_EQ(session->freezes(), 0);
  EXPECT_FALSE(session->pause()->isPaused());
  EXPECT_FALSE(surface->state()->backgrounded);
}

TEST_F(PublishRunSessionTest, ProgressMovesTheLifecycleAndReachesScreenAndKeeper) {
  auto session = start();
  EXPECT_EQ(session->lifecycle(), PublishRunLifecycle::preparing);
  const auto running = progressOf({target("a", "Mastodon", std::nullopt, ProgressStage::posting)});
  session->progress(running);
  EXPECT_EQ(session->lifecycle(), PublishRunLifecycle::running);
  ASSERT_TRUE(surface->state());
  EXPECT_EQ(surface->state()->headline, "Posting to Mastodon");
  ASSERT_FALSE(host->updatesOf("p1").empty());
  EXPECT_EQ(host->updatesOf("p1").back()["headline"], "Posting to Mastodon");

  session->progress(progressOf({target("a", "Mastodon", O::published)}, 1000));
  EXPECT_EQ(session->lifecycle(), PublishRunLifecycle::finished);
  EXPECT_EQ(surface->state()->phase, PublishSurfacePhase::done);
}

TEST_F(PublishRunSessionTest, SuccessEndsTheKeeperWithTheSummary) {
  auto session = start();
  const auto done = progressOf({target("a", "A", O::published), target("b", "B", O::published),
                                target("c", "C", O::handedOff)},
                               1000);
  std::optional<PublishSurfaceState> heard;
  const auto state =
      session->finish(done, std::nullopt, {}, [&](const PublishSurfaceState& s) { heard = s; });
  EXPECT_EQ(state.resultSummary, "Posted to 3 networks");
  ASSERT_TRUE(heard);
  EXPECT_EQ(*heard, state);
  ASSERT_EQ(host->ends.size(), 1U);
  EXPECT_EQ(host->ends[0].second, "Posted to 3 networks");
  EXPECT_EQ(host->updatesOf("p1").back()["phase"], "done");
  EXPECT_EQ(logged.back(), "Run p1: keeper took it, freezes 0, closings 0, stops 0, ended done");

  // A second finish (the clean-up after success) changes nothing.
  const auto again = session->finish(std::nullopt, "ended");
  EXPECT_EQ(again, state);
  EXPECT_EQ(host->ends.size(), 1U);
  session->beat();
  session->progress(progressOf({target("a", "A")}));
  EXPECT_EQ(session->state(), state);
}

TEST_F(PublishRunSessionTest, FailureFinishesFromTheLastSnapshotAndStops) {
  auto session = start();
  session->progress(progressOf({target("a", "A", O::published), target("b", "B")}));
  const auto state = session->finish(std::nullopt, "The network refused.", {"b"});
  EXPECT_EQ(state.phase, PublishSurfacePhase::partlyDone);
  EXPECT_EQ(state.resultSummary, "Posted to 1 of 2, 1 not confirmed");
  EXPECT_EQ(host->ends.back().second, "Posting stopped");
  EXPECT_FALSE(session->pause()->isPaused());

  auto never = start("p2");
  const auto preparing = never->finish(std::nullopt, "Post p2 not found");
  EXPECT_EQ(preparing.phase, PublishSurfacePhase::preparing);
  EXPECT_EQ(host->ends.back(), std::make_pair(std::string("p2"), std::string("Posting stopped")));
}

TEST_F(PublishRunSessionTest, RefusedHostIsReportedAsNotAvailable) {
  host->accept = false;
  auto session = start();
  EXPECT_FALSE(session->kept());
  session->finish(std::nullopt, "ended");
  EXPECT_EQ(logged.back(),
            "Run p1: keeper not available, freezes 0, closings 0, stops 0, ended preparing");
}

TEST_F(PublishRunSessionTest, StartingAgainReplacesTheSessionAndTheOldRemoveKeepsTheNew) {
  keeper->begin("p1");  // the publish action's own hold
  auto first = start();
  auto second = start();
  EXPECT_TRUE(first->closed());
  EXPECT_EQ(surface->session("p1"), second);
  surface->remove("p1", first);
  EXPECT_EQ(surface->session("p1"), second);
  EXPECT_EQ(keeper->holds("p1"), 2);  // the action and the new session
  second->progress(progressOf({target("a", "A", O::published)}, 1000));
  second->finish(std::nullopt, std::nullopt);
  surface->remove("p1", second);
  EXPECT_EQ(surface->session("p1"), nullptr);
  ASSERT_TRUE(surface->state());  // the last summary stays readable
  EXPECT_EQ(surface->state()->resultSummary, "Posted to 1 network");
}

TEST_F(PublishRunSessionTest, DisposingASessionThatNeverBeganLeavesTheKeeperAlone) {
  PublishRunSession session("p9", keeper.get(), {}, true, clock.clock());
  session.dispose();
  EXPECT_TRUE(session.closed());
  EXPECT_TRUE(host->begins.empty());
  EXPECT_TRUE(host->ends.empty());

  auto live = start("p3");
  live->dispose();  // began and not finished: the keeper lets it go
  EXPECT_EQ(host->ends.back(), std::make_pair(std::string("p3"), std::string("Posting stopped")));
}

TEST_F(PublishRunSessionTest, WindowChangesReachEverySession) {
  auto one = start("p1");
  auto two = start("p2");
  surface->windowChanged(false);
  EXPECT_FALSE(surface->windowOpen());
  EXPECT_TRUE(one->state().backgrounded);
  EXPECT_TRUE(two->state().backgrounded);
  auto three = start("p3");  // a new session starts with the notifier's knowledge
  EXPECT_TRUE(three->state().backgrounded);
}

}  // namespace
}  // namespace tolvara
