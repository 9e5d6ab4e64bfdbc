#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "engine_harness.h"
#include "http/transport_error.h"
#include "publish/publish_service.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::EngineHarness;

class HeldScheduleTest : public ::testing::Test {
 protected:
  EngineHarness h;
  std::shared_ptr<testing::FakeAdapter> net;
  std::unique_ptr<PublishService> service;
  Timestamp moment = h.clock.now() + 1h;

  void SetUp() override {
    net = h.addNetwork("mastodon", "Mastodon");
    net->descriptor_.supportsScheduling = true;
    net->onPublish = [](const PostVariant& variant, const ConnectedAccount&, const AccountSecrets&,
                        AdapterContext&) {
      return PublishResult::scheduled("held-1", *variant.scheduledAt);
    };
    h.addAccount("a", "mastodon");
    service = std::make_unique<PublishService>(h.dependencies());
  }
  PostTarget targetOf(const std::string& id = "a") { return *h.posts->get("p")->targetFor(id); }
  Post scheduledPost() {
    Post post = h.addPost("p", {"a"});
    post.scheduledAt = moment;
    h.posts->upsert(post);
    return post;
  }
};

TEST_F(HeldScheduleTest, HoldPlanRefusals) {
  Post post = scheduledPost();
  auto account = h.accounts->get("a");
  auto adapter = h.registry->lookup("mastodon");
  const auto resolve = h.dependencies().resolve;
  auto refusal = [&](const Post& p, const PostTarget& t, std::optional<ConnectedAccount> acc,
                     Timestamp now) {
    return holdPlanFor(p, t, acc, adapter, now, resolve).refusal;
  };
  const PostTarget target = post.targets[0];
  EXPECT_FALSE(refusal(post, target, account, h.clock.now()));
  EXPECT_EQ(refusal(post, target, std::nullopt, h.clock.now()), ScheduleHoldRefusal::noAccount);
  EXPECT_EQ(refusal(post, target, account, moment), ScheduleHoldRefusal::notAhead);
  EXPECT_EQ(refusal(post, target.copyWith({.attempts = 1}), account, h.clock.now()),
            ScheduleHoldRefusal::notPending);
  Post thread = post;
  thread.additionalParts = {"two"};
  EXPECT_EQ(refusal(thread, target, account, h.clock.now()), ScheduleHoldRefusal::severalParts);
  net->onValidate = [](const PostVariant&) {
    return std::vector<ValidationIssue>{
        {.code = "schedule.too_soon", .message = "Too soon.", .field = "scheduledAt"}};
  };
  auto plan = holdPlanFor(post, target, account, adapter, h.clock.now(), resolve);
  EXPECT_EQ(plan.refusal, ScheduleHoldRefusal::timeRefused);
  EXPECT_EQ(plan.message, "Too soon.");
  net->descriptor_.supportsScheduling = false;
  EXPECT_EQ(refusal(post, target, account, h.clock.now()), ScheduleHoldRefusal::notOffered);
}

TEST_F(HeldScheduleTest, DelegatesAndReleases) {
  scheduledPost();
  Post saved = service->delegateSchedules("p");
  auto target = *saved.targetFor("a");
  EXPECT_EQ(target.status, TargetStatus::heldByPlatform);
  EXPECT_EQ(target.result->scheduledFor, moment);
  EXPECT_EQ(target.attempts, 0);
  EXPECT_EQ(h.quotaRecorded, 1);

  std::vector<std::string> withdrawn;
  net->onCancelScheduled = [&](const PublishResult& held) { withdrawn.push_back(*held.remoteId); };
  const auto outcome = service->releaseSchedules("p");
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(withdrawn, std::vector<std::string>{"held-1"});
  target = targetOf();
  EXPECT_EQ(target.status, TargetStatus::pending);
  EXPECT_FALSE(target.result);
  EXPECT_EQ(target.attemptSeries, 1);

  // Handed over again, the target asks for a new create and keeps asking for it on retries.
  service->delegateSchedules("p");
  ASSERT_EQ(net->published.size(), 2u);
  EXPECT_EQ(net->published[0].attemptSeries, 0);
  EXPECT_EQ(net->published[1].attemptSeries, 1);
  EXPECT_EQ(targetOf().attemptSeries, 1);
  EXPECT_EQ(targetOf().status, TargetStatus::heldByPlatform);
}

TEST_F(HeldScheduleTest, ANotScheduledPostIsLeftAlone) {
  Post post = scheduledPost();
  post.status = PostStatus::draft;
  h.posts->upsert(post);
  EXPECT_EQ(service->delegateSchedules("p"), post);
  EXPECT_TRUE(net->published.empty());
}

TEST_F(HeldScheduleTest, ReleaseRefusesWithinTwoMinutesAndPublishesPassedOnes) {
  Post post = scheduledPost();
  h.addAccount("b", "mastodon");
  post.targets.push_back(PostTarget{.accountId = "b"});
  post = post.withTarget(post.targetFor("a")->copyWith(
      {.status = TargetStatus::heldByPlatform,
       .result = PublishResult::scheduled("h-a", h.clock.now() + 90s)}));
  post = post.withTarget(post.targetFor("b")->copyWith(
      {.status = TargetStatus::heldByPlatform,
       .result = PublishResult::scheduled("h-b", h.clock.now() - 1min)}));
  h.posts->upsert(post);
  const auto outcome = service->releaseSchedules("p");
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].first, "a");
  EXPECT_EQ(outcome.failures[0].second.message,
            "Mastodon is publishing it right now, so it can no longer be taken back");
  const Post saved = *h.posts->get("p");
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::heldByPlatform);
  EXPECT_EQ(saved.targetFor("b")->status, TargetStatus::published);
  EXPECT_EQ(saved.targetFor("b")->result->publishedAt, h.clock.now() - 1min);
}

TEST_F(HeldScheduleTest, AnUnconfirmedHandOverFailsTheTargetInsteadOfKeepingItHere) {
  scheduledPost();
  net->onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                      AdapterContext& context) -> PublishResult {
    throw AdapterException(context.outcomeUnknownError("reset"));
  };
  const Post saved = service->delegateSchedules("p");
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::failed);
}

struct DelegationCase {
  std::string name;
  std::function<void(testing::FakeAdapter&, EngineHarness&)> arrange;
  TargetStatus status;
  std::int64_t attempts;
  std::size_t publishCalls;
  std::int64_t counted;
  std::string logLine;
};

std::vector<DelegationCase> delegationCases() {
  return {
      {"PublishedAtOnce",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) { return PublishResult::ok("now-1"); };
       },
       TargetStatus::published, 1, 1, 1,
       "Mastodon published @a's post immediately instead of holding it"},
      {"RefusedByTheNetwork",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onPublish = [](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) {
           return PublishResult::failure(
               PublishError{.kind = PublishErrorKind::validation, .message = "Too far ahead."});
         };
       },
       TargetStatus::pending, 0, 1, 0,
       "@a: Mastodon did not take the schedule (Too far ahead.); it stays on this device"},
      {"NoKeys",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onRefresh = [](const ConnectedAccount&,
                            const AccountSecrets&) -> std::optional<AccountSecrets> {
           throw AdapterException(
               PublishError{.kind = PublishErrorKind::auth, .message = "The sign-in was revoked"});
         };
       },
       TargetStatus::pending, 0, 0, 0,
       "@a: could not hand the schedule to Mastodon (The sign-in was revoked); it stays on "
       "this device"},
      {"QuotaUsedUp",
       [](testing::FakeAdapter&, EngineHarness& h) {
         h.quotaExceeded = QuotaExceeded{.note = "per day", .used = 300, .limit = 300};
       },
       TargetStatus::pending, 0, 0, 0, ""},
  };
}

class DelegationBranchTest : public HeldScheduleTest,
                             public ::testing::WithParamInterface<DelegationCase> {};

TEST_P(DelegationBranchTest, KeepsOrChangesTheTarget) {
  const DelegationCase& c = GetParam();
  scheduledPost();
  c.arrange(*net, h);
  const Post saved = service->delegateSchedules("p");
  const PostTarget target = *saved.targetFor("a");
  EXPECT_EQ(target.status, c.status);
  EXPECT_EQ(target.attempts, c.attempts);
  EXPECT_EQ(net->published.size(), c.publishCalls);
  EXPECT_EQ(h.quotaRecorded, c.counted);
  EXPECT_EQ(*h.posts->get("p"), saved);
  if (!c.logLine.empty()) {
    EXPECT_TRUE(h.logged(c.logLine));
  }
  if (c.status == TargetStatus::pending) {
    EXPECT_FALSE(target.result);
  }
}

INSTANTIATE_TEST_SUITE_P(Branches, DelegationBranchTest, ::testing::ValuesIn(delegationCases()),
                         [](const auto& info) { return info.param.name; });

class ReleaseTest : public HeldScheduleTest {
 protected:
  // Targets a and b held by the network an hour ahead.
  void holdBoth() {
    h.addAccount("b", "mastodon");
    Post post = scheduledPost();
    post.targets.push_back(PostTarget{.accountId = "b"});
    for (const std::string& id : std::vector<std::string>{"a", "b"}) {
      post = post.withTarget(
          post.targetFor(id)->copyWith({.status = TargetStatus::heldByPlatform,
                                        .result = PublishResult::scheduled("h-" + id, moment)}));
    }
    h.posts->upsert(post);
  }
  void hold(const std::string& id, const PublishResult& result, std::int64_t attempts = 0) {
    Post post = *h.posts->get("p");
    post = post.withTarget(post.targetFor(id)->copyWith(
        {.status = TargetStatus::heldByPlatform, .result = result, .attempts = attempts}));
    h.posts->upsert(post);
  }
  std::vector<std::string> withdrawn;
  void SetUp() override {
    HeldScheduleTest::SetUp();
    net->onCancelScheduled = [this](const PublishResult& held) {
      withdrawn.push_back(*held.remoteId);
    };
  }
};

TEST_F(ReleaseTest, OnlyTheNamedAccountsAreReleased) {
  holdBoth();
  const auto outcome = service->releaseSchedules("p", std::set<std::string>{"b"});
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(withdrawn, std::vector<std::string>{"h-b"});
  const Post saved = *h.posts->get("p");
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::heldByPlatform);
  EXPECT_EQ(saved.targetFor("a")->result->remoteId, "h-a");
  EXPECT_EQ(saved.targetFor("b")->status, TargetStatus::pending);
}

TEST_F(ReleaseTest, APostWithoutHeldTargetsIsStillSaved) {
  scheduledPost();
  h.clock.advance(5min);
  const auto outcome = service->releaseSchedules("p");
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(h.posts->get("p")->updatedAt, h.clock.now());
  EXPECT_TRUE(withdrawn.empty());
  EXPECT_THROW((void)service->releaseSchedules("missing"), std::invalid_argument);
}

TEST_F(ReleaseTest, AnUnusableHeldResultGoesBackToPendingKeepingItsAttempts) {
  scheduledPost();
  hold("a", PublishResult::failure(PublishError{.message = "odd"}), 2);
  EXPECT_TRUE(service->releaseSchedules("p").ok());
  const PostTarget target = targetOf();
  EXPECT_EQ(target.status, TargetStatus::pending);
  EXPECT_FALSE(target.result);
  EXPECT_EQ(target.attempts, 2);
  EXPECT_EQ(target.attemptSeries, 0);  // nothing was removed: the same create key stays
  EXPECT_TRUE(withdrawn.empty());
}

TEST_F(ReleaseTest, APassedHeldCopyIsPublishedWithoutItsWaitingMoment) {
  scheduledPost();
  hold("a", PublishResult::scheduled("h-a", h.clock.now() - 1min));
  EXPECT_TRUE(service->releaseSchedules("p").ok());
  const PostTarget target = targetOf();
  EXPECT_EQ(target.status, TargetStatus::published);
  EXPECT_EQ(target.result->remoteId, "h-a");
  EXPECT_EQ(target.result->publishedAt, h.clock.now() - 1min);
  EXPECT_FALSE(target.result->scheduledFor);
}

struct ReleaseFailureCase {
  std::string name;
  std::function<void(testing::FakeAdapter&, EngineHarness&)> arrange;
  PublishErrorKind kind;
  std::string message;  // the start of the failure's message
};

std::vector<ReleaseFailureCase> releaseFailureCases() {
  return {
      {"RemovedAccount", [](testing::FakeAdapter&, EngineHarness& h) { h.accounts->delete_("a"); },
       PublishErrorKind::configuration,
       "The account was removed from TOLVARA, so its scheduled copy has to be deleted on the "
       "platform itself"},
      {"FailedRenewal",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onRefresh = [](const ConnectedAccount&,
                            const AccountSecrets&) -> std::optional<AccountSecrets> {
           throw AdapterException(
               PublishError{.kind = PublishErrorKind::auth, .message = "Reconnect Mastodon"});
         };
       },
       PublishErrorKind::auth, "Reconnect Mastodon"},
      {"RefusedRemoval",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onCancelScheduled = [](const PublishResult&) {
           throw AdapterException(
               PublishError{.kind = PublishErrorKind::platform, .message = "Not yours"});
         };
       },
       PublishErrorKind::platform, "Not yours"},
      {"UnreachableNetwork",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onCancelScheduled = [](const PublishResult&) {
           throw TimeoutFailure("The request timed out", std::chrono::seconds(30));
         };
       },
       PublishErrorKind::network, "Could not reach Mastodon: "},
      {"UnexpectedFailure",
       [](testing::FakeAdapter& net, EngineHarness&) {
         net.onCancelScheduled = [](const PublishResult&) { throw std::logic_error("broken"); };
       },
       PublishErrorKind::platform, "Unexpected error: broken"},
  };
}

class ReleaseFailureTest : public ReleaseTest,
                           public ::testing::WithParamInterface<ReleaseFailureCase> {};

TEST_P(ReleaseFailureTest, KeepsTheCopyHeldAndReportsIt) {
  const ReleaseFailureCase& c = GetParam();
  scheduledPost();
  hold("a", PublishResult::scheduled("h-a", moment));
  c.arrange(*net, h);
  const auto outcome = service->releaseSchedules("p");
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].first, "a");
  EXPECT_EQ(outcome.failures[0].second.kind, c.kind);
  EXPECT_TRUE(outcome.failures[0].second.message.starts_with(c.message))
      << outcome.failures[0].second.message;
  const PostTarget target = targetOf();
  EXPECT_EQ(target.status, TargetStatus::heldByPlatform);
  EXPECT_EQ(target.result->remoteId, "h-a");
  EXPECT_TRUE(h.logged("a: could not remove the held copy: " + c.message));
}

INSTANTIATE_TEST_SUITE_P(Failures, ReleaseFailureTest, ::testing::ValuesIn(releaseFailureCases()),
                         [](const auto& info) { return info.param.name; });

class HandoffOperationsTest : public HeldScheduleTest {
 protected:
  std::shared_ptr<testing::FakeAdapter> hand;
  void SetUp() override {
    HeldScheduleTest::SetUp();
    hand = h.addNetwork("snapchat", "Snapchat");
    hand->onHandoff = [](const PostVariant&) {
      return HandoffPlan{.platformId = "snapchat", .steps = "Post it"};
    };
    h.addAccount("s", "snapchat", PlatformTier::handoff);
  }
  PostTarget targetOf(const std::string& id = "s") { return *h.posts->get("p")->targetFor(id); }
};

TEST_F(HandoffOperationsTest, RunConfirmNoteAndPlan) {
  h.addPost("p", {"s"});
  EXPECT_TRUE(service->planHandoff(*h.posts->get("p"), "s"));
  EXPECT_FALSE(service->planHandoff(*h.posts->get("p"), "nobody"));
  h.launcher->answer = HandoffResult{.outcome = HandoffOutcome::deferred};
  Post saved = service->runHandoff("p", "s");
  EXPECT_EQ(targetOf().status, TargetStatus::awaitingHandoff);
  EXPECT_EQ(targetOf().attempts, 1);
  service->noteHandoff("p", "s", "after lunch");
  EXPECT_EQ(targetOf().handoffNote, "after lunch");
  saved = service->confirmHandoff("p", "s", false);
  EXPECT_EQ(targetOf().handoffNote, "after lunch");
  saved = service->confirmHandoff("p", "s");
  EXPECT_EQ(targetOf().status, TargetStatus::handedOff);
  EXPECT_FALSE(targetOf().handoffNote);
  EXPECT_EQ(saved.status, PostStatus::published);
  const auto before = *h.posts->get("p");
  EXPECT_EQ(service->noteHandoff("p", "s", "ignored"), before);  // not awaiting: unchanged
}

TEST_F(HandoffOperationsTest, RunHandoffOfAnUnknownTargetOrInvalidPostWritesNothingOrFails) {
  const Post post = h.addPost("p", {"s"});
  EXPECT_EQ(service->runHandoff("p", "nobody"), post);
  hand->onValidate = [](const PostVariant&) {
    return std::vector<ValidationIssue>{{.code = "text.too_long", .message = "Too long."}};
  };
  service->runHandoff("p", "s");
  EXPECT_EQ(targetOf().status, TargetStatus::failed);
  EXPECT_TRUE(h.launcher->plans.empty());
}

// A held copy will still be published by its network: cancelling must not hide it.
TEST_F(HandoffOperationsTest, CancelTargetsLeavesPublishedAndHeldTargets) {
  Post post = h.addPost("p", {"a", "s"});
  h.addAccount("c", "mastodon");
  post.targets.push_back(PostTarget{.accountId = "c", .status = TargetStatus::published});
  post = post.withTarget(
      post.targetFor("a")->copyWith({.status = TargetStatus::heldByPlatform,
                                     .result = PublishResult::scheduled("h", h.clock.now() + 1h)}));
  post = post.withTarget(post.targetFor("s")->copyWith({.status = TargetStatus::awaitingHandoff}));
  h.posts->upsert(post);
  const Post saved = service->cancelTargets("p", {"a", "s", "c"});
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::heldByPlatform);
  EXPECT_EQ(saved.targetFor("c")->status, TargetStatus::published);
  EXPECT_EQ(saved.targetFor("s")->status, TargetStatus::cancelled);
  EXPECT_EQ(saved.targetFor("s")->result->error->message, "Cancelled before it was posted");
}

TEST_F(HandoffOperationsTest, RenewSignInTellsRenewedFromNothingToRenew) {
  EXPECT_FALSE(service->renewSignIn("a").renewed);
  EXPECT_FALSE(service->renewSignIn("a").error);
  net->onRefresh = [](const ConnectedAccount&, const AccountSecrets&) {
    return std::optional<AccountSecrets>(AccountSecrets{{"access_token", "new"}});
  };
  EXPECT_TRUE(service->renewSignIn("a").renewed);
  net->onRefresh = [](const ConnectedAccount&,
                      const AccountSecrets&) -> std::optional<AccountSecrets> {
    throw AdapterException(PublishError{.kind = PublishErrorKind::auth, .message = "Refused."});
  };
  const auto refused = service->renewSignIn("a");
  EXPECT_EQ(refused.error->message, "Refused.");
  EXPECT_EQ(h.signInNotes.back(), std::make_pair(std::string("a"), true));
  EXPECT_FALSE(service->renewSignIn("nobody").renewed);
}

}  // namespace
}  // namespace tolvara
