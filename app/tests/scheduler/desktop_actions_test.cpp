// Notification taps and buttons and the tray menu, acted on in a real workspace whose Mastodon
// account posts to a local fake server, inside the application's frame: each intent shows the
// window and then does what it names.
#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <mutex>

#include "main/desktop_actions.h"
#include "platform/ui_bridge.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "support/wait_until.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "util/clock.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

// Answers "posted" for every hand-off and remembers which it was shown.
class PostingBridge : public UiBridge {
 public:
  [[nodiscard]] bool interactive() const override { return true; }
  HandoffAnswer showHandoff(const HandoffPlan&, const ConnectedAccount& account, const Post& post,
                            const PostVariant&) override {
    std::lock_guard lock(mutex);
    shown.push_back(post.id + "/" + account.id);
    return {HandoffChoice::posted, std::nullopt};
  }
  std::optional<std::string> askPaste(const std::string&,
                                      const std::optional<std::string>&) override {
    return std::nullopt;
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex);
    return shown;
  }
  std::mutex mutex;
  std::vector<std::string> shown;
};

class DesktopActionsTest : public ::testing::Test {
 protected:
  DesktopActionsTest() {
    app = new TolvaraApp(*w.services);
    w.show(app);
    hooks.showWindow = [this] { ++windowShown; };
    hooks.openUrl = [this](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
  }
  ~DesktopActionsTest() override { UiBridge::reset(); }

  void act(const NotificationIntent& intent) {
    handleNotificationIntent(w.services.get(), app, intent, hooks);
  }
  Post stored(const Post& p) {
    w.services->postRepository()->upsert(p);
    return p;
  }
  Post postTo(const std::string& id, const std::string& accountId, PostStatus status,
              TargetStatus target) {
    Post p;
    p.id = id;
    p.text = "Hello from " + id;
    p.createdAt = p.updatedAt = systemClock();
    p.status = status;
    PostTarget t;
    t.accountId = accountId;
    t.status = target;
    if (target == TargetStatus::failed) {
      PublishError error;
      error.message = "The server was busy.";
      t.result = PublishResult::failure(error);
    }
    p.targets.push_back(t);
    return p;
  }
  std::optional<TargetStatus> targetOf(const std::string& postId, const std::string& accountId) {
    const auto post = w.services->postRepository()->get(postId);
    if (!post) return std::nullopt;
    const auto target = post->targetFor(accountId);
    return target ? std::optional(target->status) : std::nullopt;
  }
  std::size_t statusesWith(const std::string& text) {
    std::size_t n = 0;
    for (const auto& s : w.server.statuses())
      n += s.field("status").find(text) != std::string::npos;
    return n;
  }

  testing_support::MastodonWorkspace w;
  TolvaraApp* app = nullptr;
  DesktopActionHooks hooks;
  int windowShown = 0;
  std::vector<std::string> opened;
};

TEST_F(DesktopActionsTest, OpeningIntentsShowTheWindowAndThePageTheyName) {
  stored(postTo("p1", "m", PostStatus::published, TargetStatus::published));
  struct Case {
    NotificationIntent intent;
    QString location;
  };
  const std::vector<Case> cases{
      {OpenPostIntent{"p1"}, "/activity/post/p1"},
      {OpenSignInsIntent{}, "/accounts/sign-ins"},
      {OpenPostIntent{"p1"}, "/activity/post/p1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location.toStdString());
    const int before = windowShown;
    act(c.intent);
    EXPECT_EQ(windowShown, before + 1);
    EXPECT_EQ(app->router()->location(), c.location);
  }
  act(OpenLinkIntent{"https://mastodon.test/@alice/1"});
  EXPECT_EQ(opened, std::vector<std::string>{"https://mastodon.test/@alice/1"});

  // The workspace is being switched: the window shows, nothing else happens.
  const int before = windowShown;
  handleNotificationIntent(nullptr, nullptr, OpenPostIntent{"p1"}, hooks);
  EXPECT_EQ(windowShown, before + 1);
}

TEST_F(DesktopActionsTest, RetryPublishesThatAccountAgainOnlyWhenThePostStillAllowsIt) {
  stored(postTo("r1", "m", PostStatus::failed, TargetStatus::failed));
  act(RetryTargetIntent{"r1", "m"});
  EXPECT_EQ(app->router()->location(), "/activity/post/r1");
  ASSERT_TRUE(waitUntil([&] { return targetOf("r1", "m") == TargetStatus::published; }, 20000));
  EXPECT_EQ(statusesWith("Hello from r1"), 1u);

  // Published since the notification was shown: tapping Retry again posts nothing.
  act(RetryTargetIntent{"r1", "m"});
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(statusesWith("Hello from r1"), 1u);
}

TEST_F(DesktopActionsTest, PublishNowFromTheReminderPublishesTheDuePost) {
  Post due = postTo("d1", "m", PostStatus::scheduled, TargetStatus::pending);
  due.scheduledAt = systemClock() - 1min;
  stored(due);
  act(PublishDueIntent{"d1"});
  EXPECT_EQ(app->router()->location(), "/activity/post/d1");
  ASSERT_TRUE(waitUntil([&] { return statusesWith("Hello from d1") == 1; }, 20000));
}

TEST_F(DesktopActionsTest, AHandOffNotificationRunsTheHandOff) {
  ConnectedAccount manual{.id = "mh", .platformId = "mastodon", .displayName = "Alice by hand"};
  manual.tier = PlatformTier::handoff;
  manual.handle = "@alice@mastodon.test";
  manual.config = w.services->accountRepository()->get("m")->config;
  w.services->accountRepository()->upsert(manual);
  w.services->accounts()->reload();
  ASSERT_TRUE(waitUntil([&] { return w.services->accounts()->byId("mh").has_value(); }));
  stored(postTo("h1", "mh", PostStatus::partial, TargetStatus::awaitingHandoff));
  auto bridge = std::make_shared<PostingBridge>();
  UiBridge::install(bridge);

  act(RunHandoffIntent{"h1", "mh"});
  EXPECT_EQ(app->router()->location(), "/activity/post/h1");
  ASSERT_TRUE(waitUntil([&] { return !bridge->asked().empty(); }, 20000));
  EXPECT_EQ(bridge->asked(), std::vector<std::string>{"h1/mh"});
  EXPECT_TRUE(waitUntil([&] { return targetOf("h1", "mh") != TargetStatus::awaitingHandoff; }));
  EXPECT_EQ(w.server.statuses().size(), 0u) << "a hand-off is posted by the user, not by us";
}

TEST_F(DesktopActionsTest, TheTrayPublishesDuePostsAndOpensTheComposer) {
  Post due = postTo("t1", "m", PostStatus::scheduled, TargetStatus::pending);
  due.scheduledAt = systemClock() - 1min;
  stored(due);
  handleTrayAction(w.services.get(), app, TrayAction::publishDue, hooks);
  ASSERT_TRUE(waitUntil([&] { return statusesWith("Hello from t1") == 1; }, 20000));

  app->router()->go(QStringLiteral("/accounts"));
  handleTrayAction(w.services.get(), app, TrayAction::compose, hooks);
  EXPECT_EQ(windowShown, 1);
  EXPECT_EQ(app->router()->location(), "/compose");

  bool quit = false;
  hooks.quit = [&] { quit = true; };
  handleTrayAction(w.services.get(), app, TrayAction::quit, hooks);
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace tolvara
