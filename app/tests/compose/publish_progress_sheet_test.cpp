#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "compose/compose_fixture.h"
#include "state/app_settings.h"
#include "state/publish_run_session.h"
#include "support/painted_text.h"
#include "support/shown_text.h"
#include "theme/theme.h"
#include "ui/compose/publish_progress_sheet.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/external_links.h"
#include "widgets/publish_progress.h"
#include "widgets/status_pill.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

PostTarget sheetTargetOf(const std::string& id, TargetStatus status,
                         std::optional<std::string> url = std::nullopt,
                         std::optional<std::string> error = std::nullopt) {
  PostTarget target;
  target.accountId = id;
  target.status = status;
  if (url || error) {
    PublishResult result;
    result.success = !error;
    result.remoteUrl = url;
    if (error) {
      PublishError failure;
      failure.message = *error;
      result.error = failure;
    }
    target.result = result;
  }
  return target;
}

PublishRun sheetFinishedRun(const std::vector<PostTarget>& targets) {
  PublishRun run;
  run.postId = "p1";
  run.cancellation = std::make_shared<CancellationSignal>();
  run.done = true;
  Post post;
  post.id = "p1";
  post.targets = targets;
  for (const auto& t : targets) run.progress[t.accountId] = PublishRunRow{t.status, std::nullopt};
  run.result = post;
  return run;
}

TEST(PublishSheetWording, FollowsTheRunFromPreparingToItsOutcome) {
  PublishRun preparing;
  preparing.cancellation = std::make_shared<CancellationSignal>();
  PublishRun running = preparing;
  running.postId = "p1";
  running.progress["a"] = {};
  PublishRun failedWhole = preparing;
  failedWhole.done = true;
  failedWhole.error = "The disk is full";
  const auto s = TargetStatus::published;
  struct Case {
    const char* name;
    PublishRun run;
    std::int64_t total;
    PublishSheetWording expected;
  };
  const std::vector<Case> cases{
      {"preparing",
       preparing,
       0,
       {"Getting your post ready…", "Saving it and preparing the photos each network needs."}},
      {"one network uses the singular",
       running,
       1,
       {"Posting to 1 network…",
        "You can keep this open. Hand-off networks will ask you to finish in their app."}},
      {"several",
       running,
       3,
       {"Posting to 3 networks…",
        "You can keep this open. Hand-off networks will ask you to finish in their app."}},
      {"whole run failed", failedWhole, 0, {"Could not post", "The disk is full"}},
      {"everywhere",
       sheetFinishedRun({sheetTargetOf("a", s), sheetTargetOf("b", TargetStatus::handedOff)}),
       2,
       {"Posted everywhere", "Your post is live on 2 networks."}},
      {"single live",
       sheetFinishedRun({sheetTargetOf("a", s)}),
       1,
       {"Posted everywhere", "Your post is live on 1 network."}},
      {"mixed",
       sheetFinishedRun({sheetTargetOf("a", s), sheetTargetOf("b", TargetStatus::failed),
                         sheetTargetOf("c", TargetStatus::failed),
                         sheetTargetOf("d", TargetStatus::awaitingHandoff)}),
       4,
       {"Posted to 1 of 4", "2 failed · 1 waiting for you"}},
      {"cancelled",
       sheetFinishedRun({sheetTargetOf("a", TargetStatus::cancelled)}),
       1,
       {"Posting cancelled", "Nothing was posted. You can post it later from Activity."}},
      {"skipped",
       sheetFinishedRun({sheetTargetOf("a", TargetStatus::skipped)}),
       1,
       {"Nothing was posted", "Every network was skipped. The post stays in Activity."}},
  };
  for (const auto& c : cases) {
    const auto got = publishSheetWording(c.run, c.total);
    EXPECT_EQ(got.title, c.expected.title) << c.name;
    EXPECT_EQ(got.sentence, c.expected.sentence) << c.name;
  }
  running.cancellation->cancel();
  EXPECT_EQ(publishSheetWording(running, 2).title, "Cancelling…");
  preparing.cancellation->cancel();
  EXPECT_EQ(publishSheetWording(preparing, 0).title, "Cancelling…");
}

TEST(PublishSheetRows, StatusComesFromTheOutcomeWithPlannedRetriesQueued) {
  const auto pendingWithError =
      sheetTargetOf("a", TargetStatus::pending, std::nullopt, "Timed out");
  const auto held = sheetTargetOf("a", TargetStatus::heldByPlatform);
  const PublishRunRow publishing{TargetStatus::publishing, std::nullopt};
  EXPECT_EQ(displayedTargetStatus(TargetOutcome::failed, pendingWithError, std::nullopt),
            TargetStatus::pending);
  EXPECT_EQ(targetRowLook(TargetStatus::pending).label, "Queued");
  EXPECT_EQ(
      displayedTargetStatus(TargetOutcome::failed, sheetTargetOf("a", TargetStatus::failed), {}),
      TargetStatus::failed);
  EXPECT_EQ(displayedTargetStatus(TargetOutcome::published, held, {}),
            TargetStatus::heldByPlatform);
  EXPECT_EQ(displayedTargetStatus(TargetOutcome::notThisRun, std::nullopt, publishing),
            TargetStatus::pending);
  EXPECT_EQ(displayedTargetStatus(std::nullopt, std::nullopt, publishing),
            TargetStatus::publishing);
  EXPECT_EQ(displayedTargetStatus(std::nullopt, std::nullopt, std::nullopt), TargetStatus::pending);
  EXPECT_EQ(targetRowLook(TargetStatus::awaitingHandoff).label, "Click to post");
  EXPECT_EQ(targetRowLook(TargetStatus::failed).tone, Tone::danger);
}

// Progress of a run halfway: the first network posting since `startedAt`, the second not
// started. The tracker feeds the services' progress snapshot, as a real run does.
std::shared_ptr<PublishProgressTracker> sheetRunningTracker(AppServices& services,
                                                            const std::string& postId,
                                                            const std::vector<std::string>& ids,
                                                            Timestamp startedAt) {
  auto tracker = services.publishProgress()->begin(postId);
  PublishRunPlan plan;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    PlannedTarget target;
    target.accountId = ids[i];
    target.name = i == 0 ? "Mastodon" : "Bluesky";
    plan.push_back(target);
  }
  tracker->plan(plan);
  ProgressEvent event;
  event.stage = ProgressStage::posting;
  event.at = startedAt;
  tracker->event(ids[0], event);
  return tracker;
}

// The sheet over the demo workspace's run notifier, driven by hand.
class PublishSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids.clear();
    for (const auto& a : f.services->accounts()->state().items) ids.push_back(a.id);
    ASSERT_GE(ids.size(), 3u);
  }
  PublishRunNotifier& run() { return *f.services->publishRun(); }
  QDialog* open(PublishProgressSheetHooks hooks = {}) {
    hooks.windowHeight = [] { return 800; };
    auto* dialog = showPublishProgress(f.screen, *f.services, std::move(hooks));
    f.settle();
    return dialog;
  }
  QString text(QDialog* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
  }
  QStringList buttons(QDialog* dialog) {
    QStringList names;
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->isVisible()) names << b->objectName();
    names.sort();
    return names;
  }

  ComposeFixture f;
  std::vector<std::string> ids;
};

TEST_F(PublishSheetTest, CancelWhilePreparingCancelsTheRunAndShowsCancelling) {
  run().prepare();
  auto* dialog = open();
  EXPECT_EQ(f.services->publishSheetOpen()->state(), 1);
  EXPECT_EQ(text(dialog, "publish-title"), "Getting your post ready…");
  auto* cancel = dialog->findChild<QPushButton*>("publish-cancel");
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(text(dialog, "publish-title"), "Cancelling…");
  cancel = dialog->findChild<QPushButton*>("publish-cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancelling…");
  EXPECT_FALSE(cancel->isEnabled());
  // Escape does not leave the run behind with the sheet gone.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PublishSheetTest, RunThatFailsBeforeAnyTargetOffersOnlyClose) {
  run().prepare();
  run().fail(std::nullopt, "Could not save the post: disk full");
  QPointer<QDialog> dialog = open();
  EXPECT_EQ(text(dialog, "publish-title"), "Could not post");
  EXPECT_EQ(text(dialog, "publish-sentence"), "Could not save the post: disk full");
  EXPECT_EQ(buttons(dialog), QStringList{"publish-close"});
  QTest::mouseClick(dialog->findChild<QPushButton*>("publish-close"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.services->publishSheetOpen()->state(), 0);
  ASSERT_TRUE(run().state().has_value());  // kept a moment after closing
  EXPECT_TRUE(waitUntil([&] { return !run().state().has_value(); }));
}

// Once the run is over, Escape ends the sheet as its Done or Close button does.
TEST_F(PublishSheetTest, EscapeEndsAFinishedRunLikeItsButton) {
  for (const bool failed : {true, false}) {
    SCOPED_TRACE(failed ? "failed" : "posted");
    if (failed) {
      run().prepare();
      run().fail(std::nullopt, "Could not save the post: disk full");
    } else {
      run().start("p1", {ids[0]});
      Post post;
      post.id = "p1";
      post.targets = {
          sheetTargetOf(ids[0], TargetStatus::published, "https://social.example/@me/1")};
      run().finish(post);
    }
    QPointer<QDialog> dialog = open();
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    f.settle();
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(f.services->publishSheetOpen()->state(), 0);
    EXPECT_TRUE(waitUntil([&] { return !run().state().has_value(); }));
  }
}

// The sheet shows how the run ended whatever order the run's news and the sheet's own making come
// in: each change in a turn of its own, the start and the end in one turn before the sheet's
// queued rebuild has run, the end before the sheet is made, and the end while it is being shown.
TEST_F(PublishSheetTest, ShowsTheRunsEndWhateverOrderItArrivesIn) {
  Post post;
  post.id = "p1";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::published, "https://social.example/@me/1")};
  enum class Order { eachInItsTurn, startAndEndInOneTurn, endedBeforeTheSheet, endedWhileShowing };
  const std::vector<std::pair<const char*, Order>> orders{
      {"each in its turn", Order::eachInItsTurn},
      {"start and end in one turn", Order::startAndEndInOneTurn},
      {"ended before the sheet", Order::endedBeforeTheSheet},
      {"ended while it shows", Order::endedWhileShowing},
  };
  for (const auto& [name, order] : orders) {
    SCOPED_TRACE(name);
    run().prepare();
    QPointer<QDialog> dialog;
    switch (order) {
      case Order::eachInItsTurn:
        dialog = open();
        EXPECT_EQ(text(dialog, "publish-title"), "Getting your post ready…");
        run().start("p1", {ids[0]});
        f.settleRebuilt();
        EXPECT_EQ(text(dialog, "publish-title"), "Posting to 1 network…");
        run().finish(post);
        break;
      case Order::startAndEndInOneTurn:
        dialog = open();
        run().start("p1", {ids[0]});
        run().finish(post);
        break;
      case Order::endedBeforeTheSheet:
        run().start("p1", {ids[0]});
        run().finish(post);
        dialog = open();
        break;
      case Order::endedWhileShowing: {
        PublishProgressSheetHooks hooks;
        hooks.windowHeight = [] { return 800; };
        dialog = showPublishProgress(f.screen, *f.services, std::move(hooks));
        run().start("p1", {ids[0]});
        run().finish(post);
        break;
      }
    }
    f.settleRebuilt();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(dialog, "publish-title"), "Posted everywhere");
    EXPECT_EQ(buttons(dialog).filter("publish-"), QStringList{"publish-done"});
    auto* figure = dialog->findChild<QWidget*>("publish-figure");
    ASSERT_NE(figure, nullptr);
    EXPECT_NE(figure->property("figure").toString(), "running");
    QTest::keyClick(dialog, Qt::Key_Escape);
    f.settle();
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !run().state().has_value(); }));
    f.settleRebuilt();
  }
}

TEST_F(PublishSheetTest, FinishedRowsShowStatusDetailsAndOpenOnlyWebAddresses) {
  run().start("p1", {ids[0], ids[1], ids[2]});
  Post post;
  post.id = "p1";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::published, "https://social.example/@me/1"),
                  sheetTargetOf(ids[1], TargetStatus::failed, std::nullopt,
                                "The network refused the sign-in. Connect the account again."),
                  sheetTargetOf(ids[2], TargetStatus::published, "javascript:alert(1)")};
  run().finish(post);
  QStringList opened;
  PublishProgressSheetHooks hooks;
  hooks.openAddress = [&](const QString& address) {
    opened << address;
    return isOpenableWebAddress(address);
  };
  auto* dialog = open(hooks);
  EXPECT_EQ(text(dialog, "publish-title"), "Posted to 2 of 3");
  EXPECT_EQ(text(dialog, "publish-sentence"), "1 failed");
  auto* failedRow = dialog->findChild<QWidget*>("publish-row-" + QString::fromStdString(ids[1]));
  ASSERT_NE(failedRow, nullptr);
  EXPECT_EQ(failedRow->findChild<StatusPill*>("publish-row-status")->label(), "Failed");
  EXPECT_EQ(failedRow->findChild<QLabel*>("publish-row-line")->text(),
            "The network refused the sign-in. Connect the account again.");
  EXPECT_EQ(buttons(dialog).filter("publish-").join(","), "publish-done,publish-retry");
  EXPECT_EQ(dialog->findChild<QPushButton*>("publish-retry")->text(), "Retry failed");
  const auto opens = dialog->findChildren<QPushButton*>("open");
  ASSERT_EQ(opens.size(), 2);
  for (auto* button : opens) QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2);
  // The refused address says so and nothing else happens.
  ASSERT_TRUE(
      waitUntil([&] { return f.toasts->message() == "Could not open the post's address"; }));
}

// A network's error shows as the text it is, with machine addresses and ports left out like
// everywhere else; the row's tooltip says the same.
TEST_F(PublishSheetTest, FailedRowsShowTheReasonAsTextWithoutAddresses) {
  run().start("p1", {ids[0]});
  Post post;
  post.id = "p1";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::failed, std::nullopt,
                                "<b>Refused</b><br>by 10.20.30.40:8443 behind relay.example:8080")};
  run().finish(post);
  auto* dialog = open();
  auto* row = dialog->findChild<QWidget*>("publish-row-" + QString::fromStdString(ids[0]));
  ASSERT_NE(row, nullptr);
  auto* line = row->findChild<QLabel*>("publish-row-line");
  ASSERT_NE(line, nullptr);
  const QString expected = "<b>Refused</b><br>by (address removed) behind relay.example";
  EXPECT_EQ(testing_support::shownText(line).toStdString(), expected.toStdString());
  EXPECT_EQ(testing_support::shownToolTip(line->toolTip()).toStdString(), expected.toStdString());
}

TEST_F(PublishSheetTest, RetryOfAPostThatCannotRunSaysWhyAndKeepsTheSheet) {
  run().start("missing", {ids[0]});
  Post post;
  post.id = "missing";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::failed, std::nullopt, "Timed out")};
  run().finish(post);
  auto* dialog = open();
  QTest::mouseClick(dialog->findChild<QPushButton*>("publish-retry"), Qt::LeftButton);
  // The post is not stored, so the run cannot go; the failure is said, never thrown.
  ASSERT_TRUE(waitUntil(
      [&] {
        return f.toasts->message().startsWith("Could not retry: ") ||
               text(dialog, "publish-title") == "Could not post";
      },
      5000));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PublishSheetTest, FinishHandoffsRunsThemInPublishingOrderThenRefreshes) {
  f.services->settingsNotifier()->update([this](const AppSettings& s) {
    AppSettings next = s;
    next.publishingOrder = {ids[2], ids[1], ids[0]};
    return next;
  });
  ASSERT_TRUE(waitUntil([&] { return f.services->settings().publishingOrder.size() == 3; }));
  Post post;
  post.id = "handoffs";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::published),
                  sheetTargetOf(ids[1], TargetStatus::awaitingHandoff),
                  sheetTargetOf(ids[2], TargetStatus::awaitingHandoff)};
  // The stored post as the hand-offs leave it.
  Post stored = post;
  stored.targets[1].status = TargetStatus::handedOff;
  stored.targets[2].status = TargetStatus::handedOff;
  f.services->postRepository()->upsert(stored);
  run().start(post.id, {ids[0], ids[1], ids[2]});
  run().finish(post);
  std::vector<std::string> ran;
  PublishProgressSheetHooks hooks;
  hooks.runHandoff = [&](const std::string& postId, const std::string& accountId,
                         std::function<void(std::exception_ptr)> done) {
    EXPECT_EQ(postId, "handoffs");
    ran.push_back(accountId);
    done(nullptr);
  };
  auto* dialog = open(hooks);
  EXPECT_EQ(text(dialog, "publish-sentence"), "2 waiting for you");
  auto* finish = dialog->findChild<QPushButton*>("publish-finish-handoffs");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), "Finish 2 hand-offs");
  QTest::mouseClick(finish, Qt::LeftButton);
  EXPECT_EQ(ran, (std::vector<std::string>{ids[2], ids[1]}));
  ASSERT_TRUE(waitUntil([&] { return text(dialog, "publish-title") == "Posted everywhere"; }));
  EXPECT_EQ(dialog->findChild<QPushButton*>("publish-finish-handoffs"), nullptr);
}

TEST_F(PublishSheetTest, FinishHandoffFailureIsSaidAndTheButtonComesBack) {
  Post post;
  post.id = "one-handoff";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::awaitingHandoff)};
  run().start(post.id, {ids[0]});
  run().finish(post);
  PublishProgressSheetHooks hooks;
  hooks.runHandoff = [](const std::string&, const std::string&,
                        std::function<void(std::exception_ptr)> done) {
    done(std::make_exception_ptr(std::runtime_error("The browser did not answer")));
  };
  auto* dialog = open(hooks);
  auto* finish = dialog->findChild<QPushButton*>("publish-finish-handoffs");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), "Finish 1 hand-off");
  QTest::mouseClick(finish, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    return f.toasts->message() == "Could not finish the hand-off: The browser did not answer";
  }));
  f.settle();
  finish = dialog->findChild<QPushButton*>("publish-finish-handoffs");
  ASSERT_NE(finish, nullptr);
  EXPECT_TRUE(finish->isEnabled());
}

TEST_F(PublishSheetTest, HeldRunOffersContinueAndCancelTheRest) {
  run().start("held", {ids[0], ids[1]});
  auto session = f.services->publishSurface()->start("held", {}, "A post");
  PostProgress snapshot;
  snapshot.postId = "held";
  snapshot.total = 2;
  TargetProgress first;
  first.accountId = ids[0];
  first.name = "Mastodon";
  first.stage = ProgressStage::uploading;
  first.label = "Uploading the photo";
  TargetProgress second;
  second.accountId = ids[1];
  second.name = "Bluesky";
  snapshot.targets = {first, second};
  session->progress(snapshot);
  bool held = true;
  int continued = 0;
  PublishProgressSheetHooks hooks;
  hooks.runStopped = [&](const std::string& postId) { return postId == "held" && held; };
  hooks.continueRun = [&](const std::string&) {
    ++continued;
    held = false;
  };
  auto* dialog = open(hooks);
  auto* line = dialog->findChild<QLabel*>("publish-surface-line");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->text().isEmpty());
  auto* go = dialog->findChild<QPushButton*>("publish-continue");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "Continue");
  EXPECT_EQ(dialog->findChild<QPushButton*>("publish-cancel-rest")->text(), "Cancel the rest");
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_EQ(continued, 1);
  // The next rebuild drops the buttons once the run goes on.
  run().progress(ids[0], std::nullopt);
  f.settle();
  EXPECT_EQ(dialog->findChild<QPushButton*>("publish-continue"), nullptr);
  held = true;
  run().progress(ids[0], std::nullopt);
  f.settle();
  QTest::mouseClick(dialog->findChild<QPushButton*>("publish-cancel-rest"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(text(dialog, "publish-title"), "Cancelling…");
  f.services->publishSurface()->remove("held", session);
}

TEST_F(PublishSheetTest, PreparingRunShowsTheSharedGettingReadyFigure) {
  run().prepare();
  auto* dialog = open();
  auto* ready = dialog->findChild<PublishGettingReady*>();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->accessibleName(), "Getting your post ready…");
  EXPECT_NE(ready->findChild<QWidget*>("post-progress-bar"), nullptr);
  EXPECT_EQ(dialog->findChild<PostProgressFigure*>(), nullptr);
}

TEST_F(PublishSheetTest, RunningRowsUseTheSharedLinesAndTheirTimeMovesOn) {
  Timestamp now = systemClock();
  run().start("running", {ids[0], ids[1]});
  auto tracker =
      sheetRunningTracker(*f.services, "running", {ids[0], ids[1]}, now - std::chrono::seconds(5));
  ASSERT_TRUE(waitUntil([&] { return f.services->publishProgress()->of("running").has_value(); }));
  PublishProgressSheetHooks hooks;
  hooks.clock = [&now] { return now; };
  auto* dialog = open(hooks);

  auto* figure = dialog->findChild<PostProgressFigure*>();
  ASSERT_NE(figure, nullptr);
  auto* percent = figure->findChild<QLabel*>("post-progress-percent");
  ASSERT_NE(percent, nullptr);
  EXPECT_TRUE(percent->text().endsWith('%'));
  EXPECT_EQ(figure->accessibleName(), "Post progress, " + percent->text());
  EXPECT_NE(figure->findChild<ProgressBarLine*>("post-progress-bar"), nullptr);
  EXPECT_EQ(dialog->findChild<PublishGettingReady*>(), nullptr);
  for (const auto& id : {ids[0], ids[1]})
    EXPECT_NE(
        dialog->findChild<ProgressBarLine*>("target-progress-bar-" + QString::fromStdString(id)),
        nullptr)
        << id;

  auto* line =
      dialog->findChild<TargetProgressLine*>("target-progress-" + QString::fromStdString(ids[0]));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->stageText().endsWith(" · 0:05")) << line->stageText().toStdString();
  EXPECT_TRUE(line->refreshing());
  auto* spinner = line->findChild<ProgressSpinner*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isVisible());
  EXPECT_TRUE(spinner->spinning());

  // Nothing else changes, yet the stage's time moves on with the clock within a second.
  now += std::chrono::seconds(3);
  EXPECT_TRUE(waitUntil([&] { return line->stageText().endsWith(" · 0:08"); }, 1500))
      << line->stageText().toStdString();
  f.services->publishProgress()->end("running", tracker);
}

TEST_F(PublishSheetTest, RowBeingPostedWithoutFiguresShowsATurningSpinner) {
  run().start("p1", {ids[0], ids[1]});
  run().progress(ids[0], std::string("Sending"));
  auto* dialog = open();
  auto* posting = dialog->findChild<QWidget*>("publish-row-" + QString::fromStdString(ids[0]));
  auto* queued = dialog->findChild<QWidget*>("publish-row-" + QString::fromStdString(ids[1]));
  ASSERT_NE(posting, nullptr);
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(posting->findChild<QLabel*>("publish-row-line")->text(), "Sending");
  auto* spinner = posting->findChild<ProgressSpinner*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->spinning());
  EXPECT_EQ(queued->findChild<QLabel*>("publish-row-line")->text(), "Waiting");
  EXPECT_EQ(queued->findChild<ProgressSpinner*>(), nullptr);
}

TEST_F(PublishSheetTest, CompactWindowsGetASheetAlongTheBottom) {
  // Narrow first, so the compose page gives up its side panel, then compact.
  f.window.resize(1179, 800);
  f.settle();
  f.window.resize(700, 800);
  f.settle();
  run().prepare();
  auto* dialog = open();
  EXPECT_EQ(dialog->property("sheetForm").toString(), "bottom");
  EXPECT_EQ(dialog->width(), f.window.width());
  const QPoint bottom = f.window.mapToGlobal(QPoint(0, f.window.height()));
  EXPECT_EQ(dialog->geometry().bottom() + 1, bottom.y());
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
}

// Screenshots of a finished run with every kind of row, and of a run in progress.
TEST_F(PublishSheetTest, TheNotificationLineIsMadeOnceAndStaysUnderTheFigure) {
  int made = 0;
  QPointer<QWidget> line;
  PublishProgressSheetHooks hooks;
  hooks.notificationHint = [&](QWidget* parent) -> QWidget* {
    ++made;
    line = new QLabel("A notification can tell you how this goes.", parent);
    line->setObjectName("hint-probe");
    return line;
  };
  run().start("p1", {ids[0], ids[1]});
  auto* dialog = open(std::move(hooks));
  // Progress rebuilds the sheet many times; the line decides once, so it is never made again.
  run().progress(ids[0], std::string("Uploading"));
  f.settle();
  Post post;
  post.id = "p1";
  post.targets = {sheetTargetOf(ids[0], TargetStatus::published),
                  sheetTargetOf(ids[1], TargetStatus::published)};
  run().finish(post);
  f.settle();
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->isVisible());
  auto* title = dialog->findChild<QLabel*>("publish-title");
  auto* rows = dialog->findChild<QWidget*>("publish-rows");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(rows, nullptr);
  const int lineY = line->mapTo(dialog, QPoint(0, 0)).y();
  EXPECT_GT(lineY, title->mapTo(dialog, QPoint(0, 0)).y());
  EXPECT_LT(lineY, rows->mapTo(dialog, QPoint(0, 0)).y());
}

TEST(PublishSheetWording, APlannedRetryIsToldAsSuchNotAsASkip) {
  const auto later = sheetTargetOf("a", TargetStatus::pending, std::nullopt, "HTTP 503");
  const struct {
    std::vector<PostTarget> targets;
    PublishSheetWording wording;
  } cases[] = {
      {{later},
       {"Will retry",
        "Not posted yet: the network could not take it now. TOLVARA tries again by itself in a "
        "few minutes. Until then the post waits in the Queue."}},
      {{sheetTargetOf("b", TargetStatus::published), later},
       {"Posted to 1 of 2",
        "Your post is live on 1 network. For the rest, TOLVARA tries again by itself in a few "
        "minutes. Until then the post waits in the Queue."}},
      {{sheetTargetOf("b", TargetStatus::failed, std::nullopt, "Refused"), later},
       {"Posted to 0 of 2", "1 failed · 1 will retry"}},
      // Pending without an error was not tried: that is a skip, as before.
      {{sheetTargetOf("a", TargetStatus::pending)},
       {"Nothing was posted", "Every network was skipped. The post stays in Activity."}},
  };
  for (const auto& c : cases) {
    const PublishRun run = sheetFinishedRun(c.targets);
    EXPECT_EQ(publishSheetWording(run, static_cast<std::int64_t>(c.targets.size())), c.wording)
        << c.wording.title.toStdString();
  }
  EXPECT_EQ(plannedRetryLook().label, "Will retry");
  // A target the progress has at a stage is being posted, whatever the run's row still says.
  EXPECT_EQ(
      displayedTargetStatus(std::nullopt, std::nullopt, PublishRunRow{}, ProgressStage::posting),
      TargetStatus::publishing);
}

// A window too short for the sheet: the sheet stays inside it, its content scrolls and Cancel
// can be reached, as a bottom sheet and as a dialog.
TEST(PublishSheetWindow, StaysInsideAShortWindowWithCancelInReach) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{600, 380}, {1180, 360}}) {
    SCOPED_TRACE(width);
    ComposeFixture f({}, width, height);
    std::vector<std::string> ids;
    for (const auto& a : f.services->accounts()->state().items) ids.push_back(a.id);
    ASSERT_GE(ids.size(), 3u);
    f.services->publishRun()->start("tall", ids);
    auto tracker = sheetRunningTracker(*f.services, "tall", ids, systemClock());
    ASSERT_TRUE(waitUntil([&] { return f.services->publishProgress()->of("tall").has_value(); }));
    auto* dialog = showPublishProgress(f.screen, *f.services);
    f.settle();
    QWidget* host = f.screen->window();
    const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
    auto* cancel = dialog->findChild<QPushButton*>("publish-cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    const QRect button(cancel->mapToGlobal(QPoint(0, 0)), cancel->size());
    EXPECT_TRUE(window.contains(button)) << "window " << window.top() << ".." << window.bottom()
                                         << ", Cancel " << button.top() << ".." << button.bottom();
    EXPECT_LE(dialog->height(), height);
    auto* scroll = dialog->findChild<QScrollArea*>("publish-content-scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The network being posted to says so in its pill too, not "Queued" beside its stage.
    auto* row = dialog->findChild<QWidget*>(QString::fromStdString("publish-row-" + ids[0]));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<StatusPill*>("publish-row-status")->label(), "Posting");
    // A taller window gives the sheet room again.
    host->resize(width, 900);
    f.settle();
    EXPECT_GT(dialog->height(), height);
    f.services->publishProgress()->end("tall", tracker);
    f.services->publishRun()->clear();
    f.settle();
  }
}

// The sheet opened over the window while the run goes on and then told its end, as after "Post":
// in a window with room for them, every one of five rows shows whole at once (no row hidden below
// a clip, nothing to scroll), and a long reason wraps whole instead of ending mid-word. In a short
// window the sheet stops at the window and its rows scroll.
TEST(PublishSheetWindow, AFinishedRunShowsEveryRowAndItsReasonWhole) {
  const std::string reason =
      "TOLVARA could not confirm this. The network did not answer in time, so the post may or "
      "may not be there. Check WordPress before retrying.";
  for (const int height : {1000, 560}) {
    SCOPED_TRACE(height);
    ComposeFixture f({}, 1180, height);
    // Five networks, as a post to five accounts has.
    std::vector<std::string> ids;
    for (const auto& a : f.services->accounts()->state().items)
      if (ids.size() < 5) ids.push_back(a.id);
    ASSERT_EQ(ids.size(), 5u);
    auto& run = *f.services->publishRun();
    run.start("p1", ids);
    auto* dialog = showPublishProgress(f.screen, *f.services);
    f.settle();
    Post post;
    post.id = "p1";
    for (std::size_t i = 0; i < ids.size(); ++i)
      post.targets.push_back(
          i == 1 ? sheetTargetOf(ids[i], TargetStatus::failed, std::nullopt, reason)
                 : sheetTargetOf(ids[i], TargetStatus::published,
                                 "https://social.example/@me/" + std::to_string(i)));
    run.finish(post);
    f.settle();
    ASSERT_TRUE(waitUntil([&] {
      auto* title = dialog->findChild<QLabel*>("publish-title");
      return title && title->text() == QString("Posted to 4 of 5");
    }));
    f.settle();
    auto* scroll = dialog->findChild<QScrollArea*>("publish-content-scroll");
    ASSERT_NE(scroll, nullptr);
    const QRect window(f.window.mapToGlobal(QPoint(0, 0)), f.window.size());
    const QRect sheet(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(window.contains(sheet)) << "sheet " << sheet.height() << " in " << height;
    // The rows a person sees: inside the part of the scroll area that shows, and not clipped.
    const auto shownWhole = [&](QWidget* w) {
      const QRect placed(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
      return w->isVisible() && scroll->viewport()->rect().contains(placed) &&
             w->visibleRegion().boundingRect() == w->rect();
    };
    auto* failed = dialog->findChild<QWidget*>(QString::fromStdString("publish-row-" + ids[1]));
    ASSERT_NE(failed, nullptr);
    auto* line = failed->findChild<QLabel*>("publish-row-line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), reason);
    const QFontMetrics metrics(line->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, line->width(), 100000), Qt::TextWordWrap, line->text());
    EXPECT_GT(needed.height(), metrics.height()) << "the reason is longer than one line here";
    EXPECT_GE(line->height(), needed.height()) << "the whole reason has room";
    // What is drawn is the whole reason, not a line cut off with "…".
    EXPECT_EQ(testing_support::paintedText(line).toStdString(), reason);
    if (height == 1000) {
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "sheet " << dialog->height();
      for (const auto& id : ids) {
        auto* row = dialog->findChild<QWidget*>(QString::fromStdString("publish-row-" + id));
        ASSERT_NE(row, nullptr);
        const QRect placed(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(shownWhole(row)) << id << ": row " << placed.top() << ".." << placed.bottom()
                                     << ", view " << scroll->viewport()->height();
      }
      EXPECT_TRUE(shownWhole(line));
      QDir().mkpath(QDir::currentPath() + "/screenshots");
      const QImage shot = dialog->grab().toImage();
      EXPECT_TRUE(shot.save(QDir::currentPath() + "/screenshots/publish-sheet-five-rows.png"));
    } else {
      // No room for all: the sheet is as tall as the window lets it be, and each row scrolls
      // into view whole.
      EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
      EXPECT_GE(dialog->height(), height - 40);
      for (const auto& id : ids) {
        auto* row = dialog->findChild<QWidget*>(QString::fromStdString("publish-row-" + id));
        ASSERT_NE(row, nullptr);
        scroll->ensureWidgetVisible(row, 0, 0);
        f.settle();
        EXPECT_TRUE(shownWhole(row)) << id;
      }
    }
    run.clear();
    f.settle();
  }
}

// A finished run whose rest is still to be tried again (a video a network could not take yet) is
// not shown with the tick of a post that went everywhere; a run that did go everywhere is.
TEST_F(PublishSheetTest, ANetworkStillToRetryGetsNoTick) {
  const QString tick =
      QString("%1/%2").arg(static_cast<int>(Tone::success)).arg(static_cast<int>(TlIcon::check));
  const QString later =
      QString("%1/%2").arg(static_cast<int>(Tone::info)).arg(static_cast<int>(TlIcon::schedule));
  const struct {
    const char* name;
    std::vector<PostTarget> targets;
    QString figure;
  } cases[] = {
      {"everywhere",
       {sheetTargetOf(ids[0], TargetStatus::published),
        sheetTargetOf(ids[1], TargetStatus::published)},
       tick},
      {"one to retry",
       {sheetTargetOf(ids[0], TargetStatus::published),
        sheetTargetOf(ids[1], TargetStatus::pending, std::nullopt,
                      "Could not reach video.bsky.app: the connection dropped")},
       later},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run().start("p1", {ids[0], ids[1]});
    Post post;
    post.id = "p1";
    post.targets = c.targets;
    run().finish(post);
    QPointer<QDialog> dialog = open();
    auto* figure = dialog->findChild<QWidget*>("publish-figure");
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->property("figure").toString(), c.figure);
    QTest::mouseClick(dialog->findChild<QPushButton*>("publish-done"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !run().state().has_value(); }));
  }
}

TEST(PublishSheetScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const auto& [width, zoom] :
         std::vector<std::pair<int, double>>{{600, 1.0}, {720, 1.0}, {1180, 1.0}, {1180, 1.5}}) {
      // At a zoom the window is smaller in logical pixels and everything is drawn larger.
      ComposeFixture f({}, qRound(width / zoom), qRound(900 / zoom));
      std::vector<std::string> ids;
      for (const auto& a : f.services->accounts()->state().items) ids.push_back(a.id);
      ASSERT_GE(ids.size(), 3u);
      const QString suffix = QString("%1-%2%3")
                                 .arg(dark ? "dark" : "light")
                                 .arg(width)
                                 .arg(zoom == 1.0 ? QString() : QString("-zoom150"));
      const auto shoot = [&](QDialog* dialog, const QString& name) {
        f.settle();
        // As a person sees it a moment later: pills grown in and the figure faded in.
        waitUntil(
            [&] {
              for (auto* w : dialog->findChildren<QWidget*>())
                if (w->graphicsEffect() && (qobject_cast<StatusPill*>(w) ||
                                            w->objectName() == QLatin1String("publish-figure")))
                  return false;
              return true;
            },
            2000);
        dialog->adjustSize();
        f.settle();
        const QImage shot = renderZoomed(dialog, dialog->size() * zoom, zoom);
        const QString path = QString("%1/%2-%3.png").arg(folder, name, suffix);
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
      };
      auto& run = *f.services->publishRun();
      run.start("shot", ids);
      Post post;
      post.id = "shot";
      post.targets = {
          sheetTargetOf(ids[0], TargetStatus::published, "https://social.example/@me/1"),
          sheetTargetOf(ids[1], TargetStatus::failed, std::nullopt,
                        "The network refused the sign-in. Connect the account again."),
          sheetTargetOf(ids[2], TargetStatus::awaitingHandoff)};
      for (std::size_t i = 3; i < ids.size(); ++i)
        post.targets.push_back(sheetTargetOf(ids[i], TargetStatus::published));
      run.finish(post);
      const Timestamp now = systemClock();
      PublishProgressSheetHooks hooks;
      hooks.windowHeight = [] { return 900; };
      hooks.clock = [now] { return now; };
      auto* dialog = showPublishProgress(f.screen, *f.services, hooks);
      shoot(dialog, "publish-sheet");
      run.clear();
      run.prepare();
      shoot(dialog, "publish-sheet-preparing");
      run.start("shot2", {ids[0], ids[1]});
      auto tracker = sheetRunningTracker(*f.services, "shot2", {ids[0], ids[1]},
                                         now - std::chrono::seconds(5));
      waitUntil([&] { return f.services->publishProgress()->of("shot2").has_value(); });
      shoot(dialog, "publish-sheet-running");
      f.services->publishProgress()->end("shot2", tracker);
      // The network could not be reached: the post went back to the Queue for a later try.
      run.clear();
      run.start("shot3", {ids[0], ids[1]});
      Post later;
      later.id = "shot3";
      later.targets = {sheetTargetOf(ids[0], TargetStatus::pending, std::nullopt,
                                     "Could not reach mastodon.social: HTTP 503"),
                       sheetTargetOf(ids[1], TargetStatus::pending, std::nullopt,
                                     "Could not reach bsky.social: the connection dropped")};
      run.finish(later);
      shoot(dialog, "publish-sheet-retry");
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
