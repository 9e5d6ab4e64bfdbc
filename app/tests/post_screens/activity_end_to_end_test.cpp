// Through the real application services and the local fake Mastodon server: a published post
// shows in Activity with a "Live" chip that opens the status on the network.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/providers.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "support/wait_until.h"
#include "ui/posts/activity_screen.h"
#include "ui/posts/target_chip.h"

namespace tolvara {
namespace {

using testing_support::MastodonWorkspace;
using testing_support::waitUntil;

TEST(ActivityEndToEnd, APublishedPostIsLiveWithItsLink) {
  MastodonWorkspace f;
  // Keep published posts, so the finished post stays to be seen.
  bool saved = false;
  f.services->saveSettings(f.services->settings().copyWith(
                               {.publishedPostRetention = PublishedPostRetention::retainSevenDays}),
                           [&](const std::optional<QString>& error) { saved = !error; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));

  std::vector<QString> opened;
  std::vector<QString> went;
  ActivityScreenHooks hooks;
  hooks.targets.openLink = [&](const QString& address) {
    opened.push_back(address);
    return true;
  };
  hooks.menu.go = [&](const QString& location) { went.push_back(location); };
  auto* activity = new ActivityScreen(*f.services, hooks);
  f.show(activity);

  f.write("Published from the activity test");
  const auto published = f.await([&](auto done) { f.actions().publishNow(done); });
  ASSERT_TRUE(published.has_value());
  ASSERT_EQ(f.server.statuses().size(), 1U);
  const QString card = "post-card-" + QString::fromStdString(published->id);
  TargetChip* chip = nullptr;
  ASSERT_TRUE(f.waitShown(
      [&] {
        auto* shown = f.find<QWidget>(card);
        chip = shown ? shown->findChild<TargetChip*>("target-chip-m") : nullptr;
        return chip && chip->label() == "Live";
      },
      30000));
  EXPECT_EQ(chip->tone(), Tone::success);
  EXPECT_TRUE(chip->tappable());
  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_TRUE(opened[0].startsWith("http")) << opened[0].toStdString();
  EXPECT_EQ(f.find<QWidget>("activity-screen")
                ->findChild<ActivityStatTile*>("stat-posts")
                ->findChild<QLabel*>("stat-value")
                ->text(),
            "1");
  // The card opens the post's own page.
  QTest::mouseClick(f.find<QWidget>(card)->findChild<QWidget*>(
                        "post-text-" + QString::fromStdString(published->id)),
                    Qt::LeftButton);
  EXPECT_EQ(went, std::vector<QString>{"/activity/post/" + QString::fromStdString(published->id)});
}

}  // namespace
}  // namespace tolvara
