#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "adapters/adapter_exception.h"
#include "adapters/handoff_only/handoff_only_fixture.h"
#include "adapters/handoff_only/handoff_only_networks.h"

namespace tolvara {
namespace {

class HandoffOnlyConnectTest : public HandoffOnlyFixture {
 protected:
  static std::vector<std::shared_ptr<HandoffOnlyAdapter>> adapters() {
    return {std::make_shared<GoogleBusinessAdapter>(), std::make_shared<LocalsAdapter>(),
            std::make_shared<ParlerAdapter>(),         std::make_shared<SnapchatAdapter>(),
            std::make_shared<SubstackAdapter>(),       std::make_shared<WhatsAppAdapter>()};
  }
};

TEST_F(HandoffOnlyConnectTest, EveryNetworkMakesLabelledPlaceholderAccounts) {
  auto context = makeContext();
  const std::regex idShape(
      "^[a-z_]+:handoff:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}$");
  for (const auto& adapter : adapters()) {
    const PlatformDescriptor d = adapter->descriptor();
    SCOPED_TRACE(d.id);
    EXPECT_EQ(d.tiers, std::set<PlatformTier>{PlatformTier::handoff});
    EXPECT_EQ(d.defaultTier, PlatformTier::handoff);
    EXPECT_EQ(d.docsPath, "docs/platforms/" + d.id + ".md");

    const ConnectSpec spec = adapter->connectSpecs().front();
    EXPECT_EQ(spec.tier, PlatformTier::handoff);
    EXPECT_EQ(spec.intro, adapter->connectIntro());
    EXPECT_EQ(spec.fields.front().key, "label");
    EXPECT_EQ(spec.fields.front().placeholder, d.displayName + " (hand-off)");
    EXPECT_EQ(spec.fields.front().help,
              "Optional. A name for this account in TOLVARA, e.g. your username. TOLVARA never "
              "signs in to " +
                  d.displayName + "; you post from its own app or website.");

    // 80 units after trimming pass; 81 fail on the label.
    const ConnectResult labelled = adapter->connect(
        PlatformTier::handoff, {{"label", "  " + std::string(80, 'a') + " "}}, *context);
    EXPECT_EQ(labelled.account.displayName, std::string(80, 'a'));
    EXPECT_EQ(labelled.account.config, (Json{{"label", std::string(80, 'a')}}));
    EXPECT_TRUE(labelled.secrets.empty());
    EXPECT_EQ(labelled.account.platformId, d.id);
    EXPECT_EQ(labelled.account.tier, PlatformTier::handoff);
    EXPECT_TRUE(std::regex_match(labelled.account.id, idShape)) << labelled.account.id;
    try {
      (void)adapter->connect(PlatformTier::handoff, {{"label", std::string(81, 'a')}}, *context);
      ADD_FAILURE() << "an 81-character label was accepted";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), "Please keep the label under 80 characters");
      EXPECT_EQ(e.field(), "label");
    }
    // Blanks: the default name, no config; a second connect is a second account.
    const ConnectResult blank =
        adapter->connect(PlatformTier::handoff, {{"label", "   "}}, *context);
    EXPECT_EQ(blank.account.displayName, d.displayName + " (hand-off)");
    EXPECT_EQ(blank.account.config, Json::object());
    EXPECT_NE(blank.account.id, labelled.account.id);

    try {
      (void)adapter->connect(PlatformTier::openApi, {}, *context);
      ADD_FAILURE() << "the open API tier was accepted";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(),
                d.displayName + " only supports the \"Hand-off (share sheet)\" tier in TOLVARA");
      EXPECT_EQ(e.field(), std::nullopt);
    }
  }
}

TEST_F(HandoffOnlyConnectTest, PublishingIsRefusedWithoutThrowing) {
  for (const auto& adapter : adapters()) {
    const PlatformDescriptor d = adapter->descriptor();
    SCOPED_TRACE(d.id);
    logs.clear();
    auto context = makeContext();
    const PublishResult result =
        adapter->publish(post("Hello", {image("a")}), account(d.id), {}, *context);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(result.error->message,
              d.displayName +
                  " has no posting API that TOLVARA can use. Use the hand-off instead: TOLVARA "
                  "copies your text and opens " +
                  d.displayName + " so you can post it yourself.");
    EXPECT_EQ(logs, std::vector<std::string>{"warn: publish() called for hand-off-only platform " +
                                             d.id + "; returning unsupported"});
  }
}

TEST_F(HandoffOnlyConnectTest, LocalsCommunitiesAreReadFromNamesAndAddresses) {
  struct Case {
    std::string input;
    std::optional<std::string> name;
    bool refused = false;
  } const cases[] = {
      {"https://www.locals.com/Kiteclub/feed?tab=new#top", "kiteclub"},
      {"kiteclub.locals.com", "kiteclub"},
      {"https://www.kiteclub.locals.com/post/1", "kiteclub"},
      {"kiteclub", "kiteclub"},
      {"KITECLUB", "kiteclub"},
      {"locals.com/kite_club-2", "kite_club-2"},
      {"   ", std::nullopt},
      {"feed", std::nullopt, true},
      {"www", std::nullopt, true},
      {"_", std::nullopt, true},
      {std::string(64, 'a'), std::nullopt, true},
      {std::string(63, 'a'), std::string(63, 'a')},
      {"kiteclub-", std::nullopt, true},
      {"locals.com", std::nullopt, true},
      {"https://locals.com/settings", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      EXPECT_EQ(LocalsAdapter::parseCommunity(c.input), c.name);
      EXPECT_FALSE(c.refused);
    } catch (const ConnectException& e) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(e.message(),
                "Enter the community as it is in its address: for locals.com/name, enter name.");
      EXPECT_EQ(e.field(), "community");
    }
  }

  LocalsAdapter locals;
  auto context = makeContext();
  const ConnectResult bare =
      locals.connect(PlatformTier::handoff, {{"community", "Kiteclub"}}, *context);
  EXPECT_EQ(bare.account.displayName, "locals.com/kiteclub");
  EXPECT_EQ(bare.account.profileUrl, "https://locals.com/kiteclub/feed");
  EXPECT_EQ(bare.account.config, (Json{{"community", "kiteclub"}}));
  EXPECT_EQ(LocalsAdapter::communityUrl(bare.account), "https://locals.com/kiteclub/feed");

  const ConnectResult labelled =
      locals.connect(PlatformTier::handoff, {{"label", "Me"}, {"community", "kiteclub"}}, *context);
  EXPECT_EQ(labelled.account.displayName, "Me");
  EXPECT_EQ(labelled.account.config, (Json{{"label", "Me"}, {"community", "kiteclub"}}));

  const ConnectResult none = locals.connect(PlatformTier::handoff, {}, *context);
  EXPECT_EQ(none.account.displayName, "Locals (hand-off)");
  EXPECT_EQ(LocalsAdapter::communityUrl(none.account), std::nullopt);
  // A bad community fails before the label is looked at.
  EXPECT_THROW(
      (void)locals.connect(PlatformTier::handoff,
                           {{"label", std::string(90, 'x')}, {"community", "feed"}}, *context),
      ConnectException);
  ASSERT_EQ(locals.connectSpecs().front().fields.size(), 2u);
  EXPECT_EQ(locals.connectSpecs().front().fields[1].key, "community");
}

TEST_F(HandoffOnlyConnectTest, ParlerPremiumRaisesTheLimitTo2000CodePoints) {
  ParlerAdapter parler;
  auto context = makeContext();
  struct Case {
    FormValues values;
    bool premium;
  } const cases[] = {
      {{{"subscriptionTier", "true"}}, true},
      {{{"subscriptionTier", "premium"}}, true},
      {{{"premium", "true"}}, true},
      {{{"subscriptionTier", ""}}, false},
      {{{"subscriptionTier", "false"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const ConnectResult result = parler.connect(PlatformTier::handoff, c.values, *context);
    EXPECT_EQ(result.account.config.contains("premium"), c.premium) << result.account.config;
    EXPECT_EQ(parler.descriptorForAccount(result.account).text.maxLength, c.premium ? 2000 : 300);
  }

  const ConnectedAccount free = parler.connect(PlatformTier::handoff, {}, *context).account;
  const ConnectedAccount premium =
      parler.connect(PlatformTier::handoff, {{"subscriptionTier", "true"}}, *context).account;
  EXPECT_EQ(premium.config.at("premium"), true);
  EXPECT_EQ(premium.config.at("subscriptionTier"), "premium");
  EXPECT_FALSE(parler.withSubscriptionTier(premium, "free").config.contains("premium"));

  // 300 emoji are 300 characters on Parler, though 600 UTF-16 units.
  std::string emoji;
  for (int i = 0; i < 300; ++i) emoji += "😀";
  EXPECT_TRUE(codes(parler.validate(post(emoji), free)).empty());
  const auto tooLong = codes(parler.validate(post(std::string(301, 'a')), free));
  EXPECT_EQ(tooLong.size(), 1u);
  EXPECT_TRUE(codes(parler.validate(post(std::string(301, 'a')), premium)).empty());

  // Accounts from before the plan entries carry only "premium".
  const auto legacy = [&](Json value) {
    return parler.legacySubscriptionTierId(account("parler", Json{{"premium", value}}));
  };
  EXPECT_EQ(legacy(true), "premium");
  EXPECT_EQ(legacy(" TRUE "), "premium");
  EXPECT_EQ(legacy(false), "free");
  EXPECT_EQ(legacy(1), "free");
  EXPECT_EQ(parler.legacySubscriptionTierId(account("parler")), std::nullopt);
  EXPECT_EQ(
      parler.descriptorForAccount(account("parler", Json{{"premium", "true"}})).text.maxLength,
      2000);
  EXPECT_FALSE(parler.subscriptionPlansFor(PlatformTier::openApi).has_value());
}

}  // namespace
}  // namespace tolvara
