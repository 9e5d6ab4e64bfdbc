// One network's row on the progress sheet and the labels around it, as tables of cases.
#include <gtest/gtest.h>

#include "runs/run_progress_fixture.h"
#include "state/publish_progress_view.h"

namespace tolvara {
namespace {

using namespace runs_testing;
using namespace std::chrono_literals;
using S = ProgressStage;

const Timestamp kRowNow = Timestamp{} + std::chrono::hours(24 * 20000);

TargetProgress confirmedUpload() {
  auto t = target("a", "Mastodon", std::nullopt, S::uploading, 250);
  t.label = "Uploading the video";
  t.position = 2'000'000;
  t.slotTotal = 4'194'304;
  t.confirmedPosition = 1'048'576;
  t.bytesPerSecond = 500'000;
  t.eta = 90s;
  return t;
}

TEST(TargetRowView, RowsForEachStage) {
  struct Case {
    const char* what;
    TargetProgress target;
    std::optional<Timestamp> snapshotAt;
    TargetRowView row;
  };
  auto with = [](TargetProgress t, auto change) {
    change(t);
    return t;
  };
  const std::vector<Case> cases = {
      {"no stage", target("a", "A"), std::nullopt, {"Waiting", std::nullopt, std::nullopt, false}},
      {"hand-off",
       target("a", "A", std::nullopt, S::handingOff, 500),
       std::nullopt,
       {"Waiting for you", std::nullopt, std::nullopt, false}},
      {"posting with elapsed time",
       with(target("a", "A", std::nullopt, S::posting, 900),
            [](auto& t) { t.stageStartedAt = kRowNow - 7s; }),
       std::nullopt,
       {"Posting \u00b7 0:07", std::nullopt, 0.9, true}},
      {"renewing with its own label",
       with(target("a", "A", std::nullopt, S::renewingSignIn),
            [](auto& t) { t.label = "Renewing"; }),
       std::nullopt,
       {"Renewing", std::nullopt, std::nullopt, true}},
      {"server percent added to the label",
       with(target("a", "YouTube", std::nullopt, S::serverProcessing, 600),
            [](auto& t) { t.serverPercent = 40; }),
       std::nullopt,
       {"Waiting for YouTube (40%)", "40%", 0.6, true}},
      {"a label that already has a percentage keeps it alone",
       with(target("a", "YouTube", std::nullopt, S::serverProcessing, 600),
            [](auto& t) {
              t.serverPercent = 40;
              t.label = "Processing 40%";
            }),
       std::nullopt,
       {"Processing 40%", "40%", 0.6, true}},
      {"upload the network has not confirmed",
       with(target("a", "Mastodon", std::nullopt, S::uploading, 100),
            [](auto& t) {
              t.position = 10;
              t.slotTotal = 4'194'304;
            }),
       std::nullopt,
       {"Uploading \u00b7 Sending 4.0 MB to Mastodon", std::nullopt, 0.1, true}},
      {"confirmed upload from a fresh snapshot",
       confirmedUpload(),
       kRowNow - 20s,
       {"Uploading the video \u00b7 Mastodon has 1.0 MB of 4.0 MB \u00b7 488 KB/s \u00b7 about 2 "
        "min left to send",
        "25%", 0.25, false}},
      {"the same snapshot 21 seconds old",
       confirmedUpload(),
       kRowNow - 21s,
       {"Uploading the video \u00b7 Mastodon has 1.0 MB of 4.0 MB", "25%", 0.25, false}},
      {"resending after a confirmed part",
       with(confirmedUpload(), [](auto& t) { t.resending = true; }),
       std::nullopt,
       {"Connection dropped, sending again", "25%", 0.25, false}},
      {"resending before anything was confirmed",
       with(target("a", "A", std::nullopt, S::uploading, 10), [](auto& t) { t.resending = true; }),
       std::nullopt,
       {"Connection dropped, sending again", std::nullopt, 0.01, true}},
      {"upload without a slot size",
       target("a", "A", std::nullopt, S::uploading),
       std::nullopt,
       {"Uploading", std::nullopt, std::nullopt, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto row = targetRowView(c.target, kRowNow, c.snapshotAt);
    EXPECT_EQ(row.text, c.row.text);
    EXPECT_EQ(row.percent, c.row.percent);
    ASSERT_EQ(row.fraction.has_value(), c.row.fraction.has_value());
    if (row.fraction) {
      EXPECT_DOUBLE_EQ(*row.fraction, *c.row.fraction);
    }
    EXPECT_EQ(row.busy, c.row.busy);
  }
}

TEST(TargetRowView, ConfirmedBytesNeverShowMoreThanTheSlot) {
  auto t = confirmedUpload();
  t.confirmedPosition = 9'000'000;
  const auto row = targetRowView(t, kRowNow, std::nullopt);
  EXPECT_NE(row.text.find("has 4.0 MB of 4.0 MB"), std::string::npos) << row.text;
}

TEST(ProgressLabels, TimeLeftPercentElapsedAndPosted) {
  const std::vector<std::pair<std::chrono::seconds, std::string>> left = {
      {0s, "about a minute left to send"},        {60s, "about a minute left to send"},
      {61s, "about 2 min left to send"},          {59min, "about 59 min left to send"},
      {59min + 1s, "about an hour left to send"}, {89min, "about an hour left to send"},
      {90min, "about 2 hours left to send"},
  };
  for (const auto& [duration, text] : left) EXPECT_EQ(timeLeftLabel(duration), text);

  EXPECT_EQ(percentLabel(0), "0%");
  EXPECT_EQ(percentLabel(255), "25%");
  EXPECT_EQ(percentLabel(1000), "100%");

  const std::vector<std::pair<std::chrono::microseconds, std::string>> elapsed = {
      {-5s, "0:00"},
      {7s, "0:07"},
      {12min + 30s, "12:30"},
      {1h + 2min + 3s, "1:02:03"},
      {1500ms, "0:01"}};
  for (const auto& [duration, text] : elapsed) EXPECT_EQ(elapsedLabel(duration), text);

  EXPECT_EQ(postedLabel(progressOf({target("a", "A", TargetOutcome::published), target("b", "B")})),
            "Posted to 1 of 2");
}

TEST(ProgressLabels, BackgroundRunNeedsOurEntryWithAFreshHeartbeat) {
  auto journal = PublishJournal::inMemory(Logger("journal"));
  PublishJournalEntry entry;
  entry.postId = "p1";
  entry.owner = journal->ownerId();
  entry.heartbeatAt = kRowNow - 120s;
  EXPECT_TRUE(isBackgroundRun(entry, *journal, kRowNow));
  entry.heartbeatAt = kRowNow - 121s;
  EXPECT_FALSE(isBackgroundRun(entry, *journal, kRowNow));
  entry.heartbeatAt = kRowNow;
  entry.owner = "another-process";
  EXPECT_FALSE(isBackgroundRun(entry, *journal, kRowNow));
  EXPECT_FALSE(isBackgroundRun(std::nullopt, *journal, kRowNow));
}

}  // namespace
}  // namespace tolvara
