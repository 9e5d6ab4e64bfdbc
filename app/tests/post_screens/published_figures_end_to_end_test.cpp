// With the default retention a post is deleted as soon as every network has it. Through the real
// services and the local fake Mastodon server: Activity still counts it, and a Retry from the
// post's page ends on what happened, not on a page that says the post is gone.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "state/published_record.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "support/wait_until.h"
#include "ui/posts/activity_screen.h"
#include "ui/posts/post_detail_screen.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using testing_support::MastodonWorkspace;
using testing_support::waitUntil;

QString statValue(MastodonWorkspace& f, const char* tile) {
  auto* stat = f.find<ActivityStatTile>(tile);
  auto* value = stat ? stat->findChild<QLabel*>("stat-value") : nullptr;
  return value ? value->text() : QString("<none>");
}

TEST(PublishedFiguresEndToEnd, ADiscardedPostStillCountsInTheWeeksFigures) {
  MastodonWorkspace f;
  ASSERT_EQ(f.services->settings().publishedPostRetention,
            PublishedPostRetention::discardOnCompletion);
  auto* activity = new ActivityScreen(*f.services, {});
  f.show(activity);

  f.write("Counted after it is gone");
  const auto published = f.await([&](auto done) { f.actions().publishNow(done); });
  ASSERT_TRUE(published.has_value());
  ASSERT_EQ(f.server.statuses().size(), 1U);
  ASSERT_TRUE(waitUntil([&] { return !f.services->posts()->byId(published->id); }))
      << "the default retention deletes the complete post";

  ASSERT_TRUE(f.waitShown([&] { return statValue(f, "stat-posts") == "1"; }))
      << statValue(f, "stat-posts").toStdString();
  EXPECT_EQ(statValue(f, "stat-reached"), "1");
  // The list itself is empty: TOLVARA keeps no copy, and the figures say what went out.
  // The list follows the deletion on its own turn of the event loop.
  EXPECT_TRUE(f.waitShown(
      [&] {
        auto* card = f.find<QWidget>("post-card-" + QString::fromStdString(published->id));
        return card == nullptr || !card->isVisibleTo(activity);
      },
      10000));

  // The figures say that they count a post the list cannot show, and where that is decided.
  ASSERT_TRUE(f.waitShown([&] {
    auto* shown = f.find<QLabel>("activity-deleted-note");
    return shown != nullptr && shown->isVisibleTo(activity);
  }));
  auto* note = f.find<QLabel>("activity-deleted-note");
  EXPECT_TRUE(
      note->text().contains("These figures count 1 post that TOLVARA deleted once every "
                            "network had it, so the list below does not show it"))
      << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("href=")) << "the setting is one click away";

  // The note holds no words of the post and survives a restart of the screens.
  const auto entries = f.services->publishedRecord()->state();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].postId, published->id);
  EXPECT_EQ(entries[0].reached, 1);
  auto* again = new ActivityScreen(*f.services, {});
  f.show(again);
  EXPECT_TRUE(f.waitShown([&] { return statValue(f, "stat-posts") == "1"; }));
}

TEST(PublishedFiguresEndToEnd, RetryFromThePostsPageEndsOnItsResult) {
  MastodonWorkspace f;
  // The first create is refused for its content, which a retry does not fix by waiting.
  f.server.configure([](testing::FakeMastodonConfig& c) {
    c.statusAnswers.push_back(
        testing::FakeAnswer{422, Json{{"error", "Validation failed: Text is too long"}}});
  });
  f.write("Second time lucky");
  const auto failed = f.await([&](auto done) { f.actions().publishNow(done); });
  ASSERT_TRUE(failed.has_value());
  ASSERT_EQ(failed->targetFor("m")->status, TargetStatus::failed);
  ASSERT_TRUE(f.services->posts()->byId(failed->id).has_value());

  auto* page = new PostDetailScreen(*f.services, QString::fromStdString(failed->id), {});
  f.show(page);
  QPushButton* retry = nullptr;
  ASSERT_TRUE(f.waitShown([&] {
    retry = f.find<QPushButton>("post-detail-retry-m");
    return retry && retry->isEnabled();
  }));
  QTest::mouseClick(retry, Qt::LeftButton);

  QLabel* title = nullptr;
  ASSERT_TRUE(f.waitShown(
      [&] {
        title = f.find<QLabel>("post-detail-finished-title");
        return title != nullptr;
      },
      30000));
  EXPECT_EQ(title->text(), "Posted to 1 network");
  EXPECT_EQ(f.server.statuses().size(), 1U);
  EXPECT_FALSE(f.services->posts()->byId(failed->id).has_value());
  EXPECT_EQ(f.find<QWidget>("post-detail-gone"), nullptr);
  auto* pill = f.find<StatusPill>("post-detail-status-m");
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->label(), "Live");
  // Nothing left to act on: no retry, no menu for a post TOLVARA no longer has.
  EXPECT_EQ(f.find<QPushButton>("post-detail-retry-m"), nullptr);
  EXPECT_EQ(f.find<QPushButton>("post-detail-delete"), nullptr);
}

}  // namespace
}  // namespace tolvara
