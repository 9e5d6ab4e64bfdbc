#include "adapters/lemmy/lemmy_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lemmy_fixture.h"

namespace tolvara {
namespace {

using std::chrono::seconds;

HttpFailure lemmyAnswer(int status, const Json& body,
                        std::map<std::string, std::string> headers = {}) {
  return HttpFailure(TolvaraResponse{.statusCode = status,
                                     .headers = std::move(headers),
                                     .bodyBytes = body.dump(),
                                     .url = "https://lemmy.example/api/v3/post"});
}

TEST(LemmyApiTest, InstanceAddressesKeepSchemeHostAndPortOnly) {
  struct Case {
    std::string input;
    std::optional<std::string> instance;  // nothing: refused
    std::string message{};
  };
  const std::vector<Case> cases = {
      {"lemmy.world", "https://lemmy.world"},
      {"  https://Lemmy.World/c/technology?x=1 ", "https://lemmy.world"},
      {"@alice@Beehaw.org", "https://beehaw.org"},
      {"alice@lemmy.ml", "https://lemmy.ml"},
      {"https://lemmy.example:8443", "https://lemmy.example:8443"},
      {"http://localhost:8536", "http://localhost:8536"},
      {"http://127.0.0.1:9/x", "http://127.0.0.1:9"},
      {"http://lemmy.world", std::nullopt, "Use an https:// address for your instance"},
      {"", std::nullopt, "Enter your instance, e.g. lemmy.world"},
      {"ftp://lemmy.world", std::nullopt, "\"ftp://lemmy.world\" is not a valid instance address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.instance) {
      EXPECT_EQ(parseLemmyInstance(c.input), *c.instance);
      continue;
    }
    try {
      (void)parseLemmyInstance(c.input);
      ADD_FAILURE() << "accepted";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.field(), "instance");
    }
  }
}

TEST(LemmyApiTest, CommunitySpellingsMeetInOneForm) {
  struct Case {
    std::string input;
    std::optional<std::string> reference;
  };
  const std::vector<Case> cases = {
      {"!Technology@LEMMY.world", "technology"},
      {"technology", "technology"},
      {"c/technology", "technology"},
      {"/c/Technology", "technology"},
      {"https://lemmy.world/c/technology", "technology"},
      {"!memes@Lemmy.ML", "memes@lemmy.ml"},
      {"m/memes@lemmy.ml", "memes@lemmy.ml"},
      {"https://lemmy.ml/c/memes", "memes@lemmy.ml"},
      {"https://lemmy.world/c/memes@lemmy.ml", "memes@lemmy.ml"},
      {"!rust@example.org:8443", "rust@example.org:8443"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://lemmy.world/u/alice", std::nullopt},
      {"https://lemmy.world/c/", std::nullopt},
      {"tech news", std::nullopt},
      {"tech@evil.org/path", std::nullopt},
      {"café", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalizeLemmyCommunity(c.input, "Lemmy.World"), c.reference);
  }
}

TEST(LemmyApiTest, RefusalsBecomeFriendlyErrors) {
  struct Case {
    int status;
    Json body;
    PublishErrorKind kind;
    std::string message;
    bool retryable = false;
    bool notAllowed = false;
  };
  const std::vector<Case> cases = {
      {400, Json{{"error", "rate_limit_error"}}, PublishErrorKind::quota,
       "Lemmy post: Your instance is rate limiting posts (by default 6 posts per 10 minutes)",
       true},
      {429, Json::object(), PublishErrorKind::quota, "Lemmy post: rate limited", true},
      {401, Json{{"error", "not_logged_in"}}, PublishErrorKind::auth,
       "Lemmy post: The stored login was signed out (password change or logout). Reconnect the "
       "account"},
      {400, Json{{"error", "email_not_verified"}}, PublishErrorKind::auth,
       "Lemmy post: Verify your email address on your instance first", false, true},
      {400, Json{{"error", "missing_totp_token"}}, PublishErrorKind::auth,
       "Lemmy post: missing_totp_token"},
      {400, Json{{"error", "site_ban"}}, PublishErrorKind::platform,
       "Lemmy post: Your account is banned on this instance"},
      {400, Json{{"error", "invalid_url"}, {"message", "bad scheme"}}, PublishErrorKind::validation,
       "Lemmy post: Lemmy refused the link (bad scheme)"},
      {400, Json{{"error", "alt_text_length_overflow"}}, PublishErrorKind::validation,
       "Lemmy post: alt_text_length_overflow"},
      {413, Json::object(), PublishErrorKind::validation,
       "Lemmy post: the file is larger than your instance accepts"},
      {404, Json::object(), PublishErrorKind::platform,
       "Lemmy post: endpoint not found; is this a Lemmy instance?"},
      {400, Json{{"error", "something_new"}}, PublishErrorKind::validation,
       "Lemmy post: something_new"},
      {403, Json{{"msg", "forbidden here"}}, PublishErrorKind::auth, "Lemmy post: forbidden here",
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const PublishError error = lemmyPublishError(lemmyAnswer(c.status, c.body), "Lemmy post");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    EXPECT_EQ(error.statusCode, c.status);
  }
  const PublishError later =
      lemmyPublishError(lemmyAnswer(429, Json::object(), {{"retry-after", "30"}}), "Lemmy post");
  EXPECT_EQ(later.retryAfter, std::chrono::microseconds(seconds(30)));
  EXPECT_EQ(lemmyPublishError(lemmyAnswer(429, Json::object()), "x").retryAfter, std::nullopt);
  // A server error without a code keeps the generic wording.
  const HttpFailure server = lemmyAnswer(502, Json{{"message", "upstream"}});
  EXPECT_EQ(lemmyPublishError(server, "Lemmy post"), server.toPublishError());
}

class LemmyClientTest : public LemmyFixture {};

TEST_F(LemmyClientTest, SignsInAndLooksUpCommunitiesWithTheToken) {
  lemmy.totp = "123456";
  auto context = makeContext();
  const LemmyApi anonymous(*context, lemmy.url());
  EXPECT_EQ(anonymous.login("alice", "pa ss ", "123456").value("jwt", ""), kLemmyJwt);
  EXPECT_EQ(lemmy.logins.back()["stay_logged_in"], true);
  lemmy.totp.reset();
  (void)anonymous.login("alice", "pa ss ", "");
  EXPECT_FALSE(lemmy.logins.back().contains("totp_2fa_token"));

  EXPECT_EQ(anonymous.getCommunity("technology")["id"], 12);
  // Resolving needs a login; the instance refuses it without one.
  EXPECT_THROW((void)anonymous.resolveCommunity("memes@lemmy.ml"), HttpFailure);
  const LemmyApi api(*context, lemmy.url(), kLemmyJwt);
  EXPECT_EQ(api.resolveCommunity("memes@lemmy.ml")["id"], 55);
  EXPECT_EQ(lemmy.lookups.back(), "resolve !memes@lemmy.ml");
  // A lookup without a community object is an unexpected answer, not a crash.
  lemmy.overrides["/api/v3/community"] = [](const httplib::Request&) {
    return FakeLemmy::Answer{200, Json{{"community_view", {{"community", {{"id", "x"}}}}}}};
  };
  try {
    api.guard("Community lookup", [&] { return api.getCommunity("technology"); });
    ADD_FAILURE() << "no failure";
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::platform);
    EXPECT_EQ(e.error().message, "Community lookup: unexpected response");
  }
  EXPECT_NO_THROW(api.logout());
}

TEST_F(LemmyClientTest, UploadsToPictrsAndDeletesWithEncodedSegments) {
  auto context = makeContext();
  const LemmyApi api(*context, lemmy.url(), kLemmyJwt);
  const LemmyUpload upload = api.uploadMedia("PNGDATA", "image/png", "cat.png");
  EXPECT_EQ(upload.url, lemmy.url() + "/pictrs/image/f1.png");
  EXPECT_EQ(upload.file, "f1.png");
  EXPECT_EQ(upload.deleteToken, "del-f1.png");
  EXPECT_EQ(lemmy.uploadNames, (std::vector<std::string>{"cat.png image/png"}));

  EXPECT_TRUE(api.deleteUpload(*upload.deleteToken, *upload.file));
  // Server-given segments cannot climb out of the delete path or add a query.
  EXPECT_TRUE(api.deleteUpload("../../api/v3/user/logout?x=", "a b/c#d"));
  EXPECT_EQ(lemmy.deleteTargets,
            (std::vector<std::string>{
                "/pictrs/image/delete/del-f1.png/f1.png",
                "/pictrs/image/delete/..%2F..%2Fapi%2Fv3%2Fuser%2Flogout%3Fx%3D/a%20b%2Fc%23d"}));
  // Without the token the store refuses; that is a false, never an exception.
  const LemmyApi anonymous(*context, lemmy.url());
  EXPECT_FALSE(anonymous.deleteUpload("t", "f"));
  EXPECT_FALSE(LemmyApi(*context, "http://127.0.0.1:1", kLemmyJwt).deleteUpload("t", "f"));

  // An image_url answer (newer instances) is taken as it is.
  lemmy.overrides["/pictrs/image"] = [](const httplib::Request&) {
    return FakeLemmy::Answer{200, Json{{"image_url", "https://cdn.example/i/x.webp"}}};
  };
  const LemmyUpload direct = api.uploadMedia("x", "image/webp", "x.webp");
  EXPECT_EQ(direct.url, "https://cdn.example/i/x.webp");
  EXPECT_EQ(direct.deleteToken, std::nullopt);
  lemmy.overrides["/pictrs/image"] = [](const httplib::Request&) {
    return FakeLemmy::Answer{200, Json{{"msg", "too_large"}, {"files", Json::array()}}};
  };
  try {
    (void)api.uploadMedia("x", "image/png", "x.png");
    ADD_FAILURE() << "accepted";
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::validation);
    EXPECT_EQ(e.error().message, "Your instance did not accept the image (too_large)");
    EXPECT_FALSE(e.error().retryable);
  }
}

TEST_F(LemmyClientTest, TheTokenNeverReachesAnErrorOrALogLine) {
  // A hostile or careless instance echoes the token back in its refusals.
  const Json echo{{"error", "unknown_thing"}, {"message", "bad token " + kLemmyJwt}};
  lemmy.overrides["/api/v3/post"] = [&](const httplib::Request&) {
    return FakeLemmy::Answer{400, echo};
  };
  lemmy.overrides["/pictrs/image"] = [&](const httplib::Request&) {
    return FakeLemmy::Answer{200, Json{{"msg", "no " + kLemmyJwt}}};
  };
  auto context = makeContext();
  const LemmyApi api(*context, lemmy.url(), kLemmyJwt);
  std::vector<PublishError> errors;
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { (void)api.guard("Lemmy post", [&] { return api.post("post", Json::object()); }); },
           [&] {
             (void)api.guard("Lemmy image upload",
                             [&] { return api.uploadMedia("x", "image/png", "x.png"); });
           }}) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const AdapterException& e) {
      errors.push_back(e.error());
    }
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message, "Lemmy post: unknown_thing (bad token ***)");
  EXPECT_EQ(errors[1].message, "Your instance did not accept the image (no ***)");
  for (const auto& error : errors) {
    EXPECT_EQ(error.toJson().dump().find(kLemmyJwt), std::string::npos) << error.toJson().dump();
  }
  for (const auto& line : logs) EXPECT_EQ(line.find(kLemmyJwt), std::string::npos) << line;
}

TEST_F(LemmyClientTest, TransportFailuresAreRetryableNetworkErrors) {
  auto context = makeContext();
  const LemmyApi api(*context, "http://127.0.0.1:1", kLemmyJwt);
  try {
    (void)api.guard("Lemmy post", [&] { return api.post("post", Json::object()); });
    ADD_FAILURE() << "no failure";
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::network);
    EXPECT_EQ(e.error().message, "Lemmy post: network error");
    EXPECT_TRUE(e.error().retryable);
  }
}

}  // namespace
}  // namespace tolvara
