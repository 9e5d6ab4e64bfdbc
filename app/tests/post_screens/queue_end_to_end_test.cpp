// Through the real application services and the local fake Mastodon server: a scheduled post
// shows in the queue, moves to another time from its menu and then to the drafts.
#include <gtest/gtest.h>

#include <QTest>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/providers.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "support/wait_until.h"
#include "ui/posts/queue_screen.h"
#include "widgets/time_formatting.h"

namespace tolvara {
namespace {

using testing_support::MastodonWorkspace;
using testing_support::waitUntil;

const PostMenuAction& menuEntry(const std::vector<PostMenuAction>& actions, const QString& label) {
  for (const auto& a : actions)
    if (a.label == label) return a;
  throw std::runtime_error("no such entry");
}

TEST(QueueEndToEnd, ScheduleFindRescheduleAndMoveToDrafts) {
  MastodonWorkspace f;
  const QDateTime first = QDateTime::currentDateTime().addDays(1);
  const QDateTime second = QDateTime::currentDateTime().addDays(2);
  f.write("Scheduled from the queue test");
  f.composer().setSchedule(Timestamp(std::chrono::milliseconds(first.toMSecsSinceEpoch())));
  const auto scheduled = f.await([&](auto done) { f.actions().schedule(done); });
  ASSERT_TRUE(scheduled.has_value());
  const std::string id = scheduled->id;
  // The network keeps a copy until its time.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto stored = f.services->postRepository()->get(id);
        return stored && stored->targets[0].status == TargetStatus::heldByPlatform;
      },
      30000));

  std::vector<std::vector<SignInRisk>> risks;
  QueueScreenHooks hooks;
  hooks.menu.askSchedule = [&](QWidget*, const ScheduleSheetSetup& setup) {
    EXPECT_EQ(setup.initial->toSecsSinceEpoch(), first.toSecsSinceEpoch());
    return ScheduleChoice{ScheduleChoice::Kind::moment, second, false, std::nullopt};
  };
  hooks.menu.confirmRisks = [&](QWidget*, const std::vector<SignInRisk>& r) {
    risks.push_back(r);
    return true;
  };
  auto* queue = new QueueScreen(*f.services, hooks);
  f.show(queue);
  ASSERT_TRUE(
      f.waitShown([&] { return f.find<QWidget>("queue-row-" + QString::fromStdString(id)); }));
  EXPECT_EQ(f.find<QueueDayCell>("queue-day-" + first.date().toString(Qt::ISODate))->count(), 1);

  const Post shown = *f.services->posts()->byId(id);
  menuEntry(postMenuActions(queue, *f.services, shown, hooks.menu), "Reschedule").action();
  ASSERT_TRUE(waitUntil([&] { return f.toast().startsWith("Scheduled for "); }, 30000))
      << f.toast().toStdString();
  EXPECT_EQ(risks.size(), 1U);
  const auto moved = f.services->postRepository()->get(id);
  ASSERT_TRUE(moved && moved->scheduledAt);
  EXPECT_EQ(toDateTime(*moved->scheduledAt).toSecsSinceEpoch(), second.toSecsSinceEpoch());
  ASSERT_TRUE(f.waitShown([&] {
    return f.find<QueueDayCell>("queue-day-" + second.date().toString(Qt::ISODate))->count() == 1;
  }));

  const Post again = *f.services->posts()->byId(id);
  menuEntry(postMenuActions(queue, *f.services, again, hooks.menu), "Move to drafts").action();
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Moved to drafts"; }, 30000))
      << f.toast().toStdString();
  EXPECT_EQ(f.services->postRepository()->get(id)->status, PostStatus::draft);
  ASSERT_TRUE(f.waitShown([&] {
    auto* drafts = f.find<QWidget>("queue-drafts");
    return drafts && drafts->findChild<QWidget*>("post-card-" + QString::fromStdString(id));
  }));
  f.settle();
  EXPECT_EQ(f.find<QWidget>("queue-row-" + QString::fromStdString(id)), nullptr);
  // Every copy the network held was taken back: none is left scheduled there.
  for (const auto& status : f.server.statuses()) EXPECT_FALSE(status.scheduled);
}

}  // namespace
}  // namespace tolvara
