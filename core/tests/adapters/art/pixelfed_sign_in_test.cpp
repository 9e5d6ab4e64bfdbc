#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/art/pixelfed_fixture.h"
#include "model/sign_in_lifetime.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

class PixelfedSignInTest : public PixelfedFixture {
 protected:
  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    if (!values.contains("instance")) values["instance"] = server.base();
    PixelfedAdapter pixelfed = adapter();
    auto context = makeContext();
    return pixelfed.connect(tier, values, *context);
  }

  ConnectException connectFails(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    try {
      (void)connect(std::move(values), tier);
    } catch (const ConnectException& e) {
      return e;
    }
    ADD_FAILURE() << "connect succeeded";
    return ConnectException("");
  }
};

TEST_F(PixelfedSignInTest, APastedTokenConnectsWithoutTheBrowser) {
  server.grantToken("tok-123");
  const ConnectResult result = connect({{"access_token", "  Bearer   tok-123 "}});
  EXPECT_TRUE(broker->opened.empty());
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/apps").empty());
  const auto checks = server.requestsTo("GET", "/api/v1/accounts/verify_credentials");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].header("authorization"), "Bearer tok-123");

  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.platformId, "pixelfed");
  EXPECT_EQ(account.tier, PlatformTier::openApi);
  EXPECT_EQ(account.displayName, "Alice (pixelfed.test)");
  EXPECT_EQ(account.handle, "@alice@pixelfed.test");
  EXPECT_EQ(account.config.at("authMethod"), "token");
  EXPECT_EQ(account.config.at("remoteAccountId"), "109");
  EXPECT_EQ(account.config.at("software"), "pixelfed");
  EXPECT_EQ(account.config.at("maxCharacters"), 2000);
  EXPECT_TRUE(PixelfedAdapter::usesPersonalToken(account));
  // An opaque token with no date typed lasts a year from now.
  EXPECT_EQ(result.secrets.at("access_token"), "tok-123");
  EXPECT_FALSE(result.secrets.contains("refresh_token"));
  EXPECT_EQ(result.secrets.at("expires_at"), "2027-03-05T10:00:00.000Z");
  EXPECT_EQ(result.secrets.at("expires_at_source"), "computed");
  EXPECT_EQ(adapter().descriptorForAccount(account).text.maxLength, 2000);
  EXPECT_EQ(adapter().signInPolicyFor(account).renewal, SignInRenewal::never);
  EXPECT_EQ(adapter().rotatesRefreshTokensFor(account), false);
  for (const auto& line : progress) EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;
  for (const auto& line : logs) EXPECT_EQ(line.find("tok-123"), std::string::npos) << line;

  const ConnectResult dated =
      connect({{"access_token", "tok-123"}, {"token_end_date", "2026-11-16"}});
  EXPECT_EQ(dated.secrets.at("expires_at"), "2026-11-16T00:00:00.000Z");
  EXPECT_EQ(dated.secrets.at("expires_at_source"), "userEntered");
}

TEST_F(PixelfedSignInTest, TokenRefusalsAndOtherSoftwareAreNamed) {
  server.grantToken("read-less");
  server.configure([](auto& c) { c.writeOnlyTokens = {"read-less"}; });
  struct Case {
    const char* name;
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  } const cases[] = {
      {"unknown token",
       {{"access_token", "nope"}},
       std::string("127.0.0.1") +
           " did not accept this token (HTTP 401). Check that you copied all of it, and that it "
           "was not revoked and has not ended. If it has, create a new one under Settings > "
           "Applications > Personal Access Tokens.",
       "access_token"},
      {"token without read",
       {{"access_token", "read-less"}},
       std::string("127.0.0.1") +
           " refused to show your profile with this token (HTTP 403). Create a token with the "
           "scopes `read` and `write`.",
       "access_token"},
      {"bad end date",
       {{"access_token", "read-less"}, {"token_end_date", "16.11.2027"}},
       "Enter the token's end date as YYYY-MM-DD, for example 2027-11-16, or leave it empty.",
       "token_end_date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConnectException e = connectFails(c.values);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.field(), c.field);
  }

  // A Mastodon server is refused even though its instance document answers, on both paths.
  server.configure([](auto& c) { c.nodeinfoSoftware = "mastodon"; });
  for (const FormValues& values : {FormValues{}, FormValues{{"access_token", "read-less"}}}) {
    const ConnectException e = connectFails(values);
    EXPECT_EQ(e.message(), std::string("127.0.0.1") +
                               " runs Mastodon 0.12.3, not Pixelfed. Add it as a Mastodon account "
                               "instead.");
    EXPECT_EQ(e.field(), "instance");
  }
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/apps").empty());

  server.configure([](auto& c) { c.v1Instance = false; });
  const ConnectException none = connectFails({{"access_token", "read-less"}});
  EXPECT_EQ(none.message(), std::string("127.0.0.1") +
                                " does not look like a Pixelfed server (no /api/v1/instance).");
  EXPECT_EQ(none.field(), "instance");
}

TEST_F(PixelfedSignInTest, TheBrowserSignInAsksForReadWrite) {
  const ConnectResult result = connect({});
  const auto apps = server.requestsTo("POST", "/api/v1/apps");
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].field("scopes"), "read write");
  EXPECT_EQ(result.account.platformId, "pixelfed");
  EXPECT_FALSE(PixelfedAdapter::usesPersonalToken(result.account));
  EXPECT_EQ(adapter().rotatesRefreshTokensFor(result.account), true);
  EXPECT_EQ(adapter().signInPolicyFor(result.account).renewal, SignInRenewal::onUse);
  // The year-long token of the server.
  EXPECT_EQ(result.secrets.at("expires_at"), "2027-03-05T10:00:00.000Z");

  const ConnectResult handoff = connect({{"handle", "@alice"}}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.tier, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.platformId, "pixelfed");
  EXPECT_TRUE(handoff.secrets.empty());
}

TEST_F(PixelfedSignInTest, EndDatesAndTokenEnds) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  struct Case {
    std::string typed;
    std::optional<std::string> end;  // nothing: refused
    std::string message{};
  } const cases[] = {
      {"", std::nullopt},
      {"2027-11-16", "2027-11-16T00:00:00.000Z"},
      {" 2028-02-29 ", "2028-02-29T00:00:00.000Z"},
      {"2027-11-16T08:30:00Z", "2027-11-16T08:30:00.000Z"},
      {"2027-11-31", std::nullopt, "Enter the token's end date"},
      {"2027-02-30", std::nullopt, "Enter the token's end date"},
      {"16.11.2027", std::nullopt, "Enter the token's end date"},
      {"2026-03-04", std::nullopt, "That end date has passed"},
      {"2026-03-05", std::nullopt, "That end date has passed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    try {
      const auto parsed = PixelfedAdapter::parseTokenEndDate(c.typed, now);
      EXPECT_TRUE(c.message.empty());
      EXPECT_EQ(parsed ? std::optional(formatTimestamp(*parsed)) : std::nullopt, c.end);
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
      EXPECT_FALSE(c.message.empty());
      EXPECT_EQ(e.field(), "token_end_date");
    }
  }

  const std::string jwt2028 = jwtEnding("2028-06-01T00:00:00Z");
  const auto at = [](const char* text) { return *parseTimestamp(text); };
  EXPECT_EQ(PixelfedAdapter::personalTokenEnd(jwt2028, at("2027-01-01T00:00:00Z"), now),
            (PixelfedTokenEnd{at("2027-01-01T00:00:00Z"), SignInDateSource::userEntered}));
  EXPECT_EQ(PixelfedAdapter::personalTokenEnd(jwt2028, at("2029-01-01T00:00:00Z"), now),
            (PixelfedTokenEnd{at("2028-06-01T00:00:00Z"), SignInDateSource::serverReported}));
  EXPECT_EQ(PixelfedAdapter::personalTokenEnd(jwt2028, std::nullopt, now),
            (PixelfedTokenEnd{at("2028-06-01T00:00:00Z"), SignInDateSource::serverReported}));
  EXPECT_EQ(PixelfedAdapter::personalTokenEnd("opaque", std::nullopt, now),
            (PixelfedTokenEnd{at("2027-03-05T10:00:00Z"), SignInDateSource::computed}));
  EXPECT_EQ(PixelfedAdapter::personalToken("bearer   abc"), "abc");
  EXPECT_EQ(PixelfedAdapter::personalToken(" BEARER abc "), "abc");
  EXPECT_EQ(PixelfedAdapter::personalToken("bearerabc"), "bearerabc");
}

TEST_F(PixelfedSignInTest, BrowserSignInsAreRenewedEarlyAndQuietly) {
  server.addApp("client-x", "secret-x", redirect);
  PixelfedAdapter pixelfed = adapter();
  const ConnectedAccount account = pixelfedAccount();
  const auto secretsEnding = [](const std::string& end) {
    return AccountSecrets{{"access_token", "token-A"},
                          {"refresh_token", "refresh-A"},
                          {"expires_at", end},
                          {"client_id", "client-x"},
                          {"client_secret", "secret-x"}};
  };
  const Timestamp now = clock.clock()();
  struct Case {
    const char* name;
    AccountSecrets secrets;
    bool early;
  } const cases[] = {
      {"40 days left", secretsEnding("2026-04-14T10:00:00.000Z"), false},
      {"10 days left", secretsEnding("2026-03-15T10:00:00.000Z"), true},
      {"already ended", secretsEnding("2026-03-05T09:00:00.000Z"), false},
      {"no refresh token",
       [&] {
         auto s = secretsEnding("2026-03-15T10:00:00.000Z");
         s.erase("refresh_token");
         return s;
       }(),
       false},
      {"no client id",
       [&] {
         auto s = secretsEnding("2026-03-15T10:00:00.000Z");
         s["client_id"] = "";
         return s;
       }(),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixelfed.renewsEarly(account, c.secrets, now), c.early) << c.name;
  }
  ConnectedAccount handoff = account;
  handoff.tier = PlatformTier::handoff;
  EXPECT_FALSE(pixelfed.renewsEarly(handoff, cases[1].secrets, now));

  server.grantToken("token-A", "refresh-A");
  auto context = makeContext();
  const auto renewed = pixelfed.refreshSecrets(account, cases[1].secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), "token-A");
  EXPECT_EQ(renewed->at("expires_at"), "2027-03-05T10:00:00.000Z");
  EXPECT_FALSE(pixelfed.refreshSecrets(account, cases[0].secrets, *context));

  // A server that cannot renew just now leaves the working token in place.
  ConnectedAccount unreachable = account;
  unreachable.config["tokenEndpoint"] =
      "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/oauth/token";
  logs.clear();
  EXPECT_FALSE(pixelfed.refreshSecrets(unreachable, cases[1].secrets, *context));
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().rfind("warn: The early Pixelfed renewal failed; the current token still "
                              "works",
                              0),
            0u)
      << logs.back();

  // A refused renewal is an auth error the account must be reconnected for.
  AccountSecrets refused = cases[1].secrets;
  refused["refresh_token"] = "revoked";
  try {
    (void)pixelfed.refreshSecrets(account, refused, *context);
    ADD_FAILURE() << "a refused renewal passed";
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::auth);
  }
}

TEST_F(PixelfedSignInTest, AnEndedPersonalTokenAsksForANewOne) {
  PixelfedAdapter pixelfed = adapter();
  auto context = makeContext();
  const ConnectedAccount account = pixelfedAccount(Json{{"authMethod", "token"}});
  const auto failure = [&](const AccountSecrets& secrets) -> std::optional<PublishError> {
    try {
      EXPECT_FALSE(pixelfed.refreshSecrets(account, secrets, *context));
    } catch (const AdapterException& e) {
      return e.error();
    }
    return std::nullopt;
  };
  EXPECT_FALSE(failure({{"access_token", jwtEnding("2026-06-01T00:00:00Z")}}));
  EXPECT_FALSE(failure({{"access_token", "opaque"}}));
  const auto ended = failure({{"access_token", jwtEnding("2026-03-01T00:00:00Z")}});
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->kind, PublishErrorKind::auth);
  EXPECT_FALSE(ended->retryable);
  EXPECT_EQ(ended->message, PixelfedAdapter::personalTokenEndedMessage("pixelfed.test"));
  const auto missing = failure({});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message, "No access token stored for this account. Reconnect it.");
  // Tokens from a server have no renewal: nothing is asked of the server.
  EXPECT_TRUE(server.requestsTo("POST", "/oauth/token").empty());
}

}  // namespace
}  // namespace tolvara
