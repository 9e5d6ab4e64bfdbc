#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/x/x_descriptor.h"
#include "adapters/x/x_fixture.h"
#include "util/base64.h"

namespace tolvara {
namespace {

class XSignInTest : public XFixture {
 protected:
  ConnectResult connect(PlatformTier tier, const FormValues& values) {
    auto context = makeContext();
    return adapter().connect(tier, values, *context);
  }

  ConnectException refusal(PlatformTier tier, const FormValues& values) {
    try {
      (void)connect(tier, values);
    } catch (const ConnectException& failure) {
      return failure;
    }
    ADD_FAILURE() << "expected a refusal";
    return ConnectException("none");
  }

  static FormValues fourKeys() {
    return {{"api_key", " ck "},
            {"api_key_secret", "cs"},
            {"access_token", "42-tok"},
            {"access_token_secret", "ts"}};
  }
};

TEST_F(XSignInTest, PastedKeysConnectAndReadThePlan) {
  server.configure([](testing::FakeXConfig& c) { c.user["subscription_type"] = "Premium_Plus"; });
  const ConnectResult result = connect(PlatformTier::byokApi, fourKeys());
  EXPECT_EQ(result.account.id, "x-42");
  EXPECT_EQ(result.account.displayName, "Alice (@alice)");
  EXPECT_EQ(result.account.handle, "@alice");
  EXPECT_EQ(result.account.profileUrl, server.base() + "/alice");
  EXPECT_EQ(result.account.avatarUrl, "https://pbs.test/a.png");
  EXPECT_EQ(result.account.config["authMode"], "oauth1");
  EXPECT_EQ(result.account.config["userId"], "42");
  EXPECT_EQ(result.account.config["subscriptionTier"], "premium_plus");
  EXPECT_EQ(result.account.config["subscriptionSource"], "detected");
  EXPECT_EQ(result.account.config["subscriptionCheckedAt"], formatTimestamp(clock.clock()()));
  EXPECT_EQ(result.secrets.at("oauth1_consumer_key"), "ck");
  EXPECT_EQ(result.secrets.at("oauth1_token_secret"), "ts");
  EXPECT_EQ(server.signatureFailures(), 0);
  EXPECT_TRUE(x_subscription::isPaid(adapter().subscriptionTierOf(result.account)));
  EXPECT_EQ(adapter().descriptorForAccount(result.account).text.maxLength, 25000);
}

TEST_F(XSignInTest, PlanIsReadAgainFromTheProfile) {
  server.configure([](testing::FakeXConfig& c) { c.user["verified_type"] = "business"; });
  auto context = makeContext();
  EXPECT_EQ(adapter().readSubscriptionTier(keysAccount(), keys(), *context),
            "verified_organization");
  server.configure([](testing::FakeXConfig& c) { c.user.erase("verified_type"); });
  EXPECT_EQ(adapter().readSubscriptionTier(keysAccount(), keys(), *context), std::nullopt);
  ConnectedAccount handoff = keysAccount();
  handoff.tier = PlatformTier::handoff;
  EXPECT_EQ(adapter().readSubscriptionTier(handoff, {}, *context), std::nullopt);
}

TEST_F(XSignInTest, KeysThatCannotWorkAreRefusedWithTheField) {
  FormValues onlyOne{{"api_key", "ck"}};
  auto missing = refusal(PlatformTier::byokApi, onlyOne);
  EXPECT_EQ(missing.field(), "api_key_secret");
  EXPECT_EQ(missing.message().rfind("Paste the API Key Secret too", 0), 0u);

  FormValues bearerToken = fourKeys();
  bearerToken["access_token"] = "AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAA";
  auto bearerRefused = refusal(PlatformTier::byokApi, bearerToken);
  EXPECT_EQ(bearerRefused.field(), "access_token");
  EXPECT_EQ(bearerRefused.message().rfind("That is the Bearer Token.", 0), 0u);

  server.configure([](testing::FakeXConfig& c) { c.accessLevel = "read"; });
  auto readOnly = refusal(PlatformTier::byokApi, fourKeys());
  EXPECT_EQ(readOnly.field(), "access_token");
  EXPECT_NE(readOnly.message().find("(X reports \"read\")"), std::string::npos);

  FormValues wrong = fourKeys();
  wrong["access_token_secret"] = "nope";
  auto rejected = refusal(PlatformTier::byokApi, wrong);
  EXPECT_EQ(rejected.message().rfind("X did not accept the keys (X said: Unauthorized)", 0), 0u);

  auto nothing = refusal(PlatformTier::byokApi, {});
  EXPECT_EQ(nothing.field(), "client_id");
  auto other = refusal(PlatformTier::openApi, {});
  EXPECT_EQ(other.message(), "X does not support the Open API tier in TOLVARA");
}

TEST_F(XSignInTest, BrowserSignInWithPkceRenewalAndRevocation) {
  server.configure([](testing::FakeXConfig& c) { c.clientSecret = "shh"; });
  const ConnectResult result =
      connect(PlatformTier::byokApi, {{"client_id", "client-1"}, {"client_secret", "shh"}});
  ASSERT_EQ(broker->opened.size(), 1u);
  EXPECT_NE(broker->opened[0].find("code_challenge_method=S256"), std::string::npos);
  EXPECT_EQ(result.account.config["authMode"], "oauth2");
  EXPECT_EQ(result.account.config["clientId"], "client-1");
  EXPECT_EQ(result.account.config["confidentialClient"], true);
  EXPECT_EQ(result.secrets.at("client_secret"), "shh");
  const std::string firstRefresh = result.secrets.at("refresh_token");
  EXPECT_EQ(server.lastRefreshToken(), firstRefresh);
  EXPECT_EQ(adapter().rotatesRefreshTokensFor(result.account), true);

  // Posting with the new sign-in works; renewal is due only near the expiry.
  EXPECT_TRUE(publish(post("hi"), result.account, result.secrets).success);
  auto context = makeContext();
  EXPECT_EQ(adapter().refreshSecrets(result.account, result.secrets, *context), std::nullopt);
  clock.advance(std::chrono::seconds(7200 - 60));
  const auto renewed = adapter().refreshSecrets(result.account, result.secrets, *context);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->at("refresh_token"), firstRefresh);  // X rotates it
  EXPECT_EQ(renewed->at("client_secret"), "shh");
  EXPECT_TRUE(publish(post("again"), result.account, *renewed).success);

  adapter().disconnect(result.account, *renewed, *context);
  ASSERT_EQ(server.revoked().size(), 1u);
  EXPECT_EQ(server.revoked()[0],
            renewed->at("refresh_token") + "|refresh_token|Basic " + base64Encode("client-1:shh"));
}

TEST_F(XSignInTest, RenewalNeedsARefreshTokenAndAClientId) {
  AccountSecrets expired{{"access_token", "bearer-1"}, {"expires_at", "2026-03-05T09:00:00Z"}};
  auto context = makeContext();
  try {
    (void)adapter().refreshSecrets(bearerAccount(), expired, *context);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message,
              "The X sign-in expired and cannot be renewed; reconnect the account");
  }
  EXPECT_EQ(adapter().refreshSecrets(keysAccount(), keys(), *context), std::nullopt);
  EXPECT_EQ(adapter().rotatesRefreshTokensFor(keysAccount()), false);
}

TEST_F(XSignInTest, RefusedBrowserSignInNamesTheFix) {
  auto wrongClient = refusal(PlatformTier::byokApi, {{"client_id", "someone-else"}});
  EXPECT_EQ(wrongClient.message(),
            "X refused the sign-in: Value passed for the client id was invalid. Check the Client "
            "ID, and that the app type is Native App (or paste the Client Secret for Web App / "
            "Bot apps).");
}

TEST_F(XSignInTest, HandoffAccounts) {
  const ConnectResult named =
      connect(PlatformTier::handoff, {{"handle", " @al_ice "}, {"subscriptionTier", "premium"}});
  EXPECT_EQ(named.account.displayName, "@al_ice (hand-off)");
  EXPECT_EQ(named.account.handle, "@al_ice");
  EXPECT_EQ(named.account.id.rfind("x-handoff-", 0), 0u);
  EXPECT_TRUE(named.secrets.empty());
  EXPECT_EQ(named.account.config["subscriptionTier"], "premium");
  EXPECT_EQ(connect(PlatformTier::handoff, {}).account.displayName, "X (hand-off)");
  EXPECT_EQ(refusal(PlatformTier::handoff, {{"handle", "al-ice"}}).field(), "handle");
  EXPECT_EQ(refusal(PlatformTier::handoff, {{"handle", std::string(16, 'a')}}).field(), "handle");
}

}  // namespace
}  // namespace tolvara
