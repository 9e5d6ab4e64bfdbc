// The run summary shown in the window and handed to the publish host: phases, headlines,
// details, counts and the one-line result, as tables of progress snapshots.
#include <gtest/gtest.h>

#include "runs/run_progress_fixture.h"
#include "state/publish_run_surface.h"

namespace tolvara {
namespace {

using namespace runs_testing;
using O = TargetOutcome;
using S = ProgressStage;

const Timestamp kSurfaceNow = Timestamp{} + std::chrono::hours(24 * 20000);

PublishSurfaceState reduce(const PostProgress& p, const std::set<std::string>& unknown = {},
                           int otherRuns = 0, bool visible = true) {
  return reducePublishSurface(p, publishLifecycleOf(p), PublishWindowState{visible}, kSurfaceNow,
                              otherRuns, unknown);
}

TEST(PublishSurfaceFinished, SummaryPhaseAndCounts) {
  struct Case {
    const char* what;
    std::vector<TargetProgress> targets;
    std::set<std::string> unknown;
    std::string summary;
    PublishSurfacePhase phase;
    std::string shortLabel;
    std::int64_t failed;
    std::optional<std::string> failedLabel;
  };
  const std::vector<Case> cases = {
      {"all three posted",
       {target("a", "A", O::published), target("b", "B", O::published),
        target("c", "C", O::handedOff)},
       {},
       "Posted to 3 networks",
       PublishSurfacePhase::done,
       "3/3",
       0,
       std::nullopt},
      {"one posted, one failed, one not confirmed",
       {target("a", "A", O::published), target("b", "B", O::failed), target("c", "C", O::failed)},
       {"c"},
       "Posted to 1 of 3, 1 failed, 1 not confirmed",
       PublishSurfacePhase::partlyDone,
       "1/3",
       1,
       "1 failed"},
      {"a single network",
       {target("a", "A", O::published)},
       {},
       "Posted to 1 network",
       PublishSurfacePhase::done,
       "1/1",
       0,
       std::nullopt},
      {"nothing in the run",
       {},
       {},
       "Nothing was posted",
       PublishSurfacePhase::partlyDone,
       "0/0",
       0,
       std::nullopt},
      {"cancelled and waiting",
       {target("a", "A", O::cancelled), target("b", "B", O::awaitingUser),
        target("c", "C", O::skipped)},
       {},
       "Posted to 0 of 3, 1 cancelled, 1 waiting for you",
       PublishSurfacePhase::partlyDone,
       "0/3",
       0,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = progressOf(c.targets, 1000);
    EXPECT_EQ(publishRunSummary(p, c.unknown), c.summary);
    const auto s =
        reducePublishSurface(p, PublishRunLifecycle::finished, {}, kSurfaceNow, 0, c.unknown);
    EXPECT_EQ(s.phase, c.phase);
    EXPECT_EQ(s.headline, c.summary);
    EXPECT_EQ(s.inAppNotice, c.summary);
    EXPECT_EQ(s.resultSummary, c.summary);
    EXPECT_EQ(s.activityShortLabel, c.shortLabel);
    EXPECT_EQ(s.failed, c.failed);
    EXPECT_EQ(s.activityFailedLabel, c.failedLabel);
    EXPECT_EQ(s.postPermille, 1000);
    EXPECT_FALSE(s.detail || s.stageLabel || s.currentNetwork || s.systemUnits || s.systemSubtitle);
  }
}

TEST(PublishSurfaceFinished, NetworkStatesFollowOutcomesAndUnconfirmedWins) {
  const auto p = progressOf({target("a", "A", O::published), target("b", "B", O::awaitingUser),
                             target("c", "C", O::failed), target("d", "D", O::cancelled),
                             target("e", "E", O::notThisRun), target("f", "F", O::failed)},
                            1000);
  const auto s = reduce(p, {"f"});
  std::vector<std::string> states;
  for (const auto& n : s.networks) states.push_back(n.state);
  EXPECT_EQ(states, (std::vector<std::string>{"posted", "waitingForYou", "failed", "cancelled",
                                              "skipped", "unconfirmed"}));
  EXPECT_EQ(s.failed, 1);
}

TEST(PublishSurfaceRunning, LinesForEachStage) {
  struct Case {
    const char* what;
    std::vector<TargetProgress> targets;
    PublishSurfacePhase phase;
    std::string headline;
    std::optional<std::string> detail;
    std::optional<std::string> activity;
    std::optional<std::string> subtitle;
    std::optional<std::string> notice;
  };
  auto labelled = [](TargetProgress t, std::string label) {
    t.label = std::move(label);
    return t;
  };
  const std::vector<Case> cases = {
      {"single upload: the stage only, never a posted count",
       {target("a", "Mastodon", std::nullopt, S::uploading, 300)},
       PublishSurfacePhase::posting,
       "Posting to Mastodon",
       "Sending to Mastodon",
       "Posting 1 of 1",
       "Sending to Mastodon",
       std::nullopt},
      {"second of three, posting: the stage equals the headline",
       {target("a", "A", O::published), target("b", "Bluesky", std::nullopt, S::posting, 500),
        target("c", "C")},
       PublishSurfacePhase::posting,
       "Posting to Bluesky",
       "Posted to 1 of 3",
       "Posting 2 of 3",
       "Posting to Bluesky",
       std::nullopt},
      {"hand-off waits for the user",
       {target("a", "A", std::nullopt, S::handingOff)},
       PublishSurfacePhase::posting,
       "Waiting for you",
       std::nullopt,
       "Posting 1 of 1",
       "Waiting for you",
       std::nullopt},
      {"no current target yet",
       {target("a", "A"), target("b", "B")},
       PublishSurfacePhase::posting,
       "Posting",
       "Posted to 0 of 2",
       "Posting 1 of 2",
       "Posting 1 of 2",
       std::nullopt},
      {"server processing without a label",
       {target("a", "YouTube", std::nullopt, S::serverProcessing, 600)},
       PublishSurfacePhase::waiting,
       "Waiting for YouTube",
       std::nullopt,
       "YouTube is processing",
       "Waiting for YouTube",
       "YouTube is processing."},
      {"server processing with its own label",
       {labelled(target("a", "YouTube", std::nullopt, S::serverProcessing, 600),
                 "YouTube is checking your video"),
        target("b", "B")},
       PublishSurfacePhase::waiting,
       "Waiting for YouTube",
       "Posted to 0 of 2",
       "YouTube is processing",
       "Waiting for YouTube",
       "YouTube is checking your video"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = reduce(progressOf(c.targets, 250));
    EXPECT_EQ(s.phase, c.phase);
    EXPECT_EQ(s.headline, c.headline);
    EXPECT_EQ(s.detail, c.detail);
    EXPECT_EQ(s.activityLabel, c.activity);
    EXPECT_EQ(s.systemSubtitle, c.subtitle);
    EXPECT_EQ(s.inAppNotice, c.notice);
    EXPECT_FALSE(s.resultSummary);
    EXPECT_FALSE(s.activityPaused);
  }
}

TEST(PublishSurfaceRunning, PausedTextsCountsAndFailedLabel) {
  const auto s = reduce(progressOf({target("a", "A", O::published), target("b", "B", O::failed),
                                    target("c", "C", std::nullopt, S::uploading, 100)},
                                   400));
  EXPECT_EQ(s.pausedLabel, "Paused. 1 of 3 posted. Open TOLVARA to finish.");
  EXPECT_EQ(s.pausedShortLabel, "1/3");
  EXPECT_EQ(s.activityShortLabel, "1/3");
  EXPECT_EQ(s.activityLabel, "Posting 3 of 3");
  EXPECT_EQ(s.activityFailedLabel, "1 failed");
  EXPECT_EQ(s.currentNetwork, "C");
  EXPECT_EQ(s.postPermille, 400);
  EXPECT_EQ(s.systemUnits, 400000);
}

TEST(PublishSurfaceRunning, WaitingServerWithoutPercentage) {
  auto waiting = target("a", "YouTube", std::nullopt, S::serverProcessing, 700);
  waiting.waitPolls = 5000;
  auto withPercent = target("b", "Vimeo", std::nullopt, S::serverProcessing, 200);
  withPercent.serverPercent = 40;
  const auto s = reduce(progressOf({waiting, withPercent}, 450));
  EXPECT_EQ(s.networks[0].state, "waiting");
  EXPECT_EQ(s.networks[0].permille, std::nullopt);  // the server gives no percentage
  EXPECT_EQ(s.networks[1].permille, 200);
  EXPECT_EQ(s.systemUnits, 450 * 1000 + 999);  // the wait counter adds at most 999
  EXPECT_EQ(s.postPermille, 450);

  // Without any target permille the run's figure is not shown.
  const auto none = reduce(progressOf({target("a", "A", std::nullopt, S::posting)}, 0));
  EXPECT_EQ(none.postPermille, std::nullopt);
  EXPECT_EQ(none.systemUnits, 0);
}

TEST(PublishSurfacePreparing, BeforeTheFirstSnapshotAndBesideOtherRuns) {
  const auto s =
      reducePublishSurface(std::nullopt, PublishRunLifecycle::preparing, {false}, kSurfaceNow);
  EXPECT_EQ(s.postId, std::nullopt);
  EXPECT_EQ(s.phase, PublishSurfacePhase::preparing);
  EXPECT_EQ(s.headline, "Getting your post ready");
  EXPECT_EQ(s.inAppNotice, "Getting your post ready\u2026");
  EXPECT_TRUE(s.backgrounded);
  EXPECT_TRUE(s.networks.empty());
  EXPECT_EQ(s.total, 0);

  // A snapshot while still preparing names its post; two runs read "Posting 2 posts".
  const auto p = progressOf({target("a", "A", std::nullopt, S::uploading)});
  const auto prepared = reducePublishSurface(p, PublishRunLifecycle::preparing, {}, kSurfaceNow, 1);
  EXPECT_EQ(prepared.postId, "p1");
  EXPECT_EQ(prepared.headline, "Posting 2 posts");
  EXPECT_EQ(reduce(p, {}, 1).headline, "Posting 2 posts");
  EXPECT_EQ(reduce(progressOf({target("a", "A", O::published)}), {}, 2).headline,
            "Posting 3 posts");
}

TEST(PublishSurfaceSnapshot, TwentyKeysInOrderWithNulls) {
  const auto s = reduce(progressOf({target("a", "A", std::nullopt, S::uploading, 120)}, 120));
  const Json snapshot = s.toSnapshot();
  std::vector<std::string> keys;
  for (const auto& [key, value] : snapshot.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"postId",
                                            "phase",
                                            "headline",
                                            "detail",
                                            "postPermille",
                                            "posted",
                                            "failed",
                                            "total",
                                            "currentNetwork",
                                            "stageLabel",
                                            "networks",
                                            "activityLabel",
                                            "activityShortLabel",
                                            "pausedLabel",
                                            "pausedShortLabel",
                                            "activityFailedLabel",
                                            "activityPaused",
                                            "systemUnits",
                                            "systemSubtitle",
                                            "backgrounded"}));
  EXPECT_EQ(snapshot["phase"], "posting");
  EXPECT_TRUE(snapshot["activityFailedLabel"].is_null());
  EXPECT_EQ(snapshot["networks"], Json::parse(R"([{"id":"a","state":"working","permille":120}])"));
  const Json preparing =
      reducePublishSurface(std::nullopt, PublishRunLifecycle::preparing, {}, kSurfaceNow)
          .toSnapshot();
  EXPECT_TRUE(preparing["postId"].is_null());
  EXPECT_EQ(preparing.size(), 20U);
}

TEST(PublishSurfaceTexts, TitleHeadlineAndLifecycle) {
  EXPECT_EQ(publishSurfaceTitle(1), "Posting to 1 network");
  EXPECT_EQ(publishSurfaceTitle(3), "Posting to 3 networks");
  EXPECT_EQ(publishSurfaceTitle(0), "Posting to 0 networks");
  EXPECT_EQ(publishRunsHeadline("X", 0), "X");
  EXPECT_EQ(publishRunsHeadline("X", -1), "X");
  EXPECT_EQ(publishRunsHeadline("X", 1), "Posting 2 posts");
  EXPECT_EQ(publishLifecycleOf(std::nullopt), PublishRunLifecycle::preparing);
  EXPECT_EQ(publishLifecycleOf(progressOf({target("a", "A")})), PublishRunLifecycle::running);
  EXPECT_EQ(publishLifecycleOf(progressOf({target("a", "A", O::failed)})),
            PublishRunLifecycle::finished);
}

}  // namespace
}  // namespace tolvara
