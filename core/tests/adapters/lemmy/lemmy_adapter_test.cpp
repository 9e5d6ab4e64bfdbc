#include "adapters/lemmy/lemmy_adapter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "lemmy_fixture.h"
#include "model/post_variant.h"
#include "support/test_fixtures.h"

namespace tolvara {
namespace {

class LemmyAdapterTest : public LemmyFixture {
 protected:
  ConnectResult signIn(FormValues extra = {}) {
    FormValues values{{"instance", lemmy.url()}, {"username", "alice"}, {"password", "pa ss "}};
    for (const auto& [key, value] : extra) values[key] = value;
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi, values, *context);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& signedIn) {
    auto context = makeContext();
    return adapter.publish(variant, signedIn.account, signedIn.secrets, *context);
  }

  static PostVariant post(const std::string& title, const std::string& text = "Body text") {
    PostVariant v;
    v.title = title;
    v.text = text;
    v.postId = "post-1";
    return v;
  }

  MediaAttachment png(const std::string& id, const std::string& alt) {
    files[id] = "\x89PNG-bytes";
    return MediaAttachment{.id = id, .mimeType = "image/png", .sizeBytes = 10, .altText = alt};
  }

  static bool hasIssue(const std::vector<ValidationIssue>& issues, const std::string& code) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const ValidationIssue& i) { return i.code == code; });
  }

  LemmyAdapter adapter;
};

TEST_F(LemmyAdapterTest, SignInKeepsTheTokenAndTheDefaultCommunity) {
  lemmy.totp = "123456";
  lemmy.site["all_languages"] = Json::array(
      {{{"id", 0}, {"code", "und"}}, {{"id", 37}, {"code", "EN"}}, {{"id", 38}, {"code", "de"}}});
  lemmy.site["discussion_languages"] = Json::array({37});
  const ConnectResult result =
      signIn({{"totp", " 123 456 "}, {"community", "!Technology@127.0.0.1"}});
  EXPECT_EQ(lemmy.logins.back()["totp_2fa_token"], "123456");
  EXPECT_EQ(result.account.id, "lemmy:alice@127.0.0.1:" + lemmy.url().substr(17));
  EXPECT_EQ(result.account.displayName, "Alice (127.0.0.1)");
  EXPECT_EQ(result.account.handle, "@alice@127.0.0.1");
  const Json& config = result.account.config;
  EXPECT_EQ(config["instance"], lemmy.url());
  EXPECT_EQ(config["personId"], 7);
  EXPECT_EQ(config["siteName"], "Fake Lemmy");
  EXPECT_EQ(config["languages"], (Json{{"en", 37}}));
  EXPECT_EQ(config["community"], "technology");
  EXPECT_EQ(config["communityId"], 12);
  EXPECT_EQ(config["communityTitle"], "T technology");
  EXPECT_EQ(result.secrets.at("access_token"), kLemmyJwt);
  EXPECT_TRUE(result.secrets.contains("expires_at"));
  EXPECT_FALSE(result.secrets.contains("password"));
  auto read = adapter.readSignIn(result.account, result.secrets, nullptr);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->isValid);

  // A token without an end is stored without one and gives no sign-in read.
  const std::string endless = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2ln";
  OAuthTokens tokens;
  tokens.accessToken = endless;
  EXPECT_EQ(adapter.readSignIn(result.account, tokens.toSecrets(), nullptr), std::nullopt);

  // A remote default community is resolved with the new token.
  lemmy.totp.reset();
  const ConnectResult remote = signIn({{"community", "https://lemmy.ml/c/memes"}});
  EXPECT_EQ(remote.account.config["community"], "memes@lemmy.ml");
  EXPECT_EQ(remote.account.config["communityId"], 55);
  for (const auto& line : logs) EXPECT_EQ(line.find(kLemmyJwt), std::string::npos) << line;
}

TEST_F(LemmyAdapterTest, SignInFailuresNameTheFieldToFix) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  };
  const auto refuse = [this](int status, Json body) {
    lemmy.overrides["/api/v3/user/login"] = [=](const httplib::Request&) {
      return std::optional<FakeLemmy::Answer>(FakeLemmy::Answer{status, body});
    };
  };
  const Json site = lemmy.site;
  const std::vector<Case> cases = {
      {"wrong password",
       [] {},
       {{"password", "nope"}},
       "Wrong username/email or password.",
       "password"},
      {"two-factor needed",
       [this] { lemmy.totp = "1"; },
       {},
       "This account uses two-factor authentication. Enter the current 6-digit code.",
       "totp"},
      {"empty password", [] {}, {{"password", ""}}, "Enter your Lemmy password", "password"},
      {"piefed",
       [&, this] { refuse(404, Json::object()), lemmy.piefed = true; },
       {},
       "127.0.0.1 runs PieFed, which TOLVARA does not support yet. Use the hand-off option or a "
       "Lemmy account.",
       std::nullopt},
      {"no lemmy",
       [&] { refuse(404, Json::object()); },
       {},
       "127.0.0.1 does not offer the Lemmy API. Mbin, Kbin and PieFed servers are not supported "
       "yet.",
       std::nullopt},
      {"server error",
       [&] {
         refuse(503, Json{{"error", "db"}});
       },
       {},
       "127.0.0.1 refused the login (HTTP 503, db).",
       std::nullopt},
      {"email without a person",
       [this] {
         lemmy.user = "alice@example.org";
         lemmy.site.erase("my_user");
       },
       {{"username", "alice@example.org"}},
       "Logged in, but the instance did not say who you are. Use your username instead of your "
       "email.",
       "username"},
      {"unknown community",
       [] {},
       {{"community", "!nothere"}},
       "127.0.0.1 cannot find the community !nothere@127.0.0.1. Check the spelling.",
       "community"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lemmy.overrides.clear();
    lemmy.totp.reset();
    lemmy.piefed = false;
    lemmy.user = "alice";
    lemmy.site = site;
    c.arrange();
    try {
      (void)signIn(c.values);
      ADD_FAILURE() << "connected";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.field(), c.field);
    }
  }
}

TEST_F(LemmyAdapterTest, PublishesLinksAndImagesToTheRightCommunity) {
  const ConnectResult signedIn = signIn({{"community", "technology"}});
  lemmy.lookups.clear();

  // A link with an image: the image goes on top of the body, no alt text field.
  PostVariant both = post("Two\nlines", "Hello");
  both.link = " https://example.org/a ";
  both.media = {png("m1", "A [cat]")};
  both.extra = Json{{"community", "!TECHNOLOGY@127.0.0.1"}};
  const PublishResult first = publish(both, signedIn);
  ASSERT_TRUE(first.success) << first.error->message;
  EXPECT_EQ(first.remoteId, "1001");
  EXPECT_EQ(first.remoteUrl, lemmy.url() + "/post/1001");
  EXPECT_TRUE(lemmy.lookups.empty()) << "the stored id is reused";
  const Json& sent = lemmy.posts.back();
  EXPECT_EQ(sent["name"], "Two lines");
  EXPECT_EQ(sent["community_id"], 12);
  EXPECT_EQ(sent["url"], "https://example.org/a");
  EXPECT_EQ(sent["body"], "![A  cat](" + lemmy.url() + "/pictrs/image/f1.png)\n\nHello");
  EXPECT_FALSE(sent.contains("alt_text"));
  EXPECT_EQ(sent["nsfw"], false);

  // Only an image: its address is the post's URL and its alt text goes along.
  PostVariant image = post("Just a picture", "");
  image.media = {png("m2", "  A dog  ")};
  image.sensitive = true;
  image.extra = Json{{"community", "memes@lemmy.ml"}};
  ASSERT_TRUE(publish(image, signedIn).success);
  EXPECT_EQ(lemmy.posts.back()["url"], lemmy.url() + "/pictrs/image/f2.png");
  EXPECT_EQ(lemmy.posts.back()["alt_text"], "A dog");
  EXPECT_EQ(lemmy.posts.back()["community_id"], 55);
  EXPECT_EQ(lemmy.posts.back()["nsfw"], true);
  EXPECT_FALSE(lemmy.posts.back().contains("body"));
  EXPECT_EQ(lemmy.lookups.back(), "resolve !memes@lemmy.ml");
}

TEST_F(LemmyAdapterTest, ALanguageTheCommunityRefusesIsDroppedOnce) {
  ConnectResult signedIn = signIn({{"community", "technology"}});
  signedIn.account.config["languages"] = Json{{"pt", 40}};
  int tries = 0;
  lemmy.overrides["/api/v3/post"] = [&](const httplib::Request& request) {
    ++tries;
    if (Json::parse(request.body).contains("language_id")) {
      return std::optional<FakeLemmy::Answer>(
          FakeLemmy::Answer{400, Json{{"error", "language_not_allowed"}}});
    }
    return std::optional<FakeLemmy::Answer>();
  };
  PostVariant v = post("Olá mundo");
  v.language = "PT_br";
  const PublishResult result = publish(v, signedIn);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(tries, 2);
  EXPECT_FALSE(lemmy.posts.back().contains("language_id"));
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "info: Community does not allow language 40; posting without a language"),
            logs.end());
}

TEST_F(LemmyAdapterTest, RefusedAndLostPostsAreReportedNeverRepeated) {
  const ConnectResult signedIn = signIn({{"community", "technology"}});
  struct Case {
    std::string name;
    PostVariant variant;
    PublishErrorKind kind;
    std::string message;
  };
  PostVariant noCommunity = post("A title");
  ConnectResult bare = signIn();
  const std::vector<Case> cases = {
      {"short title", post("Hi"), PublishErrorKind::validation,
       "Lemmy posts need a title of at least 3 characters"},
      {"bad community",
       [&] {
         PostVariant v = post("A title");
         v.extra = Json{{"community", "no such thing"}};
         return v;
       }(),
       PublishErrorKind::validation,
       "\"no such thing\" is not a Lemmy community (write it as !name@instance)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PublishResult result = publish(c.variant, signedIn);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->message, c.message);
  }
  const PublishResult none = publish(noCommunity, bare);
  EXPECT_EQ(none.error->kind, PublishErrorKind::configuration);

  // A signed-out token is an auth error asking to reconnect.
  ConnectResult stale = signedIn;
  stale.secrets["access_token"] = "eyJ.stale.token";
  const PublishResult signedOut = publish(post("A title"), stale);
  EXPECT_EQ(signedOut.error->kind, PublishErrorKind::auth);
  EXPECT_FALSE(signedOut.error->retryable);

  // The post was made but its answer was lost: unconfirmed, and sent only once.
  lemmy.posts.clear();
  lemmy.dropPostAnswers = true;
  httpTimeout = std::chrono::milliseconds(400);
  const PublishResult lost = publish(post("A title"), signedIn);
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown) << lost.error->message;
  EXPECT_FALSE(lost.error->retryable);
  EXPECT_EQ(lemmy.posts.size(), 1u);
  for (const auto& line : logs) EXPECT_EQ(line.find(kLemmyJwt), std::string::npos) << line;
}

TEST_F(LemmyAdapterTest, APostMadeWithoutAUsableIdIsUnconfirmedNeverRepeated) {
  const ConnectResult signedIn = signIn({{"community", "technology"}});
  struct Case {
    const char* name;
    std::optional<Json> id;  // nothing: the answer has no id at all
  };
  const std::vector<Case> cases = {
      {"a path", Json("12/../x")},
      {"dot dot", Json("..")},
      {"a slash", Json("a/b")},
      {"a text", Json("1001")},
      {"a fraction", Json(12.5)},
      {"negative", Json(-3)},
      {"zero", Json(0)},
      {"huge", Json(1e300)},
      {"a flag", Json(true)},
      {"an object", Json::object()},
      {"null", Json()},
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lemmy.posts.clear();
    // The instance makes the post and names it with the case's id.
    lemmy.overrides["/api/v3/post"] = [&](const httplib::Request& request) {
      lemmy.posts.push_back(Json::parse(request.body));
      Json post{{"name", "made"}};
      if (c.id) post["id"] = *c.id;
      return std::optional<FakeLemmy::Answer>(
          FakeLemmy::Answer{200, Json{{"post_view", {{"post", post}}}}});
    };
    const PublishResult result = publish(post("A title"), signedIn);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(result.error->message,
              "TOLVARA could not confirm this. Check Lemmy before retrying.");
    EXPECT_EQ(result.remoteId, std::nullopt);
    EXPECT_EQ(lemmy.posts.size(), 1u);
  }
}

TEST_F(LemmyAdapterTest, ARetryPostsTheImageAnEarlierAttemptUploaded) {
  const ConnectResult signedIn = signIn({{"community", "technology"}});
  lemmy.overrides["/api/v3/post"] = [](const httplib::Request&) {
    return std::optional<FakeLemmy::Answer>(
        FakeLemmy::Answer{400, Json{{"error", "rate_limit_error"}}});
  };
  PostVariant image = post("Just a picture", "");
  image.media = {png("m1", "A dog")};
  ASSERT_FALSE(publish(image, signedIn).success);
  ASSERT_EQ(lemmy.uploadNames.size(), 1u);

  // The retry links the image already on the instance: no orphaned copy, no second upload.
  lemmy.overrides.clear();
  const PublishResult retried = publish(image, signedIn);
  ASSERT_TRUE(retried.success) << retried.error->message;
  EXPECT_EQ(lemmy.uploadNames.size(), 1u);
  EXPECT_EQ(lemmy.posts.back()["url"], lemmy.url() + "/pictrs/image/f1.png");
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "info: m1 reached 127.0.0.1 in an earlier attempt; using it as it is"),
            logs.end());

  // Once posted, the post's uploads are forgotten: publishing it again uploads afresh.
  ASSERT_TRUE(publish(image, signedIn).success);
  EXPECT_EQ(lemmy.uploadNames.size(), 2u);
  EXPECT_EQ(lemmy.posts.back()["url"], lemmy.url() + "/pictrs/image/f2.png");
}

TEST_F(LemmyAdapterTest, AVideoMadeFromSoundMustKeepItsSound) {
  const ConnectResult signedIn = signIn({{"community", "technology"}});
  const auto readFixture = [](const std::string& name) {
    std::ifstream in(testing::testFixtures() / "audio" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto soundVideo = [&](const std::string& fixture) {
    files["v1"] = readFixture(fixture);
    PostVariant v = post("Listen to this");
    v.media = {MediaAttachment{.id = "v1",
                               .mimeType = "video/mp4",
                               .sizeBytes = static_cast<std::int64_t>(files["v1"].size()),
                               .generated = true,
                               .renderParameters = Json{{"kind", "audioVideo"}}}};
    return v;
  };
  ASSERT_FALSE(readFixture("video_silent.mp4").empty());

  // The instance kept the sound: the uploaded address is the post's URL.
  const PublishResult kept = publish(soundVideo("video_with_sound.mp4"), signedIn);
  ASSERT_TRUE(kept.success) << kept.error->message;
  EXPECT_EQ(lemmy.posts.back()["url"], lemmy.url() + "/pictrs/image/f1.png");
  EXPECT_TRUE(lemmy.deleteTargets.empty());

  // It cannot be read back: no answer, so the upload stands.
  lemmy.serveImages = false;
  ASSERT_TRUE(publish(soundVideo("video_silent.mp4"), signedIn).success);
  EXPECT_EQ(lemmy.posts.back()["url"], lemmy.url() + "/pictrs/image/f2.png");
  lemmy.serveImages = true;

  // The instance made it silent: the upload is deleted, and without a media host it fails.
  const std::size_t postsBefore = lemmy.posts.size();
  const PublishResult silent = publish(soundVideo("video_silent.mp4"), signedIn);
  ASSERT_FALSE(silent.success);
  EXPECT_EQ(silent.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(silent.error->message,
            "127.0.0.1 removes the sound from uploaded videos, so the track would not play "
            "there. Set up a media host in Settings > Media hosting, and TOLVARA links the video "
            "with its sound instead.");
  EXPECT_EQ(lemmy.deleteTargets,
            (std::vector<std::string>{"/pictrs/image/delete/del-f3.png/f3.png"}));
  EXPECT_EQ(lemmy.posts.size(), postsBefore);
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "warn: 127.0.0.1 removed the sound from the uploaded video"),
            logs.end());
}

TEST_F(LemmyAdapterTest, ChecksNameWhatToFix) {
  ConnectedAccount api{.platformId = "lemmy", .tier = PlatformTier::openApi};
  ConnectedAccount handoff{.platformId = "lemmy", .tier = PlatformTier::handoff};
  PostVariant v = post("Hi\nthere");
  v.link = "ftp://example.org/file";
  EXPECT_TRUE(hasIssue(adapter.validate(v, api), "title.newline"));
  EXPECT_TRUE(hasIssue(adapter.validate(v, api), "link.invalid"));
  EXPECT_TRUE(hasIssue(adapter.validate(v, api), "lemmy.community_required"));
  EXPECT_TRUE(hasIssue(adapter.validate(v, handoff), "lemmy.community_on_page"));
  EXPECT_TRUE(hasIssue(adapter.validate(post("Hi"), api), "title.too_short"));
  v.link = "magnet:?xt=urn:btih:abc";
  v.extra = Json{{"communityId", 5}};
  EXPECT_FALSE(hasIssue(adapter.validate(v, api), "link.invalid"));
  EXPECT_FALSE(hasIssue(adapter.validate(v, api), "lemmy.community_required"));
}

TEST_F(LemmyAdapterTest, HandOffFillsTheCreatePostPage) {
  ConnectedAccount account{.platformId = "lemmy", .tier = PlatformTier::handoff};
  account.config = Json{{"instance", "https://lemmy.world"},
                        {"host", "lemmy.world"},
                        {"community", "technology"},
                        {"communityId", 12}};
  PostVariant v = post("A title", "Short body");
  v.link = "https://example.org";
  v.extra = Json{{"community", "!Technology@lemmy.world"}};
  const HandoffPlan plan = *adapter.buildHandoff(v, account);
  EXPECT_EQ(plan.webAddress,
            "https://lemmy.world/create_post?title=A%20title&url=https%3A%2F%2Fexample.org&body="
            "Short%20body&communityId=12");
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens **Create post** on lemmy.world with the title, link and text filled "
            "in (log in there if asked).\n2. Check everything and press **Create**.");
  EXPECT_EQ(plan.clipboardText, "A title\n\nhttps://example.org\n\nShort body");

  // Too long for the address: the body waits on the clipboard; another community is chosen.
  v.text = std::string(3000, 'x');
  v.extra = Json{{"community", "memes@lemmy.ml"}};
  const HandoffPlan longer = *adapter.buildHandoff(v, account);
  EXPECT_EQ(longer.webAddress->find("body="), std::string::npos);
  EXPECT_EQ(longer.steps,
            "1. TOLVARA opens **Create post** on lemmy.world with the title, link filled in (log "
            "in there if asked).\n2. Choose the community memes@lemmy.ml.\n3. Paste the text "
            "into the body (it is on the clipboard).\n4. Check everything and press **Create**.");
}

TEST_F(LemmyAdapterTest, DisconnectLogsTheTokenOut) {
  const ConnectResult signedIn = signIn();
  int logouts = 0;
  lemmy.overrides["/api/v3/user/logout"] = [&](const httplib::Request& request) {
    ++logouts;
    EXPECT_EQ(request.get_header_value("Authorization"), "Bearer " + kLemmyJwt);
    return std::optional<FakeLemmy::Answer>(FakeLemmy::Answer{500, Json{{"error", kLemmyJwt}}});
  };
  auto context = makeContext();
  adapter.disconnect(signedIn.account, signedIn.secrets, *context);
  EXPECT_EQ(logouts, 1);
  for (const auto& line : logs) EXPECT_EQ(line.find(kLemmyJwt), std::string::npos) << line;
}

}  // namespace
}  // namespace tolvara
