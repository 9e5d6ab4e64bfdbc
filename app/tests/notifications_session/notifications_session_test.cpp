// The notification service against a notification server on a private session bus: a fake
// org.freedesktop.Notifications on a second connection of this process records Notify and
// CloseNotification and sends ActionInvoked as a desktop would.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <mutex>

#include "platform/notification_service.h"
#include "support/wait_until.h"
#include "util/base64.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

struct Received {
  quint32 replaces = 0;
  QString title;
  QString body;
  QStringList actions;
  QVariantMap hints;
  quint32 id = 0;
};

// Lives on a thread of its own: the service waits for the server's answer on the test's thread.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit FakeNotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {
    thread_.start();
    moveToThread(&thread_);
    bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~FakeNotificationServer() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(kPath);
    thread_.quit();
    thread_.wait();
  }

  void press(quint32 id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    signal << id << action;
    bus_.send(signal);
  }
  std::vector<Received> notified() const {
    std::lock_guard lock(mutex_);
    return notified_;
  }
  std::vector<quint32> closedIds() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 public Q_SLOTS:
  quint32 Notify(const QString&, quint32 replaces, const QString&, const QString& summary,
                 const QString& body, const QStringList& actions, const QVariantMap& hints,
                 qint32) {
    std::lock_guard lock(mutex_);
    const quint32 id = replaces ? replaces : ++next_;
    notified_.push_back({replaces, summary, body, actions, hints, id});
    return id;
  }
  void CloseNotification(quint32 id) {
    std::lock_guard lock(mutex_);
    closed_.push_back(id);
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

 private:
  QDBusConnection bus_;
  QThread thread_;
  mutable std::mutex mutex_;
  std::vector<Received> notified_;
  std::vector<quint32> closed_;
  quint32 next_ = 100;
};

class NotificationsSessionTest : public ::testing::Test {
 protected:
  NotificationsSessionTest()
      : serverBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("fake-notification-server"))),
        server(serverBus) {
    service.useClock([this] { return now; });
    service.init();
  }
  ~NotificationsSessionTest() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
  }

  bool notifiedCount(std::size_t n) {
    return waitUntil([&] { return server.notified().size() >= n; });
  }

  QDBusConnection serverBus;
  FakeNotificationServer server;
  Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  NotificationService service;
};

TEST_F(NotificationsSessionTest, ShowsWithTheCategoryButtonsAndReplacesBySameKey) {
  ASSERT_TRUE(service.ready());
  service.show("result:p1", "Posted", "Your post went out.", "post:p1");
  ASSERT_TRUE(notifiedCount(1));
  const Received first = server.notified()[0];
  EXPECT_EQ(first.title, "Posted");
  EXPECT_EQ(first.hints.value("category").toString(), "tolvara.post");
  EXPECT_EQ(first.hints.value("desktop-entry").toString(), "org.tolvara.TOLVARA");
  EXPECT_EQ(first.actions, (QStringList{"default", "Open", "open", "Open"}));

  service.show("result:p1", "Posted again", "", "post:p1");
  ASSERT_TRUE(notifiedCount(2));
  EXPECT_EQ(server.notified()[1].replaces, first.id);

  struct Case {
    ResultNoticeAction action;
    QString category;
    QStringList buttons;
  };
  const std::vector<Case> cases = {
      {ResultNoticeAction::none, "tolvara.post", {"default", "Open", "open", "Open"}},
      {ResultNoticeAction::retry, "tolvara.result.failed", {"default", "Open", "retry", "Retry"}},
      {ResultNoticeAction::openLink,
       "tolvara.result.posted",
       {"default", "Open", "open_link", "Open"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ResultNotice notice;
    notice.key = "result:p2:t" + std::to_string(i);
    notice.title = "Result";
    notice.payload = "post:p2";
    notice.action = cases[i].action;
    notice.sound = i != 1;
    service.showResults({notice});
    ASSERT_TRUE(notifiedCount(3 + i));
    const Received got = server.notified().back();
    EXPECT_EQ(got.hints.value("category").toString(), cases[i].category);
    EXPECT_EQ(got.actions, cases[i].buttons);
    EXPECT_EQ(got.hints.contains("suppress-sound"), i == 1);
  }
}

TEST_F(NotificationsSessionTest, SchedulesWithTimersAndShowsPastTimesAtOnce) {
  service.schedule("due:p1", "Time to post to Mastodon", "", "post:p1", now - 1s);
  ASSERT_TRUE(notifiedCount(1));
  EXPECT_EQ(service.pendingCount(), 0);

  service.schedule("due:p2", "Later", "", "post:p2", now + 24h, {.publishAction = true});
  service.schedule("signin:a", "Sign-in ends", "", "signins", now + 48h, {.signIn = true});
  EXPECT_EQ(service.pendingCount(), 1);  // the sign-in warning does not count
  service.cancel("due:p2");
  EXPECT_TRUE(waitUntil([&] { return service.pendingCount() == 0; }));

  // A due reminder whose time comes while the application runs.
  service.schedule("due:p3", "Soon", "", "post:p3", now + 40ms,
                   {.publishAction = true, .publishOpensApp = true});
  now += 40ms;
  ASSERT_TRUE(notifiedCount(2));
  EXPECT_EQ(server.notified().back().hints.value("category").toString(), "tolvara.due.open");
  EXPECT_EQ(server.notified().back().actions,
            (QStringList{"default", "Open", "publish", "Publish now"}));
}

TEST_F(NotificationsSessionTest, CancelsByKeyAndEverythingOfAPost) {
  service.show("due:p1", "A", "", "post:p1");
  service.show("handoff:p1:acct:2", "B", "", "handoff:p1:acct:2");
  service.show("sync-note", "C", "", "retry:p1:t");  // another key whose payload names the post
  service.show("result:p2", "D", "", "post:p2");
  ASSERT_TRUE(notifiedCount(4));
  const quint32 keptId = server.notified()[3].id;

  service.cancelPostNotifications("p1", {"acct:2"});
  ASSERT_TRUE(waitUntil([&] { return server.closedIds().size() == 3; }));
  EXPECT_EQ(
      [&] {
        const auto ids = server.closedIds();
        return std::count(ids.begin(), ids.end(), keptId);
      }(),
      0);

  service.cancel("result:p2");
  ASSERT_TRUE(waitUntil([&] { return server.closedIds().size() == 4; }));
  EXPECT_EQ(server.closedIds().back(), keptId);
}

TEST_F(NotificationsSessionTest, ButtonsAndTapsBecomeIntents) {
  QSignalSpy intents(&service, &NotificationService::intent);
  const std::string link = base64UrlEncode("https://mastodon.test/@a/1");
  service.show("result:p1:t", "Failed", "", "retry:p1:t");
  service.show("result:p2:t", "Posted", "", "posted:p2:" + link);
  service.show("handoff:p3:acct:2", "Hand-off", "", "handoff:p3:acct:2");
  ASSERT_TRUE(notifiedCount(3));
  server.press(server.notified()[0].id, "retry");
  server.press(server.notified()[0].id, "default");
  server.press(server.notified()[1].id, "open_link");
  server.press(server.notified()[2].id, "default");
  server.press(999999, "retry");  // another application's notification
  ASSERT_TRUE(waitUntil([&] { return intents.size() >= 4; }));
  QTest::qWait(50);
  ASSERT_EQ(intents.size(), 4);
  auto at = [&](int i) { return intents.at(i).at(0).value<NotificationIntent>(); };
  EXPECT_EQ(at(0), NotificationIntent(RetryTargetIntent{"p1", "t"}));
  EXPECT_EQ(at(1), NotificationIntent(OpenPostIntent{"p1"}));
  EXPECT_EQ(at(2), NotificationIntent(OpenLinkIntent{"https://mastodon.test/@a/1"}));
  EXPECT_EQ(at(3), NotificationIntent(RunHandoffIntent{"p3", "acct:2"}));
}

TEST(NotificationsWithoutServer, ABusWithoutANotificationServerIsNotReady) {
  // The session bus answers, but nobody owns the notifications name and nothing starts one.
  FreedesktopNotifications backend(QDBusConnection::sessionBus());
  EXPECT_FALSE(backend.reachable());
  NotificationService service;
  service.useBackend(&backend);
  service.init();
  EXPECT_FALSE(service.ready());

  // Once a server takes the name, the next process finds it.
  QDBusConnection serverBus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("late-server"));
  {
    FakeNotificationServer server(serverBus);
    EXPECT_TRUE(backend.reachable());
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("late-server"));
}

TEST(NotificationsWithoutServer, EverythingDoesNothingWhenTheBusIsGone) {
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                       QStringLiteral("no-bus"));
  FreedesktopNotifications backend(none);
  NotificationService service;
  service.useBackend(&backend);
  service.init();
  EXPECT_FALSE(service.ready());
  service.show("a", "t", "b", "post:p");
  service.schedule("due:p", "t", "b", "post:p", systemClock() + 1h);
  EXPECT_EQ(service.pendingCount(), 0);
  EXPECT_FALSE(service.requestPermission());
}

}  // namespace
}  // namespace tolvara

#include "notifications_session_test.moc"
