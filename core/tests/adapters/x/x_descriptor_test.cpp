#include <gtest/gtest.h>

#include "adapters/x/x_descriptor.h"
#include "adapters/x/x_fixture.h"

namespace tolvara {
namespace {

class XPlansTest : public XFixture {
 protected:
  ConnectedAccount refusedAgo(std::chrono::minutes ago) {
    ConnectedAccount a = keysAccount();
    a.config.update(XLargeMediaRecord{.accepted = false, .at = clock.clock()() - ago}.toConfig());
    return a;
  }
};

TEST_F(XPlansTest, DescriptorFollowsPlanAndLargeMediaMemory) {
  const auto classic = adapter().descriptorForAccount(refusedAgo(std::chrono::hours(1)));
  EXPECT_EQ(classic.media.maxImages, 4);
  EXPECT_FALSE(classic.media.mixedMedia);
  const auto large = adapter().descriptorForAccount(keysAccount());
  EXPECT_EQ(large.media.maxImages, 20);
  EXPECT_TRUE(large.media.mixedMedia);
  EXPECT_EQ(large.text.maxLength, 280);

  ConnectedAccount handoff = keysAccount();
  handoff.tier = PlatformTier::handoff;
  EXPECT_EQ(adapter().descriptorForAccount(handoff).media.maxImages, 4);

  ConnectedAccount paid = keysAccount();
  paid.config["subscriptionTier"] = "basic";
  const auto paidLarge = adapter().descriptorForAccount(paid);
  EXPECT_EQ(paidLarge.text.maxLength, 25000);
  EXPECT_EQ(paidLarge.media.maxVideoSeconds, 7500);
  EXPECT_EQ(paidLarge.media.videoMaxBytes, 17'179'869'184);
  EXPECT_EQ(paidLarge.media.maxImages, 20);
  EXPECT_TRUE(paidLarge.media.note->ends_with(
      "With this account's X Premium plan: videos up to 125 minutes and 16 GB."));
}

TEST_F(XPlansTest, RefusalIsRememberedForSevenDays) {
  struct Case {
    std::chrono::minutes ago;
    bool large;
    std::optional<int> days;
  };
  using std::chrono::hours;
  using std::chrono::minutes;
  const Case cases[] = {
      {hours(24 * 7) - minutes(60), false, 1},  // 6 days 23 hours ago
      {hours(24 * 7), true, std::nullopt},      // exactly 7 days
      {hours(1), false, 7},
      {-hours(1), false, 7},             // an hour ahead still counts
      {-hours(48), true, std::nullopt},  // two days ahead does not
  };
  for (const Case& c : cases) {
    const ConnectedAccount account = refusedAgo(c.ago);
    const Timestamp now = clock.clock()();
    EXPECT_EQ(x_media_capacity::usesLarge(account, now), c.large) << c.ago.count();
    EXPECT_EQ(x_media_capacity::daysUntilRetry(account, now), c.days) << c.ago.count();
  }
  ConnectedAccount odd = keysAccount();
  odd.config["largeMediaPosts"] = Json{{"result", "ok"}, {"at", "2026-03-05T09:00:00Z"}};
  EXPECT_EQ(XLargeMediaRecord::fromConfig(odd), std::nullopt);
}

TEST(XSubscription, PlanFromProfile) {
  struct Case {
    std::optional<std::string> subscription, verified, plan;
  };
  const Case cases[] = {
      {"PremiumPlus", std::nullopt, "premium_plus"},
      {"premium_plus", std::nullopt, "premium_plus"},
      {"None", "blue", "free"},
      {"Basic", std::nullopt, "basic"},
      {"Something new", std::nullopt, "x_subscription"},
      {std::nullopt, "government", "verified_organization"},
      {std::nullopt, "Blue", "x_subscription"},
      {std::nullopt, "other", "free"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x_subscription::tierIdFromProfile(c.subscription, c.verified), c.plan)
        << c.subscription.value_or("-") << "/" << c.verified.value_or("-");
  }
}

TEST(XMediaCapacity, WhichRefusalsMeanTooManyMedia) {
  struct Case {
    int status;
    std::string body;
    bool tooMany;
  };
  const Case cases[] = {
      {400, R"({"detail":"Your media IDs are invalid."})", true},
      {422, R"({"detail":"Too many attachments"})", true},
      {400, R"({"detail":"duplicate content with media"})", false},
      {403, R"({"detail":"You are not allowed to create a Tweet with too many items"})", false},
      {403, R"({"detail":"attachment limit"})", true},
      {400, R"({"detail":"Text is too long, at most 280"})", false},
      {400, R"({"detail":"At most 4 items"})", true},
      {500, R"({"detail":"media"})", false},
  };
  for (const Case& c : cases) {
    const HttpFailure failure(TolvaraResponse{c.status, {}, c.body, "https://api.x.test/2/tweets"});
    EXPECT_EQ(x_media_capacity::refusesLargePost(failure), c.tooMany) << c.body;
  }
}

}  // namespace
}  // namespace tolvara
