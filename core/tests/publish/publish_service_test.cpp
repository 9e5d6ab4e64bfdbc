#include "publish/publish_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "adapters/adapter_exception.h"
#include "engine_harness.h"
#include "http/http_failure.h"
#include "publish/publish_outcome_not_saved.h"
#include "publish/publishing_order.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::EngineHarness;

PublishError error(PublishErrorKind kind, std::string message, bool retryable = false) {
  return PublishError{.kind = kind, .message = std::move(message), .retryable = retryable};
}

HandoffPlan planFor(const std::string& platformId) {
  return HandoffPlan{
      .platformId = platformId, .steps = "1. Paste it", .intentUri = "https://n.example/share"};
}

class PublishServiceTest : public ::testing::Test {
 protected:
  EngineHarness h;
  std::unique_ptr<PublishService> service;
  std::vector<std::pair<std::string, TargetOutcome>> outcomes;
  std::vector<std::string> called;  // account ids in the order adapters were called

  void SetUp() override { service = std::make_unique<PublishService>(h.dependencies()); }

  PublishCallbacks callbacks() {
    return PublishCallbacks{.onOutcome = [this](const std::string& id, TargetOutcome o) {
      outcomes.emplace_back(id, o);
    }};
  }
  Post run(const std::string& postId, bool interactive = true, PublishCallbacks cb = {}) {
    if (!cb.onOutcome) cb.onOutcome = callbacks().onOutcome;
    return service->publish(postId, false, interactive, false, cb);
  }
  PostTarget targetOf(const std::string& postId, const std::string& accountId) {
    return *h.posts->get(postId)->targetFor(accountId);
  }
  void trackCalls(testing::FakeAdapter& adapter) {
    adapter.onPublish = [this](const PostVariant&, const ConnectedAccount& account,
                               const AccountSecrets&, AdapterContext& context) {
      called.push_back(account.id);
      return context.creating(
          "Posting", [&] { return PublishResult::ok("id-" + account.id, {}, context.clock()); });
    };
  }
};

TEST_F(PublishServiceTest, PublishesEveryTargetInPublishingOrderAndRollsUp) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  trackCalls(*net);
  h.addAccount("a", "mastodon");
  h.clock.advance(1s);
  h.addAccount("b", "mastodon");
  h.addAccount("c", "mastodon");
  h.order = {"c"};
  h.addPost("p", {"a", "b", "c"});
  const Post saved = run("p");
  EXPECT_EQ(called, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(saved.status, PostStatus::published);
  for (const auto& t : saved.targets) {
    EXPECT_EQ(t.status, TargetStatus::published);
    EXPECT_EQ(t.attempts, 1);
  }
  EXPECT_EQ(*h.posts->get("p"), saved);
  EXPECT_TRUE(h.journal->entries().empty());  // released
  EXPECT_EQ(h.quotaRecorded, 3);
  EXPECT_TRUE(h.logged("Published to @c: id-c"));
}

TEST_F(PublishServiceTest, UnknownPostFailsWithoutSideEffects) {
  EXPECT_THROW(run("missing"), std::invalid_argument);
  EXPECT_TRUE(h.journal->entries().empty());
}

TEST(PublishingOrderTest, OrdersByHandoffListCreationAndInput) {
  const Timestamp t0 = *parseTimestamp("2026-01-01T00:00:00Z");
  std::map<std::string, ConnectedAccount> accounts{
      {"old", {.id = "old", .createdAt = t0}},
      {"new", {.id = "new", .createdAt = t0 + 1h}},
      {"hand", {.id = "hand", .tier = PlatformTier::handoff, .createdAt = t0}},
      {"listed", {.id = "listed", .createdAt = t0 + 2h}}};
  auto lookup = [&](const std::string& id) -> std::optional<ConnectedAccount> {
    auto it = accounts.find(id);
    return it == accounts.end() ? std::nullopt : std::optional(it->second);
  };
  auto ordered = [&](std::vector<std::string> items, std::vector<std::string> order) {
    return inPublishingOrder<std::string>(
        items, [](const std::string& s) { return s; }, lookup, order);
  };
  struct Case {
    std::vector<std::string> items, order, expected;
  };
  for (const auto& c :
       std::vector<Case>{{{"hand", "new", "gone", "old"}, {}, {"old", "new", "gone", "hand"}},
                         {{"old", "hand", "listed"}, {"hand", "listed"}, {"listed", "old", "hand"}},
                         {{"old", "new"}, {"new", "old", "new"}, {"new", "old"}},
                         {{"new", "new"}, {"unrelated"}, {"new", "new"}}}) {
    EXPECT_EQ(ordered(c.items, c.order), c.expected);
  }
}

TEST_F(PublishServiceTest, RollupFollowsTheTargets) {
  using S = TargetStatus;
  struct Case {
    std::vector<S> statuses;
    PostStatus expected;
  };
  for (const auto& c :
       std::vector<Case>{{{}, PostStatus::draft},
                         {{S::published, S::handedOff, S::skipped}, PostStatus::published},
                         {{S::published, S::pending}, PostStatus::scheduled},
                         {{S::heldByPlatform, S::failed}, PostStatus::scheduled},
                         {{S::awaitingHandoff, S::failed}, PostStatus::partial},
                         {{S::published, S::failed}, PostStatus::partial},
                         {{S::cancelled, S::failed}, PostStatus::cancelled},
                         {{S::failed}, PostStatus::failed}}) {
    Post post{.id = "p"};
    int i = 0;
    for (auto status : c.statuses) {
      post.targets.push_back(PostTarget{.accountId = std::to_string(i++), .status = status});
    }
    const Post rolled = service->rollup(post);
    EXPECT_EQ(rolled.status, c.expected) << c.statuses.size();
    if (c.expected == PostStatus::scheduled) {
      EXPECT_TRUE(rolled.scheduledAt);
    }
  }
}

TEST_F(PublishServiceTest, TargetTurnsAndOutcomes) {
  auto net = h.addNetwork("mastodon");
  trackCalls(*net);
  for (auto id : {"held", "done", "gave", "failedT", "awaiting", "backoff", "off", "crashed"}) {
    h.addAccount(id, "mastodon");
  }
  auto off = *h.accounts->get("off");
  h.accounts->upsert(off.copyWith({.enabled = false}));
  Post post =
      h.addPost("p", {"held", "done", "gave", "failedT", "awaiting", "backoff", "off", "crashed"});
  auto set = [&](const std::string& id, PostTarget::Changes changes) {
    post = post.withTarget(post.targetFor(id)->copyWith(changes));
  };
  set("held", {.status = TargetStatus::heldByPlatform,
               .result = PublishResult::scheduled("r1", h.clock.now() - 1min)});
  set("done", {.status = TargetStatus::published, .result = PublishResult::ok("x")});
  set("gave", {.status = TargetStatus::handedOff});
  set("failedT", {.status = TargetStatus::failed});
  set("awaiting", {.status = TargetStatus::awaitingHandoff});
  set("backoff",
      {.status = TargetStatus::pending, .attempts = 2, .lastAttemptAt = h.clock.now() - 3min});
  set("crashed", {.status = TargetStatus::publishing, .attempts = 1});
  h.posts->upsert(post);
  const Post saved = run("p", false);
  std::map<std::string, TargetOutcome> byAccount(outcomes.begin(), outcomes.end());
  EXPECT_EQ(byAccount["held"], TargetOutcome::published);
  EXPECT_EQ(byAccount["done"], TargetOutcome::published);
  EXPECT_EQ(byAccount["gave"], TargetOutcome::handedOff);
  EXPECT_EQ(byAccount["failedT"], TargetOutcome::notThisRun);
  EXPECT_EQ(byAccount["awaiting"], TargetOutcome::notThisRun);
  EXPECT_EQ(byAccount["backoff"], TargetOutcome::notThisRun);
  EXPECT_EQ(byAccount["off"], TargetOutcome::skipped);
  EXPECT_EQ(byAccount["crashed"], TargetOutcome::published);
  EXPECT_EQ(called, std::vector<std::string>{"crashed"});
  const auto held = *saved.targetFor("held");
  EXPECT_EQ(held.status, TargetStatus::published);
  EXPECT_EQ(held.result->publishedAt, h.clock.now() - 1min);
  EXPECT_EQ(saved.targetFor("off")->result->error->message,
            "Not posted: this account was switched off in Accounts.");
  EXPECT_EQ(saved.targetFor("off")->attempts, 0);
}

TEST_F(PublishServiceTest, OnlyAccountIdsEmptySendsNothingButSaves) {
  auto net = h.addNetwork("mastodon");
  trackCalls(*net);
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  PublishCallbacks cb;
  cb.onlyAccountIds = std::set<std::string>{};
  const Post saved = run("p", true, cb);
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(outcomes,
            (std::vector<std::pair<std::string, TargetOutcome>>{{"a", TargetOutcome::notThisRun}}));
  EXPECT_EQ(saved.status, PostStatus::scheduled);
}

TEST_F(PublishServiceTest, RetryableFailuresRetryTwiceThenFail) {
  auto net = h.addNetwork("mastodon");
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext&) {
    return PublishResult::failure(error(PublishErrorKind::network, "Server busy", true));
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::pending);
  EXPECT_EQ(targetOf("p", "a").attempts, 1);
  EXPECT_TRUE(h.logged("@a: Server busy (will retry)"));
  run("p");  // in back-off: 2 minutes
  EXPECT_EQ(targetOf("p", "a").attempts, 1);
  h.clock.advance(2min);
  run("p");
  EXPECT_EQ(targetOf("p", "a").attempts, 2);
  h.clock.advance(3min);  // back-off is now 4 minutes
  run("p");
  EXPECT_EQ(targetOf("p", "a").attempts, 2);
  h.clock.advance(1min);
  run("p");
  EXPECT_EQ(targetOf("p", "a").attempts, 3);
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::failed);
}

TEST_F(PublishServiceTest, ValidationErrorsFailWithoutAnAttempt) {
  auto net = h.addNetwork("mastodon");
  net->onValidate = [](const PostVariant&) {
    return std::vector<ValidationIssue>{{.code = "x", .message = "a"},
                                        {.severity = IssueSeverity::warning, .message = "w"},
                                        {.code = "y", .message = "b"}};
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.attempts, 0);
  EXPECT_EQ(target.result->error->kind, PublishErrorKind::validation);
  EXPECT_EQ(target.result->error->message, "a; b");
}

TEST_F(PublishServiceTest, RenewalRetriesTransientFailuresAfterTwoAndSixSeconds) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  int tries = 0;
  net->onRefresh = [&](const ConnectedAccount&,
                       const AccountSecrets& s) -> std::optional<AccountSecrets> {
    if (++tries <= 2) {
      TolvaraResponse response;
      response.statusCode = 503;
      response.url = "https://m.example/oauth/token";
      throw HttpFailure(response);
    }
    AccountSecrets renewed = s;
    renewed["access_token"] = "renewed";
    return renewed;
  };
  AccountSecrets used;
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets& s,
                       AdapterContext&) {
    used = s;
    return PublishResult::ok("1");
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  EXPECT_EQ(h.delays, (std::vector<std::chrono::microseconds>{2s, 6s}));
  EXPECT_TRUE(h.logged("); trying again in 2s"));
  EXPECT_TRUE(h.logged("); trying again in 6s"));
  EXPECT_EQ(used.at("access_token"), "renewed");
  EXPECT_EQ(h.secrets->read("a")->at("access_token"), "renewed");
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::published);
}

TEST_F(PublishServiceTest, RotatingRefreshTokensGetNoRenewalRetries) {
  auto net = h.addNetwork("mastodon");
  net->rotates = true;
  net->onRefresh = [](const ConnectedAccount&,
                      const AccountSecrets&) -> std::optional<AccountSecrets> {
    throw std::runtime_error("socket closed");
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  EXPECT_TRUE(h.delays.empty());
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::pending);  // retryable, attempt 1
}

TEST_F(PublishServiceTest, RefusedSignInIsRenewedOnceAndRetried) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  net->onRefresh = [](const ConnectedAccount&,
                      const AccountSecrets& s) -> std::optional<AccountSecrets> {
    if (s.at("expires_at").empty()) return std::nullopt;
    AccountSecrets renewed = s;
    renewed["access_token"] = "forced";
    renewed["expires_at"] = "2026-04-01T00:00:00.000Z";
    return renewed;
  };
  int calls = 0;
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets& s,
                       AdapterContext&) {
    ++calls;
    if (s.at("access_token") != "forced") {
      return PublishResult::failure(error(PublishErrorKind::auth, "Your sign-in expired."));
    }
    return PublishResult::ok("1");
  };
  h.addAccount("a", "mastodon");
  h.secrets->write("a", {{"access_token", "old"}, {"expires_at", ""}});
  h.addPost("p", {"a"});
  run("p");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::published);
  EXPECT_TRUE(h.logged("@a: the sign-in was refused; renewed it with the stored keys"));
}

TEST_F(PublishServiceTest, RefusedSignInThatCannotBeRenewedIsRememberedOnTheAccount) {
  auto net = h.addNetwork("mastodon");
  int calls = 0;
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext&) {
    ++calls;
    return PublishResult::failure(error(PublishErrorKind::auth, "Reconnect the account."));
  };
  h.addAccount("a", "mastodon");
  h.addAccount("b", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  EXPECT_EQ(calls, 1);  // nothing new to retry with
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::failed);
  EXPECT_EQ(h.accounts->get("a")->lastError, "Reconnect the account.");
  EXPECT_EQ(h.signInNotes, (std::vector<std::pair<std::string, bool>>{{"a", true}}));

  // notAllowed is no refused sign-in: no renewal retry, no account warning.
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext&) {
    ++calls;
    auto e = error(PublishErrorKind::auth, "Not allowed.");
    e.notAllowed = true;
    return PublishResult::failure(e);
  };
  h.addPost("q", {"b"});
  run("q");
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(h.accounts->get("b")->lastError);
}

TEST_F(PublishServiceTest, QuotaExhaustedFallsBackToALaterHandoff) {
  auto auto1 = h.addNetwork("bluesky", "Bluesky");
  trackCalls(*auto1);
  auto limited = h.addNetwork("x", "X");
  limited->onHandoff = [](const PostVariant&) { return planFor("x"); };
  h.addAccount("limited", "x");
  h.addAccount("other", "bluesky");
  h.addPost("p", {"limited", "other"});
  h.order = {"limited", "other"};
  // The limited network is asked first and is out of quota; the other one is not.
  int asked = 0;
  auto deps = h.dependencies();
  deps.quotaFirstExceeded = [&](const ConnectedAccount& account, const PlatformDescriptor&,
                                std::int64_t) -> std::optional<QuotaExceeded> {
    ++asked;
    if (account.id != "limited") return std::nullopt;
    return QuotaExceeded{.note = "per day", .used = 17, .limit = 17};
  };
  service = std::make_unique<PublishService>(deps);
  run("p");
  EXPECT_EQ(called, std::vector<std::string>{"other"});
  ASSERT_EQ(h.launcher->plans.size(), 1u);
  EXPECT_EQ(h.launcher->plans[0].steps, "X quota reached (17/17 per day)\n\n1. Paste it");
  EXPECT_EQ(targetOf("p", "limited").status, TargetStatus::handedOff);
  EXPECT_EQ(targetOf("p", "limited").result->remoteUrl, "https://n.example/share");
  // The hand-off is reported after the automatic target.
  EXPECT_EQ(outcomes.back(), std::make_pair(std::string("limited"), TargetOutcome::handedOff));
  EXPECT_TRUE(h.logged("@limited: X quota reached (17/17 per day); falling back to hand-off"));
}

TEST_F(PublishServiceTest, QuotaExhaustedWithoutHandoffFailsRetryably) {
  auto net = h.addNetwork("x", "X");
  h.addAccount("a", "x");
  h.addPost("p", {"a"});
  h.quotaExceeded =
      QuotaExceeded{.note = "per day", .used = 17, .limit = 17, .resetAt = h.clock.now() + 1h};
  service = std::make_unique<PublishService>(h.dependencies());
  run("p");
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::pending);
  EXPECT_EQ(target.result->error->kind, PublishErrorKind::quota);
  EXPECT_EQ(target.result->error->retryAfter, std::chrono::microseconds(1h));
}

TEST_F(PublishServiceTest, NonInteractiveRunLeavesHandoffWaiting) {
  auto net = h.addNetwork("snapchat", "Snapchat");
  net->onHandoff = [](const PostVariant&) { return planFor("snapchat"); };
  h.addAccount("a", "snapchat", PlatformTier::handoff);
  h.addPost("p", {"a"});
  const Post saved = run("p", false);
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::awaitingHandoff);
  EXPECT_TRUE(h.launcher->plans.empty());
  EXPECT_EQ(saved.status, PostStatus::partial);
  h.launcher->answer = HandoffResult{.outcome = HandoffOutcome::deferred, .note = "tonight"};
  run("p", true);
  EXPECT_EQ(targetOf("p", "a").handoffNote, "tonight");
}

TEST_F(PublishServiceTest, CancellingBeforeTheSecondTargetCancelsTheRest) {
  auto net = h.addNetwork("mastodon");
  auto cancellation = std::make_shared<CancellationSignal>();
  net->onPublish = [&](const PostVariant&, const ConnectedAccount& account, const AccountSecrets&,
                       AdapterContext& context) {
    called.push_back(account.id);
    auto result = context.creating("Posting", [&] { return PublishResult::ok("1"); });
    cancellation->cancel();
    return result;
  };
  h.addAccount("a", "mastodon");
  h.addAccount("b", "mastodon");
  h.addAccount("c", "mastodon");
  h.addPost("p", {"a", "b", "c"}, std::string(50, 'x'));
  PublishCallbacks cb;
  cb.cancellation = cancellation;
  const Post saved = run("p", true, cb);
  EXPECT_EQ(called, std::vector<std::string>{"a"});
  for (auto id : {"b", "c"}) {
    EXPECT_EQ(saved.targetFor(id)->status, TargetStatus::cancelled);
    EXPECT_EQ(saved.targetFor(id)->result->error->message, "Cancelled before it was posted");
  }
  EXPECT_EQ(saved.status, PostStatus::partial);
  EXPECT_TRUE(h.logged("Publishing \"" + std::string(40, 'x') + "…\" was cancelled"));
  EXPECT_TRUE(h.logged("b: cancelled"));
}

TEST_F(PublishServiceTest, CancelWhilePausedEndsTheCreateWithoutSendingIt) {
  auto net = h.addNetwork("mastodon");
  auto cancellation = std::make_shared<CancellationSignal>();
  auto pause = std::make_shared<PublishPauseSignal>();
  bool sent = false;
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext& context) {
    return context.creating("Posting", [&] {
      sent = true;
      return PublishResult::ok("1");
    });
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  pause->pause();
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    cancellation->cancel();
  });
  PublishCallbacks cb;
  cb.cancellation = cancellation;
  cb.pause = pause;
  const Post saved = run("p", true, cb);
  canceller.join();
  EXPECT_FALSE(sent);
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::cancelled);
  EXPECT_EQ(saved.status, PostStatus::cancelled);
  EXPECT_TRUE(h.journal->entries().empty());
}

TEST_F(PublishServiceTest, ALostAnswerIsNeverRetriedAutomatically) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext& context) {
    return context.creating("Posting", [&]() -> PublishResult {
      TolvaraResponse response;
      response.statusCode = 502;
      response.url = "https://m.example/api/v1/statuses";
      throw HttpFailure(response);
    });
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_TRUE(target.result->error->outcomeUnknown);
  EXPECT_EQ(target.result->error->message,
            "TOLVARA could not confirm this. Check Mastodon before retrying.");
}

// A network's id for a post: one path segment, as the adapter frame requires.
std::string remoteIdOf(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '-');
  return "r-" + text;
}

TEST_F(PublishServiceTest, SeriesPostsEveryPartAndStopsResumably) {
  auto net = h.addNetwork("mastodon");
  h.seriesParts = 3;
  service = std::make_unique<PublishService>(h.dependencies());
  net->onPublish = [&](const PostVariant& variant, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext& context) {
    if (variant.text == "series 3") {
      return PublishResult::failure(error(PublishErrorKind::network, "Server error.", true));
    }
    return context.creating("Posting", [&] { return PublishResult::ok(remoteIdOf(variant.text)); });
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_TRUE(target.result->resumable);
  EXPECT_EQ(target.result->seriesRemoteIds, std::vector<std::string>{"r-series-2"});
  EXPECT_TRUE(target.result->error->message.starts_with("Post 3 of 4 failed: "));

  // Retry resumes after the live posts.
  net->onPublish = [&](const PostVariant& variant, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext&) { return PublishResult::ok(remoteIdOf(variant.text)); };
  net->published.clear();
  service->publish("p", false, true, true);
  target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::published);
  EXPECT_EQ(target.result->seriesRemoteIds,
            (std::vector<std::string>{"r-series-2", "r-series-3", "r-series-4"}));
  ASSERT_EQ(net->published.size(), 2u);  // the main post was not sent again
  EXPECT_EQ(net->published[0].text, "series 3");
}

TEST_F(PublishServiceTest, ASeriesPartsOwnIdIsListedAndCountedOnce) {
  auto net = h.addNetwork("mastodon");
  h.seriesParts = 2;
  service = std::make_unique<PublishService>(h.dependencies());
  // As a one-post thread reports itself: its own id again among the thread ids.
  net->onPublish = [&](const PostVariant& variant, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext&) {
    const std::string id = remoteIdOf(variant.text);
    PublishResult result{.success = true, .remoteId = id, .threadRemoteIds = {id}};
    if (variant.text == "series 2") result.additionalRemoteIds = {"story-" + id};
    return result;
  };
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  run("p");
  const auto target = targetOf("p", "a");
  ASSERT_EQ(target.status, TargetStatus::published);
  EXPECT_EQ(target.result->seriesRemoteIds, (std::vector<std::string>{"r-series-2", "r-series-3"}));
  EXPECT_EQ(target.result->additionalRemoteIds, std::vector<std::string>{"story-r-series-2"});
  EXPECT_EQ(h.quotaRecorded, 4);  // the main post, two series parts and one extra post
}

TEST_F(PublishServiceTest, AResumedThreadIsToldWhatIsLiveAndCountsTheRest) {
  auto net = h.addNetwork("mastodon");
  net->resumes = true;
  h.addAccount("a", "mastodon");
  Post post = h.addPost("p", {"a"});
  post.additionalParts = {"2", "3", "4", "5"};
  const auto partial = PublishResult::partialFailure(
      error(PublishErrorKind::network, "Part 3 of 5 failed."), "t1", std::nullopt,
      {.threadRemoteIds = {"t1", "t2"}, .resumable = true});
  post = post.withTarget(
      post.targets[0].copyWith({.status = TargetStatus::failed, .result = partial, .attempts = 1}));
  h.posts->upsert(post);
  net->onPublish = [&](const PostVariant& variant, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext&) {
    EXPECT_EQ(variant.postedThreadIds, (std::vector<std::string>{"t1", "t2"}));
    return PublishResult::ok("t1", {.threadRemoteIds = {"t1", "t2", "t3", "t4", "t5"}});
  };
  service->publish("p", false, true, true);
  EXPECT_EQ(h.quotaNeeded, std::vector<std::int64_t>{3});
  EXPECT_EQ(h.quotaRecorded, 3);
  EXPECT_EQ(targetOf("p", "a").status, TargetStatus::published);
}

TEST_F(PublishServiceTest, AFailedResumeKeepsWhatWasLive) {
  auto net = h.addNetwork("mastodon");
  net->resumes = true;
  h.addAccount("a", "mastodon");
  Post post = h.addPost("p", {"a"});
  post.additionalParts = {"2", "3"};
  post = post.withTarget(
      post.targets[0].copyWith({.status = TargetStatus::failed,
                                .result = PublishResult::partialFailure(
                                    error(PublishErrorKind::network, "x"), "t1", std::nullopt,
                                    {.threadRemoteIds = {"t1"}, .resumable = true}),
                                .attempts = 1}));
  h.posts->upsert(post);
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext&) {
    return PublishResult::failure(error(PublishErrorKind::platform, "Broken."));
  };
  service->publish("p", false, true, true);
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.result->remoteId, "t1");
  EXPECT_TRUE(target.result->resumable);
  EXPECT_EQ(target.result->error->message, "Broken.");
}

// A part whose answer was lost may be live: a thread that broke off there is finished by hand,
// also on a network that resumes threads, so Retry never sends that part again.
TEST_F(PublishServiceTest, AThreadWhosePartMayBeLiveIsNeverResumed) {
  auto net = h.addNetwork("mastodon");
  net->resumes = true;
  h.addAccount("a", "mastodon");
  Post post = h.addPost("p", {"a"});
  post.additionalParts = {"2", "3"};
  h.posts->upsert(post);
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext&) {
    PublishError lost = error(PublishErrorKind::network, "Part 2 of 3 failed.");
    lost.outcomeUnknown = true;
    return PublishResult::partialFailure(lost, "t1", std::nullopt, {.threadRemoteIds = {"t1"}});
  };
  run("p");
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.result->remoteId, "t1");
  EXPECT_TRUE(target.result->error->outcomeUnknown);
  EXPECT_FALSE(target.result->resumable);
}

TEST_F(PublishServiceTest, AResumedThreadThatBreaksAgainKeepsTheFirstPartsAddress) {
  auto net = h.addNetwork("mastodon");
  net->resumes = true;
  h.addAccount("a", "mastodon");
  Post post = h.addPost("p", {"a"});
  post.additionalParts = {"2", "3", "4"};
  post = post.withTarget(post.targets[0].copyWith(
      {.status = TargetStatus::failed,
       .result = PublishResult::partialFailure(error(PublishErrorKind::network, "x"), "t1",
                                               "https://n.example/@a/t1",
                                               {.threadRemoteIds = {"t1"}, .resumable = true}),
       .attempts = 1}));
  h.posts->upsert(post);
  // The adapter knows the first part's id but not its address, and breaks at part 3.
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext&) {
    return PublishResult::partialFailure(error(PublishErrorKind::network, "Part 3 failed."), "t1",
                                         std::nullopt,
                                         {.threadRemoteIds = {"t1", "t2"}, .resumable = true});
  };
  service->publish("p", false, true, true);
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_EQ(target.result->remoteUrl, "https://n.example/@a/t1");
  EXPECT_EQ(target.result->threadRemoteIds, (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(PublishServiceTest, AFailingFinalSaveRaisesAndKeepsTheJournalRecord) {
  h.addNetwork("mastodon");
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  struct FailingPosts : InMemoryPostRepository {
    int saves = 0;
    void upsert(const Post& post) override {
      if (++saves > 2) throw std::runtime_error("disk full");
      InMemoryPostRepository::upsert(post);
    }
  };
  auto posts = std::make_shared<FailingPosts>();
  posts->upsert(*h.posts->get("p"));
  auto deps = h.dependencies();
  deps.posts = posts;
  service = std::make_unique<PublishService>(deps);
  try {
    run("p");
    FAIL();
  } catch (const PublishOutcomeNotSaved& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("The result could not be saved: "));
    EXPECT_EQ(e.post().targetFor("a")->status, TargetStatus::published);
  }
  EXPECT_EQ(h.journal->entries().size(), 1u);
}

// A hand-off confirmed while a run goes on must survive the run's later saves.
TEST_F(PublishServiceTest, ARunNeverErasesWhatAnotherOperationSavedMeanwhile) {
  auto net = h.addNetwork("mastodon");
  auto hand = h.addNetwork("snapchat");
  hand->onHandoff = [](const PostVariant&) { return planFor("snapchat"); };
  h.addAccount("a", "mastodon");
  h.addAccount("s", "snapchat", PlatformTier::handoff);
  Post post = h.addPost("p", {"a", "s"});
  post = post.withTarget(post.targetFor("s")->copyWith({.status = TargetStatus::awaitingHandoff}));
  h.posts->upsert(post);
  net->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                       AdapterContext& context) {
    service->confirmHandoff("p", "s");  // the user marks it posted meanwhile
    return context.creating("Posting", [&] { return PublishResult::ok("1"); });
  };
  const Post saved = run("p", false);
  EXPECT_EQ(saved.targetFor("s")->status, TargetStatus::handedOff);
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::published);
  EXPECT_EQ(saved.status, PostStatus::published);
}

TEST_F(PublishServiceTest, ACreateLeftUnconfirmedByAnInterruptedRunIsNotSentAgain) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  trackCalls(*net);
  h.addAccount("a", "mastodon");
  h.addAccount("b", "mastodon");
  Post post = h.addPost("p", {"a", "b"});
  post = post.withTarget(
      post.targetFor("a")->copyWith({.status = TargetStatus::publishing, .attempts = 1}));
  h.posts->upsert(post);
  auto other = PublishJournal::inMemory(Logger("publish"));
  h.journal->record("p");  // an earlier process's run, interrupted mid-create
  h.journal->beginCreate("p", "a");
  service->publish("p", false, true, false);
  EXPECT_EQ(called, std::vector<std::string>{"b"});
  const auto target = targetOf("p", "a");
  EXPECT_EQ(target.status, TargetStatus::failed);
  EXPECT_TRUE(target.result->error->outcomeUnknown);
}

TEST_F(PublishServiceTest, PlanListsShapesAndSettledOutcomes) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  h.addAccount("a", "mastodon");
  h.addAccount("gone", "mastodon");
  h.accounts->delete_("gone");
  Post post = h.addPost("p", {"a", "gone"});
  post.media = {MediaAttachment{.id = "m1", .sizeBytes = 100}};
  h.posts->upsert(post);
  PublishRunPlan plan;
  PublishCallbacks cb;
  cb.onPlan = [&](const PublishRunPlan& p) { plan = p; };
  run("p", true, cb);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].name, "Mastodon");
  EXPECT_EQ(plan[0].shape.plannedBytes(), 100);
  EXPECT_FALSE(plan[0].outcome);
  EXPECT_EQ(plan[1].name, "gone");
  EXPECT_EQ(plan[1].shape, ProgressShape{});
  EXPECT_EQ(targetOf("p", "gone").result->error->message, "This account was removed");
}

TEST_F(PublishServiceTest, ProgressEventsCarryTheAccount) {
  auto net = h.addNetwork("mastodon", "Mastodon");
  h.addAccount("a", "mastodon");
  h.addPost("p", {"a"});
  std::vector<std::pair<std::string, ProgressStage>> events;
  PublishCallbacks cb;
  cb.onEvent = [&](const std::string& id, const ProgressEvent& e) {
    events.emplace_back(id, e.stage);
  };
  run("p", true, cb);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(std::string("a"), ProgressStage::renewingSignIn));
  EXPECT_EQ(events.back().second, ProgressStage::posting);
}

}  // namespace
}  // namespace tolvara
