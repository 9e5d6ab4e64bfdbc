#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/tumblr/tumblr_fixture.h"

namespace tolvara {
namespace {

class TumblrSignInTest : public TumblrFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }

  FormValues keys(const std::string& blog = "") {
    return {{"consumerKey", "tumblr-consumer-key"},
            {"consumerSecret", "tumblr-secret-key-0123456789"},
            {"oauthToken", " tumblr-oauth-token-0123456789 "},
            {"oauthTokenSecret", "tumblr-token-secret-0123456789"},
            {"blog", blog}};
  }

  FormValues browser(const std::string& redirect = "") {
    return {{"consumerKey", "tumblr-consumer-key"},
            {"consumerSecret", "tumblr-secret-key-0123456789"},
            {"redirectUri", redirect}};
  }

  // The message and field of the connect failure, or "no failure".
  std::pair<std::string, std::string> refusal(const FormValues& values) {
    try {
      (void)connect(values);
    } catch (const ConnectException& failure) {
      return {failure.message(), failure.field().value_or("")};
    }
    return {"no failure", ""};
  }
};

TEST_F(TumblrSignInTest, FormValuesTheUserCanFixAreNamed) {
  FormValues onlyToken = keys();
  onlyToken["oauthTokenSecret"] = "";
  FormValues onlySecret = keys();
  onlySecret["oauthToken"] = " ";
  FormValues noKey = keys();
  noKey["consumerKey"] = "";
  const std::vector<std::pair<FormValues, std::pair<std::string, std::string>>> cases{
      {noKey, {"Enter the OAuth Consumer Key of your Tumblr app", "consumerKey"}},
      {{{"consumerKey", "k"}}, {"Enter the Secret Key of your Tumblr app", "consumerSecret"}},
      {onlyToken,
       {"Paste the OAuth Token Secret too, or clear the Token to sign in with the browser",
        "oauthTokenSecret"}},
      {onlySecret,
       {"Paste the OAuth Token too, or clear the Token Secret to sign in with the browser",
        "oauthToken"}},
      {browser("localhost:52771"),
       {"The redirect URI must be a full address such as http://localhost:52771/callback",
        "redirectUri"}},
  };
  for (const auto& [values, expected] : cases) EXPECT_EQ(refusal(values), expected);
  EXPECT_TRUE(broker->opened.empty());  // a half-filled key pair never starts a browser sign-in
}

TEST_F(TumblrSignInTest, KeysConnectTheChosenBlog) {
  const ConnectResult result = connect(keys());
  EXPECT_EQ(server.signatureFailures(), 0);
  // No blog typed: the primary one, although it is listed second.
  EXPECT_EQ(result.account.id, "tumblr:t:uuid-main");
  EXPECT_EQ(result.account.displayName, "mainblog");  // titled like its name
  EXPECT_EQ(result.account.handle, "mainblog");
  EXPECT_EQ(result.account.profileUrl, "https://mainblog.tumblr.com/");
  EXPECT_EQ(result.account.avatarUrl, server.base() + "/v2/blog/mainblog/avatar/128");
  EXPECT_EQ(result.account.config,
            Json::parse(R"({"consumerKey":"tumblr-consumer-key","blogName":"mainblog",
                "blogUuid":"t:uuid-main","blogUrl":"https://mainblog.tumblr.com/",
                "userName":"alice","blogNames":["artblog","mainblog"],"authMode":"oauth1"})"));
  EXPECT_EQ(result.secrets.at("oauth1_token"), "tumblr-oauth-token-0123456789");
  EXPECT_FALSE(result.secrets.contains("access_token"));

  for (const std::string typed : {"https://artblog.tumblr.com/", "https://www.tumblr.com/artblog",
                                  "@ArtBlog", "t:uuid-art"}) {
    FormValues values = keys(typed);
    values["blog"] = typed;
    const ConnectResult art = connect(values);
    EXPECT_EQ(art.account.id, "tumblr:t:uuid-art") << typed;
    EXPECT_EQ(art.account.displayName, "Art by Alice (artblog)") << typed;
  }
  EXPECT_EQ(refusal(keys("nope")),
            std::make_pair(std::string("You have no blog called \"nope\". Your blogs: artblog, "
                                       "mainblog"),
                           std::string("blog")));
}

TEST_F(TumblrSignInTest, UnusableBlogListsStopWithAClearMessage) {
  server.configure(
      [](testing::FakeTumblrConfig& config) { config.userInfo["user"]["blogs"] = Json::array(); });
  EXPECT_EQ(refusal(keys()).first, "Your Tumblr account has no blogs to post to");

  for (const char* key : {"uuid", "url", "title"}) {
    server.configure([key](testing::FakeTumblrConfig& config) {
      config.userInfo["user"]["blogs"] =
          Json::array({Json{{"name", "mainblog"}, {"primary", true}, {key, 42}}});
    });
    const auto [message, field] = refusal(keys());
    EXPECT_NE(message.find("Tumblr sent the blog mainblog without a readable"), std::string::npos)
        << key << ": " << message;
  }

  // Names and ids go into the blog's addresses and the paths of requests: a blog whose name
  // would move them elsewhere is left out, an id that would is refused, an address is dropped.
  server.configure([](testing::FakeTumblrConfig& config) {
    config.userInfo["user"]["blogs"] = Json::array(
        {Json{{"name", "evil.example/x?"}, {"uuid", "t:uuid-evil"}, {"primary", true}},
         Json{{"name", "mainblog"}, {"uuid", "t:uuid-main"}, {"url", "javascript:alert(1)"}}});
  });
  const ConnectResult kept = connect(keys());
  EXPECT_EQ(kept.account.id, "tumblr:t:uuid-main");
  EXPECT_EQ(kept.account.config["blogNames"], Json::array({"mainblog"}));
  EXPECT_EQ(kept.account.profileUrl, "https://mainblog.tumblr.com/");
  EXPECT_FALSE(kept.account.config.contains("blogUrl"));
  for (const char* uuid : {"../t:x", "t:a/b", "t:x?y=1"}) {
    server.configure([uuid](testing::FakeTumblrConfig& config) {
      config.userInfo["user"]["blogs"] =
          Json::array({Json{{"name", "mainblog"}, {"primary", true}, {"uuid", uuid}}});
    });
    EXPECT_EQ(refusal(keys()).first,
              "Tumblr sent the blog mainblog without a readable uuid. Try again later.")
        << uuid;
  }

  server.configure([](testing::FakeTumblrConfig& config) { config.consumerKey = "other"; });
  const auto [message, field] = refusal(keys());
  EXPECT_EQ(message.rfind("Tumblr did not accept the keys. Tumblr said: \"Unauthorized: You must "
                          "be authenticated\". The OAuth Token",
                          0),
            0u)
      << message;
}

TEST_F(TumblrSignInTest, BrowserSignInRenewsWithRotatingRefreshTokens) {
  const ConnectResult result = connect(browser());
  ASSERT_EQ(broker->opened.size(), 1u);
  // The loopback address chosen for the user is asked for as localhost.
  EXPECT_NE(broker->opened[0].find("redirect_uri=http%3A%2F%2Flocalhost%3A52771%2Fcallback"),
            std::string::npos)
      << broker->opened[0];
  EXPECT_NE(broker->opened[0].find("scope=basic+write+offline_access"), std::string::npos)
      << broker->opened[0];
  EXPECT_EQ(broker->opened[0].find("code_challenge"), std::string::npos);
  EXPECT_EQ(result.account.config.at("authMode"), "oauth2");
  EXPECT_EQ(result.account.config.at("redirectUri"), "http://localhost:52771/callback");
  EXPECT_EQ(result.secrets.at("consumer_secret"), "tumblr-secret-key-0123456789");
  const std::string firstRefresh = result.secrets.at("refresh_token");
  EXPECT_TRUE(adapter.rotatesRefreshTokensFor(result.account).value_or(false));

  auto context = makeContext();
  EXPECT_EQ(adapter.refreshSecrets(result.account, result.secrets, *context), std::nullopt);
  clock.advance(std::chrono::minutes(45));
  const auto renewed = adapter.refreshSecrets(result.account, result.secrets, *context);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->at("refresh_token"), firstRefresh);
  EXPECT_EQ(renewed->at("consumer_secret"), "tumblr-secret-key-0123456789");
  ASSERT_TRUE(publish(post("after renewal"), {result.account, *renewed}).success);

  // The old refresh token ended with the renewal.
  try {
    (void)adapter.refreshSecrets(result.account, result.secrets, *context);
    FAIL() << "the replaced refresh token still worked";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
  }
  const std::string all = everything();
  for (const std::string& secret :
       {firstRefresh, renewed->at("refresh_token"), renewed->at("access_token"),
        std::string("tumblr-secret-key-0123456789")}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

TEST_F(TumblrSignInTest, ATypedRedirectIsUsedAsTypedAndRefusalsAreExplained) {
  EXPECT_THROW((void)connect(browser("http://127.0.0.1:52771/callback")), AuthCancelled);
  ASSERT_EQ(broker->opened.size(), 1u);
  EXPECT_NE(broker->opened[0].find("redirect_uri=http%3A%2F%2F127.0.0.1%3A52771%2Fcallback"),
            std::string::npos);

  FormValues wrongSecret = browser();
  wrongSecret["consumerSecret"] = "wrong";
  EXPECT_EQ(refusal(wrongSecret).first,
            "Tumblr did not accept the Consumer Key / Secret Key. Copy both again from "
            "www.tumblr.com/oauth/apps. Tumblr said: \"invalid_client: Client authentication "
            "failed\".");

  broker->tamper = [](std::string landed) {
    return "http://localhost:52771/callback?error=access_denied&state=" +
           landed.substr(landed.find("state=") + 6);
  };
  EXPECT_EQ(refusal(browser()).first, "You did not allow TOLVARA to access Tumblr.");
}

TEST_F(TumblrSignInTest, HandOffNeedsNoNetwork) {
  const ConnectResult named = connect({{"displayName", "  My art  "}}, PlatformTier::handoff);
  EXPECT_EQ(named.account.displayName, "My art");
  EXPECT_EQ(named.account.id.rfind("tumblr:handoff:", 0), 0u);
  EXPECT_TRUE(named.secrets.empty());
  EXPECT_EQ(connect({}, PlatformTier::handoff).account.displayName, "Tumblr (hand-off)");
  EXPECT_TRUE(server.requests().empty());
  const PublishResult refused = publish(post("x"), named);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::unsupported);
}

}  // namespace
}  // namespace tolvara
