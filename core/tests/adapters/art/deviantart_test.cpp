#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/art/art_fixture.h"
#include "adapters/art/deviantart_adapter.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "support/fake_deviantart_server.h"

namespace tolvara {
namespace {

class DeviantArtTest : public ArtFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  std::pair<std::string, std::string> refusal(const FormValues& values,
                                              PlatformTier tier = PlatformTier::byokApi) {
    try {
      (void)connect(values, tier);
    } catch (const ConnectException& failure) {
      return {failure.message(), failure.field().value_or("")};
    }
    return {"no failure", ""};
  }
  ConnectResult signedIn() {
    const auto [access, refresh] = deviantart.grant();
    ConnectedAccount a;
    a.id = "deviantart:5B1A";
    a.platformId = "deviantart";
    a.tier = PlatformTier::byokApi;
    a.displayName = "ada_draws";
    a.config = Json{{"clientId", "41234"}, {"redirectUri", "http://127.0.0.1:52771/callback"}};
    OAuthTokens tokens{.accessToken = access,
                       .refreshToken = refresh,
                       .expiresAt = clock.now() + std::chrono::hours(1)};
    return ConnectResult{.account = a, .secrets = tokens.toSecrets()};
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  PostVariant picture(ArtworkDetails details = {}) {
    PostVariant v = artwork("Ink & wash\n<harbour> at dawn", details);
    v.title = "Quiet harbour";
    v.media = {media("img", "image/png", "PNG-BYTES-OF-THE-HARBOUR")};
    return v;
  }

  testing::FakeDeviantArt deviantart;
  DeviantArtAdapter adapter{DeviantArtAdapterSettings{.hosts = {.web = deviantart.url()}}};
};

TEST_F(DeviantArtTest, ConnectSignsInWithPkceAndKeepsTheRefreshLife) {
  const ConnectResult result = connect({{"clientId", " 41234 "}});
  EXPECT_EQ(result.account.id, "deviantart:5B1A3C2D-0000-4A11-9E3C-1234567890AB");
  EXPECT_EQ(result.account.displayName, "ada_draws");
  EXPECT_EQ(result.account.handle, "ada_draws");
  EXPECT_EQ(result.account.avatarUrl, "https://a.deviantart.test/avatars/ada.png");
  EXPECT_EQ(result.account.profileUrl, deviantart.url() + "/ada_draws");
  EXPECT_EQ(result.account.config, (Json{{"clientId", "41234"},
                                         {"redirectUri", "http://127.0.0.1:52771/callback"},
                                         {"userId", "5B1A3C2D-0000-4A11-9E3C-1234567890AB"}}));
  EXPECT_EQ(result.secrets.at("refresh_expires_at"),
            formatTimestamp(clock.now() + std::chrono::hours(24 * 90)));
  EXPECT_EQ(result.secrets.at("refresh_expires_source"), "computed");
  EXPECT_FALSE(result.secrets.contains("client_secret"));
  EXPECT_TRUE(deviantart.with(
      [&](auto& s) { return s.accessTokens.contains(result.secrets.at("access_token")); }));

  // A Confidential app: the secret goes to the token endpoint and is kept for renewals.
  deviantart.with([](auto& s) { s.clientSecret = "conf-secret-77"; });
  const ConnectResult confidential =
      connect({{"clientId", "41234"}, {"clientSecret", "conf-secret-77"}});
  EXPECT_EQ(confidential.secrets.at("client_secret"), "conf-secret-77");
  expectNoSecret(
      {result.secrets.at("access_token"), result.secrets.at("refresh_token"), "conf-secret-77"});
}

TEST_F(DeviantArtTest, ConnectRefusals) {
  EXPECT_EQ(refusal({{"clientId", "  "}}),
            std::make_pair(std::string("Enter the client_id of your DeviantArt app"),
                           std::string("clientId")));
  EXPECT_EQ(refusal({{"clientId", "41234"}, {"redirectUri", "/callback"}}).second, "redirectUri");
  EXPECT_TRUE(broker->opened.empty()) << "no browser before the form is right";

  EXPECT_EQ(refusal({{"clientId", "41234"}}, PlatformTier::openApi).first,
            "DeviantArt does not support the Open API tier");

  const std::string apps = "127.0.0.1/studio/apps";
  struct Case {
    std::function<void(testing::FakeDeviantArtState&)> setUp;
    FormValues values;
    std::string message;
  };
  const std::vector<Case> cases{
      {[](auto&) {},
       {{"clientId", "41234"}, {"redirectUri", "http://localhost:52771/callback"}},
       "DeviantArt refused the return address http://localhost:52771/callback. Add exactly that "
       "address to \"OAuth2 Redirect URI Whitelist\" in your app at " +
           apps +
           ", save, and connect again. DeviantArt said: \"invalid_request: redirect_uri "
           "mismatch\"."},
      {[](auto& s) { s.deny = true; },
       {{"clientId", "41234"}},
       "You did not allow TOLVARA to access DeviantArt."},
      {[](auto&) {},
       {{"clientId", "99999"}},
       "DeviantArt did not accept the client_id (or client secret). Copy it again from " + apps +
           ". A Public app needs no secret. DeviantArt said: \"invalid_client: Unknown client\"."},
  };
  for (const Case& c : cases) {
    deviantart.with([&](auto& s) { c.setUp(s); });
    const auto [message, field] = refusal(c.values);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(field, "");
    deviantart.with([](auto& s) { s.deny = false; });
  }

  // whoami refused after the sign-in.
  deviantart.with([](auto& s) {
    s.whoamiFailure = std::make_pair(503, Json{{"error", "server_error"}});
  });
  EXPECT_EQ(refusal({{"clientId", "41234"}}),
            std::make_pair(std::string("Signed in, but DeviantArt: DeviantArt had a problem "
                                       "(server_error); TOLVARA tries again later"),
                           std::string("")));
  deviantart.with([](auto& s) {
    s.whoamiFailure.reset();
    s.user = Json{{"username", ""}};
  });
  EXPECT_EQ(refusal({{"clientId", "41234"}}).first,
            "DeviantArt did not return your username; try again");

  auto context = makeContext(std::chrono::seconds(10), false);
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"clientId", "41234"}}, *context);
    FAIL();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(),
              "Connecting DeviantArt needs a browser sign-in, which is not available here");
  }
}

TEST_F(DeviantArtTest, ConnectWithoutUserIdAndWithAnEnteredRedirect) {
  deviantart.with([](auto& s) {
    s.user.erase("userid");
    s.redirects.insert("http://localhost:52771/callback");
  });
  const ConnectResult result =
      connect({{"clientId", "41234"}, {"redirectUri", "http://localhost:52771/callback"}});
  EXPECT_EQ(result.account.id, "deviantart:ada_draws");
  EXPECT_FALSE(result.account.config.contains("userId"));
  EXPECT_EQ(result.account.config.at("redirectUri"), "http://localhost:52771/callback");

  const ConnectResult handoff = connect({{"displayName", " My DA "}}, PlatformTier::handoff);
  EXPECT_TRUE(handoff.account.id.starts_with("deviantart:handoff:"));
  EXPECT_EQ(handoff.account.id.size(), std::string("deviantart:handoff:").size() + 36);
  EXPECT_EQ(handoff.account.displayName, "My DA");
  EXPECT_TRUE(handoff.secrets.empty());
  EXPECT_EQ(connect({}, PlatformTier::handoff).account.displayName, "DeviantArt (hand-off)");
  EXPECT_EQ(adapter.descriptorForAccount(handoff.account).media.maxImages, 10);
  EXPECT_EQ(adapter.descriptorForAccount(result.account).media.maxImages, 1);
}

TEST_F(DeviantArtTest, PublishSubmitsToStashThenPublishesOnce) {
  const ConnectResult account = signedIn();
  PostVariant v = picture(ArtworkDetails{
      .maturity = ArtworkMaturity::adult, .aiGenerated = true, .disallowAiTraining = false});
  v.tags = {"ink-wash", "ink_wash", "inkwash", "!!!", "Gr\u00fcn"};
  const PublishResult result = publish(v, account);
  ASSERT_TRUE(result.success) << result.error->message;

  const auto stash = deviantart.with([](auto& s) { return s.stash; });
  ASSERT_EQ(stash.size(), 1u);
  const auto& [itemId, item] = *stash.begin();
  std::vector<std::string> names;
  for (const auto& part : item.parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"title", "artist_comments", "tags[]", "tags[]",
                                             "tags[]", "is_ai_generated", "noai", "file"}));
  EXPECT_EQ(item.parts[0].content, "Quiet harbour");
  EXPECT_EQ(item.parts[1].content, "Ink &amp; wash<br />&lt;harbour&gt; at dawn");
  EXPECT_EQ(item.parts[2].content, "inkwash");
  EXPECT_EQ(item.parts[3].content, "ink_wash");
  EXPECT_EQ(item.parts[4].content, "Gr\u00fcn");
  EXPECT_EQ(item.parts[5].content, "true");
  EXPECT_EQ(item.parts[6].content, "false");
  EXPECT_EQ(item.parts[7].filename, "artwork");
  EXPECT_EQ(item.parts[7].contentType, "image/png");
  EXPECT_EQ(item.parts[7].content, "PNG-BYTES-OF-THE-HARBOUR");

  const auto forms = deviantart.with([](auto& s) { return s.publishForms; });
  ASSERT_EQ(forms.size(), 1u);
  using Form = std::map<std::string, std::string>;
  const Form expected{{"itemid", itemId},
                      {"is_mature", "true"},
                      {"mature_level", "strict"},
                      {"is_ai_generated", "true"},
                      {"noai", "false"}};
  EXPECT_EQ(forms[0].get<Form>(), expected);
  EXPECT_EQ(result.remoteUrl, "https://www.deviantart.test/ada_draws/art/Quiet-" + itemId);
  ASSERT_TRUE(result.remoteId.has_value());
  EXPECT_TRUE(result.remoteId->starts_with("1F2E3D4C-"));
  expectNoSecret({account.secrets.at("access_token"), account.secrets.at("refresh_token")});
}

TEST_F(DeviantArtTest, PublishFormFollowsTheMaturity) {
  const struct {
    ArtworkMaturity maturity;
    Json expected;
  } cases[] = {
      {ArtworkMaturity::general, Json{{"itemid", "1"},
                                      {"is_mature", "false"},
                                      {"is_ai_generated", "false"},
                                      {"noai", "true"}}},
      {ArtworkMaturity::mature, Json{{"itemid", "1"},
                                     {"is_mature", "true"},
                                     {"mature_level", "moderate"},
                                     {"is_ai_generated", "false"},
                                     {"noai", "true"}}},
  };
  for (const auto& c : cases) {
    Json form = Json::object();
    for (const auto& [key, value] :
         DeviantArtAdapter::publishForm("1", ArtworkDetails{.maturity = c.maturity})) {
      form[key] = value;
    }
    EXPECT_EQ(form, c.expected);
  }
}

TEST_F(DeviantArtTest, PublishFailuresAreWordedAndNameTheStashItem) {
  const ConnectResult account = signedIn();
  struct Case {
    int status;
    Json body;
    PublishErrorKind kind;
    bool retryable;
    std::string message;  // after "Publishing on DeviantArt: ", before the Sta.sh sentence
    bool notAllowed = false;
  };
  const std::vector<Case> cases{
      {403,
       Json{{"error", "invalid_request"}, {"error_description", "Already."}, {"error_code", 9}},
       PublishErrorKind::validation, false, "this Sta.sh item is already published"},
      {400, Json{{"error", "invalid_request"}, {"error_description", "Cat."}, {"error_code", "2"}},
       PublishErrorKind::validation, false, "DeviantArt did not accept the category (Cat.)"},
      {403, Json{{"error", "insufficient_scope"}, {"error_description", "No publish."}},
       PublishErrorKind::auth, false,
       "DeviantArt says TOLVARA may not post for you (No publish.). Reconnect DeviantArt and "
       "allow every permission",
       true},
      {400, Json{{"error", "unverified_account"}}, PublishErrorKind::auth, false,
       "DeviantArt wants you to verify your email address first. Verify it on 127.0.0.1, then "
       "try again",
       true},
      {429, Json{{"error", "user_api_threshold"}}, PublishErrorKind::quota, true,
       "DeviantArt is rate limiting requests; TOLVARA tries again later"},
      {503, Json::object(), PublishErrorKind::network, true,
       "DeviantArt had a problem (HTTP 503); TOLVARA tries again later"},
  };
  for (const Case& c : cases) {
    deviantart.with([&](auto& s) { s.publishFailure = std::make_pair(c.status, c.body); });
    const PublishResult result = publish(picture(), account);
    ASSERT_FALSE(result.success);
    const auto item = deviantart.with([](auto& s) { return s.stash.rbegin()->first; });
    if (c.status >= 500) {
      // DeviantArt may have published it before it failed: only the user can tell.
      EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
      EXPECT_FALSE(result.error->retryable);
      EXPECT_EQ(result.error->statusCode, c.status);
      continue;
    }
    EXPECT_EQ(result.error->message, "Publishing on DeviantArt: " + c.message +
                                         ". The image waits in your Sta.sh (item " + item +
                                         "); publish it there, or retry.");
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.message;
    EXPECT_EQ(result.error->notAllowed, c.notAllowed) << c.message;
    EXPECT_EQ(result.error->statusCode, c.status);
  }
}

TEST_F(DeviantArtTest, AnswersOutsideThePublishCallUseTheBaseMapping) {
  const ConnectResult account = signedIn();
  // The publish call's own error codes mean nothing for the upload.
  deviantart.with([](auto& s) {
    s.submitFailure = std::make_pair(
        403, Json{{"error", "invalid_request"}, {"error_description", "Nope."}, {"error_code", 9}});
  });
  PublishResult result = publish(picture(), account);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->message, "Posting to DeviantArt: Nope.");
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  EXPECT_TRUE(result.error->notAllowed);

  deviantart.with([](auto& s) {
    s.submitFailure = std::make_pair(200, Json{{"status", "success"}});
  });
  result = publish(picture(), account);
  EXPECT_EQ(result.error->message, "DeviantArt accepted the file but returned no Sta.sh item");
  EXPECT_EQ(deviantart.with([](auto& s) { return s.publishForms.size(); }), 0u);

  // A revoked token.
  ConnectResult stale = account;
  stale.secrets["access_token"] = "da-access-gone";
  deviantart.with([](auto& s) { s.submitFailure.reset(); });
  result = publish(picture(), stale);
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  EXPECT_TRUE(
      result.error->message.starts_with("Posting to DeviantArt: DeviantArt refused the "
                                        "sign-in (Expired oAuth2 user token."))
      << result.error->message;
}

TEST_F(DeviantArtTest, ALostPublishAnswerIsUnconfirmedAndNotSentAgain) {
  const ConnectResult account = signedIn();
  deviantart.with([](auto& s) { s.losePublishAnswer = true; });
  const PublishResult result = publish(picture(), account, std::chrono::milliseconds(400));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(deviantart.with([](auto& s) { return s.publishForms.size(); }), 1u);
}

TEST_F(DeviantArtTest, NothingIsSentForAPostThatCannotGo) {
  const ConnectResult account = signedIn();
  PostVariant notArt = picture();
  notArt.artwork.reset();
  PublishResult result = publish(notArt, account);
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(result.error->message,
            "DeviantArt only receives artwork. Turn on Artwork for this "
            "post, or leave DeviantArt out.");

  result = publish(picture(), ConnectResult{.account = account.account, .secrets = {}});
  EXPECT_EQ(result.error->message,
            "DeviantArt is not signed in. Reconnect DeviantArt in Accounts.");
  ConnectResult handoff = account;
  handoff.account.tier = PlatformTier::handoff;
  result = publish(picture(), handoff);
  EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
  EXPECT_TRUE(deviantart.with([](auto& s) { return s.requests.empty(); }));
}

TEST_F(DeviantArtTest, RenewalPushesTheRefreshLifeAndARefusedGrantAsksToReconnect) {
  ConnectResult account = signedIn();
  auto context = makeContext();
  EXPECT_EQ(adapter.refreshSecrets(account.account, account.secrets, *context), std::nullopt);

  clock.advance(std::chrono::hours(2));
  account.secrets["client_secret"] = "kept-secret";
  const auto renewed = adapter.refreshSecrets(account.account, account.secrets, *context);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->at("access_token"), account.secrets.at("access_token"));
  EXPECT_EQ(renewed->at("client_secret"), "kept-secret");
  EXPECT_EQ(renewed->at("refresh_expires_at"),
            formatTimestamp(clock.now() + std::chrono::hours(24 * 90)));
  EXPECT_EQ(renewed->at("refresh_expires_source"), "computed");

  // The old refresh token was used up: DeviantArt refuses the grant.
  clock.advance(std::chrono::hours(2));
  const auto refusedWith = [&](const AccountSecrets& secrets) {
    try {
      (void)adapter.refreshSecrets(account.account, secrets, *context);
    } catch (const AdapterException& failure) {
      return failure.error();
    }
    return PublishError{.message = "no failure"};
  };
  const std::string lapsed =
      "Your DeviantArt sign-in has expired (it lapses after 3 months without use). Reconnect "
      "DeviantArt in Accounts.";
  const PublishError refused = refusedWith(account.secrets);
  EXPECT_EQ(refused.message, lapsed);
  EXPECT_EQ(refused.kind, PublishErrorKind::auth);
  EXPECT_EQ(refused.statusCode, 400);
  AccountSecrets noRefresh = *renewed;
  noRefresh.erase("refresh_token");
  EXPECT_EQ(refusedWith(noRefresh).message, lapsed);
  EXPECT_EQ(refusedWith({}).message,
            "DeviantArt is not signed in. Reconnect DeviantArt in Accounts.");
  expectNoSecret({renewed->at("access_token"), renewed->at("refresh_token"), "kept-secret"},
                 refused.raw.value_or(""));
}

TEST_F(DeviantArtTest, DisconnectRevokesTheRefreshTokenAndNeverFails) {
  const ConnectResult account = signedIn();
  auto context = makeContext();
  adapter.disconnect(account.account, account.secrets, *context);
  EXPECT_EQ(deviantart.with([](auto& s) { return s.revoked; }),
            std::vector<std::string>{account.secrets.at("refresh_token")});

  DeviantArtAdapter unreachable{DeviantArtAdapterSettings{
      .hosts = {.web = "http://127.0.0.1:" + std::to_string(testing::refusedPort())}}};
  unreachable.disconnect(account.account, account.secrets, *context);
  EXPECT_NE(everything().find("Revoking the DeviantArt token failed"), std::string::npos);
  expectNoSecret({account.secrets.at("access_token"), account.secrets.at("refresh_token")});
}

TEST_F(DeviantArtTest, ChecksAndHandoff) {
  ConnectedAccount api;
  api.tier = PlatformTier::byokApi;
  PostVariant v = picture();
  v.tags = {"fine_tag", "ink-wash"};
  auto issues = adapter.validate(v, api);
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.back().code, "deviantart.tags");
  EXPECT_EQ(issues.back().severity, IssueSeverity::info);
  EXPECT_EQ(issues.back().message,
            "DeviantArt tags take letters, digits and underscores only, so "
            "\"ink-wash\" loses the other characters");
  v.tags = {"a b", "c.d"};
  EXPECT_NE(adapter.validate(v, api).back().message.find("\"a b\", \"c.d\" lose"),
            std::string::npos);
  EXPECT_EQ(DeviantArtAdapter::cleanTag("\u00e9t\u00e9_2024!"), "\u00e9t\u00e9_2024");

  v.artwork = ArtworkDetails{.maturity = ArtworkMaturity::mature, .aiGenerated = true};
  const auto plan = adapter.buildHandoff(v, api);
  ASSERT_TRUE(plan.has_value());
  EXPECT_TRUE(plan->steps.ends_with(
      "5. Copy the **Tags** into the tags field.\n6. Turn on **Mature content** and choose "
      "**Moderate**.\n7. Turn on **Created using AI tools**.\n8. Keep **NoAI** on (it asks AI "
      "datasets to leave the work out).\n9. Press **Submit**."))
      << plan->steps;
  EXPECT_EQ(plan->webAddress, deviantart.url() + "/studio?new=1");
  EXPECT_EQ(plan->appPackage, "com.deviantart.android.damobile");
  EXPECT_EQ(plan->method, HandoffMethod::shareSheet);
}

}  // namespace
}  // namespace tolvara
