// A process that dies in the middle of a run: a child process runs the real application
// services against the local Mastodon server and is killed (SIGKILL) while the network holds
// the answer to its create. The next start must settle the post without sending it again, and
// what the user has not seen survives further restarts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "platform/notification_backend.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/publish_result_notices.h"
#include "state/scheduler.h"
#include "support/crash_child.h"
#include "support/fake_mastodon_server.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace testing_support;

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

// The child's part: publish the due post and never finish (it is killed).
TEST(CrashRecoveryChild, PublishesUntilKilled) {
  const auto folder = crashChildFolder();
  if (!folder) GTEST_SKIP() << "runs only as the child of CrashRecovery";
  QObject guard;
  NotificationService quiet;  // no notification server in the child
  auto services = openWorkspaceAt(*folder, crashTestOptions(quiet), guard);
  ASSERT_TRUE(services);
  services->secrets()->write("acct-1", {{"access_token", "token-A"}});
  services->scheduler()->runDue();
  awaitCrashKill();
}

// A workspace whose due post's create reached the local server and whose process was then
// killed before the answer came; `start` opens it again as the next start does.
class KilledRun {
 public:
  KilledRun() {
    server.grantToken("token-A");
    server.configure([](auto& c) { c.loseStatusAnswers = 1; });
    notices.useBackend(&backend);
    notices.useClock(clock.clock());
  }

  // Stores the account and the due post, runs the child and kills it mid-create.
  void killDuringCreate() {
    ASSERT_TRUE(home.isValid());
    root = std::filesystem::path(home.path().toStdString()) / "tolvara";
    {
      NotificationService quiet;
      PoolDrain drain;
      auto services = openWorkspaceAt(root, crashTestOptions(quiet), guard);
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
    CrashChild child("CrashRecoveryChild.PublishesUntilKilled", root);
    ASSERT_TRUE(child.started());
    // The create has reached the network; its answer is still on the way.
    ASSERT_TRUE(waitUntil([&] { return server.statuses().size() == 1; }, 30000));
    EXPECT_TRUE(child.kill());
    notices.init();
  }

  // A start after the crash, with a fresh process's view: services over the same folder.
  std::unique_ptr<AppServices> start() {
    AppServicesOptions options = crashTestOptions(notices);
    options.clock = clock.clock();
    auto services = openWorkspaceAt(root, options, guard);
    if (!services) return services;
    services->secrets()->write("acct-1", {{"access_token", "token-A"}});
    bool done = false;
    services->performStartupMaintenance([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return services;
  }

  // Runs the scheduler's pass once; answers the posts it ran.
  static std::vector<Post> runDue(AppServices& services) {
    std::optional<std::vector<Post>> ran;
    services.scheduler()->runDue(false, [&](std::vector<Post> posts) { ran = posts; });
    EXPECT_TRUE(waitUntil([&] { return ran.has_value(); }));
    return ran.value_or(std::vector<Post>{});
  }

  testing::FakeMastodonServer server;
  QTemporaryDir home;
  std::filesystem::path root;
  QObject guard;
  testing::ManualClock clock{systemClock() + std::chrono::minutes(1)};
  CrashNotifications backend;
  NotificationService notices;
  PoolDrain drain;
};

TEST(CrashRecovery, AKilledRunIsSettledAtTheNextStartAndNothingIsPostedTwice) {
  KilledRun killed;
  killed.killDuringCreate();
  if (::testing::Test::HasFatalFailure()) return;
  auto& server = killed.server;
  auto& clock = killed.clock;
  auto& backend = killed.backend;
  auto start = [&] { return killed.start(); };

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

  EXPECT_TRUE(KilledRun::runDue(*services).empty());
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

// The same kill, then the journal damaged before the next start (a cut or garbled file, a
// wrong shape, or the file gone): the post's record is lost, and the create that went out is
// still never repeated by itself nor offered as unsent.
TEST(CrashRecovery, ADamagedJournalAfterAKillNeverPostsASecondCopy) {
  const std::vector<std::pair<const char*, std::string>> damages{
      {"garbage", "\x01\x02 not json"},
      {"cut", "{\"p1\": {\"owner\": \"a"},
      {"a list", "[\"p1\"]"},
      {"empty", "{}"},
      {"deleted", ""}};
  for (const auto& [name, bytes] : damages) {
    SCOPED_TRACE(name);
    KilledRun killed;
    killed.killDuringCreate();
    if (::testing::Test::HasFatalFailure()) return;
    const auto journal = killed.root / "publish-journal.json";
    ASSERT_TRUE(std::filesystem::exists(journal)) << "the run was journaled before its create";
    if (bytes.empty()) {
      std::filesystem::remove(journal);
    } else {
      std::ofstream(journal, std::ios::trunc) << bytes;
    }
    // Long enough that a post left publishing without a record is settled at start.
    killed.clock.advance(std::chrono::hours(3));
    auto services = killed.start();
    ASSERT_TRUE(services);
    const auto settled = services->postRepository()->get("p1");
    ASSERT_TRUE(settled);
    ASSERT_TRUE(settled->targets[0].result && settled->targets[0].result->error);
    EXPECT_TRUE(settled->targets[0].result->error->outcomeUnknown);
    EXPECT_EQ(settled->targets[0].result->error->message,
              "TOLVARA could not confirm this. Check Mastodon before retrying.");
    EXPECT_TRUE(KilledRun::runDue(*services).empty());
    EXPECT_EQ(killed.server.requestsTo("POST", "/api/v1/statuses").size(), 1u);
  }
}

}  // namespace
}  // namespace tolvara
