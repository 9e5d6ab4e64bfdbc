#include "publish/publish_wiring.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "engine_harness.h"
#include "publish/account_reconnector.h"
#include "storage/in_memory_quota_repository.h"

namespace tolvara {
namespace {

// Whoever builds a client, a context or the engine says where its log goes: none of them can
// be made without a logger, so no service ends up writing to a sink nobody reads.
static_assert(!std::is_default_constructible_v<HttpSettings>);
static_assert(!std::is_default_constructible_v<AdapterContextOptions>);
static_assert(!std::is_default_constructible_v<PublishServiceDependencies>);
static_assert(!std::is_default_constructible_v<AccountReconnectorDependencies>);
static_assert(!std::is_default_constructible_v<TolvaraHttp>);

// The engine over the core's own resolver and quota tracker: the second post of a day is over
// a one-post-a-day rule and waits for a retry with the window's end as its delay.
TEST(PublishWiringTest, RealResolverAndQuotaTrackerDriveTheEngine) {
  testing::EngineHarness h;
  auto net = h.addNetwork("mastodon", "Mastodon");
  net->descriptor_.text.maxLength = 500;
  net->descriptor_.quotas = {QuotaRule{.id = "mastodon.posts_per_day",
                                       .limit = 1,
                                       .window = std::chrono::hours(24),
                                       .note = "per day"}};
  h.addAccount("a", "mastodon");
  h.addPost("p1", {"a"}, "First post");
  h.addPost("p2", {"a"}, "Second post");
  auto deps = h.dependencies();
  auto quotaRepository = std::make_shared<InMemoryQuotaRepository>();
  useQuotaTracker(
      deps, std::make_shared<QuotaTracker>(*quotaRepository, Logger("quota"), h.clock.clock()));
  useVariantResolver(deps, VariantResolver{});
  PublishService service(deps);
  EXPECT_EQ(service.publish("p1", false, true, false).status, PostStatus::published);
  ASSERT_EQ(net->published.size(), 1u);
  EXPECT_EQ(net->published[0].text, "First post");
  const Post second = service.publish("p2", false, true, false);
  const auto error = second.targetFor("a")->result->error;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, PublishErrorKind::quota);
  EXPECT_EQ(error->message, "Mastodon quota reached (1/1 per day)");
  EXPECT_TRUE(error->retryAfter);
  EXPECT_EQ(net->published.size(), 1u);
}

}  // namespace
}  // namespace tolvara
