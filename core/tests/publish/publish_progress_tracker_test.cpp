#include "publish/publish_progress_tracker.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const Timestamp kStart = *parseTimestamp("2026-03-05T10:00:00Z");

ProgressEvent upload(std::string slot, std::int64_t position, std::int64_t total, bool confirmed,
                     Timestamp at = kStart, int attempt = 1) {
  return ProgressEvent{.stage = ProgressStage::uploading,
                       .at = at,
                       .slot = std::move(slot),
                       .position = position,
                       .slotTotal = total,
                       .confirmed = confirmed,
                       .attempt = attempt};
}

TEST(TargetProgressTest, TextOnlyRisesOnlyThroughPostedSteps) {
  TargetProgressTracker target("a", "Bluesky", ProgressShape{});
  EXPECT_EQ(target.shownPermille(), 0);
  target.apply(ProgressEvent{.stage = ProgressStage::posting, .message = "Posting"});
  EXPECT_EQ(target.shownPermille(), 0);
  target.apply(ProgressEvent{.stage = ProgressStage::posting, .stepDone = 1});
  EXPECT_EQ(target.shownPermille(), 990);
  target.finish(TargetOutcome::published);
  EXPECT_EQ(target.shownPermille(), 1000);
}

TEST(TargetProgressTest, DirectUploadCountsConfirmedBytesAndNeverGoesBack) {
  TargetProgressTracker target(
      "a", "Mastodon",
      ProgressShape{.family = ProgressFamily::direct, .slots = {{"m1", 10'000'000}}});
  target.apply(upload("m1", 5'000'000, 10'000'000, true));
  EXPECT_EQ(target.shownPermille(), 450);
  target.apply(upload("m1", 0, 10'000'000, false, kStart + 1s, 2));  // second attempt from 0
  EXPECT_EQ(target.shownPermille(), 450);
  EXPECT_TRUE(target.snapshot(kStart + 1s).resending);
  target.apply(upload("other", 9'000'000, 9'000'000, true));  // not in the shape
  EXPECT_EQ(target.shownPermille(), 450);
  EXPECT_EQ(target.snapshot(kStart).label, "");
}

TEST(TargetProgressTest, RateShownOnlyWhenTwoWindowsAgreeAndWhileFresh) {
  TargetProgressTracker target(
      "a", "M", ProgressShape{.family = ProgressFamily::direct, .slots = {{"m1", 100'000'000}}});
  target.apply(upload("m1", 0, 100'000'000, true, kStart));
  target.apply(upload("m1", 10'000'000, 100'000'000, true, kStart + 10s));
  EXPECT_FALSE(target.snapshot(kStart + 10s).bytesPerSecond);
  target.apply(upload("m1", 21'000'000, 100'000'000, true, kStart + 20s));
  EXPECT_EQ(target.snapshot(kStart + 20s).bytesPerSecond, 1'100'000);
  EXPECT_TRUE(target.snapshot(kStart + 20s).eta);
  EXPECT_FALSE(target.snapshot(kStart + 41s).bytesPerSecond);
}

TEST(TargetProgressTest, OpaqueShowsNothingUntilItEnds) {
  TargetProgressTracker target(
      "a", "TikTok", ProgressShape{.family = ProgressFamily::opaque, .slots = {{"v", 100}}});
  target.apply(upload("v", 100, 100, true));
  EXPECT_FALSE(target.shownPermille());
  target.finish(TargetOutcome::failed);
  EXPECT_EQ(target.shownPermille(), 1000);
}

TEST(PublishProgressTest, PostNeverShowsAThousandBeforeEveryOutcome) {
  testing::ManualClock clock{kStart};
  std::vector<PostProgress> snapshots;
  PublishProgressTracker tracker(
      "p", [&](const PostProgress& p) { snapshots.push_back(p); }, clock.clock());
  tracker.plan(
      {PlannedTarget{.accountId = "a", .name = "A"},
       PlannedTarget{.accountId = "b",
                     .name = "B",
                     .shape = {.family = ProgressFamily::opaque, .slots = {{"v", 5}}}},
       PlannedTarget{.accountId = "c", .name = "C", .outcome = TargetOutcome::notThisRun}});
  EXPECT_EQ(tracker.current().total, 2);
  tracker.outcome("a", TargetOutcome::published);
  auto now = tracker.current();
  EXPECT_EQ(now.permille, 500);  // the opaque target counts 0 until it ends
  EXPECT_EQ(now.posted, 1);
  tracker.event("b", upload("v", 5, 5, true));
  EXPECT_LE(tracker.current().permille, 990);
  tracker.outcome("b", TargetOutcome::failed);
  now = tracker.current();
  EXPECT_EQ(now.permille, 1000);
  EXPECT_TRUE(now.finished());
  EXPECT_EQ(now.failed, 1);
  ASSERT_FALSE(snapshots.empty());
  const Json json = snapshots.back().toJson();
  EXPECT_EQ(json["targets"][0]["outcome"], "published");
  EXPECT_TRUE(json["targets"][0]["etaSeconds"].is_null());
  EXPECT_EQ(json["at"], "2026-03-05T10:00:00.000Z");
}

TEST(PublishProgressTest, NotThisRunRemovesAnUnsettledTargetAndStageChangesPublishAtOnce) {
  std::vector<PostProgress> snapshots;
  PublishProgressTracker tracker("p", [&](const PostProgress& p) { snapshots.push_back(p); });
  tracker.plan({PlannedTarget{.accountId = "a"}, PlannedTarget{.accountId = "b"}});
  tracker.outcome("b", TargetOutcome::notThisRun);
  EXPECT_EQ(tracker.current().total, 1);
  const auto before = snapshots.size();
  tracker.event("a", ProgressEvent{.stage = ProgressStage::renewingSignIn});
  tracker.event("a", ProgressEvent{.stage = ProgressStage::posting});
  EXPECT_EQ(snapshots.size(), before + 2);
  tracker.event("a", ProgressEvent{.stage = ProgressStage::posting, .message = "again"});
  EXPECT_EQ(snapshots.size(), before + 2);  // throttled: comes later from the timer
  EXPECT_EQ(tracker.current().current()->accountId, "a");
}

}  // namespace
}  // namespace tolvara
