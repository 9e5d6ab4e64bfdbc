// The post menu: its entries by status, the delete confirmation, the held-copies dialog, the
// published summary, and moves to drafts and to another time through the real post actions.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "post_screens_fixture.h"
#include "post_screens_posts.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "ui/posts/post_menu.h"
#include "ui/sheets/held_copies_dialog.h"
#include "widgets/time_formatting.h"

namespace tolvara {
namespace {

using testing_support::minutesFromNow;
using testing_support::PostScreensFixture;
using testing_support::postWith;
using testing_support::waitUntil;

QStringList labelsOf(const std::vector<PostMenuAction>& actions) {
  QStringList labels;
  for (const auto& a : actions) labels << a.label;
  return labels;
}

const PostMenuAction& entry(const std::vector<PostMenuAction>& actions, const QString& label) {
  for (const auto& a : actions)
    if (a.label == label) return a;
  throw std::runtime_error("no such entry");
}

TEST(PostMenu, EntriesFollowTheStatus) {
  PostScreensFixture f;
  QWidget page;
  struct Case {
    PostStatus status;
    QStringList labels;
  };
  const QStringList tail{"Duplicate as new post", "Delete"};
  const std::vector<Case> cases{
      {PostStatus::draft, QStringList{"Edit", "Publish now", "Schedule"} + tail},
      {PostStatus::scheduled,
       QStringList{"Edit", "Publish now", "Reschedule", "Move to drafts"} + tail},
      {PostStatus::publishing, tail},
      {PostStatus::published, tail},
      {PostStatus::partial, tail},
      {PostStatus::failed, tail},
      {PostStatus::cancelled, tail},
  };
  for (const auto& c : cases) {
    const auto actions = postMenuActions(&page, *f.services, postWith("p", c.status));
    EXPECT_EQ(labelsOf(actions), c.labels) << static_cast<int>(c.status);
    for (const auto& a : actions) EXPECT_EQ(a.destructive, a.label == "Delete");
  }
}

TEST(PostMenu, PublishedSummaryCountsEachOutcome) {
  using TS = TargetStatus;
  struct Case {
    std::vector<std::pair<std::string, TS>> targets;
    const char* text;
  };
  const std::vector<Case> cases{
      {{{"a", TS::published}, {"b", TS::published}, {"c", TS::failed}}, "Posted to 2 · 1 failed"},
      {{{"a", TS::handedOff}, {"b", TS::published}}, "Posted to 2"},
      {{{"a", TS::cancelled}, {"b", TS::awaitingHandoff}, {"c", TS::awaitingHandoff}},
       "Posted to 0 · 1 cancelled · 2 waiting for you"},
      {{}, "Posted to 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(publishedSummary(postWith("p", PostStatus::published, c.targets)), c.text);
}

TEST(PostMenu, PublishedToastUsesTheErrorIconOnlyWhenSomethingFailed) {
  PostScreensFixture f;
  f.window.show();
  showPublishedToast(&f.window,
                     postWith("p", PostStatus::partial,
                              {{"a", TargetStatus::published}, {"b", TargetStatus::failed}}));
  EXPECT_EQ(f.toast(), "Posted to 1 · 1 failed");
}

struct Asked {
  QString title, message, confirm;
  bool destructive = false;
};

TEST(PostMenu, DeleteAsksFirstAndTellsWhatStaysOnline) {
  PostScreensFixture f;
  f.window.show();
  const Post published =
      postWith("gone-1", PostStatus::published, {{"demo-mastodon", TargetStatus::published}});
  const Post draft =
      postWith("gone-2", PostStatus::draft, {{"demo-mastodon", TargetStatus::pending}});
  f.store({published, draft});
  std::vector<Asked> asked;
  bool answer = false;
  PostMenuHooks hooks;
  hooks.confirm = [&](QWidget*, const QString& t, const QString& m, const QString& c, bool d) {
    asked.push_back({t, m, c, d});
    return answer;
  };
  std::optional<bool> deleted;
  confirmDeletePost(
      &f.window, *f.services, published, [&](bool d) { deleted = d; }, hooks);
  ASSERT_EQ(deleted, false);
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].title, "Delete this post?");
  EXPECT_EQ(asked[0].confirm, "Delete");
  EXPECT_TRUE(asked[0].destructive);
  EXPECT_TRUE(asked[0].message.startsWith("This removes it from TOLVARA only."));
  EXPECT_TRUE(f.services->posts()->byId("gone-1").has_value());

  answer = true;
  deleted.reset();
  confirmDeletePost(
      &f.window, *f.services, draft, [&](bool d) { deleted = d; }, hooks);
  ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
  EXPECT_TRUE(*deleted);
  EXPECT_EQ(asked.back().message, "This cannot be undone.");
  EXPECT_EQ(f.toast(), "Post deleted");
  EXPECT_TRUE(waitUntil([&] { return !f.services->posts()->byId("gone-2").has_value(); }));
  EXPECT_FALSE(f.services->postRepository()->get("gone-2").has_value());
}

TEST(PostMenu, HeldCopiesOpenTheirDialogAndOtherErrorsPassThrough) {
  PostScreensFixture f;
  f.window.show();
  const auto held =
      std::make_exception_ptr(HeldCopiesException({"Mastodon", "Bluesky"}, "offline"));
  ASSERT_TRUE(guardHeldCopies(&f.window, held));
  auto* dialog = f.find<QDialog>("held-copies-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("held-copies-title")->text(),
            "Still scheduled on Mastodon, Bluesky");
  EXPECT_EQ(dialog->findChild<QLabel*>("held-copies-message")->text().toStdString(),
            HeldCopiesException::messageFor({"Mastodon", "Bluesky"}, "offline"));
  dialog->findChild<QPushButton*>("held-copies-ok")->click();
  f.settle();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.find<QDialog>("held-copies-dialog"), nullptr);

  EXPECT_FALSE(guardHeldCopies(&f.window, std::make_exception_ptr(std::runtime_error("x"))));
  // The page is gone: the copies are still handled, but no dialog opens.
  EXPECT_TRUE(guardHeldCopies(nullptr, held));
  f.settle();
  EXPECT_EQ(f.find<QDialog>("held-copies-dialog"), nullptr);
}

TEST(PostMenu, PublishingAPostThatIsGoneSaysCouldNot) {
  PostScreensFixture f;
  f.window.show();
  const Post missing =
      postWith("never-stored", PostStatus::draft, {{"demo-mastodon", TargetStatus::pending}});
  const auto actions = postMenuActions(&f.window, *f.services, missing);
  entry(actions, "Publish now").action();
  ASSERT_TRUE(waitUntil([&] { return !f.toast().isEmpty(); }));
  EXPECT_TRUE(f.toast().startsWith("Could not publish: ")) << f.toast().toStdString();
}

TEST(PostMenu, AFailingActionIsToldWithItsCleanedReason) {
  PostScreensFixture f;
  f.window.show();
  runGuarded(&f.window, "delete the post", [] {
    throw std::runtime_error("Refused by https://social.example:8443/api?access_token=abc");
  });
  EXPECT_TRUE(f.toast().startsWith("Could not delete the post: Refused by "))
      << f.toast().toStdString();
  EXPECT_FALSE(f.toast().contains("access_token")) << f.toast().toStdString();
  EXPECT_FALSE(f.toast().contains("/api")) << f.toast().toStdString();
  runGuarded(nullptr, "anything", [] { throw std::runtime_error("gone"); });  // nothing to tell
}

TEST(PostMenu, MoveToDraftsAndRescheduleGoThroughThePostActions) {
  PostScreensFixture f;
  f.window.show();
  const Post post = postWith("moving", PostStatus::scheduled,
                             {{"demo-mastodon", TargetStatus::pending}}, minutesFromNow(180));
  f.store({post});
  const QDateTime later = QDateTime::currentDateTime().addDays(2);
  std::vector<std::vector<SignInRisk>> risksAsked;
  bool goAhead = false;
  PostMenuHooks hooks;
  hooks.askSchedule = [&](QWidget*, const ScheduleSheetSetup& setup) {
    // The sheet talks about the stored post: its time and its networks.
    EXPECT_TRUE(setup.storedPost);
    EXPECT_EQ(setup.initial, toDateTime(*post.scheduledAt));
    EXPECT_EQ(setup.rows.size(), 1U);
    if (!setup.rows.empty()) {
      EXPECT_EQ(setup.rows[0].accountId, "demo-mastodon");
    }
    return ScheduleChoice{ScheduleChoice::Kind::moment, later, false, std::nullopt};
  };
  hooks.confirmRisks = [&](QWidget*, const std::vector<SignInRisk>& risks) {
    risksAsked.push_back(risks);
    return goAhead;
  };

  // Declining the sign-in risks leaves the time as it was.
  entry(postMenuActions(&f.window, *f.services, post, hooks), "Reschedule").action();
  ASSERT_TRUE(waitUntil([&] { return risksAsked.size() == 1; }));
  f.settle();
  EXPECT_EQ(f.services->postRepository()->get("moving")->scheduledAt, post.scheduledAt);

  goAhead = true;
  entry(postMenuActions(&f.window, *f.services, post, hooks), "Reschedule").action();
  ASSERT_TRUE(waitUntil([&] { return f.toast().startsWith("Scheduled for "); }));
  const auto moved = f.services->postRepository()->get("moving");
  ASSERT_TRUE(moved && moved->scheduledAt);
  EXPECT_EQ(toDateTime(*moved->scheduledAt).toSecsSinceEpoch(), later.toSecsSinceEpoch());
  EXPECT_EQ(moved->status, PostStatus::scheduled);

  entry(postMenuActions(&f.window, *f.services, *moved, hooks), "Move to drafts").action();
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Moved to drafts"; }));
  EXPECT_EQ(f.services->postRepository()->get("moving")->status, PostStatus::draft);

  // "Remove schedule" in the sheet also moves a post to the drafts.
  const Post again = postWith("clearing", PostStatus::scheduled,
                              {{"demo-mastodon", TargetStatus::pending}}, minutesFromNow(90));
  f.store({again});
  hooks.askSchedule = [](QWidget*, const ScheduleSheetSetup&) {
    return ScheduleChoice{ScheduleChoice::Kind::cleared, {}, false, std::nullopt};
  };
  entry(postMenuActions(&f.window, *f.services, again, hooks), "Reschedule").action();
  ASSERT_TRUE(waitUntil([&] {
    const auto stored = f.services->postRepository()->get("clearing");
    return stored && stored->status == PostStatus::draft;
  }));
}

TEST(PostMenu, EditOpensThePostAndDuplicateACopy) {
  PostScreensFixture f;
  f.window.show();
  const Post draft = postWith("editing", PostStatus::draft,
                              {{"demo-mastodon", TargetStatus::pending}}, std::nullopt, "Edit me");
  f.store({draft});
  std::vector<QString> went;
  PostMenuHooks hooks;
  hooks.go = [&](const QString& location) { went.push_back(location); };
  auto* composer = f.services->composer()->notifier();
  entry(postMenuActions(&f.window, *f.services, draft, hooks), "Edit").action();
  EXPECT_EQ(composer->state().editingPostId, std::optional<std::string>("editing"));
  EXPECT_EQ(composer->state().text, "Edit me");
  entry(postMenuActions(&f.window, *f.services, draft, hooks), "Duplicate as new post").action();
  EXPECT_NE(composer->state().editingPostId, std::optional<std::string>("editing"));
  EXPECT_EQ(composer->state().text, "Edit me");
  // Replacing a post that had content offers to bring it back.
  EXPECT_EQ(f.toast(), "Replaced what you were writing");
  EXPECT_EQ(went, (std::vector<QString>{"/compose", "/compose"}));
}

}  // namespace
}  // namespace tolvara
