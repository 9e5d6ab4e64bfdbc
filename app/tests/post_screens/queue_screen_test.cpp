// The queue page: the week strip and its limits, counts and dots, the agenda by day with its
// timeline, the empty states, the drafts, and screenshots.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "post_screens_fixture.h"
#include "post_screens_posts.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "ui/posts/activity_screen.h"
#include "ui/posts/queue_screen.h"
#include "ui/shell/router.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::applyLook;
using testing_support::minutesFromNow;
using testing_support::PostScreensFixture;
using testing_support::postWith;
using testing_support::waitUntil;

Timestamp atLocal(const QDate& day, int hour, int minute = 0) {
  return Timestamp(
      std::chrono::milliseconds(QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch()));
}

Post scheduledOn(const std::string& id, Timestamp at) {
  return postWith(id, PostStatus::scheduled, {{"demo-mastodon", TargetStatus::pending}}, at);
}

struct QueueFixture : PostScreensFixture {
  explicit QueueFixture(int width = 1180) : PostScreensFixture(width) { clearPosts(); }
  QueueScreen* open() {
    QueueScreenHooks hooks;
    hooks.now = [this] { return now; };
    hooks.trayAvailable = [this] { return tray; };
    hooks.menu.go = [this](const QString& l) { locations.push_back(l); };
    screen = new QueueScreen(*services, std::move(hooks));
    show(screen);
    return screen;
  }
  QueueDayCell* day(const QDate& d) {
    return find<QueueDayCell>("queue-day-" + d.toString(Qt::ISODate));
  }
  QString emptyTitle() {
    auto* label = find<QLabel>("empty-state-title");
    return label && label->isVisible() ? label->text() : QString();
  }
  QDateTime now = QDateTime::currentDateTime();
  bool tray = true;
  QueueScreen* screen = nullptr;
};

TEST(QueueScreen, EarlierStopsAtTodayAndLaterComesBackToIt) {
  QueueFixture f;
  f.open();
  const QDate today = f.now.date();
  auto* earlier = f.find<ToolButton>("queue-earlier");
  ASSERT_TRUE(earlier && f.day(today));
  EXPECT_FALSE(earlier->isEnabled());
  QTest::mouseClick(f.find<ToolButton>("queue-later"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.screen->weekStart(), today.addDays(7));
  EXPECT_TRUE(f.find<ToolButton>("queue-earlier")->isEnabled());
  f.screen->moveWeek(-3);  // three days on: Earlier now goes to today, not before it
  f.screen->moveWeek(-7);
  f.settle();
  EXPECT_EQ(f.screen->weekStart(), today);
  EXPECT_FALSE(f.find<ToolButton>("queue-earlier")->isEnabled());
}

TEST(QueueScreen, DayCellsCountEveryScheduledPostWithAtMostThreeDots) {
  QueueFixture f;
  const QDate busy = f.now.date().addDays(2);
  std::vector<Post> posts;
  for (int i = 0; i < 5; ++i)
    posts.push_back(scheduledOn("busy-" + std::to_string(i), atLocal(busy, 9 + i)));
  posts.push_back(scheduledOn("one", atLocal(busy.addDays(1), 12)));
  f.store(posts);
  f.open();
  struct Case {
    QDate day;
    int count;
    int dots;
    QString tooltipEnd;
  };
  for (const Case& c :
       {Case{busy, 5, 3, ": 5 scheduled"}, Case{busy.addDays(1), 1, 1, ": 1 scheduled"},
        Case{busy.addDays(2), 0, 0, ": nothing scheduled"}}) {
    auto* cell = f.day(c.day);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->count(), c.count);
    EXPECT_EQ(cell->dots(), c.dots);
    EXPECT_EQ(cell->toolTip(), queueDayName(c.day) + c.tooltipEnd);
  }
  // The counts stay over all scheduled posts while one day is chosen.
  f.screen->selectDay(busy.addDays(1));
  f.settle();
  EXPECT_EQ(f.day(busy)->count(), 5);
  EXPECT_TRUE(f.day(busy.addDays(1))->selected());
}

TEST(QueueScreen, ChoosingAnEmptyDayShowsNothingOnAndChoosingItAgainShowsAll) {
  QueueFixture f;
  const QDate today = f.now.date();
  f.store({scheduledOn("a", atLocal(today.addDays(1), 9)),
           scheduledOn("b", atLocal(today.addDays(3), 9))});
  f.open();
  EXPECT_NE(f.find<QWidget>("queue-row-a"), nullptr);
  EXPECT_NE(f.find<QWidget>("queue-row-b"), nullptr);
  const QDate empty = today.addDays(2);
  QTest::mouseClick(f.day(empty), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.emptyTitle(), "Nothing on " + queueDayName(empty));
  EXPECT_EQ(f.find<QWidget>("queue-row-a"), nullptr);
  QTest::mouseClick(f.day(empty), Qt::LeftButton);
  f.settle();
  EXPECT_FALSE(f.screen->selectedDay().has_value());
  EXPECT_NE(f.find<QWidget>("queue-row-a"), nullptr);
  // A day with posts shows only its own.
  QTest::mouseClick(f.day(today.addDays(3)), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.find<QWidget>("queue-row-a"), nullptr);
  EXPECT_NE(f.find<QWidget>("queue-row-b"), nullptr);
}

TEST(QueueScreen, PostsWithinTheHourAreMarkedSoon) {
  QueueFixture f;
  f.store({scheduledOn("soon", minutesFromNow(59) + std::chrono::seconds(30)),
           scheduledOn("later", minutesFromNow(60) + std::chrono::seconds(30))});
  f.open();
  auto* soonRow = f.find<QWidget>("queue-row-soon");
  auto* laterRow = f.find<QWidget>("queue-row-later");
  ASSERT_TRUE(soonRow && laterRow);
  EXPECT_NE(soonRow->findChild<QWidget*>("queue-dot-soon"), nullptr);
  EXPECT_NE(soonRow->findChild<QLabel*>("queue-row-soon"), nullptr);
  EXPECT_EQ(soonRow->findChild<QLabel*>("queue-row-soon")->text(), "in 59 min");
  EXPECT_EQ(laterRow->findChild<QWidget*>("queue-dot-soon"), nullptr);
  EXPECT_EQ(laterRow->findChild<QLabel*>("queue-row-soon"), nullptr);
  // The rule itself at the edges.
  const QDateTime now = f.now;
  EXPECT_TRUE(queueSoon(now.addSecs(59 * 60), now));
  EXPECT_FALSE(queueSoon(now.addSecs(60 * 60), now));
  EXPECT_TRUE(queueSoon(now.addSecs(-300), now));
}

TEST(QueueScreen, AgendaGroupsByDayAndDraftsFollow) {
  QueueFixture f;
  const QDate today = f.now.date();
  f.store({scheduledOn("x1", atLocal(today.addDays(1), 8)),
           scheduledOn("x2", atLocal(today.addDays(1), 18)),
           scheduledOn("y1", atLocal(today.addDays(9), 8)),
           postWith("d1", PostStatus::draft, {{"demo-mastodon", TargetStatus::pending}})});
  f.open();
  EXPECT_EQ(f.find<QLabel>("page-header-subtitle")->text(), "3 scheduled · 1 draft");
  auto* first = f.find<QWidget>("queue-group-" + today.addDays(1).toString(Qt::ISODate));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->findChild<QLabel*>("queue-group-title")->text(), "Tomorrow");
  EXPECT_EQ(first->findChild<QLabel*>("queue-group-count")->text(), "2 posts");
  auto* second = f.find<QWidget>("queue-group-" + today.addDays(9).toString(Qt::ISODate));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->findChild<QLabel*>("queue-group-count")->text(), "1 post");
  EXPECT_LT(first->y(), second->y());
  auto* drafts = f.find<QWidget>("queue-drafts");
  ASSERT_NE(drafts, nullptr);
  EXPECT_NE(drafts->findChild<QWidget*>("post-card-d1"), nullptr);
  // Tapping a draft opens it in the composer.
  QTest::mouseClick(drafts->findChild<QWidget*>("post-card-d1"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/compose"});
  EXPECT_EQ(f.services->composer()->notifier()->state().editingPostId,
            std::optional<std::string>("d1"));
}

TEST(QueueScreen, NothingScheduledOffersToWriteAPost) {
  QueueFixture f;
  f.open();
  EXPECT_EQ(f.emptyTitle(), "Nothing scheduled yet");
  EXPECT_EQ(f.find<QLabel>("page-header-subtitle")->text(), "0 scheduled · 0 drafts");
  EXPECT_EQ(f.find<QWidget>("queue-drafts"), nullptr);
  QTest::mouseClick(f.find<QAbstractButton>("queue-write-post"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/compose"});
}

// The page promises the tray only where there is one and the window closes into it.
TEST(QueueScreen, SaysWhatKeepsPostsGoingOnThisDesktop) {
  const struct {
    bool tray;
    bool closeToTray;
    const char* note;
    const char* empty;
  } cases[] = {
      {true, true, "Keep TOLVARA running (it lives in the tray) and posts go out on time.",
       "Write a post and pick a time. TOLVARA sends it to every network on schedule, even while "
       "it sits in your tray."},
      {true, false,
       "Posts go out on time while TOLVARA runs. Closing the window quits it; to keep it running "
       "in the tray, turn that on in Settings.",
       "Write a post and pick a time. TOLVARA sends it to every network on schedule while it "
       "runs."},
      {false, true,
       "Posts go out on time while TOLVARA runs. This desktop shows no tray, so closing the "
       "window quits it: minimise the window instead.",
       "Write a post and pick a time. TOLVARA sends it to every network on schedule while it "
       "runs."},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    f.tray = c.tray;
    f.services->settingsNotifier()->update(
        [&](const AppSettings& s) {
          AppSettings next = s;
          next.minimizeToTray = c.closeToTray;
          return next;
        },
        {});
    ASSERT_TRUE(waitUntil([&] { return f.services->settings().minimizeToTray == c.closeToTray; }));
    f.open();
    EXPECT_EQ(f.find<QLabel>("queue-tray-note")->text().toStdString(), c.note);
    EXPECT_EQ(f.find<QLabel>("empty-state-message")->text().toStdString(), c.empty);
  }
}

TEST(QueueScreen, Screenshots) {
  for (const bool dark : {false, true}) {
    applyLook(dark);
    for (const int width : {720, 1180}) {
      PostScreensFixture f(width, 900);  // the demo's own posts
      QueueScreenHooks hooks;
      auto* screen = new QueueScreen(*f.services, std::move(hooks));
      f.show(screen);
      QTest::qWait(50);
      const QString name = QString("%1/queue-%2-%3.png")
                               .arg(PostScreensFixture::screenshotFolder(), dark ? "dark" : "light")
                               .arg(width);
      EXPECT_TRUE(f.window.grab().toImage().save(name)) << name.toStdString();
    }
  }
  applyLook(false);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST(PostPagesRoutes, QueueAndActivityAreTheRoutersPages) {
  testing_support::PostScreensFixture f;
  auto* app = new TolvaraApp(*f.services);
  f.show(app);
  ASSERT_TRUE(app->router()->go("/queue"));
  EXPECT_NE(qobject_cast<QueueScreen*>(app->router()->currentPage()), nullptr);
  ASSERT_TRUE(app->router()->go("/activity"));
  EXPECT_NE(qobject_cast<ActivityScreen*>(app->router()->currentPage()), nullptr);
}

}  // namespace
}  // namespace tolvara
