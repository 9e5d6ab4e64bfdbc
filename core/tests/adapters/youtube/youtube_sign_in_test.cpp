#include <gtest/gtest.h>

#include <limits>

#include "adapters/adapter_exception.h"
#include "adapters/youtube/youtube_fixture.h"
#include "auth/oauth_exception.h"

namespace tolvara {
namespace {

class YouTubeSignInTest : public YouTubeFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter().connect(tier, values, *context);
  }
  std::string refusal(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    try {
      (void)connect(values, tier);
    } catch (const ConnectException& failure) {
      return failure.message();
    }
    return "";
  }
  static FormValues client() {
    return {{"client_id", "  42-abc.apps.googleusercontent.com "},
            {"client_secret", "GOCSPX-client-secret"}};
  }
};

TEST_F(YouTubeSignInTest, ConnectsAChannelWithItsPlanAndTokens) {
  server.configure([](testing::FakeYouTubeConfig& c) {
    c.clientSecret = "GOCSPX-client-secret";
    c.refreshTokenExpiresIn = 604800;
  });
  const ConnectResult result = connect(client());
  const ConnectedAccount& a = result.account;
  EXPECT_EQ(a.id, "youtube:UCabcdefghijklmnopqrstuv");
  EXPECT_EQ(a.tier, PlatformTier::byokApi);
  EXPECT_EQ(a.displayName, "Kite Films");
  EXPECT_EQ(a.handle, "@kitefilms");
  EXPECT_EQ(a.avatarUrl, "https://yt3.example/a.jpg");
  EXPECT_EQ(a.profileUrl, "https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv");
  EXPECT_EQ(a.config["clientId"], "42-abc.apps.googleusercontent.com");
  EXPECT_EQ(a.config["redirectUri"], "http://127.0.0.1:52771/callback");
  EXPECT_EQ(a.config["canDeleteVideos"], true);
  EXPECT_EQ(a.config["subscriptionTier"], "long_uploads");
  EXPECT_EQ(a.config["subscriptionSource"], "detected");
  EXPECT_EQ(result.secrets.at("client_secret"), "GOCSPX-client-secret");
  EXPECT_EQ(result.secrets.at("refresh_token").rfind("1//rt-", 0), 0u);
  EXPECT_EQ(result.secrets.at("refresh_expires_at"), "2026-03-12T10:00:00.000Z");
  // The consent page asked for offline access with PKCE and all three scopes.
  ASSERT_EQ(broker->opened.size(), 1u);
  for (const char* part : {"access_type=offline", "prompt=consent", "code_challenge_method=S256",
                           "youtube.upload", "youtube.readonly", "youtube.force-ssl"}) {
    EXPECT_NE(broker->opened[0].find(part), std::string::npos) << part;
  }
  for (const auto& line : logs) {
    EXPECT_EQ(line.find("GOCSPX-client-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find(result.secrets.at("access_token")), std::string::npos) << line;
  }
}

TEST_F(YouTubeSignInTest, WhatTheGrantAndTheChannelDecide) {
  struct Case {
    std::optional<std::string> scope;
    std::string longUploads;
    bool canDelete;
    std::optional<std::string> plan;
  } const cases[] = {
      {"https://www.googleapis.com/auth/youtube.upload "
       "https://www.googleapis.com/auth/youtube.readonly",
       "eligible", false, "free"},
      {std::nullopt, "disallowed", true, "free"},
      {"https://www.googleapis.com/auth/youtube https://www.googleapis.com/auth/youtube.upload",
       "unknown", true, std::nullopt},
  };
  for (const auto& c : cases) {
    server.configure([&](testing::FakeYouTubeConfig& config) {
      config.grantedScope = c.scope;
      config.channel["status"]["longUploadsStatus"] = c.longUploads;
    });
    const ConnectedAccount a = connect(client()).account;
    EXPECT_EQ(a.config["canDeleteVideos"], c.canDelete) << c.longUploads;
    EXPECT_EQ(a.config.contains("subscriptionTier"), c.plan.has_value()) << c.longUploads;
    if (c.plan) {
      EXPECT_EQ(a.config["subscriptionTier"], *c.plan);
      // A standard channel is held to 15 minutes; a verified one (or unknown) to 12 hours.
      EXPECT_EQ(adapter().descriptorForAccount(a).media.maxVideoSeconds,
                *c.plan == "free" ? 900 : 43200);
    } else {
      EXPECT_EQ(adapter().descriptorForAccount(a).media.maxVideoSeconds, 43200);
    }
  }
  EXPECT_FALSE(adapter().subscriptionPlansFor(PlatformTier::handoff));
}

TEST_F(YouTubeSignInTest, RefusesWhatGoogleWouldRefuse) {
  EXPECT_EQ(refusal({{"client_id", " "}}), "Enter the Client ID of your Google OAuth client");
  EXPECT_EQ(refusal({{"client_id", "42-abc"}}),
            "A Google Client ID ends in \".apps.googleusercontent.com\"; copy it again");
  server.configure([](testing::FakeYouTubeConfig& c) {
    c.grantedScope = "https://www.googleapis.com/auth/youtube.readonly";
  });
  EXPECT_EQ(refusal(client()),
            "Google did not grant the YouTube upload permission. Connect again and tick every "
            "YouTube box on the consent screen.");
  server.configure([](testing::FakeYouTubeConfig& c) {
    c.grantedScope = std::nullopt;
    c.clientSecret = "another";
  });
  EXPECT_EQ(refusal(client()),
            "Google did not accept the Client ID / Client secret. Copy both again from Google "
            "Auth Platform > Clients.");
  server.configure([](testing::FakeYouTubeConfig& c) { c.clientSecret = std::nullopt; });
  broker->tamper = [](std::string) {
    return std::string("http://127.0.0.1:52771/callback?error=access_denied");
  };
  EXPECT_EQ(refusal(client()), "You declined the Google sign-in. Connect again and allow access.");
  broker->tamper = {};
  server.queueAnswer("GET", "/youtube/v3/channels", {200, Json{{"items", Json::array()}}, {}});
  EXPECT_EQ(
      refusal(client()).rfind("This Google account has no YouTube channel. Create one at ", 0), 0u);
  server.queueAnswer("GET", "/youtube/v3/channels",
                     {403, testing::googleErrorBody(403, "accessNotConfigured", "off"), {}});
  EXPECT_EQ(refusal(client()).rfind("Signed in, but YouTube refused to show your channel: The "
                                    "YouTube Data API v3 is not enabled",
                                    0),
            0u);
  EXPECT_EQ(refusal({}, PlatformTier::openApi), "YouTube does not support the Open API tier");
  broker->cancel = true;
  EXPECT_THROW((void)connect(client()), AuthCancelled);

  const ConnectResult handoff = connect({{"display_name", "  My channel "}}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.displayName, "My channel");
  EXPECT_TRUE(handoff.secrets.empty());
  EXPECT_EQ(handoff.account.id.size(), 36u);
}

TEST_F(YouTubeSignInTest, RenewsOnlyWhenDueAndWhenItCan) {
  const ConnectedAccount account = apiAccount();
  server.configure([](testing::FakeYouTubeConfig& c) { c.clientSecret = "GOCSPX-client-secret"; });
  // A real refresh token, from a sign-in.
  const AccountSecrets signedIn = connect(client()).secrets;
  auto context = makeContext();
  EXPECT_FALSE(adapter().refreshSecrets(account, signedIn, *context));  // an hour left

  clock.advance(std::chrono::minutes(56));  // within five minutes of the end
  const int before = server.tokenRequests();
  const auto renewed = adapter().refreshSecrets(account, signedIn, *context);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(server.tokenRequests(), before + 1);
  EXPECT_NE(renewed->at("access_token"), signedIn.at("access_token"));
  EXPECT_EQ(renewed->at("refresh_token"), signedIn.at("refresh_token"));
  EXPECT_EQ(renewed->at("client_secret"), "GOCSPX-client-secret");

  // Past the stored end of the refresh token: reconnect, without asking Google.
  AccountSecrets ended = signedIn;
  ended["refresh_expires_at"] = formatTimestamp(clock.now() - std::chrono::seconds(1));
  const int asked = server.tokenRequests();
  try {
    (void)adapter().refreshSecrets(account, ended, *context);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
    EXPECT_EQ(failure.error().message.rfind("Your Google sign-in for YouTube expired or was "
                                            "revoked. Reconnect YouTube in Accounts.",
                                            0),
              0u);
  }
  EXPECT_EQ(server.tokenRequests(), asked);

  // Google refuses the refresh token: the same reconnect message, with no token in it.
  AccountSecrets revoked = signedIn;
  revoked["refresh_token"] = "1//revoked";
  try {
    (void)adapter().refreshSecrets(account, revoked, *context);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
    EXPECT_EQ(failure.error().message.rfind("Your Google sign-in for YouTube expired", 0), 0u);
    EXPECT_EQ(failure.error().raw.value_or("").find("1//revoked"), std::string::npos);
  }

  // Disconnecting revokes the refresh token; a hand-off account sends nothing.
  adapter().disconnect(account, signedIn, *context);
  adapter().disconnect(handoffAccount(), signedIn, *context);
  EXPECT_EQ(server.revoked(), std::vector<std::string>{signedIn.at("refresh_token")});
  for (const auto& line : logs) {
    EXPECT_EQ(line.find(signedIn.at("refresh_token")), std::string::npos) << line;
    EXPECT_EQ(line.find("GOCSPX-client-secret"), std::string::npos) << line;
  }
}

// Google's lifetime of the refresh token, whatever number it is, becomes a date that can be
// stored and read back: a huge one a date far away that still lets the sign-in renew, a
// negative one a date already past that asks for a reconnect without asking Google.
TEST_F(YouTubeSignInTest, AnyRefreshLifetimeBecomesAStoredDate) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t seconds;
    bool renews;
  } const cases[] = {{604800, true}, {kMost, true},   {kMost / 1000, true},
                     {-3600, false}, {kLeast, false}, {kLeast / 1000, false}};
  for (const auto& c : cases) {
    server.configure([&](testing::FakeYouTubeConfig& config) {
      config.clientSecret = "GOCSPX-client-secret";
      config.refreshTokenExpiresIn = c.seconds;
    });
    const AccountSecrets signedIn = connect(client()).secrets;
    const auto ends = parseTimestamp(signedIn.at("refresh_expires_at"));
    ASSERT_TRUE(ends) << c.seconds << ": " << signedIn.at("refresh_expires_at");
    EXPECT_EQ(*ends > clock.now(), c.renews) << c.seconds;

    AccountSecrets due = signedIn;
    due["expires_at"] = formatTimestamp(clock.now());
    auto context = makeContext();
    const int before = server.tokenRequests();
    try {
      EXPECT_TRUE(adapter().refreshSecrets(apiAccount(), due, *context)) << c.seconds;
      EXPECT_TRUE(c.renews) << c.seconds;
    } catch (const AdapterException& failure) {
      EXPECT_FALSE(c.renews) << c.seconds << ": " << failure.error().message;
      EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
    }
    EXPECT_EQ(server.tokenRequests(), before + (c.renews ? 1 : 0)) << c.seconds;
  }
}

}  // namespace
}  // namespace tolvara
