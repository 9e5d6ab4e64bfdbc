// Connecting Reddit through the user's installed app (PKCE, no secret) or for hand-off, renewing
// the hour-long token and revoking it on disconnect, against the local fake.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "reddit_fixture.h"

namespace tolvara {
namespace {

using K = PublishErrorKind;

class RedditSignInTest : public RedditFixture {
 protected:
  ConnectResult connect(PlatformTier tier, const FormValues& values) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  std::string connectError(PlatformTier tier, const FormValues& values,
                           std::optional<std::string>* field = nullptr) {
    try {
      (void)connect(tier, values);
    } catch (const ConnectException& refused) {
      if (field != nullptr) *field = refused.field();
      return refused.message();
    }
    ADD_FAILURE() << "connected";
    return "";
  }
};

TEST_F(RedditSignInTest, AnInstalledAppSignsInWithPkceAndNoSecret) {
  for (const PlatformTier tier : {PlatformTier::byokApi, PlatformTier::openApi}) {
    SCOPED_TRACE(enumName(tier));
    const ConnectResult result =
        connect(tier, {{"client_id", " q-XvTmWd83kPzA "},
                       {"default_subreddit", "https://www.reddit.com/r/SelfHosted/"}});
    const ConnectedAccount& account = result.account;
    EXPECT_EQ(account.id, "reddit-1a2b3c");
    EXPECT_EQ(account.tier, PlatformTier::byokApi);
    EXPECT_EQ(account.displayName, "u/ada_posts");
    EXPECT_EQ(account.handle, "u/ada_posts");
    EXPECT_EQ(account.avatarUrl, "https://styles.redditmedia.test/ada.png?width=256&s=9f");
    EXPECT_EQ(account.profileUrl, reddit.web() + "/user/ada_posts");
    std::vector<std::string> keys;
    for (const auto& [key, value] : account.config.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"clientId", "username", "userId", "defaultSubreddit"}));
    EXPECT_EQ(account.config["clientId"], "q-XvTmWd83kPzA");
    EXPECT_EQ(account.config["defaultSubreddit"], "SelfHosted");
    EXPECT_TRUE(result.secrets.contains("access_token"));
    EXPECT_TRUE(result.secrets.contains("refresh_token"));
    EXPECT_TRUE(result.secrets.contains("expires_at"));
  }
  // The loopback redirect gets the full page; every request named TOLVARA's user agent.
  EXPECT_EQ(reddit.with([](auto& d) { return d.authorizePaths; }),
            (std::vector<std::string>{"/api/v1/authorize", "/api/v1/authorize"}));
  for (const auto& agent : reddit.with([](auto& d) { return d.userAgents; })) {
    EXPECT_EQ(agent, "cross-platform:org.tolvara.app:v0.1.0");
  }
}

TEST_F(RedditSignInTest, AnAppRedirectUsesTheCompactPage) {
  reddit.with([](auto& d) { d.redirect = "tolvara://callback"; });
  RedditAdapter phone{RedditAdapterSettings{
      .hosts = hosts(), .clock = clock.clock(), .chooseRedirect = [](const ConnectSpec&) {
        return std::string("tolvara://callback");
      }}};
  auto context = makeContext();
  (void)phone.connect(PlatformTier::byokApi, {{"client_id", "q-XvTmWd83kPzA"}}, *context);
  EXPECT_EQ(reddit.with([](auto& d) { return d.authorizePaths; }),
            (std::vector<std::string>{"/api/v1/authorize.compact"}));
}

TEST_F(RedditSignInTest, FormMistakesAndRefusalsSayWhatToDo) {
  std::optional<std::string> field;
  EXPECT_EQ(connectError(PlatformTier::byokApi,
                         {{"client_id", "q-XvTmWd83kPzA"}, {"default_subreddit", "r/a"}}, &field),
            "That is not a valid subreddit name (3-21 letters, digits or _)");
  EXPECT_EQ(field, "default_subreddit");
  EXPECT_EQ(connectError(PlatformTier::byokApi, {{"client_id", "  "}}, &field),
            "Paste the client ID of your Reddit installed app");
  EXPECT_EQ(field, "client_id");
  EXPECT_EQ(connectError(PlatformTier::webSession, {}),
            "Reddit does not support the Web session (experimental) tier in TOLVARA");
  reddit.with([](auto& d) { d.userDenies = true; });
  EXPECT_EQ(connectError(PlatformTier::byokApi, {{"client_id", "q-XvTmWd83kPzA"}}),
            "You did not allow TOLVARA on Reddit; press Connect to try again.");
  EXPECT_EQ(connectError(PlatformTier::handoff, {{"username", "a b"}}, &field),
            "Reddit usernames have 3-20 letters, digits, - or _");
  EXPECT_EQ(field, "username");
}

TEST_F(RedditSignInTest, TheSignInHintNamesTheCause) {
  const std::string redirect = "http://127.0.0.1:52771/callback";
  EXPECT_EQ(RedditAdapter::oauthHint(OAuthException("x", "access_denied"), redirect),
            "You did not allow TOLVARA on Reddit; press Connect to try again.");
  EXPECT_EQ(
      RedditAdapter::oauthHint(OAuthException("x", "invalid_request", "bad redirect_uri"),
                               redirect),
      "Reddit refused the sign-in: bad redirect_uri. Set the redirect uri of your installed app "
      "to exactly http://127.0.0.1:52771/callback.");
  EXPECT_EQ(RedditAdapter::oauthHint(OAuthException("HTTP 401", "invalid_client"), redirect),
            "Reddit refused the sign-in: invalid_client. Check the client ID, that the app type "
            "is \"installed app\", and that your app is approved for API access (Reddit requires "
            "approval for new apps since November 2025).");
  EXPECT_EQ(RedditAdapter::oauthHint(OAuthException("Sign-in timed out"), redirect),
            "Reddit refused the sign-in: Sign-in timed out");
}

TEST_F(RedditSignInTest, AHandOffAccountNeedsNoSignIn) {
  ConnectResult result = connect(PlatformTier::handoff, {});
  EXPECT_TRUE(result.account.id.starts_with("reddit-handoff-"));
  EXPECT_EQ(result.account.displayName, "Reddit (hand-off)");
  EXPECT_EQ(result.account.handle, std::nullopt);
  EXPECT_EQ(result.account.profileUrl, std::nullopt);
  EXPECT_TRUE(result.secrets.empty());
  result = connect(PlatformTier::handoff,
                   {{"username", " u/ada_posts "}, {"default_subreddit", "/r/test"}});
  EXPECT_EQ(result.account.displayName, "u/ada_posts (hand-off)");
  EXPECT_EQ(result.account.handle, "u/ada_posts");
  EXPECT_EQ(result.account.config, (Json{{"username", "ada_posts"}, {"defaultSubreddit", "test"}}));
  EXPECT_TRUE(reddit.with([](auto& d) { return d.userAgents.empty(); }));
}

TEST_F(RedditSignInTest, RenewsOnlyAnExpiringTokenAndKeepsTheRefreshToken) {
  const ConnectResult connected = connect(PlatformTier::byokApi, {{"client_id", "q-XvTmWd83kPzA"}});
  auto context = makeContext();
  EXPECT_EQ(adapter.refreshSecrets(connected.account, connected.secrets, *context), std::nullopt);
  clock.advance(std::chrono::minutes(59));
  const auto renewed = adapter.refreshSecrets(connected.account, connected.secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), connected.secrets.at("access_token"));
  EXPECT_EQ(renewed->at("refresh_token"), connected.secrets.at("refresh_token"));
  const auto requests = reddit.with([](auto& d) { return d.tokenRequests; });
  EXPECT_EQ(requests.back()["grant_type"], "refresh_token");

  AccountSecrets noRefresh = connected.secrets;
  noRefresh.erase("refresh_token");
  try {
    (void)adapter.refreshSecrets(connected.account, noRefresh, *context);
    ADD_FAILURE();
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().kind, K::auth);
    EXPECT_EQ(refused.error().message,
              "The Reddit sign-in expired and cannot be renewed; reconnect the account");
  }
  AccountSecrets revoked = connected.secrets;
  revoked["refresh_token"] = "rd-refresh-revoked";
  try {
    (void)adapter.refreshSecrets(connected.account, revoked, *context);
    ADD_FAILURE();
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().kind, K::auth);
  }
  const std::string all = everything();
  for (const auto& secret : {connected.secrets.at("access_token"),
                             connected.secrets.at("refresh_token"), renewed->at("access_token")}) {
    EXPECT_EQ(all.find(secret), std::string::npos);
  }
  EXPECT_NE(all.find("Refreshing Reddit access token for u/ada_posts"), std::string::npos);
}

TEST_F(RedditSignInTest, DisconnectRevokesAndNeverFails) {
  const ConnectResult connected = connect(PlatformTier::byokApi, {{"client_id", "q-XvTmWd83kPzA"}});
  auto context = makeContext();
  adapter.disconnect(connected.account, connected.secrets, *context);
  const auto revoked = reddit.with([](auto& d) { return d.revocations; });
  ASSERT_EQ(revoked.size(), 1U);
  EXPECT_EQ(revoked[0]["token"], connected.secrets.at("refresh_token"));
  EXPECT_EQ(revoked[0]["token_type_hint"], "refresh_token");

  reddit.with([](auto& d) { d.revokeFails = true; });
  EXPECT_NO_THROW(adapter.disconnect(connected.account, connected.secrets, *context));
  const std::string all = everything();
  EXPECT_NE(all.find("Could not revoke the Reddit token for u/ada_posts"), std::string::npos);
  EXPECT_EQ(all.find(connected.secrets.at("refresh_token")), std::string::npos);
}

}  // namespace
}  // namespace tolvara
