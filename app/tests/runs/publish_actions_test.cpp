// Publishing now and again through the post actions: a publish engine over fake networks (and
// the local fake Mastodon server), with the run's tracking, keeper and surface wired as the
// workspace wires them, and the follow-up steps recorded.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "adapters/adapter_exception.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "composer/composer_fixture.h"
#include "http/safe_details.h"
#include "publish/engine_harness.h"
#include "publish/post_run_claims.h"
#include "runs/recording_publish_host.h"
#include "state/background.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "state/publish_run_keeper.h"
#include "state/publish_run_session.h"
#include "support/fake_mastodon_server.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

class PublishActionsTest : public ::testing::Test {
 protected:
  struct Announced {
    Post post;
    std::set<std::string> accounts;
    bool discarded;
    RunEndDelivery delivery;
  };
  struct Outcome {
    std::optional<Post> post;
    std::exception_ptr error;
    [[nodiscard]] std::string message() const {
      try {
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        return e.what();
      }
      return "";
    }
  };

  testing::EngineHarness h;
  std::shared_ptr<testing::FakeAdapter> feedy = h.addNetwork("feedy", "Feedy");
  std::shared_ptr<testing::FakeAdapter> chatty = h.addNetwork("chatty", "Chatty");
  composer_testing::ComposerWorld world;
  std::unique_ptr<ComposerNotifier> composer;
  PublishRunNotifier run;
  ActivePublishingNotifier active;
  std::unique_ptr<PublishProgressNotifier> progress;
  std::shared_ptr<runs_testing::RecordingPublishHost> host =
      std::make_shared<runs_testing::RecordingPublishHost>();
  std::unique_ptr<PublishRunKeeper> keeper;
  std::unique_ptr<PublishSurfaceNotifier> surface;
  std::unique_ptr<PostActions> actions;

  std::mutex mutex;
  std::vector<std::string> logged;
  std::vector<std::pair<std::string, std::vector<std::string>>> cancelledResults;
  std::vector<std::pair<std::string, std::string>> concluded;
  std::vector<Announced> announced;
  std::vector<std::string> discardAsked;
  bool discardAnswer = false;
  int trayUpdates = 0;
  int reminderPlans = 0;
  int reminderCancels = 0;
  int publisherCalls = 0;
  std::function<void()> beforeEachPublisher;
  std::function<ReleaseOutcome(const std::string&)> release = [](const std::string&) {
    return ReleaseOutcome{};
  };

  void SetUp() override {
    h.addAccount("f", "feedy");
    h.addAccount("c", "chatty");
    world.registry = h.registry;
    world.accounts = h.accounts->all();
    composer = std::make_unique<ComposerNotifier>(world.inputs());
    progress = std::make_unique<PublishProgressNotifier>(h.clock.clock());
    PublishRunKeeperOptions k;
    k.host = host;
    k.lifecycleState = [] { return AppLifecycleState::resumed; };
    k.clock = h.clock.clock();
    keeper = std::make_unique<PublishRunKeeper>(std::move(k));
    surface = std::make_unique<PublishSurfaceNotifier>(keeper.get(), h.clock.clock());

    PostActionsServices s;
    s.posts = h.posts;
    s.accounts = h.accounts;
    s.registry = h.registry;
    s.composer = composer.get();
    s.settings = [this] { return world.settings; };
    s.accountList = [this] { return world.accounts; };
    s.releaseSchedules = [this](const std::string& id,
                                const std::optional<std::set<std::string>>&) {
      return release(id);
    };
    s.planReminders = [this](const Post&) { ++reminderPlans; };
    s.cancelReminders = [this](const Post&) { ++reminderCancels; };
    s.clock = h.clock.clock();
    s.log = Logger("post-actions",
                   [this](LogLevel, std::string_view, std::string_view m, const std::exception*) {
                     std::lock_guard lock(mutex);
                     logged.emplace_back(m);
                   });
    auto& r = s.runs;
    r.run = &run;
    r.active = &active;
    r.progress = progress.get();
    r.keeper = keeper.get();
    r.surface = surface.get();
    r.journal = h.journal;
    r.publisher = [this] {
      {
        std::lock_guard lock(mutex);
        ++publisherCalls;
      }
      if (beforeEachPublisher) beforeEachPublisher();
      return std::make_unique<PublishService>(h.dependencies());
    };
    r.applySkips = [this](const std::string& postId,
                          std::function<void(std::optional<Post>, std::optional<std::string>)> d) {
      d(h.posts->get(postId), std::nullopt);
    };
    r.cancelResults = [this](const std::string& postId, const std::vector<std::string>& ids) {
      cancelledResults.emplace_back(postId, ids);
    };
    r.concludeStoppedRun = [this](const std::string& postId, std::exception_ptr error,
                                  std::function<void()> done) {
      concluded.emplace_back(postId, safeDetails(describeError(error)));
      done();
    };
    r.discardIfComplete = [this](const std::string& postId, const std::vector<Json>& inUse) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(inUse.size(), 3U);
      discardAsked.push_back(postId);
      return discardAnswer;
    };
    r.updateTrayStatus = [this] { ++trayUpdates; };
    r.announcePublishResult = [this](const Post& post, const std::set<std::string>& accounts,
                                     bool discarded, RunEndDelivery delivery) {
      announced.push_back({post, accounts, discarded, delivery});
    };
    r.lifecycleState = [] { return AppLifecycleState::resumed; };
    r.publishSheetsOpen = [] { return 1; };
    actions = std::make_unique<PostActions>(std::move(s));
  }
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

  Outcome publishNow() {
    std::optional<Outcome> outcome;
    actions->publishNow([&](std::optional<Post> post, std::exception_ptr error) {
      outcome = Outcome{std::move(post), error};
    });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Outcome{});
  }
  Outcome publishExisting(const std::string& id, PublishExistingOptions options = {}) {
    std::optional<Outcome> outcome;
    actions->publishExisting(id, std::move(options),
                             [&](std::optional<Post> post, std::exception_ptr error) {
                               outcome = Outcome{std::move(post), error};
                             });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Outcome{});
  }
  // Everything a run holds is let go at its end, whatever the outcome.
  void expectReleased(const std::string& postId) {
    EXPECT_FALSE(active.state().contains(postId));
    EXPECT_FALSE(progress->of(postId).has_value());
    EXPECT_FALSE(keeper->held(postId));
    EXPECT_EQ(surface->session(postId), nullptr);
  }
  bool loggedLine(const std::string& start) {
    std::lock_guard lock(mutex);
    return std::any_of(logged.begin(), logged.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  }
};

TEST_F(PublishActionsTest, PublishNowStoresPostsAndSettlesTheRun) {
  composer->setText("Hello from the composer");
  composer->selectAccounts({"f", "c"});
  const auto outcome = publishNow();
  ASSERT_FALSE(outcome.error) << outcome.message();
  ASSERT_TRUE(outcome.post);
  const Post& post = *outcome.post;
  EXPECT_EQ(post.status, PostStatus::published);
  EXPECT_EQ(post.text, "Hello from the composer");
  EXPECT_FALSE(post.scheduledAt);
  EXPECT_EQ(feedy->published.size(), 1U);
  EXPECT_EQ(chatty->published.size(), 1U);
  EXPECT_TRUE(composer->state().text.empty());  // the composer was reset

  // The interactive run shows the result; the surface, the keeper and the host agree.
  ASSERT_TRUE(run.state());
  EXPECT_TRUE(run.state()->done);
  EXPECT_EQ(run.state()->postId, post.id);
  EXPECT_EQ(run.state()->progress.at("f").status, TargetStatus::published);
  ASSERT_TRUE(surface->state());
  EXPECT_EQ(surface->state()->resultSummary, "Posted to 2 networks");
  ASSERT_FALSE(host->ends.empty());
  EXPECT_EQ(host->ends.back(), std::make_pair(post.id, std::string("Posted to 2 networks")));
  ASSERT_FALSE(host->begins.empty());
  EXPECT_EQ(host->begins.size() >= 2 ? host->begins[1].title : "", "Posting to 2 networks");
  expectReleased(post.id);
  EXPECT_FALSE(h.journal->entry(post.id));

  // Follow-ups: earlier results withdrawn, reminders cancelled, retention asked, announced.
  ASSERT_EQ(cancelledResults.size(), 1U);
  EXPECT_EQ(cancelledResults[0].second, (std::vector<std::string>{"f", "c"}));
  EXPECT_EQ(reminderCancels, 1);
  EXPECT_EQ(discardAsked, std::vector<std::string>{post.id});
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_EQ(announced[0].accounts, (std::set<std::string>{"f", "c"}));
  EXPECT_FALSE(announced[0].discarded);
  EXPECT_EQ(announced[0].delivery, RunEndDelivery::none);  // the sheet shows it in front
  EXPECT_EQ(trayUpdates, 0);
}

TEST_F(PublishActionsTest, PublishNowWhileEditingAPostThatWentOutMakesANewPostOnceTold) {
  Post old = h.addPost("p-old", {"f"});
  old.status = PostStatus::published;
  old.targets[0].status = TargetStatus::published;
  h.posts->upsert(old);
  composer->load(old);
  composer->setText("Edited meanwhile");
  composer->selectAccounts({"f"});
  // The first press sends nothing: the user is told the post went out, and the words stay as a
  // new post.
  const auto told = publishNow();
  ASSERT_TRUE(told.error);
  EXPECT_NE(told.message().find("went out while you were editing it"), std::string::npos)
      << told.message();
  EXPECT_TRUE(feedy->published.empty());
  EXPECT_EQ(composer->state().text, "Edited meanwhile");
  EXPECT_FALSE(composer->state().editingPostId);
  EXPECT_EQ(*h.posts->get("p-old"), old);
  EXPECT_FALSE(active.state().contains("p-old"));

  const auto outcome = publishNow();
  ASSERT_FALSE(outcome.error) << outcome.message();
  EXPECT_NE(outcome.post->id, "p-old");
  EXPECT_EQ(outcome.post->id.size(), 36U);  // a new UUID
  EXPECT_EQ(outcome.post->id[14], '7');     // version 7
  EXPECT_EQ(*h.posts->get("p-old"), old);   // untouched
  EXPECT_FALSE(keeper->held("p-old"));
  EXPECT_EQ(outcome.post->text, "Edited meanwhile");
}

// Another run holds the post: the composer's "Post now", the menu's "Publish now" and a Retry
// send nothing, write nothing over the post and leave that run's registration alone.
TEST_F(PublishActionsTest, ARequestForAPostThatIsBeingPublishedStartsNothing) {
  Post post = h.addPost("p1", {"f"});
  auto running = std::make_shared<CancellationSignal>();
  ASSERT_TRUE(active.begin("p1", running));
  composer->load(post);
  composer->setText("Typed while it goes out");

  const auto fromComposer = publishNow();
  EXPECT_TRUE(isPublishRunInProgress(fromComposer.error)) << fromComposer.message();
  EXPECT_EQ(composer->state().text, "Typed while it goes out");
  EXPECT_EQ(composer->state().editingPostId, std::optional<std::string>("p1"));
  const auto again = publishExisting("p1");
  EXPECT_TRUE(isPublishRunInProgress(again.error)) << again.message();
  PublishExistingOptions retry;
  retry.accountIds = std::set<std::string>{"f"};
  retry.resendUnconfirmed = true;
  EXPECT_TRUE(isPublishRunInProgress(publishExisting("p1", retry).error));

  EXPECT_TRUE(feedy->published.empty());
  EXPECT_EQ(*h.posts->get("p1"), post);
  EXPECT_EQ(active.state().at("p1"), running);
  EXPECT_TRUE(concluded.empty());
  EXPECT_FALSE(h.journal->entry("p1"));
  EXPECT_EQ(publisherCalls, 0);

  // Another device publishes it (stored as publishing, no run here): the composer sends nothing.
  active.end("p1", running);
  h.posts->upsert(post.copyWith({.status = PostStatus::publishing}));
  const auto elsewhere = publishNow();
  EXPECT_TRUE(isPublishRunInProgress(elsewhere.error)) << elsewhere.message();
  EXPECT_TRUE(feedy->published.empty());
  EXPECT_EQ(h.posts->get("p1")->text, post.text);
  EXPECT_FALSE(active.state().contains("p1"));
}

// A run the screens do not know of holds the post in the engine: the request is refused there,
// and the refusal settles nothing of the post (the run that holds it does).
TEST_F(PublishActionsTest, TheEnginesRefusalOfASecondRunSettlesNothing) {
  h.addPost("p1", {"f"});
  auto claim = PostRunClaim::tryClaim("p1");
  ASSERT_TRUE(claim);
  const auto outcome = publishExisting("p1");
  EXPECT_TRUE(isPublishRunInProgress(outcome.error)) << outcome.message();
  EXPECT_TRUE(feedy->published.empty());
  EXPECT_TRUE(concluded.empty());
  EXPECT_TRUE(announced.empty());
  expectReleased("p1");
}

TEST_F(PublishActionsTest, PublishNowFailureReachesTheCallerAndLetsEverythingGo) {
  Post scheduled = h.addPost("p-held", {"f"});
  scheduled.targets[0].status = TargetStatus::heldByPlatform;
  h.posts->upsert(scheduled);
  composer->load(scheduled);
  release = [](const std::string&) {
    ReleaseOutcome outcome;
    PublishError error;
    error.message = "Offline: https://feedy.example/api/scheduled/9?token=s3cret";
    outcome.failures.emplace_back("f", error);
    return outcome;
  };
  const auto outcome = publishNow();
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.message().find("Feedy still holds a scheduled copy"), std::string::npos)
      << outcome.message();
  EXPECT_EQ(outcome.message().find("s3cret"), std::string::npos);
  ASSERT_TRUE(run.state());
  EXPECT_TRUE(run.state()->done);
  ASSERT_TRUE(run.state()->error);
  EXPECT_EQ(run.state()->error->find("s3cret"), std::string::npos);
  EXPECT_TRUE(waitUntil([&] { return !h.journal->entry("p-held"); }));
  EXPECT_FALSE(keeper->held("p-held"));
  EXPECT_TRUE(feedy->published.empty());
}

TEST_F(PublishActionsTest, GivenAccountsComeFirstInOrderThenTheRest) {
  h.addPost("p1", {"f", "c"});
  PublishExistingOptions options;
  options.accountIds = std::set<std::string>{"c", "gone"};
  const auto outcome = publishExisting("p1", options);
  ASSERT_FALSE(outcome.error) << outcome.message();
  ASSERT_EQ(cancelledResults.size(), 1U);
  EXPECT_EQ(cancelledResults[0].second, (std::vector<std::string>{"c", "gone"}));
  EXPECT_TRUE(feedy->published.empty());
  EXPECT_EQ(chatty->published.size(), 1U);
  EXPECT_EQ(outcome.post->targetFor("f")->status, TargetStatus::pending);
}

TEST_F(PublishActionsTest, DueTargetsOnlyAndReminderPlanning) {
  Post post = h.addPost("p1", {"f", "c"});
  const Timestamp later = h.clock.now() + 3h;
  post.targets[0].overrides.scheduledAt = later;  // waits for its own time
  post.scheduledAt = h.clock.now() - 1min;        // the post's own time has come
  h.posts->upsert(post);
  PublishExistingOptions options;
  options.dueTargetsOnly = true;
  const auto outcome = publishExisting("p1", options);
  ASSERT_FALSE(outcome.error) << outcome.message();
  EXPECT_TRUE(feedy->published.empty());
  EXPECT_EQ(chatty->published.size(), 1U);
  EXPECT_EQ(cancelledResults.back().second, std::vector<std::string>{"c"});
  EXPECT_EQ(outcome.post->status, PostStatus::scheduled);
  EXPECT_EQ(reminderPlans, 1);  // still scheduled with its own time ahead
  EXPECT_EQ(reminderCancels, 0);

  // A target with an attempt behind it is due at once.
  Post tried = *h.posts->get("p1");
  tried.targets[0].attempts = 1;
  tried.targets[0].status = TargetStatus::failed;
  h.posts->upsert(tried);
  const auto again = publishExisting("p1", options);
  ASSERT_FALSE(again.error) << again.message();
  EXPECT_EQ(feedy->published.size(), 1U);
}

TEST_F(PublishActionsTest, ListingFailureStillStartsTheRun) {
  h.addPost("p1", {"f"});
  bool first = true;
  beforeEachPublisher = [&] {
    if (std::exchange(first, false)) throw std::runtime_error("accounts unreadable");
  };
  const auto outcome = publishExisting("p1");
  ASSERT_FALSE(outcome.error) << outcome.message();
  EXPECT_TRUE(loggedLine("Could not list the networks of p1: runtime_error"));
  EXPECT_EQ(feedy->published.size(), 1U);
  EXPECT_EQ(host->begins.size() >= 2 ? host->begins[1].title : "", "Posting to 0 networks");
}

TEST_F(PublishActionsTest, MissingPostFailsAsAStoppedRun) {
  const auto outcome = publishExisting("missing");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.message(), "Post missing not found");
  EXPECT_EQ(
      concluded,
      (std::vector<std::pair<std::string, std::string>>{{"missing", "Post missing not found"}}));
  ASSERT_TRUE(run.state());
  EXPECT_EQ(run.state()->error, "Post missing not found");
  EXPECT_EQ(host->ends.back(),
            std::make_pair(std::string("missing"), std::string("Posting stopped")));
  expectReleased("missing");
  EXPECT_TRUE(announced.empty());  // there was no post to announce
}

TEST_F(PublishActionsTest, ANetworkFailureIsAnOutcomeWithItsMessage) {
  h.addPost("p1", {"f", "c"});
  chatty->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                         AdapterContext&) -> PublishResult {
    PublishError error;
    error.kind = PublishErrorKind::validation;
    error.message = "Chatty refused the post: it is too long.";
    throw AdapterException(error);
  };
  const auto outcome = publishExisting("p1");
  ASSERT_FALSE(outcome.error) << outcome.message();
  EXPECT_EQ(outcome.post->targetFor("c")->status, TargetStatus::failed);
  EXPECT_EQ(run.state()->progress.at("c").message, "Chatty refused the post: it is too long.");
  EXPECT_EQ(surface->state()->resultSummary, "Posted to 1 of 2, 1 failed");
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_EQ(announced[0].post.targetFor("c")->status, TargetStatus::failed);
}

TEST_F(PublishActionsTest, CancellingStopsTheRunAndRetentionMayDiscard) {
  h.addPost("p1", {"f", "c"});
  // The first network cancels the run while it posts; the second is never reached.
  feedy->onPublish = [this](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext& context) {
    QMetaObject::invokeMethod(
        actions.get(), [this] { actions->cancelPublishing(); }, Qt::BlockingQueuedConnection);
    return context.creating("Posting", [&] { return PublishResult::ok("1"); });
  };
  discardAnswer = true;
  const auto outcome = publishExisting("p1");
  ASSERT_FALSE(outcome.error) << outcome.message();
  ASSERT_TRUE(outcome.post);
  // The create of the first never went out; the second was not reached.
  EXPECT_EQ(outcome.post->targetFor("f")->status, TargetStatus::cancelled);
  EXPECT_EQ(outcome.post->targetFor("c")->status, TargetStatus::cancelled);
  EXPECT_TRUE(chatty->published.empty());
  EXPECT_EQ(trayUpdates, 1);  // retention discarded it
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_TRUE(announced[0].discarded);
  expectReleased("p1");
}

TEST(PublishActionsMastodon, PublishesOnceAgainstTheLocalServer) {
  testing::FakeMastodonServer server;
  testing::EngineHarness h;
  server.grantToken("token-A", "refresh-A");
  MastodonAdapterSettings settings;
  settings.polling.sleeper = [](std::chrono::microseconds) {};
  h.registry->add(std::make_shared<MastodonAdapter>(settings));
  ConnectedAccount account{.id = "m", .platformId = "mastodon", .displayName = "Alice"};
  account.config =
      Json{{"instance", server.base()},  {"domain", "mastodon.test"}, {"software", "mastodon"},
           {"softwareVersion", "4.3.2"}, {"maxCharacters", 500},      {"apiVersion", 2}};
  h.accounts->upsert(account);
  h.secrets->write("m", {{"access_token", "token-A"}});
  h.addPost("p1", {"m"}, "Hello, fediverse");

  composer_testing::ComposerWorld world;
  ComposerNotifier composer(world.inputs());
  PublishRunNotifier run;
  PostActionsServices s;
  s.posts = h.posts;
  s.accounts = h.accounts;
  s.registry = h.registry;
  s.composer = &composer;
  s.settings = [] { return AppSettings{}; };
  s.accountList = [&] { return h.accounts->all(); };
  s.clock = h.clock.clock();
  s.runs.run = &run;
  s.runs.publisher = [&] {
    auto d = h.dependencies();
    d.http = TolvaraHttp({.logger = Logger("http")});
    return std::make_unique<PublishService>(std::move(d));
  };
  PostActions actions(std::move(s));
  std::optional<std::pair<std::optional<Post>, std::exception_ptr>> outcome;
  actions.publishExisting("p1", {}, [&](std::optional<Post> post, std::exception_ptr error) {
    outcome.emplace(std::move(post), error);
  });
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
  ASSERT_FALSE(outcome->second);
  ASSERT_TRUE(outcome->first);
  const auto target = *outcome->first->targetFor("m");
  EXPECT_EQ(target.status, TargetStatus::published)
      << (target.result ? target.result->toString() : "");
  ASSERT_EQ(server.statuses().size(), 1U);
  EXPECT_EQ(server.statuses()[0].field("status"), "Hello, fediverse");
  ASSERT_TRUE(target.result && target.result->remoteUrl);
  EXPECT_TRUE(run.state() && run.state()->done);
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace tolvara
