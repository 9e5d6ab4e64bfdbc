// A desktop without a notification server: the user is told once that results cannot show as
// notifications, and a later start says nothing more; with a server nothing is said.
#include <gtest/gtest.h>

#include "scheduler_fixture.h"
#include "state/app_settings.h"
#include "state/notification_server_notice.h"

namespace tolvara::scheduler_tests {
namespace {

class NotificationServerNoticeTest : public WorkspaceFixture {
 protected:
  // Starts a process whose notification service finds a server or none, and answers what it
  // told the user.
  std::vector<QString> startWith(bool serverRuns) {
    auto backend = std::make_unique<RecordingNotifications>();
    backend->serverRuns = serverRuns;
    auto service = std::make_unique<NotificationService>();
    service->useBackend(backend.get());
    service->init();
    open(service.get());
    std::vector<QString> told;
    tellIfNoNotificationServer(*services, [&](const QString& s) { told.push_back(s); });
    waitUntil([&] { return !told.empty(); }, serverRuns ? 200 : 3000);
    // One more turn: nothing is told twice.
    waitUntil([] { return false; }, 100);
    services.reset();
    QThreadPool::globalInstance()->waitForDone();
    return told;
  }
};

TEST_F(NotificationServerNoticeTest, ToldOnceWhenNoServerRuns) {
  EXPECT_TRUE(startWith(true).empty());
  const auto first = startWith(false);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].toStdString(), kNoNotificationServerSentence);
  // By default a published post leaves Activity once every network has it: the notice promises
  // only what Activity keeps then.
  EXPECT_EQ(AppSettings{}.publishedPostRetention, PublishedPostRetention::discardOnCompletion);
  EXPECT_TRUE(first[0].endsWith("Activity shows every post that failed or still needs you."))
      << first[0].toStdString();
  EXPECT_TRUE(startWith(false).empty()) << "a later start does not say it again";
}

}  // namespace
}  // namespace tolvara::scheduler_tests
