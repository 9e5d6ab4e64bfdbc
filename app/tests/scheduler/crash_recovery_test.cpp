// A process that dies in the middle of a run: a child process runs the real application
// services against the local Mastodon server and is killed (SIGKILL) while the network holds
// the answer to its create. The next start must settle the post without sending it again, and
// what the user has not seen survives further restarts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>

#include "platform/app_storage.h"
#include "platform/notification_backend.h"
#include "platform/notification_service.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/publish_result_notices.h"
#include "state/scheduler.h"
#include "support/fake_mastodon_server.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

constexpr const char* kChildFolder = "TOLVARA_CRASH_CHILD_FOLDER";

// Declared after a notification service and before the services: work still on the pool
// finishes before the notification service goes.
struct PoolDrain {
  ~PoolDrain() { QThreadPool::globalInstance()->waitForDone(); }
};

class CrashNotifications : public NotificationBackend {
 public:
  bool reachable() override { return true; }
  quint32 notify(const DesktopNotification& n) override {
    titles.insert(n.title.toStdString());
    return ++last;
  }
  void close(quint32) override {}
  std::set<std::string> titles;
  quint32 last = 0;
};

std::unique_ptr<AppServices> openServices(const std::filesystem::path& root,
                                          AppServicesOptions options, QObject& guard) {
  std::unique_ptr<AppServices> services;
  QString failure;
  AppServices::create(
      WorkspaceMode::real, openAppStorage(root), &guard,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
      [&](const QString& reason) { failure = reason; }, std::move(options));
  EXPECT_TRUE(waitUntil([&] { return services || !failure.isEmpty(); }));
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  return services;
}

// The child's part: publish the due post and never finish (it is killed).
TEST(CrashRecoveryChild, PublishesUntilKilled) {
  const char* folder = std::getenv(kChildFolder);
  if (!folder) GTEST_SKIP() << "runs only as the child of CrashRecovery";
  QObject guard;
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  NotificationService quiet;  // no notification server in the child
  options.notifications = &quiet;
  auto services = openServices(folder, options, guard);
  ASSERT_TRUE(services);
  services->secrets()->write("acct-1", {{"access_token", "token-A"}});
  services->scheduler()->runDue();
  waitUntil([] { return false; }, 60000);  // the parent ends this
  FAIL() << "was not killed";
}

TEST(CrashRecovery, AKilledRunIsSettledAtTheNextStartAndNothingIsPostedTwice) {
  testing::FakeMastodonServer server;
  server.grantToken("token-A");
  server.configure([](auto& c) { c.loseStatusAnswers = 1; });
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const std::filesystem::path root = std::filesystem::path(home.path().toStdString()) / "tolvara";
  QObject guard;

  // The account and a due post, stored as a previous session left them.
  {
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    NotificationService quiet;
    PoolDrain drain;
    options.notifications = &quiet;
    auto services = openServices(root, options, guard);
    ASSERT_TRUE(services);
    ConnectedAccount account;
    account.id = "acct-1";
    account.platformId = "mastodon";
    account.tier = PlatformTier::openApi;
    account.displayName = "Alice (mastodon.test)";
    account.config =
        Json{{"instance", server.base()},  {"domain", "mastodon.test"}, {"software", "mastodon"},
             {"softwareVersion", "4.3.2"}, {"maxCharacters", 500},      {"apiVersion", 2}};
    services->accountRepository()->upsert(account);
    Post post;
    post.id = "p1";
    post.text = "Once and only once";
    post.createdAt = post.updatedAt = systemClock() - std::chrono::minutes(5);
    post.status = PostStatus::scheduled;
    post.scheduledAt = systemClock() - std::chrono::minutes(1);
    PostTarget target;
    target.accountId = "acct-1";
    post.targets = {target};
    services->postRepository()->upsert(post);
  }

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildFolder, QString::fromStdString(root.string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=CrashRecoveryChild.PublishesUntilKilled"});
  ASSERT_TRUE(child.waitForStarted());
  // The create has reached the network; its answer is still on the way.
  ASSERT_TRUE(waitUntil([&] { return server.statuses().size() == 1; }, 30000));
  child.kill();  // SIGKILL: nothing of the child's own clean-up runs
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // Starts after the crash, each with a fresh process's view: services over the same folder.
  testing::ManualClock clock(systemClock() + std::chrono::minutes(1));
  CrashNotifications backend;
  NotificationService notices;
  notices.useBackend(&backend);
  notices.useClock(clock.clock());
  notices.init();
  PoolDrain drain;
  auto start = [&] {
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    options.notifications = &notices;
    options.clock = clock.clock();
    auto services = openServices(root, options, guard);
    if (!services) return services;
    services->secrets()->write("acct-1", {{"access_token", "token-A"}});
    bool done = false;
    services->performStartupMaintenance([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return services;
  };

  // A minute later the dead run's heartbeat still looks alive: the post is left alone.
  auto services = start();
  ASSERT_TRUE(services);
  EXPECT_EQ(services->postRepository()->get("p1")->status, PostStatus::publishing);
  EXPECT_EQ(services->journal()->entries().size(), 1u);
  services.reset();

  // Past ten minutes the run counts as abandoned and is settled; the create that may have gone
  // out is named, never repeated.
  clock.advance(std::chrono::minutes(10));
  services = start();
  ASSERT_TRUE(services);
  const auto settled = services->postRepository()->get("p1");
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->status, PostStatus::failed);
  ASSERT_TRUE(settled->targets[0].result && settled->targets[0].result->error);
  EXPECT_TRUE(settled->targets[0].result->error->outcomeUnknown);
  EXPECT_EQ(settled->targets[0].result->error->message,
            "TOLVARA could not confirm this. Check Mastodon before retrying.");
  EXPECT_TRUE(services->journal()->entries().empty());
  EXPECT_TRUE(backend.titles.contains("Posting stopped"));

  std::optional<std::vector<Post>> ran;
  services->scheduler()->runDue(false, [&](std::vector<Post> posts) { ran = posts; });
  ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }));
  EXPECT_TRUE(ran->empty());
  EXPECT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(server.requestsTo("POST", "/api/v1/statuses").size(), 1u);

  ASSERT_TRUE(waitUntil([&] { return !services->unseenResults()->read().entries.empty(); }));
  services.reset();
  services = start();
  ASSERT_TRUE(services);
  const auto unseen = services->unseenResults()->read();
  ASSERT_EQ(unseen.entries.size(), 1u);
  EXPECT_EQ(unseen.entries[0].postId, "p1");
  EXPECT_EQ(unseen.entries[0].lines,
            std::vector<std::string>{"A network may have it. Check before you retry."});
}

}  // namespace
}  // namespace tolvara
