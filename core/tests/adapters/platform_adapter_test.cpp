#include "adapters/platform_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "adapters/adapter_exception.h"
#include "adapters/adapter_registry.h"
#include "adapters/reconnect_input.h"
#include "support/fake_adapter.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using testing::FakeAdapter;

std::unique_ptr<AdapterContext> plainContext(const Clock& clock) {
  return std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, nullptr, nullptr,
      AdapterContextOptions{.clock = clock, .log = Logger("adapter")});
}

class PlatformAdapterTest : public ::testing::Test {
 protected:
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  FakeAdapter adapter{"bluesky", "Bluesky"};
  ConnectedAccount account{.id = "a1", .platformId = "bluesky"};
};

TEST_F(PlatformAdapterTest, SpecForFallsBackToTheFirstSpec) {
  adapter.specs = {ConnectSpec{.tier = PlatformTier::byokApi, .intro = "keys"},
                   ConnectSpec{.tier = PlatformTier::openApi, .intro = "open"}};
  EXPECT_EQ(adapter.specFor(PlatformTier::openApi).intro, "open");
  EXPECT_EQ(adapter.specFor(PlatformTier::webSession).intro, "keys");
}

TEST_F(PlatformAdapterTest, RenewSignInNowWithoutRenewalAnswersNothing) {
  auto context = plainContext(clock.clock());
  EXPECT_FALSE(adapter.renewSignInNow(account, {{"access_token", "t"}}, *context));
}

TEST_F(PlatformAdapterTest, RenewSignInNowDropsAnEchoedBackDatedExpiry) {
  auto context = plainContext(clock.clock());
  AccountSecrets seen;
  adapter.onRefresh = [&](const ConnectedAccount&, const AccountSecrets& s) {
    seen = s;
    return s;  // renewed nothing, echoed the map
  };
  auto renewed = adapter.renewSignInNow(account, {{"access_token", "t"}}, *context);
  EXPECT_EQ(seen.at("expires_at"), "2026-03-04T10:00:00.000Z");
  ASSERT_TRUE(renewed);
  EXPECT_FALSE(renewed->contains("expires_at"));
  EXPECT_EQ(renewed->at("access_token"), "t");

  adapter.onRefresh = [](const ConnectedAccount&, const AccountSecrets&) {
    return AccountSecrets{{"access_token", "new"}, {"expires_at", "2026-04-01T00:00:00.000Z"}};
  };
  EXPECT_EQ(adapter.renewSignInNow(account, {}, *context)->at("expires_at"),
            "2026-04-01T00:00:00.000Z");
}

TEST_F(PlatformAdapterTest, CancelScheduledDefaultIsUnsupportedAndNotRetryable) {
  auto context = plainContext(clock.clock());
  try {
    adapter.cancelScheduled(PublishResult{}, account, {}, *context);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::unsupported);
    EXPECT_FALSE(e.error().retryable);
    EXPECT_EQ(e.error().message, "Bluesky cannot cancel scheduled posts");
  }
}

TEST_F(PlatformAdapterTest, SignInPolicyIsNeverMissingAlsoForHandoffAccounts) {
  account.tier = PlatformTier::handoff;
  EXPECT_EQ(adapter.signInPolicyFor(account), SignInPolicy::empty());
}

// Counts how often its descriptor is built, slowly enough that callers on several threads meet.
class CountingAdapter : public FakeAdapter {
 public:
  CountingAdapter() : FakeAdapter("counted", "Counted") {}
  // The base's keeping, not the fake's own member.
  const PlatformDescriptor& descriptor() const override { return PlatformAdapter::descriptor(); }
  PlatformDescriptor makeDescriptor() const override {
    ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return descriptor_;
  }
  mutable std::atomic<int> made = 0;
};

TEST(AdapterDescriptorTest, IsMadeOnceForEveryCallerAtOnce) {
  const CountingAdapter adapter;
  std::vector<const PlatformDescriptor*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < seen.size(); ++i)
    callers.emplace_back([&, i] { seen[i] = &adapter.descriptor(); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(adapter.made, 1);
  EXPECT_EQ(std::set<const PlatformDescriptor*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(adapter.id(), "counted");
  // The checks read the same one.
  ConnectedAccount account{.id = "a1", .platformId = "counted"};
  (void)adapter.validate(PostVariant{}, account);
  (void)adapter.photoFit(account);
  EXPECT_EQ(adapter.made, 1);
}

TEST(AdapterRegistryTest, LooksUpSortsAndRefusesDuplicates) {
  AdapterRegistry registry({std::make_shared<FakeAdapter>("pixiv", "pixiv"),
                            std::make_shared<FakeAdapter>("reddit", "Reddit"),
                            std::make_shared<FakeAdapter>("fivehundredpx", "500px"),
                            std::make_shared<FakeAdapter>("pixelfed", "Pixelfed")});
  std::vector<std::string> order;
  for (const auto& d : registry.descriptors()) order.push_back(d.displayName);
  EXPECT_EQ(order, (std::vector<std::string>{"500px", "Pixelfed", "pixiv", "Reddit"}));
  EXPECT_FALSE(registry.descriptor("nope"));
  EXPECT_EQ(registry.descriptor("reddit")->displayName, "Reddit");
  try {
    (void)registry.require("nope");
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No adapter registered for platform \"nope\"");
  }
  try {
    registry.add(std::make_shared<FakeAdapter>("reddit"));
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Adapter \"reddit\" registered twice");
  }
}

TEST(ProgressShapeTest, SlotsFollowFirstUseAndResumedPartsAreSkipped) {
  const MediaAttachment a{.id = "a", .sizeBytes = 10};
  const MediaAttachment b{.id = "b", .sizeBytes = 20};
  PostVariant variant{.threadParts = {"1", "2", "3"}, .media = {a, b, a}};
  variant.mediaPartIndexes = {0, 1, 2};
  auto shape = ProgressShape::forVariant(variant, ProgressFamily::direct);
  ASSERT_EQ(shape.slots.size(), 2u);
  EXPECT_EQ(shape.slots[0].key, "a");
  EXPECT_EQ(shape.steps, 3);
  EXPECT_EQ(shape.plannedBytes(), 30);

  variant.postedThreadIds = {"r1", "r2"};
  shape = ProgressShape::forVariant(variant, ProgressFamily::direct);
  EXPECT_EQ(shape.startingSteps, 2);
  ASSERT_EQ(shape.slots.size(), 1u);
  EXPECT_EQ(shape.slots[0].key, "a");

  const PostVariant plain{.text = "hi"};
  for (auto family :
       {ProgressFamily::direct, ProgressFamily::waitReported, ProgressFamily::opaque}) {
    const auto empty = ProgressShape::forVariant(plain, family);
    EXPECT_EQ(empty.effectiveFamily(),
              family == ProgressFamily::opaque ? ProgressFamily::opaque : ProgressFamily::textOnly);
  }
}

TEST(ProgressShapeTest, FollowedByJoinsSlotsStepsAndFamily) {
  ProgressShape text{};  // textOnly, 1 step
  ProgressShape media{
      .family = ProgressFamily::waitReported, .slots = {{"a", 5}}, .steps = 1, .startingSteps = 1};
  auto joined = text.followedBy(media);
  EXPECT_EQ(joined.family, ProgressFamily::waitReported);
  EXPECT_EQ(joined.steps, 2);
  EXPECT_EQ(joined.startingSteps, 1);
  EXPECT_TRUE(joined.interleaved);
  EXPECT_EQ(joined.followedBy(media).slots.size(), 1u);
}

// Form values a browser-only reconnect can rebuild from the account.
class ReconnectInputTest : public ::testing::Test {
 protected:
  std::vector<ConnectSpec> specs{
      ConnectSpec{.tier = PlatformTier::byokApi,
                  .fields = {{.key = "instance", .required = true},
                             {.key = "client_id"},
                             {.key = "access_token", .required = true},
                             {.key = "redirect_uri"},
                             {.key = "mode", .kind = FieldKind::select, .options = {{"a", "b"}}},
                             {.key = "beta", .kind = FieldKind::boolean}},
                  .usesBrowser = true}};
  ConnectedAccount account{.id = "a", .platformId = "mastodon", .tier = PlatformTier::byokApi};
};

TEST_F(ReconnectInputTest, FillsFromConfigAndSecretsButNeverCredentials) {
  account.config = Json{{"instance", " https://m.example "},
                        {"clientId", "cid"},
                        {"redirect_uri", "http://127.0.0.1:52771/callback"},
                        {"mode", "c"},
                        {"beta", true}};
  auto input = browserReconnectInput(specs, account, {{"access_token", "secret"}}, {});
  ASSERT_TRUE(input);
  EXPECT_EQ(*input,
            (std::map<std::string, std::string>{
                {"instance", "https://m.example"}, {"client_id", "cid"}, {"beta", "true"}}));
  account.config["redirect_uri"] = "https://me.example/cb";
  EXPECT_EQ(browserReconnectInput(specs, account, {}, {})->at("redirect_uri"),
            "https://me.example/cb");
}

TEST_F(ReconnectInputTest, RefusesWhenTheBrowserCannotRepeatTheSignIn) {
  account.config = Json{{"instance", "m.example"}, {"authMethod", "token"}};
  EXPECT_FALSE(browserReconnectInput(specs, account, {}, {}));
  account.config = Json{{"client_id", "x"}};  // required instance cannot be filled
  EXPECT_FALSE(browserReconnectInput(specs, account, {}, {}));
  account.config = Json{{"instance", "m.example"}};
  account.tier = PlatformTier::handoff;
  EXPECT_FALSE(browserReconnectInput(specs, account, {}, {}));
  account.tier = PlatformTier::byokApi;
  specs[0].usesBrowser = false;
  EXPECT_FALSE(browserReconnectInput(specs, account, {}, {}));
}

TEST_F(ReconnectInputTest, FieldSourcesNameTheStoredKey) {
  account.config = Json{{"server", "m.example"}};
  auto input = browserReconnectInput(specs, account, {}, {{"instance", "server"}});
  ASSERT_TRUE(input);
  EXPECT_EQ(input->at("instance"), "m.example");
}

class SubscriptionTest : public ::testing::Test {
 protected:
  SubscriptionPlans parler{
      .tiers = {{"free", "Parler free", ""}, {"premium", "Parler Premium", ""}},
      .fieldLabel = "Parler Premium",
      .defaultTierId = "free"};
  SubscriptionPlans x{.tiers = {{"free", "X free", ""},
                                {"basic", "X Premium Basic", ""},
                                {"premium", "X Premium", ""},
                                {"premium_plus", "X Premium+", ""},
                                {"x_subscription", "The X Subscription", ""},
                                {"verified_organization", "Verified Organization", ""}},
                      .fieldLabel = "X plan",
                      .defaultTierId = "free"};
};

TEST_F(SubscriptionTest, TypedAnswersSelectTiers) {
  struct Case {
    const SubscriptionPlans* plans;
    std::optional<std::string> input;
    std::optional<std::string> id;
  };
  for (const auto& c : std::vector<Case>{{&parler, "true", "premium"},
                                         {&parler, "false", "free"},
                                         {&parler, "TRUE", "premium"},
                                         {&parler, "Parler Premium", "premium"},
                                         {&parler, "", std::nullopt},
                                         {&parler, std::nullopt, std::nullopt},
                                         {&x, "x premium+", "premium_plus"},
                                         {&x, "premium_plus", "premium_plus"},
                                         {&x, "true", std::nullopt}}) {
    auto tier = c.plans->fromInput(c.input);
    EXPECT_EQ(tier ? std::optional(tier->id) : std::nullopt, c.id) << c.input.value_or("<none>");
  }
  EXPECT_EQ(parler.connectField().kind, FieldKind::boolean);
  EXPECT_EQ(parler.connectField().defaultValue, "false");
  EXPECT_EQ(x.connectField().options->size(), 6u);
  EXPECT_EQ(x.connectField().defaultValue, "X free");
}

class PlannedAdapter : public FakeAdapter {
 public:
  using FakeAdapter::FakeAdapter;
  SubscriptionPlans plans;
  std::optional<SubscriptionPlans> subscriptionPlansFor(PlatformTier) const override {
    return plans;
  }
};

TEST_F(SubscriptionTest, StoredTierFallsBackToLegacyDefaultAndFree) {
  PlannedAdapter adapter("youtube");
  adapter.plans = SubscriptionPlans{.tiers = {{"free", "Standard", ""}, {"long_uploads", "V", ""}},
                                    .readFrom = "YouTube",
                                    .defaultTierId = "long_uploads"};
  ConnectedAccount account{.id = "a"};
  EXPECT_EQ(adapter.subscriptionTierOf(account)->id, "long_uploads");
  account.config = Json{{"subscriptionTier", "gone"}};
  adapter.plans.defaultTierId = "also-gone";
  EXPECT_EQ(adapter.subscriptionTierOf(account)->id, "free");

  const auto detected =
      adapter.withSubscriptionTier(account, "long_uploads", *parseTimestamp("2026-03-05T10:00:00Z"),
                                   SubscriptionSource::detected);
  EXPECT_EQ(detected.config["subscriptionCheckedAt"], "2026-03-05T10:00:00.000Z");
  const auto chosen = adapter.withSubscriptionTier(detected, "free");
  EXPECT_FALSE(chosen.config.contains("subscriptionCheckedAt"));
  EXPECT_EQ(chosen.config["subscriptionSource"], "chosen");
}

}  // namespace
}  // namespace tolvara

#include "adapters/sign_in_policies.h"

namespace tolvara {
namespace {

TEST(SignInPoliciesTest, RowsChosenFromTheAccount) {
  ConnectedAccount account{.id = "a", .config = Json{{"software", "Pleroma"}}};
  EXPECT_EQ(sign_in_policies::mastodon(account).note, "Your server sets how long.");
  account.config = Json::object();
  EXPECT_EQ(sign_in_policies::mastodon(account).limit, SignInLimit::undocumented);
  account.config = Json{{"anonymous", true}, {"instance", "https://write.as"}};
  EXPECT_EQ(sign_in_policies::writeFreely(account, "write.as"), SignInPolicy::empty());
  account.config = Json{{"instance", "https://Write.as/me"}};
  EXPECT_TRUE(sign_in_policies::writeFreely(account, "write.as").unverified);
  account.config = Json{{"authMethod", "token"}};
  const auto token = sign_in_policies::pixelfed(account);
  EXPECT_EQ(token.renewal, SignInRenewal::never);
  EXPECT_TRUE(token.note);
  account.config = Json{{"authMode", "oauth1"}};
  EXPECT_EQ(sign_in_policies::x(account).hardDeadline, parseTimestamp("2027-01-31T00:00:00Z"));
  account.tier = PlatformTier::handoff;
  EXPECT_EQ(sign_in_policies::x(account), SignInPolicy::empty());
}

TEST(SignInPoliciesTest, EachRowPointsAtItsOwnDocument) {
  auto docs = [](const Json& config, auto row) {
    return row(ConnectedAccount{.id = "a", .config = config}).docsUrl.value_or("");
  };
  const Json none = Json::object();
  const std::string pleroma = docs({{"software", "pleroma"}}, sign_in_policies::mastodon);
  const std::string akkoma = docs({{"software", "akkoma"}}, sign_in_policies::mastodon);
  EXPECT_TRUE(pleroma.starts_with("https://docs.pleroma.social/")) << pleroma;
  EXPECT_TRUE(akkoma.starts_with("https://docs.akkoma.dev/")) << akkoma;
  EXPECT_NE(docs({{"authMethod", "token"}}, sign_in_policies::pixelfed),
            docs(none, sign_in_policies::pixelfed));
  EXPECT_NE(docs({{"authMethod", "token"}}, sign_in_policies::matrix),
            docs(none, sign_in_policies::matrix));
  EXPECT_EQ(docs(none, sign_in_policies::youTubeFor),
            "https://developers.google.com/identity/protocols/oauth2");
  const ConnectedAccount handoff{.id = "a", .tier = PlatformTier::handoff};
  EXPECT_FALSE(sign_in_policies::youTubeFor(handoff).docsUrl);
}

}  // namespace
}  // namespace tolvara
