#include <gtest/gtest.h>

#include <cstdint>

#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "linkedin_fixture.h"

namespace tolvara {
namespace {

using LinkedInSignInTest = LinkedInFixture;

FormValues appForm(std::string version = "") {
  return {{"clientId", " 77abcdefghij12 "},
          {"clientSecret", "client-secret-1"},
          {"apiVersion", std::move(version)}};
}

TEST_F(LinkedInSignInTest, ConnectsThroughTheBrowserAndBindsTheMember) {
  auto context = makeContext();
  const ConnectResult result = adapter().connect(PlatformTier::byokApi, appForm(), *context);
  EXPECT_EQ(result.account.id, "linkedin:AbC123");
  EXPECT_EQ(result.account.displayName, "Rin Okafor");
  EXPECT_EQ(result.account.avatarUrl, "https://media.test/rin.jpg");
  EXPECT_EQ(result.account.config, (Json{{"clientId", "77abcdefghij12"},
                                         {"apiVersion", "202609"},
                                         {"sub", "AbC123"},
                                         {"personUrn", "urn:li:person:AbC123"},
                                         {"redirectUri", "http://127.0.0.1:52771/callback"}}));
  EXPECT_EQ(result.secrets.at("client_secret"), "client-secret-1");
  EXPECT_EQ(result.secrets.at("access_token").rfind("AQ-access-", 0), 0u);
  EXPECT_FALSE(result.secrets.contains("refresh_expires_at"));
  // No PKCE; the secret goes in the token request's body.
  ASSERT_EQ(broker->opened.size(), 1u);
  EXPECT_EQ(broker->opened[0].find("code_challenge"), std::string::npos);
  ASSERT_EQ(server.tokenRequests().size(), 1u);
  EXPECT_EQ(server.tokenRequests()[0].at("client_secret"), "client-secret-1");
  EXPECT_FALSE(server.tokenRequests()[0].contains("code_verifier"));

  server.configure([](auto& c) { c.refreshTokens = true; });
  const ConnectResult renewable = adapter().connect(PlatformTier::byokApi, appForm(), *context);
  EXPECT_EQ(renewable.secrets.at("refresh_expires_at"), "2027-03-05T10:00:00.000Z");
  EXPECT_EQ(renewable.secrets.at("refresh_expires_source"), "computed");
}

TEST_F(LinkedInSignInTest, EveryRedirectMustCarryTheStateOfThisSignIn) {
  const std::function<std::string(std::string)> tampers[] = {
      [](std::string url) { return url.substr(0, url.find("&state=")) + "&state=forged"; },
      [](std::string url) { return url.substr(0, url.find("&state=")); },
      // An error answer without the state is not this sign-in's answer either.
      [](std::string) {
        return std::string(
            "http://127.0.0.1:52771/callback?error=invalid_request&"
            "error_description=redirect_uri%20mismatch");
      },
  };
  for (const auto& tamper : tampers) {
    broker->tamper = tamper;
    auto context = makeContext();
    try {
      (void)adapter().connect(PlatformTier::byokApi, appForm(), *context);
      ADD_FAILURE() << "connected with a foreign redirect";
    } catch (const ConnectException& failure) {
      EXPECT_EQ(std::string(failure.what()), "LinkedIn sign-in failed");
    }
  }
  EXPECT_TRUE(server.tokenRequests().empty());
}

TEST_F(LinkedInSignInTest, FormErrorsNameTheirField) {
  const struct {
    FormValues values;
    const char* message;
    const char* field;
  } cases[] = {
      {{{"clientSecret", "s"}}, "Enter the Client ID from your LinkedIn app", "clientId"},
      {{{"clientId", "id"}, {"clientSecret", "  "}},
       "Enter the Primary Client Secret from your LinkedIn app",
       "clientSecret"},
      {appForm("2026-09"), "The API version must look like 202609 (year and month)", "apiVersion"},
  };
  for (const auto& c : cases) {
    auto context = makeContext();
    try {
      (void)adapter().connect(PlatformTier::byokApi, c.values, *context);
      ADD_FAILURE() << c.message;
    } catch (const ConnectException& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
      EXPECT_EQ(failure.field(), c.field);
    }
  }
  EXPECT_TRUE(broker->opened.empty());
}

TEST_F(LinkedInSignInTest, SignInFailuresInTheUsersWords) {
  const std::string redirect = "http://127.0.0.1:52771/callback";
  const struct {
    OAuthException failure;
    const char* message;
  } cases[] = {
      {OAuthException("x", "invalid_request", "The redirect_uri does not match"),
       "LinkedIn rejected the redirect URL. Add exactly http://127.0.0.1:52771/callback to your "
       "app's Auth tab (\"Authorized redirect URLs for your app\") and try again."},
      {OAuthException("x", "unauthorized_scope_error", "Scope not authorized"),
       "Your LinkedIn app is missing a permission. Add the products \"Share on LinkedIn\" and "
       "\"Sign In with LinkedIn using OpenID Connect\" on the Products tab, then try again."},
      {OAuthException("x", "invalid_client", "Client authentication failed"),
       "LinkedIn did not accept the Client ID / Client Secret. Copy both again from the Auth "
       "tab."},
      {OAuthException("x", "user_cancelled_login"),
       "LinkedIn sign-in failed (user_cancelled_login)"},
      {OAuthException("x"), "LinkedIn sign-in failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkedInAdapter::oauthMessage(c.failure, redirect), c.message);
  }

  server.configure([](auto& c) { c.clientSecret = "rotated"; });
  auto context = makeContext();
  try {
    (void)adapter().connect(PlatformTier::byokApi, appForm(), *context);
    ADD_FAILURE();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "LinkedIn did not accept the Client ID / Client Secret. Copy both again from the "
              "Auth tab.");
  }
}

TEST_F(LinkedInSignInTest, ProfileAnswers) {
  {
    SCOPED_TRACE("no name: the distinct given and family names");
    server.configure([](auto& c) {
      c.profile = Json{{"sub", "AbC123"}, {"given_name", "Rin"}, {"family_name", "Rin"}};
    });
    auto context = makeContext();
    EXPECT_EQ(adapter().connect(PlatformTier::byokApi, appForm(), *context).account.displayName,
              "Rin");
  }
  {
    SCOPED_TRACE("no member id");
    server.configure([](auto& c) { c.profile = Json{{"name", "Rin"}}; });
    auto context = makeContext();
    EXPECT_THROW((void)adapter().connect(PlatformTier::byokApi, appForm(), *context),
                 ConnectException);
  }
  {
    SCOPED_TRACE("profile refused");
    server.queueAnswer("GET", "/v2/userinfo", {.status = 403, .body = Json::object()});
    auto context = makeContext();
    try {
      (void)adapter().connect(PlatformTier::byokApi, appForm(), *context);
      ADD_FAILURE();
    } catch (const ConnectException& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Signed in, but LinkedIn refused to share your profile (HTTP 403). Make sure "
                "\"Sign In with LinkedIn using OpenID Connect\" is added to your app.");
    }
  }
}

TEST_F(LinkedInSignInTest, HandoffAndOtherTiers) {
  auto context = makeContext();
  const ConnectResult named =
      adapter().connect(PlatformTier::handoff, {{"displayName", " Work "}}, *context);
  EXPECT_EQ(named.account.displayName, "Work");
  EXPECT_EQ(named.account.id.rfind("linkedin:handoff:", 0), 0u);
  EXPECT_TRUE(named.secrets.empty());
  EXPECT_EQ(adapter().connect(PlatformTier::handoff, {}, *context).account.displayName,
            "LinkedIn (hand-off)");
  try {
    (void)adapter().connect(PlatformTier::openApi, {}, *context);
    ADD_FAILURE();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(std::string(failure.what()), "LinkedIn does not support the Open API tier");
  }
}

TEST_F(LinkedInSignInTest, RenewsOnlyWithARefreshToken) {
  server.configure([](auto& c) { c.refreshTokens = true; });
  auto context = makeContext();
  const ConnectResult connected = adapter().connect(PlatformTier::byokApi, appForm(), *context);
  AccountSecrets secrets = connected.secrets;
  EXPECT_FALSE(adapter().refreshSecrets(connected.account, secrets, *context));

  secrets["expires_at"] = formatTimestamp(clock.now() + std::chrono::seconds(90));
  const auto renewed = adapter().refreshSecrets(connected.account, secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), secrets.at("access_token"));
  EXPECT_EQ(renewed->at("client_secret"), "client-secret-1");
  EXPECT_EQ(renewed->at("refresh_expires_at"), secrets.at("refresh_expires_at"));

  AccountSecrets noRefresh = secrets;
  noRefresh.erase("refresh_token");
  AccountSecrets rejected = secrets;
  rejected["refresh_token"] = "AQ-refresh-gone";
  for (const AccountSecrets& stale : {noRefresh, rejected}) {
    try {
      (void)adapter().refreshSecrets(connected.account, stale, *context);
      ADD_FAILURE();
    } catch (const AdapterException& failure) {
      EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
      EXPECT_EQ(failure.error().message,
                "Your LinkedIn sign-in has expired (LinkedIn tokens last 60 days). Reconnect "
                "LinkedIn in Accounts.");
    }
  }
}

TEST_F(LinkedInSignInTest, ReadsTheSignInFromLinkedIn) {
  auto context = makeContext();
  const auto active = adapter().readSignIn(memberAccount(), signedIn(), context.get());
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->isValid);
  EXPECT_EQ(active->expiresAt, Timestamp(std::chrono::seconds(1'775'184'000)));

  server.configure([](auto& c) { c.introspection = Json{{"active", false}, {"expires_at", 0}}; });
  const auto revoked = adapter().readSignIn(memberAccount(), signedIn(), context.get());
  ASSERT_TRUE(revoked);
  EXPECT_FALSE(revoked->isValid);
  EXPECT_FALSE(revoked->expiresAt);

  // An end LinkedIn names far beyond any date is held at the latest one, never wrapped round.
  for (const Json& end :
       {Json(INT64_MAX), Json(UINT64_MAX), Json(-5), Json("99999999999999999999")}) {
    SCOPED_TRACE(end.dump());
    server.configure([&](auto& c) {
      c.introspection = Json{{"active", true}, {"expires_at", end}};
    });
    const auto read = adapter().readSignIn(memberAccount(), signedIn(), context.get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isValid);
    if (read->expiresAt) {
      EXPECT_GT(*read->expiresAt, clock.now());
    }
  }
  server.configure([](auto& c) {
    c.introspection = Json{{"active", true}, {"expires_at", INT64_MAX}};
  });
  EXPECT_EQ(adapter().readSignIn(memberAccount(), signedIn(), context.get())->expiresAt,
            fromEpochSeconds(INT64_MAX));

  AccountSecrets unknown = signedIn();
  unknown["access_token"] = "someone-else";
  server.configure([](auto& c) { c.introspection = Json{{"active", nullptr}}; });
  EXPECT_TRUE(adapter().readSignIn(memberAccount(), unknown, context.get())->isValid);
  EXPECT_FALSE(adapter().readSignIn(handoffAccount(), signedIn(), context.get()));
}

TEST_F(LinkedInSignInTest, NoSecretReachesALogProgressOrStoredError) {
  server.configure([](auto& c) { c.refreshTokens = true; });
  auto context = makeContext();
  const ConnectResult connected = adapter().connect(PlatformTier::byokApi, appForm(), *context);
  const std::string access = connected.secrets.at("access_token");
  server.grantToken(access);
  std::vector<std::string> stored;
  const auto keep = [&](const PublishResult& result) {
    if (result.error) stored.push_back(result.error->toJson().dump());
  };

  PostVariant clip = post("clip");
  clip.media = {file("v1", "video/mp4", 90'000), photo("p1")};
  keep(publish(clip, connected.account, connected.secrets));
  server.configure([](auto& c) {
    c.failCreates = {{2, {.status = 401, .body = Json{{"message", "Invalid access token"}}}},
                     {3, {.status = 500, .body = Json{{"message", "oops"}}}}};
  });
  keep(publish(post("one"), connected.account, connected.secrets));
  keep(publish(post("two"), connected.account, connected.secrets));
  AccountSecrets due = connected.secrets;
  due["expires_at"] = formatTimestamp(clock.now());
  (void)adapter().refreshSecrets(connected.account, due, *context);
  due["refresh_token"] = "AQ-refresh-gone";
  try {
    (void)adapter().refreshSecrets(connected.account, due, *context);
  } catch (const AdapterException& failure) {
    stored.push_back(failure.error().toJson().dump());
  }
  ASSERT_EQ(stored.size(), 3u);

  for (const std::string& secret :
       {access, connected.secrets.at("refresh_token"), std::string("client-secret-1")}) {
    for (const auto& lines : {logs, progress, stored}) {
      for (const std::string& line : lines) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
    for (const ProgressEvent& event : events) {
      EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
    }
  }
  // The pre-signed upload addresses carry their signature in the query; no line shows it.
  for (const std::string& line : logs) EXPECT_EQ(line.find("sig="), std::string::npos) << line;
}

}  // namespace
}  // namespace tolvara
