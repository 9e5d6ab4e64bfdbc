// A post goes out once across runs: a target whose answer was lost is never sent again by a run
// the user did not ask for, and a second run of a post that is being published starts nothing.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "engine_harness.h"
#include "publish/post_run_claims.h"
#include "publish/publish_service.h"
#include "support/held_gate.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::EngineHarness;

// Counts the creates a network received; the first one's answer is lost when `loseFirst`.
struct CountingNetwork {
  std::shared_ptr<testing::FakeAdapter> adapter;
  int creates = 0;
  bool loseFirst = false;

  void install() {
    adapter->onPublish = [this](const PostVariant&, const ConnectedAccount& account,
                                const AccountSecrets&, AdapterContext& context) {
      return context.creating("Posting", [&] {
        ++creates;
        if (loseFirst && creates == 1) {
          return PublishResult::failure(context.outcomeUnknownError("the answer was lost"));
        }
        return PublishResult::ok("id-" + account.id + "-" + std::to_string(creates), {},
                                 context.clock());
      });
    };
  }
};

enum class Sibling { none, dueLater, failsRetryably, awaitsHandoff };

struct SiblingCase {
  const char* name;
  bool loseFirst;  // false: the control, whose first create is answered
  Sibling sibling;
};

void PrintTo(const SiblingCase& c, std::ostream* out) {
  *out << c.name;
}

class UnconfirmedTargetTest : public ::testing::TestWithParam<SiblingCase> {};

// Scheduler passes every 30 minutes for six hours over a post whose first target lost its
// answer and whose sibling keeps the post due; then the user's own Retry of that target.
TEST_P(UnconfirmedTargetTest, OnlyTheUsersRetrySendsItAgain) {
  const SiblingCase c = GetParam();
  EngineHarness h;
  CountingNetwork lost{.adapter = h.addNetwork("x", "X"), .loseFirst = c.loseFirst};
  lost.install();
  CountingNetwork sibling{.adapter = h.addNetwork("bsky", "Bluesky")};
  int siblingFailures = 0;
  if (c.sibling == Sibling::failsRetryably) {
    sibling.adapter->onPublish = [&](const PostVariant&, const ConnectedAccount&,
                                     const AccountSecrets&, AdapterContext&) {
      ++sibling.creates;
      ++siblingFailures;
      return PublishResult::failure(PublishError{
          .kind = PublishErrorKind::network, .message = "Server busy", .retryable = true});
    };
  } else {
    sibling.install();
  }
  sibling.adapter->onHandoff = [](const PostVariant&) {
    return HandoffPlan{.platformId = "bsky", .steps = "1. Paste it"};
  };
  h.addAccount("a", "x");
  h.addAccount("b", "bsky",
               c.sibling == Sibling::awaitsHandoff ? PlatformTier::handoff : PlatformTier::openApi);
  std::vector<std::string> ids{"a"};
  if (c.sibling != Sibling::none) ids.push_back("b");
  Post post = h.addPost("p1", ids);
  post.scheduledAt = h.clock.now();
  if (c.sibling == Sibling::dueLater) {
    post.targets[1].overrides.scheduledAt = h.clock.now() + 3h;
  }
  h.posts->upsert(post);

  PublishService service(h.dependencies());
  for (int pass = 0; pass < 12; ++pass) {
    // As the scheduler runs it: due targets only, nobody present, failed ones taken in.
    service.publish("p1", true, false, true);
    h.clock.advance(30min);
  }
  const PostTarget afterPasses = *h.posts->get("p1")->targetFor("a");
  if (!c.loseFirst) {
    EXPECT_EQ(lost.creates, 1);
    EXPECT_EQ(afterPasses.status, TargetStatus::published);
    return;
  }
  // The fault happened as the network saw it: one create arrived, its answer did not.
  ASSERT_TRUE(afterPasses.result && afterPasses.result->error);
  EXPECT_TRUE(afterPasses.result->error->outcomeUnknown);
  EXPECT_EQ(lost.creates, 1) << "an automatic pass sent the unconfirmed target again";
  EXPECT_EQ(afterPasses.status, TargetStatus::failed);
  if (c.sibling == Sibling::dueLater) {
    EXPECT_EQ(sibling.creates, 1);
  }
  if (c.sibling == Sibling::failsRetryably) {
    EXPECT_GE(siblingFailures, 2);
  }

  // A run of the whole post (the post menu's "Publish now") leaves it alone too.
  service.publish("p1", false, true, true);
  EXPECT_EQ(lost.creates, 1);

  // The user checked the network and retries that target.
  PublishCallbacks retry{.onlyAccountIds = std::set<std::string>{"a"}, .resendUnconfirmed = {"a"}};
  service.publish("p1", false, true, true, retry);
  EXPECT_EQ(lost.creates, 2);
  EXPECT_EQ(h.posts->get("p1")->targetFor("a")->status, TargetStatus::published);
}

INSTANTIATE_TEST_SUITE_P(
    Siblings, UnconfirmedTargetTest,
    ::testing::Values(SiblingCase{"control_answered", false, Sibling::dueLater},
                      SiblingCase{"alone", true, Sibling::none},
                      SiblingCase{"siblingDueLater", true, Sibling::dueLater},
                      SiblingCase{"siblingFailsRetryably", true, Sibling::failsRetryably},
                      SiblingCase{"siblingAwaitsHandoff", true, Sibling::awaitsHandoff}),
    [](const ::testing::TestParamInfo<SiblingCase>& info) { return info.param.name; });

struct SecondRequest {
  const char* name;
  std::function<Post(PublishService&)> send;
};

TEST(OneRunPerPost, ASecondRunOfAPostBeingPublishedStartsNothing) {
  const std::vector<SecondRequest> requests{
      {"scheduler pass", [](PublishService& s) { return s.publish("p1", true, false, true); }},
      {"publish now", [](PublishService& s) { return s.publish("p1", false, true, true); }},
      {"retry of the running target",
       [](PublishService& s) {
         return s.publish(
             "p1", false, true, true,
             {.onlyAccountIds = std::set<std::string>{"a"}, .resendUnconfirmed = {"a"}});
       }},
      {"retry of the other target",
       [](PublishService& s) {
         return s.publish("p1", false, true, true, {.onlyAccountIds = std::set<std::string>{"b"}});
       }},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.name);
    EngineHarness h;
    auto adapter = h.addNetwork("threads", "Threads");
    int creates = 0;
    testing::HeldGate held;
    adapter->onPublish = [&](const PostVariant&, const ConnectedAccount& account,
                             const AccountSecrets&, AdapterContext& context) {
      // A step before the create (a container, an upload) is where the second run would come.
      if (account.id == "a") held.enterAndWait();
      return context.creating("Posting", [&] {
        ++creates;
        return PublishResult::ok("id-" + account.id, {}, context.clock());
      });
    };
    h.addAccount("a", "threads");
    h.addAccount("b", "threads");
    h.addPost("p1", {"a", "b"});
    h.order = {"a", "b"};

    // Another engine object, as every caller builds its own.
    PublishService first(h.dependencies());
    PublishService second(h.dependencies());
    std::thread running([&] { first.publish("p1", false, true, false); });
    held.waitEntered();
    EXPECT_TRUE(PostRunClaim::held("p1"));
    EXPECT_THROW(request.send(second), PublishRunInProgress);
    // The refused request wrote nothing: the post is still the running run's.
    EXPECT_EQ(h.posts->get("p1")->status, PostStatus::publishing);
    held.release();
    running.join();

    EXPECT_EQ(creates, 2) << "each target once";
    EXPECT_EQ(adapter->published.size(), 2u);
    EXPECT_EQ(h.posts->get("p1")->status, PostStatus::published);
    EXPECT_FALSE(PostRunClaim::held("p1"));
    // Once the run is over the post can run again, and sends nothing more.
    second.publish("p1", false, true, true);
    EXPECT_EQ(creates, 2);
  }
}

TEST(OneRunPerPost, NoScheduleIsHandedToANetworkWhileARunHoldsThePost) {
  EngineHarness h;
  auto adapter = h.addNetwork("mastodon", "Mastodon");
  adapter->descriptor_.supportsScheduling = true;
  h.addAccount("a", "mastodon");
  Post post = h.addPost("p1", {"a"});
  post.scheduledAt = h.clock.now() + 2h;
  h.posts->upsert(post);
  PublishService service(h.dependencies());
  {
    auto claim = PostRunClaim::tryClaim("p1");
    ASSERT_TRUE(claim);
    service.delegateSchedules("p1");
    EXPECT_TRUE(adapter->published.empty());
  }
  // Control: with no run holding it, the network takes the schedule.
  service.delegateSchedules("p1");
  EXPECT_EQ(adapter->published.size(), 1u);
}

TEST(OneRunPerPost, TheClaimIsLetGoWhenARunFails) {
  EngineHarness h;
  PublishService service(h.dependencies());
  EXPECT_THROW(service.publish("missing", false, true, false), std::invalid_argument);
  EXPECT_FALSE(PostRunClaim::held("missing"));
  {
    auto claim = PostRunClaim::tryClaim("p2");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(PostRunClaim::tryClaim("p2"));
    auto moved = std::move(*claim);
    claim.reset();  // a moved-from claim lets go of nothing
    EXPECT_TRUE(PostRunClaim::held("p2"));
  }
  EXPECT_FALSE(PostRunClaim::held("p2"));
}

}  // namespace
}  // namespace tolvara
