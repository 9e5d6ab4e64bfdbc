#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "adapters/sign_in_policies.h"
#include "mastodon_fixture.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

class MastodonSignInTest : public MastodonFixture {
 protected:
  ConnectResult connect(FormValues values = {}, PlatformTier tier = PlatformTier::openApi) {
    if (!values.contains("instance")) values["instance"] = server.base();
    MastodonAdapter adapter(settings());
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }

  ConnectException connectFails(FormValues values = {}) {
    try {
      (void)connect(std::move(values));
    } catch (const ConnectException& e) {
      return e;
    }
    ADD_FAILURE() << "connect succeeded";
    return ConnectException("");
  }

  std::string query(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : Url::parse(address)->queryParameters()) {
      if (key == name) return value;
    }
    return "";
  }
};

TEST_F(MastodonSignInTest, RegistersTheAppAndSignsInWithPkce) {
  const ConnectResult result = connect();

  const auto apps = server.requestsTo("POST", "/api/v1/apps");
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].field("client_name"), "TOLVARA");
  EXPECT_EQ(apps[0].field("redirect_uris"), redirect);
  EXPECT_EQ(apps[0].field("scopes"), "write:statuses write:media profile");
  EXPECT_FALSE(apps[0].header("authorization"));

  ASSERT_EQ(broker->opened.size(), 1u);
  const std::string page = broker->opened[0];
  EXPECT_EQ(query(page, "code_challenge_method"), "S256");
  EXPECT_FALSE(query(page, "code_challenge").empty());
  EXPECT_FALSE(query(page, "state").empty());
  EXPECT_EQ(query(page, "scope"), "write:statuses write:media profile");
  const auto token = server.requestsTo("POST", "/oauth/token").at(0);
  EXPECT_FALSE(token.field("code_verifier").value_or("").empty());

  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.platformId, "mastodon");
  EXPECT_EQ(account.tier, PlatformTier::openApi);
  EXPECT_EQ(account.displayName, "Alice (mastodon.test)");
  EXPECT_EQ(account.handle, "@alice@mastodon.test");
  EXPECT_EQ(account.profileUrl, "https://mastodon.test/@alice");
  EXPECT_EQ(account.createdAt, clock.now());
  std::vector<std::string> keys;
  for (const auto& [key, value] : account.config.items()) keys.push_back(key);
  EXPECT_EQ(keys.front(), "instance");
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"remoteAccountId", "scopes", "redirectUri", "tokenEndpoint",
                                      "revocationEndpoint"}));
  EXPECT_EQ(account.config["domain"], "mastodon.test");
  EXPECT_EQ(account.config["remoteAccountId"], "109");
  EXPECT_EQ(account.config["software"], "mastodon");

  const auto& secrets = result.secrets;
  EXPECT_TRUE(server.liveTokens().contains(secrets.at("access_token")));
  EXPECT_EQ(secrets.at("client_id"), query(page, "client_id"));
  EXPECT_FALSE(secrets.at("client_secret").empty());
  EXPECT_FALSE(secrets.at("refresh_token").empty());
  EXPECT_FALSE(secrets.contains("expires_at"));
  // Nothing secret is kept in the account record.
  EXPECT_EQ(account.toJson().dump().find(secrets.at("access_token")), std::string::npos);
  EXPECT_EQ(account.toJson().dump().find(secrets.at("client_secret")), std::string::npos);
  EXPECT_EQ(progress.front(), "Looking up 127.0.0.1");
}

TEST_F(MastodonSignInTest, AsksForScopesBySoftwareAndVersion) {
  struct Case {
    std::string software;
    std::optional<int> apiVersion;
    bool profileScope;
    std::string scopes;
  };
  const std::vector<Case> cases = {
      {"mastodon", 2, false, "write:statuses write:media profile"},
      {"mastodon", std::nullopt, true, "write:statuses write:media profile"},
      {"mastodon", std::nullopt, false, "read:accounts write:statuses write:media"},
      {"gotosocial", 2, true, "read write"},
  };
  for (const auto& c : cases) {
    server.configure([&](testing::FakeMastodonConfig& config) {
      config.software = c.software;
      config.apiVersion = c.apiVersion;
      config.scopesSupported = c.profileScope ? std::vector<std::string>{"read", "profile"}
                                              : std::vector<std::string>{"read", "write"};
    });
    const auto result = connect();
    EXPECT_EQ(result.account.config["scopes"], c.scopes) << c.software;
    EXPECT_EQ(server.requestsTo("POST", "/api/v1/apps").back().field("scopes"), c.scopes);
  }
}

TEST_F(MastodonSignInTest, TypedClientNeedsItsSecretAndSkipsRegistration) {
  const auto missing = connectFails({{"client_id", "mine"}});
  EXPECT_EQ(missing.message(), "Enter the client secret too (Mastodon needs both)");
  EXPECT_EQ(missing.field(), "client_secret");

  server.addApp("mine", "my-secret", redirect);
  const auto result = connect({{"client_id", " mine "}, {"client_secret", "my-secret"}});
  EXPECT_EQ(result.secrets.at("client_id"), "mine");
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/apps").empty());
}

TEST_F(MastodonSignInTest, WordsARefusedRegistration) {
  const std::vector<std::pair<testing::FakeAnswer, std::string>> cases = {
      {{429, {{"error", "Too many requests"}}},
       "127.0.0.1 allows only a few app registrations per 10 minutes. Wait a little and try "
       "again."},
      {{403, {{"error", "Registrations are closed"}}},
       "127.0.0.1 does not allow apps to register themselves (Registrations are closed). Create "
       "an app in your server's settings and enter its client ID and secret under "
       "\"advanced\"."},
      {{500, Json::object()}, "Registering TOLVARA on 127.0.0.1 failed: HTTP 500"},
  };
  for (const auto& [answer, message] : cases) {
    server.configure([&](auto& c) { c.appRegistration = answer; });
    const auto failure = connectFails();
    EXPECT_EQ(failure.message(), message);
    EXPECT_FALSE(failure.field());
  }
}

TEST_F(MastodonSignInTest, PastedCodeWithoutStateSignsIn) {
  redirect = "urn:ietf:wg:oauth:2.0:oob";
  const auto result = connect();
  EXPECT_EQ(result.account.config["redirectUri"], "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_TRUE(server.liveTokens().contains(result.secrets.at("access_token")));
}

TEST_F(MastodonSignInTest, ACallbackWithAnotherStateIsRefused) {
  broker->tamper = [](std::string address) {
    const auto at = address.find("state=");
    return address.substr(0, at) + "state=forged";
  };
  const auto failure = connectFails();
  EXPECT_TRUE(failure.message().starts_with("Sign-in on 127.0.0.1 failed: ")) << failure.message();
  EXPECT_TRUE(server.requestsTo("POST", "/oauth/token").empty());
}

TEST_F(MastodonSignInTest, ServersThatAreNoMastodonOrCannotBeReached) {
  server.configure([](auto& c) { c.htmlInstead = true; });
  const auto html = connectFails();
  EXPECT_EQ(html.message(),
            "127.0.0.1 does not look like a Mastodon-compatible server (no /api/v2/instance or "
            "/api/v1/instance).");
  EXPECT_EQ(html.field(), "instance");

  const auto refused =
      connectFails({{"instance", "http://127.0.0.1:" + std::to_string(testing::refusedPort())}});
  EXPECT_TRUE(refused.message().starts_with("Could not reach 127.0.0.1: ")) << refused.message();
  EXPECT_EQ(refused.field(), "instance");

  const auto empty = connectFails({{"instance", "  "}});
  EXPECT_EQ(empty.field(), "instance");
}

TEST_F(MastodonSignInTest, HandOffAccountNeverSignsIn) {
  const auto named = connect({{"handle", "@alice@mastodon.test"}}, PlatformTier::handoff);
  EXPECT_EQ(named.account.displayName, "@alice@mastodon.test (hand-off)");
  EXPECT_EQ(named.account.tier, PlatformTier::handoff);
  EXPECT_TRUE(named.secrets.empty());
  const auto unnamed = connect({}, PlatformTier::handoff);
  EXPECT_EQ(unnamed.account.displayName, "Hand-off (mastodon.test)");
  EXPECT_FALSE(unnamed.account.handle);
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/apps").empty());
}

TEST_F(MastodonSignInTest, RenewsOnlyAnExpiredTokenAndKeepsTheAppCredentials) {
  server.addApp("client-x", "secret-x", redirect);
  server.configure([](auto& c) { c.tokenExpiresIn = 7200; });
  MastodonAdapter adapter(settings());
  auto context = makeContext();
  const auto acct = account();

  AccountSecrets fresh{{"access_token", "token-A"},
                       {"refresh_token", "refresh-A"},
                       {"expires_at", "2026-03-05T11:00:00.000Z"},
                       {"client_id", "client-x"},
                       {"client_secret", "secret-x"}};
  EXPECT_FALSE(adapter.refreshSecrets(acct, fresh, *context));

  AccountSecrets expired = fresh;
  expired["expires_at"] = "2026-03-05T10:01:00.000Z";  // inside the two-minute leeway
  const auto renewed = adapter.refreshSecrets(acct, expired, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), "token-A");
  EXPECT_EQ(renewed->at("client_id"), "client-x");
  EXPECT_EQ(renewed->at("client_secret"), "secret-x");
  EXPECT_EQ(renewed->at("expires_at"), "2026-03-05T12:00:00.000Z");

  // An answer without an expiry removes the old date.
  server.configure([](auto& c) { c.tokenExpiresIn.reset(); });
  AccountSecrets again = *renewed;
  again["expires_at"] = "2026-03-05T09:00:00.000Z";
  const auto endless = adapter.refreshSecrets(acct, again, *context);
  ASSERT_TRUE(endless);
  EXPECT_FALSE(endless->contains("expires_at"));

  // A token without an end is never renewed.
  EXPECT_FALSE(adapter.refreshSecrets(acct, {{"access_token", "token-A"}}, *context));
}

TEST_F(MastodonSignInTest, RenewalFailuresAskToReconnect) {
  MastodonAdapter adapter(settings());
  auto context = makeContext();
  const auto acct = account();
  try {
    (void)adapter.refreshSecrets(
        acct, {{"access_token", "t"}, {"expires_at", "2026-03-01T00:00:00Z"}}, *context);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().message, "Your sign-in on this server expired. Reconnect the account.");
    EXPECT_EQ(e.error().kind, PublishErrorKind::auth);
  }
  try {
    (void)adapter.refreshSecrets(acct, {{"client_id", "c"}}, *context);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().message, "No access token stored for this account. Reconnect it.");
  }
  server.addApp("client-x", "secret-x", redirect);
  try {
    (void)adapter.refreshSecrets(acct,
                                 {{"access_token", "t"},
                                  {"refresh_token", "revoked"},
                                  {"expires_at", "2026-03-01T00:00:00Z"},
                                  {"client_id", "client-x"},
                                  {"client_secret", "secret-x"}},
                                 *context);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::auth);
    EXPECT_TRUE(e.error().message.starts_with("Your server refused to renew the sign-in"))
        << e.error().message;
  }
}

TEST_F(MastodonSignInTest, RemovingRevokesTheTokenAndNeverBlocks) {
  server.addApp("client-x", "secret-x", redirect);
  MastodonAdapter adapter(settings());
  auto context = makeContext();
  const AccountSecrets stored{
      {"access_token", "token-A"}, {"client_id", "client-x"}, {"client_secret", "secret-x"}};
  Json config = accountConfig();
  config["revocationEndpoint"] = server.base() + "/oauth/revoke";
  adapter.disconnect(account(config), stored, *context);
  EXPECT_EQ(server.revokedTokens(), std::vector<std::string>{"token-A"});

  Json gone = accountConfig();
  gone["instance"] = "http://127.0.0.1:" + std::to_string(testing::refusedPort());
  EXPECT_NO_THROW(adapter.disconnect(account(gone), stored, *context));
  EXPECT_TRUE(logged("warn: Revoking the Mastodon token failed"));
}

TEST_F(MastodonSignInTest, ReconnectRegistersAgainForANewRedirect) {
  MastodonAdapter adapter(settings());
  Json config = accountConfig();
  config["redirectUri"] = redirect;
  const AccountSecrets stored{{"access_token", "t"}, {"client_id", "c"}, {"client_secret", "s"}};
  const auto same = adapter.reconnectInput(account(config), stored, redirect);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->at("instance"), server.base());
  EXPECT_EQ(same->at("client_id"), "c");
  const auto moved = adapter.reconnectInput(account(config), stored, "tolvara://callback");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->contains("client_id"));
  EXPECT_FALSE(moved->contains("client_secret"));
}

TEST_F(MastodonSignInTest, SignInPolicyFollowsTheSoftware) {
  MastodonAdapter adapter(settings());
  const std::vector<std::pair<Json, SignInLimit>> cases = {
      {"mastodon", SignInLimit::none},   {"Pleroma", SignInLimit::date},
      {"akkoma", SignInLimit::date},     {"mitra", SignInLimit::date},
      {"gotosocial", SignInLimit::none}, {Json(), SignInLimit::undocumented},
  };
  for (const auto& [software, limit] : cases) {
    Json config = accountConfig();
    if (software.is_null()) {
      config.erase("software");
    } else {
      config["software"] = software;
    }
    EXPECT_EQ(adapter.signInPolicyFor(account(config)).limit, limit) << software.dump();
  }
  Json unknown = accountConfig();
  unknown.erase("software");
  ConnectedAccount handoff = account(unknown);
  handoff.tier = PlatformTier::handoff;
  EXPECT_EQ(adapter.signInPolicyFor(handoff), sign_in_policies::mastodon(handoff));
  EXPECT_NE(adapter.signInPolicyFor(handoff).limit, SignInLimit::undocumented);
}

}  // namespace
}  // namespace tolvara
