// What the real site is not needed for: the Admin API key and its tokens, the wording of
// Ghost's failures, sign-in mistakes, the bodies of posts against a fake that checks every
// token, a schedule time that passes while files upload, a create whose answer is lost, a
// refused sound cover, withdrawing held posts, and the checks and hand-off plans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/ghost_adapter.h"
#include "adapters/blogs_a/ghost_api.h"
#include "adapters/blogs_a/ghost_checks.h"
#include "adapters/blogs_a/ghost_handoff.h"
#include "handoff/handoff_plan.h"
#include "model/article_document.h"
#include "support/local_server.h"
#include "support/manual_clock.h"
#include "util/base64.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kKeyId = "64F0a1b2c3d4e5f6a7b8c9d0";
constexpr const char* kSecret = "1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988";

std::string adminKey() {
  return std::string(kKeyId) + ":" + kSecret;
}

TEST(GhostAdminKeys, ParseTheIdAndLowerTheSecret) {
  const GhostAdminKey key = GhostAdminKey::parse("  64F0ab:A1B2c3  ");
  EXPECT_EQ(key.id(), "64F0ab");
  EXPECT_EQ(key.secret(), "a1b2c3");
  EXPECT_EQ(key.stored(), "64F0ab:a1b2c3");

  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"", "expected id:secret"},
           {"64f0a1b2c3d4", "expected id:secret"},  // a Content API key
           {":a1b2", "expected id:secret"},
           {"64f0:", "expected id:secret"},
           {"64f0:a1b", "id and secret must be hexadecimal"},  // odd number of digits
           {"64g0:a1b2", "id and secret must be hexadecimal"},
           {"64f0:a1b2:c3d4", "id and secret must be hexadecimal"},
           {"64f0:a1 b2", "id and secret must be hexadecimal"},
       }) {
    SCOPED_TRACE(c.text);
    try {
      (void)GhostAdminKey::parse(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const GhostKeyFormatError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(GhostAdminKeys, SignTheTokenGhostChecks) {
  // Made independently (Python's hmac over the hex-decoded secret) for 10.9 s after the epoch.
  const std::string expected =
      "eyJhbGciOiJIUzI1NiIsImtpZCI6IjY0RjBhMWIyYzNkNGU1ZjZhN2I4YzlkMCIsInR5cCI6IkpXVCJ9."
      "eyJpYXQiOjEwLCJleHAiOjMxMCwiYXVkIjoiL2FkbWluLyJ9."
      "nuuluPtGvgPGqI2Cqom4G2VZyz2O--506kvCKxa2jgE";
  const Timestamp at{std::chrono::milliseconds(10900)};
  EXPECT_EQ(GhostAdminKey::parse(adminKey()).token(at), expected);
  // An upper-case secret signs as its lower-case form.
  std::string upper = kSecret;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(GhostAdminKey::parse(std::string(kKeyId) + ":" + upper).token(at), expected);
}

TEST(GhostAdminKeys, AMalformedKeyOnTheFormFailsOnItsField) {
  try {
    (void)parseGhostKeyForConnect("45a9ae926f258ae2f9a23bcbcb");
    ADD_FAILURE() << "parsed";
  } catch (const ConnectException& error) {
    EXPECT_EQ(error.field(), "adminKey");
    EXPECT_THAT(error.message(), ::testing::StartsWith("That is not a Ghost Admin API key."));
  }
}

HttpFailure ghostFailureOf(int status, const std::string& body,
                           const std::string& contentType = "application/json") {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  response.url = "https://admin.example/ghost/api/admin/posts/?source=html";
  response.headers["content-type"] = contentType;
  if (status == 429) response.headers["retry-after"] = "30";
  return HttpFailure(response);
}

std::string ghostErrors(const std::string& type, const std::string& message,
                        const std::string& context = "") {
  Json error{{"message", message}, {"type", type}};
  if (!context.empty()) error["context"] = context;
  return Json{{"errors", Json::array({error})}}.dump();
}

TEST(GhostFailures, AreWordedByStatusAndType) {
  struct Case {
    int status;
    std::string body;
    PublishErrorKind kind;
    std::string message;
    bool notAllowed = false;
  };
  const std::string reconnect =
      " If you deleted or regenerated the integration key, reconnect with the new one.";
  for (const Case& c : std::vector<Case>{
           {429, ghostErrors("TooManyRequestsError", "Slow down."), PublishErrorKind::quota,
            "Ghost post: Ghost is rate limiting requests: Slow down."},
           {401, ghostErrors("UnauthorizedError", "Invalid token", "Token EXPIRED"),
            PublishErrorKind::auth,
            "Ghost post: Ghost rejected the Admin API key: Invalid token Token EXPIRED. Make sure "
            "this device's clock is correct." +
                reconnect},
           {401, ghostErrors("UnauthorizedError", "Unknown Admin API Key"), PublishErrorKind::auth,
            "Ghost post: Ghost rejected the Admin API key: Unknown Admin API Key." + reconnect},
           {401, "", PublishErrorKind::auth,
            "Ghost post: Ghost rejected the Admin API key." + reconnect},
           {500, ghostErrors("TokenExpiredError", "jwt expired"), PublishErrorKind::auth,
            "Ghost post: Ghost rejected the Admin API key: jwt expired. Make sure this device's "
            "clock is correct." +
                reconnect},
           {403, ghostErrors("NoPermissionError", "Not allowed."), PublishErrorKind::auth,
            "Ghost post: this Admin API key is not allowed to do that: Not allowed.", true},
           {404, "<html>Not found</html>", PublishErrorKind::configuration,
            "Ghost post: admin.example has no Ghost Admin API at /ghost/api/admin/posts/. "
            "Reconnect with the API URL shown on the integration page."},
           // Ghost's own type wins over a server error.
           {500, ghostErrors("NotFoundError", "Gone."), PublishErrorKind::configuration,
            "Ghost post: admin.example has no Ghost Admin API at /ghost/api/admin/posts/: Gone. "
            "Reconnect with the API URL shown on the integration page."},
           {413, "", PublishErrorKind::validation,
            "Ghost post: the file is too large for this Ghost site"},
           {422, ghostErrors("ValidationError", "Title too long.", "Max 255."),
            PublishErrorKind::validation, "Ghost post: Title too long. Max 255."},
           {415, ghostErrors("UnsupportedMediaTypeError", "Bad type."),
            PublishErrorKind::validation, "Ghost post: Bad type."},
           // An error list that starts with a text is no error body.
           {502, R"({"errors":["boom",{"message":"no"}]})", PublishErrorKind::network,
            "Ghost post: HTTP 502 from admin.example"},
       }) {
    SCOPED_TRACE(c.body);
    const PublishError error = mapGhostFailure(ghostFailureOf(c.status, c.body), "Ghost post");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_THAT(error.message, ::testing::StartsWith(c.message));
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    EXPECT_EQ(error.retryable, c.status == 429 || c.status == 502);
    if (c.kind == PublishErrorKind::configuration) {
      EXPECT_EQ(error.statusCode, std::nullopt);
      EXPECT_EQ(error.raw, std::nullopt);
    }
  }
  const PublishError limited = mapGhostFailure(ghostFailureOf(429, "{}"), "Ghost post");
  EXPECT_EQ(limited.retryAfter, std::chrono::seconds(30));
  EXPECT_EQ(limited.statusCode, 429);
  EXPECT_EQ(limited.raw, "{}");
}

// True for a token that Ghost would take from this key: right id, audience, lifetime and
// signature.
bool ghostTokenValid(const std::string& authorization) {
  if (!authorization.starts_with("Ghost ")) return false;
  const std::string token = authorization.substr(6);
  const std::size_t first = token.find('.');
  const std::size_t second = token.find('.', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const auto header = base64UrlDecode(token.substr(0, first));
  const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
  if (!header || !payload) return false;
  const Json h = Json::parse(*header, nullptr, false);
  const Json p = Json::parse(*payload, nullptr, false);
  std::string secret;
  for (std::size_t i = 0; i < std::string(kSecret).size(); i += 2) {
    secret.push_back(static_cast<char>(std::stoi(std::string(kSecret).substr(i, 2), nullptr, 16)));
  }
  const std::string signature =
      base64UrlEncodeUnpadded(hmacSha256(secret, token.substr(0, second)));
  return h.value("alg", "") == "HS256" && h.value("kid", "") == kKeyId &&
         p.value("aud", "") == "/admin/" && p.value("exp", 0) - p.value("iat", 0) == 300 &&
         signature == token.substr(second + 1);
}

// A Ghost Admin API that checks the version header and every token, records what it is sent
// and answers as Ghost does.
class FakeGhost {
 public:
  explicit FakeGhost(testing::ManualClock* clock = nullptr) {
    auto& s = http_.server();
    const std::string admin = "/ghost/api/admin/";
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requests.push_back(req.method + " " + req.path);
      if (req.get_header_value("Accept-Version") != "v5.0") {
        res.status = 400;
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.path != "/ghost/api/admin/site/" &&
          !ghostTokenValid(req.get_header_value("Authorization"))) {
        res.status = 401;
        // Some proxies in front of Ghost echo the refused credential back.
        const std::string context =
            echoRefusals ? "Token " + req.get_header_value("Authorization") + " was refused" : "";
        res.set_content(echoRefusals ? ghostErrors("UnauthorizedError", "Invalid token", context)
                                     : ghostErrors("UnauthorizedError", "Invalid token"),
                        "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(admin + "site/", [this](const httplib::Request&, httplib::Response& res) {
      res.status = siteStatus;
      res.set_content(siteBody, siteBody.starts_with("<") ? "text/html" : "application/json");
    });
    s.Get(admin + "posts/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"posts":[],"meta":{}})", "application/json");
    });
    s.Post(admin + "images/upload/", [this, clock](const httplib::Request& req,
                                                   httplib::Response& res) {
      // Uploads take time: a schedule close ahead may pass meanwhile.
      if (clock) clock->advance(uploadTakes);
      const std::string ref = req.get_file_value("ref").content;
      {
        std::lock_guard lock(mutex_);
        const auto file = req.get_file_value("file");
        uploads.push_back(req.get_file_value("purpose").content + " " + ref + " " +
                          file.content_type + (file.content == kTinyGif ? "" : " (damaged)"));
      }
      res.set_content(
          Json{{"images", Json::array({{{"url", "https://blog.example/content/images/" + ref},
                                        {"ref", ref}}})}}
              .dump(),
          "application/json");
    });
    s.Post(admin + "media/upload/", [this](const httplib::Request& req, httplib::Response& res) {
      const bool withCover = req.has_file("thumbnail");
      {
        std::lock_guard lock(mutex_);
        uploads.push_back(std::string("media ") + req.get_file_value("ref").content +
                          (withCover ? " +cover" : ""));
      }
      if (withCover && coverRefusal != 0) {
        res.status = coverRefusal;
        res.set_content(ghostErrors("ValidationError", "Bad thumbnail"), "application/json");
        return;
      }
      Json stored{{"url", "https://blog.example/content/media/song.mp3"}};
      stored["thumbnail_url"] =
          withCover ? Json("https://blog.example/content/media/song_thumb.jpg") : Json();
      res.set_content(Json{{"media", Json::array({stored})}}.dump(), "application/json");
    });
    s.Post(admin + "posts/", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        sent = Json::parse(req.body).at("posts").at(0);
        query = req.params.size() == 1 && req.get_param_value("source") == "html";
      }
      ++posts;
      if (holdCreate) http_.stopping().waitOpen(std::chrono::seconds(5));
      Json created{{"id", "64f0aa11"},
                   {"status", answerStatus.empty() ? sent.value("status", "") : answerStatus},
                   {"url", "https://blog.example/hello/"}};
      created["published_at"] =
          answerPublishedAt.empty() ? sent.value("published_at", "") : answerPublishedAt;
      res.status = 201;
      res.set_content(Json{{"posts", Json::array({created})}}.dump(), "application/json");
    });
    s.Delete(R"(/ghost/api/admin/posts/([0-9a-fA-F]+)/)", [this](const httplib::Request&,
                                                                 httplib::Response& res) {
      res.status = deleteStatus;
      if (deleteStatus == 404) {
        if (deleteHtml) {
          res.set_content("<html>Not found</html>", "text/html");
        } else {
          res.set_content(ghostErrors("NotFoundError", "Post not found."), "application/json");
        }
      }
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }
  std::vector<std::string> requestList() const {
    std::lock_guard lock(mutex_);
    return requests;
  }
  std::vector<std::string> uploadList() const {
    std::lock_guard lock(mutex_);
    return uploads;
  }
  Json sentPost() const {
    std::lock_guard lock(mutex_);
    return sent;
  }

  int siteStatus = 200;
  std::string siteBody =
      R"({"site":{"title":"Fake Ghost","url":"https://blog.example/","version":"5.130",)"
      R"("icon":"https://blog.example/icon.png","logo":"https://blog.example/logo.png"}})";
  std::chrono::microseconds uploadTakes{0};
  int coverRefusal = 0;
  int deleteStatus = 204;
  bool deleteHtml = false;
  std::string answerStatus;
  std::string answerPublishedAt;
  std::atomic<int> posts{0};
  std::atomic<bool> holdCreate{false};
  bool query = false;
  bool echoRefusals = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests;
  std::vector<std::string> uploads;
  Json sent;
  testing::LocalHttpServer http_;
};

class GhostWithFake : public BlogsFixture {
 protected:
  GhostWithFake() { networkName = "Ghost"; }

  ConnectResult connect(const FormValues& values) {
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi, values, *context);
  }
  ConnectResult connected() {
    return connect({{"apiUrl", site.site() + "/ghost/"}, {"adminKey", adminKey()}});
  }
  PublishResult publish(const PostVariant& variant, Clock clock = systemClock) {
    const ConnectResult account = connected();
    auto context = makeContext(nullptr, std::move(clock));
    return adapter.publish(variant, account.account, account.secrets, *context);
  }
  // A sound file with tags and a cover.
  MediaAttachment song() {
    files["song"] = "ID3 sound bytes";
    MediaAttachment m;
    m.id = "song";
    m.path = "/media/song.mp3";
    m.mimeType = "audio/mpeg";
    m.fileName = "song.mp3";
    m.sizeBytes = 15;
    m.audioTags = AudioTags{};
    m.audioTags->artist = "Ada";
    m.audioTags->title = "Tide";
    return m;
  }

  testing::ManualClock clock{Timestamp{std::chrono::hours(24 * 365 * 56)}};
  FakeGhost site{&clock};
  GhostAdapter adapter{GhostAdapterSettings{
      .audioCover = [](const MediaAttachment&, AdapterContext&) -> std::optional<HttpFilePart> {
        return HttpFilePart{.field = "thumbnail",
                            .bytes = kTinyGif,
                            .filename = "cover.gif",
                            .contentType = "image/gif"};
      }}};
};

TEST_F(GhostWithFake, ConnectsWithTheKeyAndStoresWhatPublishingNeeds) {
  const ConnectResult result = connect({{"apiUrl", site.site() + "/ghost/"},
                                        {"adminKey", std::string(kKeyId) + ":" +
                                                         "1F2E3D4C5B6A7988"
                                                         "1F2E3D4C5B6A7988"
                                                         "1F2E3D4C5B6A7988"
                                                         "1F2E3D4C5B6A7988"},
                                        {"defaultStatus", " draft "}});
  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.id, "ghost:127.0.0.1:" + std::string(kKeyId));
  EXPECT_EQ(account.displayName, "Fake Ghost");
  EXPECT_EQ(account.handle, "blog.example");
  EXPECT_EQ(account.avatarUrl, "https://blog.example/icon.png");
  EXPECT_EQ(account.profileUrl, "https://blog.example/");
  EXPECT_EQ(account.config, (Json{{"apiUrl", site.site()},
                                  {"site", "https://blog.example/"},
                                  {"siteTitle", "Fake Ghost"},
                                  {"keyId", kKeyId},
                                  {"version", "5.130"},
                                  {"defaultStatus", "draft"}}));
  // The id as pasted, the secret in lower case.
  EXPECT_EQ(result.secrets, (AccountSecrets{{"admin_api_key", adminKey()}}));
  EXPECT_EQ(site.requestList(), (std::vector<std::string>{"GET /ghost/api/admin/site/",
                                                          "GET /ghost/api/admin/posts/"}));
  // Another value for the default status is left out.
  const ConnectResult other =
      connect({{"apiUrl", site.site()}, {"adminKey", adminKey()}, {"defaultStatus", "scheduled"}});
  EXPECT_FALSE(other.account.config.contains("defaultStatus"));
  EXPECT_EQ(other.account.id, account.id);
}

TEST_F(GhostWithFake, SignInMistakesAreShownOnTheirFields) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    FormValues values;
    std::optional<std::string> field;
    std::string message;
  };
  const std::string wrongKey = std::string(kKeyId) + ":" + std::string(64, 'a');
  for (const Case& c : std::vector<Case>{
           {"content key",
            [] {},
            {{"apiUrl", site.site()}, {"adminKey", "45a9ae926f258ae2f9"}},
            "adminKey",
            "That is not a Ghost Admin API key."},
           {"html site",
            [this] { site.siteBody = "<html>Hi</html>"; },
            {{"apiUrl", site.site()}, {"adminKey", adminKey()}},
            "apiUrl",
            "127.0.0.1 does not look like a Ghost site."},
           {"no api",
            [this] {
              site.siteStatus = 404;
              site.siteBody = "{}";
            },
            {{"apiUrl", site.site()}, {"adminKey", adminKey()}},
            "apiUrl",
            "127.0.0.1 has no Ghost Admin API. Copy the API URL exactly as shown on the "
            "integration page."},
           {"server error",
            [this] {
              site.siteStatus = 503;
              site.siteBody = "{}";
            },
            {{"apiUrl", site.site()}, {"adminKey", adminKey()}},
            "apiUrl",
            "127.0.0.1 answered HTTP 503. Check the API URL and try again."},
           {"wrong key",
            [] {},
            {{"apiUrl", site.site()}, {"adminKey", wrongKey}},
            "adminKey",
            "Ghost rejected the Admin API key (Invalid token). Copy the Admin API key again (not "
            "the Content API key) and check that this device's clock is correct."},
       }) {
    SCOPED_TRACE(c.name);
    FakeGhost fresh;
    site.siteStatus = 200;
    site.siteBody = fresh.siteBody;
    c.arrange();
    const auto before = site.requestList().size();
    try {
      (void)connect(c.values);
      ADD_FAILURE() << "connected";
    } catch (const ConnectException& error) {
      EXPECT_EQ(error.field(), c.field);
      EXPECT_THAT(error.message(), ::testing::StartsWith(c.message));
    }
    if (c.name == "content key") {
      EXPECT_EQ(site.requestList().size(), before);
    }
  }
  // The secret of a refused key is nowhere in what the user or the log sees.
  for (const auto& line : logs) EXPECT_THAT(line, Not(HasSubstr(std::string(64, 'a'))));
  for (const auto& line : progress) EXPECT_THAT(line, Not(HasSubstr(std::string(64, 'a'))));
}

TEST_F(GhostWithFake, AWrongStoredKeyFailsThePublishWithoutShowingTheSecret) {
  ConnectResult account = connected();
  account.secrets["admin_api_key"] = std::string(kKeyId) + ":" + std::string(64, 'b');
  auto context = makeContext();
  const PublishResult result =
      adapter.publish(post("Title", "Body"), account.account, account.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  EXPECT_THAT(result.error->message, HasSubstr("Ghost rejected the Admin API key: Invalid token."));
  EXPECT_THAT(result.error->message, Not(HasSubstr(std::string(64, 'b'))));
  EXPECT_THAT(result.error->raw.value_or(""), Not(HasSubstr(std::string(64, 'b'))));
  // Nor is the token made from it (it opens the site for five minutes).
  for (const auto& line : logs) {
    EXPECT_THAT(line, Not(HasSubstr(std::string(64, 'b'))));
    EXPECT_THAT(line, Not(HasSubstr("eyJ")));
  }
  EXPECT_THAT(result.error->message, Not(HasSubstr("eyJ")));
  EXPECT_EQ(site.requestList().back(), "POST /ghost/api/admin/posts/");
  const auto sent = site.requestList().size();

  account.secrets["admin_api_key"] = "not a key";
  const PublishResult unusable =
      adapter.publish(post("Title", "Body"), account.account, account.secrets, *context);
  EXPECT_EQ(unusable.error->message, "No valid Ghost Admin API key stored; reconnect the account");
  EXPECT_EQ(site.requestList().size(), sent);
}

TEST_F(GhostWithFake, ARefusalEchoingTheAdminTokenKeepsItOutOfTheStoredError) {
  ConnectResult account = connected();
  account.secrets["admin_api_key"] = std::string(kKeyId) + ":" + std::string(64, 'b');
  site.echoRefusals = true;
  auto context = makeContext();
  const PublishResult result =
      adapter.publish(post("Title", "Body"), account.account, account.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  // The token is a JWT ("eyJ..."): neither the stored error nor the copied details hold it.
  const std::string stored = result.toJson().dump();
  EXPECT_THAT(stored, Not(HasSubstr("eyJ")));
  EXPECT_THAT(stored, HasSubstr("Token *** was refused"));
}

TEST_F(GhostWithFake, PicturesAndSoundMakeTheFeatureImageFiguresAndAudioCards) {
  PostVariant variant = post("Two photos", "Hello https://example.org");
  variant.media = {gif("first", " Front "), gif("second", "Back"), song()};
  variant.tags = {"travel", "2024"};
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, "64f0aa11");
  EXPECT_EQ(result.remoteUrl, "https://blog.example/hello/");
  EXPECT_TRUE(site.query);
  EXPECT_EQ(site.uploadList(),
            (std::vector<std::string>{"image first.gif image/gif", "image second.gif image/gif",
                                      "media Ada - Tide.mp3 +cover"}));

  const Json sent = site.sentPost();
  EXPECT_EQ(sent.value("status", ""), "published");
  EXPECT_EQ(sent.value("visibility", ""), "public");
  EXPECT_FALSE(sent.contains("published_at"));
  EXPECT_EQ(sent.at("tags"), (Json::array({{{"name", "travel"}}, {{"name", "2024"}}})));
  EXPECT_EQ(sent.value("feature_image", ""), "https://blog.example/content/images/first.gif");
  EXPECT_EQ(sent.value("feature_image_alt", ""), "Front");
  const std::string html = sent.value("html", "");
  EXPECT_THAT(html, Not(HasSubstr("first.gif")));
  EXPECT_THAT(html, HasSubstr("<a href=\"https://example.org\">"));
  EXPECT_THAT(html, HasSubstr("class=\"kg-card kg-image-card\""));
  EXPECT_THAT(html, HasSubstr("\n\n<!--kg-card-begin: html-->\n<figure class=\"kg-card "
                              "kg-audio-card\"><img class=\"kg-audio-thumbnail\" "
                              "src=\"https://blog.example/content/media/song_thumb.jpg\""));
  EXPECT_TRUE(
      html.ends_with("<figcaption>Ada – Tide</figcaption></figure>\n"
                     "<!--kg-card-end: html-->"));
  EXPECT_LT(html.find("second.gif"), html.find("kg-audio-card"));
}

TEST_F(GhostWithFake, PicturesBoundToParagraphsFollowTheirWords) {
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\nDay two\n\nRain.");
  variant.media = {gif("first", "One"), gif("second", "Two"), gif("third", "Three")};
  variant.paragraphMedia = {{0, {"first"}}, {1, {"second"}}, {3, {"third"}}};
  ASSERT_TRUE(publish(variant).success);
  const Json sent = site.sentPost();
  EXPECT_EQ(sent.value("feature_image", ""), "https://blog.example/content/images/first.gif");
  const auto figure = [](const std::string& file, const std::string& alt) {
    return "<figure class=\"kg-card kg-image-card\"><img "
           "src=\"https://blog.example/content/images/" +
           file + "\" alt=\"" + alt + "\"/></figure>";
  };
  EXPECT_EQ(sent.value("html", ""),
            "<p>Day one</p>\n\n<p>We walked.</p>\n\n" + figure("second.gif", "Two") +
                "\n\n<p>Day two</p>\n\n<p>Rain.</p>\n\n" + figure("third.gif", "Three"));
}

// A document made into a thread goes out as one post with the document's headings and lists.
TEST_F(GhostWithFake, ADocumentsHeadingsAndListsStayInTheBody) {
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\n\u2022 bread\n\u2022 tea");
  variant.media = {gif("first", "One"), gif("second", "Two")};
  variant.paragraphMedia = {{1, {"second"}}};
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "\u2022 bread\n\u2022 tea", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(site.sentPost().value("html", ""),
            "<h2>Day one</h2>\n\n<p>We walked.</p>\n\n<figure class=\"kg-card kg-image-card\"><img "
            "src=\"https://blog.example/content/images/second.gif\" alt=\"Two\"/></figure>\n\n"
            "<ul>\n<li>bread</li>\n<li>tea</li>\n</ul>");
  variant.paragraphMedia.clear();
  variant.media.clear();
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(site.sentPost().value("html", ""),
            "<h2>Day one</h2>\n\n<p>We walked.</p>\n\n<ul>\n<li>bread</li>\n<li>tea</li>\n</ul>");
}

TEST_F(GhostWithFake, OptionsShapeTheBodyAndTheFields) {
  PostVariant variant = post("Options", "Text");
  variant.media = {gif("first"), song()};
  variant.visibility = Visibility::unlisted;
  variant.extra = {{"ghostHtmlCard", true},      {"featuredImage", false},
                   {"ghostVisibility", "tiers"}, {"excerpt", "Short"},
                   {"slug", "my-slug"},          {"canonicalUrl", "https://first.example/post"}};
  ASSERT_TRUE(publish(variant).success);
  const Json sent = site.sentPost();
  EXPECT_FALSE(sent.contains("feature_image"));
  EXPECT_EQ(sent.value("visibility", ""), "tiers");
  EXPECT_EQ(sent.value("custom_excerpt", ""), "Short");
  EXPECT_EQ(sent.value("slug", ""), "my-slug");
  EXPECT_EQ(sent.value("canonical_url", ""), "https://first.example/post");
  const std::string html = sent.value("html", "");
  // One card around everything; the audio card inside is not wrapped again.
  EXPECT_TRUE(html.starts_with("<!--kg-card-begin: html-->\n<p>Text</p>"));
  EXPECT_TRUE(html.ends_with("</figure>\n<!--kg-card-end: html-->"));
  EXPECT_EQ(html.find("kg-card-begin", 5), std::string::npos);
  EXPECT_THAT(html, HasSubstr("first.gif"));

  // Without the option, unlisted is public and followers-only is for members.
  variant.extra = Json::object();
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(site.sentPost().value("visibility", ""), "public");
  variant.visibility = Visibility::followers;
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(site.sentPost().value("visibility", ""), "members");
}

TEST_F(GhostWithFake, AnArticleGivesItsCoverExcerptAndSlug) {
  PostVariant variant = post("Article", "");
  variant.media = {gif("cover", "Cover alt"), gif("inline")};
  ArticleDocument article;
  article.blocks = {
      ArticleParagraph{.id = "p1", .spans = {ArticleSpan{.text = "Body of the article"}}},
      ArticleImage{.id = "i1", .media = ArticleMediaRef{.mediaId = "inline"}}};
  article.cover = ArticleMediaRef{.mediaId = "cover", .caption = "On the shore"};
  article.subtitle = " A subtitle ";
  article.slug = "article-slug";
  variant.article = article;
  ASSERT_TRUE(publish(variant).success);
  const Json sent = site.sentPost();
  EXPECT_EQ(sent.value("feature_image", ""), "https://blog.example/content/images/cover.gif");
  EXPECT_EQ(sent.value("feature_image_alt", ""), "Cover alt");
  EXPECT_EQ(sent.value("feature_image_caption", ""), "On the shore");
  EXPECT_EQ(sent.value("custom_excerpt", ""), "A subtitle");
  EXPECT_EQ(sent.value("slug", ""), "article-slug");
  EXPECT_THAT(sent.value("html", ""), HasSubstr("Body of the article"));
  EXPECT_THAT(sent.value("html", ""), HasSubstr("inline.gif"));
}

TEST_F(GhostWithFake, SchedulesAreHeldByTheSiteWhileTheyAreAhead) {
  const Timestamp due = clock.now() + std::chrono::hours(2) + std::chrono::microseconds(1500);
  PostVariant variant = post("Later", "Text");
  variant.scheduledAt = due;
  const PublishResult held = publish(variant, clock.clock());
  ASSERT_TRUE(held.success);
  EXPECT_EQ(held.scheduledFor, due);
  EXPECT_EQ(site.sentPost().value("status", ""), "scheduled");
  EXPECT_EQ(site.sentPost().value("published_at", ""),
            formatTimestamp(std::chrono::floor<std::chrono::milliseconds>(due)));
  EXPECT_THAT(site.sentPost().value("published_at", ""), ::testing::EndsWith(".001Z"));

  variant.extra = {{"status", "draft"}};
  ASSERT_TRUE(publish(variant, clock.clock()).success);
  EXPECT_EQ(site.sentPost().value("status", ""), "draft");
  EXPECT_FALSE(site.sentPost().contains("published_at"));
}

TEST_F(GhostWithFake, AScheduleThatPassesDuringTheUploadsIsPublishedAtOnce) {
  PostVariant variant = post("Due now", "Text");
  variant.media = {gif("photo")};
  variant.scheduledAt = clock.now() + std::chrono::seconds(30);
  site.uploadTakes = std::chrono::minutes(1);
  // Ahead when checked, so it passes the checks as a scheduled post.
  const ConnectResult account = connected();
  EXPECT_EQ(ghostStatus(variant, account.account, clock.now()), "scheduled");

  const PublishResult result = publish(variant, clock.clock());
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_FALSE(result.scheduledFor.has_value());
  EXPECT_EQ(site.sentPost().value("status", ""), "published");
  EXPECT_FALSE(site.sentPost().contains("published_at"));
  EXPECT_TRUE(logged("has passed; publishing now"));
}

TEST_F(GhostWithFake, TheAnswerDecidesWhetherThePostIsHeld) {
  site.answerStatus = "scheduled";
  site.answerPublishedAt = "2030-01-02T03:04:05.000Z";
  const PublishResult held = publish(post("Title", "Body"));
  ASSERT_TRUE(held.success);
  EXPECT_EQ(held.scheduledFor, parseTimestamp("2030-01-02T03:04:05.000Z"));

  site.answerPublishedAt = "soon";
  const PublishResult plain = publish(post("Title", "Body"));
  ASSERT_TRUE(plain.success);
  EXPECT_FALSE(plain.scheduledFor.has_value());
}

TEST_F(GhostWithFake, ALostAnswerToTheCreateIsUnconfirmedAndNotSentAgain) {
  const ConnectResult account = connected();
  site.holdCreate = true;
  auto context = makeContext(nullptr, systemClock, std::chrono::milliseconds(700));
  const PublishResult result =
      adapter.publish(post("Title", "Body"), account.account, account.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(site.posts.load(), 1);
}

TEST_F(GhostWithFake, ARefusedCoverIsDroppedButARefusedKeyIsNot) {
  PostVariant variant = post("Song", "");
  variant.media = {song()};
  site.coverRefusal = 422;
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(site.uploadList(),
            (std::vector<std::string>{"media Ada - Tide.mp3 +cover", "media Ada - Tide.mp3"}));
  EXPECT_TRUE(
      logged("Ghost refused the upload of song.mp3 with its cover (HTTP 422); trying "
             "without the cover"));
  EXPECT_THAT(site.sentPost().value("html", ""), Not(HasSubstr("kg-audio-thumbnail")));

  site.coverRefusal = 401;
  const PublishResult refused = publish(variant);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_THAT(refused.error->message, ::testing::StartsWith("Ghost sound file upload 1/1: "));
  EXPECT_EQ(site.uploadList().size(), 3u);
}

TEST_F(GhostWithFake, RefusesWhatItCannotSendBeforeAnyUpload) {
  PostVariant untitled = post("  ", "Body");
  EXPECT_EQ(publish(untitled).error->message, "Ghost posts need a title");
  PostVariant video = post("Video", "Body");
  MediaAttachment clip = gif("clip");
  clip.mimeType = "video/mp4";
  video.media = {gif("photo"), clip};
  const PublishResult result = publish(video);
  EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
  EXPECT_TRUE(site.uploadList().empty());
  EXPECT_EQ(site.posts.load(), 0);
}

TEST_F(GhostWithFake, WithdrawsAHeldPost) {
  const ConnectResult account = connected();
  auto context = makeContext();
  auto held = [](const std::string& id) {
    return PublishResult::scheduled(id, Timestamp{std::chrono::hours(1)});
  };
  adapter.cancelScheduled(held("64f0aa11"), account.account, account.secrets, *context);
  EXPECT_TRUE(logged("Ghost post 64f0aa11 deleted"));

  site.deleteStatus = 404;
  adapter.cancelScheduled(held("64f0aa11"), account.account, account.secrets, *context);
  EXPECT_TRUE(logged("Ghost post 64f0aa11 no longer exists"));

  site.deleteHtml = true;
  try {
    adapter.cancelScheduled(held("64f0aa11"), account.account, account.secrets, *context);
    ADD_FAILURE() << "withdrawn";
  } catch (const AdapterException& error) {
    EXPECT_EQ(error.error().kind, PublishErrorKind::configuration);
    EXPECT_THAT(error.error().message, HasSubstr("has no Ghost Admin API"));
  }

  const auto before = site.requestList().size();
  try {
    adapter.cancelScheduled(held("not-an-id"), account.account, account.secrets, *context);
    ADD_FAILURE() << "withdrawn";
  } catch (const AdapterException& error) {
    EXPECT_EQ(error.error().kind, PublishErrorKind::configuration);
  }
  EXPECT_EQ(site.requestList().size(), before);
}

ConnectedAccount ghostAccount(const Json& config, PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount account;
  account.id = "ghost:test";
  account.platformId = "ghost";
  account.tier = tier;
  account.config = config;
  return account;
}

TEST(GhostChecks, FollowTheStatusScheduleAndVisibility) {
  struct Case {
    std::string name;
    Json extra;
    bool scheduled;
    Visibility visibility;
    Json config;
    std::vector<std::string> codes;
  };
  const Json none = Json::object();
  for (const Case& c : std::vector<Case>{
           {"plain", none, false, Visibility::public_, none, {}},
           {"scheduled without date",
            {{"status", "scheduled"}},
            false,
            Visibility::public_,
            none,
            {"ghost.schedule_without_date"}},
           {"draft with date",
            {{"status", "draft"}},
            true,
            Visibility::public_,
            none,
            {"ghost.cannot_schedule"}},
           {"published with date", {{"status", "published"}}, true, Visibility::public_, none, {}},
           {"account drafts",
            none,
            true,
            Visibility::public_,
            {{"defaultStatus", "draft"}},
            {"ghost.cannot_schedule"}},
           {"unknown status",
            {{"status", "live"}},
            false,
            Visibility::public_,
            none,
            {"ghost.bad_status"}},
           {"label as visibility",
            {{"ghostVisibility", "Members"}},
            false,
            Visibility::public_,
            none,
            {"ghost.bad_visibility"}},
           {"unlisted",
            {{"ghostVisibility", "members"}},
            false,
            Visibility::unlisted,
            none,
            {"ghost.unlisted"}},
           {"private", none, false, Visibility::private_, none, {"ghost.members_only"}},
       }) {
    SCOPED_TRACE(c.name);
    PostVariant variant;
    variant.title = "T";
    variant.text = "x";
    variant.extra = c.extra;
    variant.visibility = c.visibility;
    if (c.scheduled) variant.scheduledAt = Timestamp{std::chrono::hours(1)};
    std::vector<std::string> codes;
    for (const auto& issue : ghostChecks(variant, ghostAccount(c.config))) {
      codes.push_back(issue.code);
    }
    EXPECT_EQ(codes, c.codes);
  }
  PostVariant withMedia;
  withMedia.media = {MediaAttachment{}};
  withMedia.extra = {{"status", "live"}};
  const auto handoff = ghostChecks(withMedia, ghostAccount({}, PlatformTier::handoff));
  ASSERT_EQ(handoff.size(), 1u);
  EXPECT_EQ(handoff[0].code, "ghost.handoff_media");
}

TEST(GhostHandoff, OpensTheEditorUnderTheAdminAddress) {
  PostVariant variant;
  variant.title = " Hello ";
  variant.text = "Body";
  variant.tags = {"a", "b"};
  const HandoffPlan plan = ghostHandoff(variant, ghostAccount({{"apiUrl", "https://admin.example"},
                                                               {"site", "https://blog.example"}}));
  EXPECT_EQ(plan.webAddress, "https://admin.example/ghost/#/editor/post");
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens a new post in your Ghost editor (sign in if asked).\n"
            "2. Type the title: \"Hello\".\n"
            "3. Paste the text from the clipboard into the body.\n"
            "4. Add the tags a, b in the post settings, then press **Publish**.");
  EXPECT_EQ(plan.clipboardText, "Hello\n\nBody");
  EXPECT_EQ(plan.method, HandoffMethod::manual);
  EXPECT_FALSE(plan.note.has_value());

  const HandoffPlan handoff = ghostHandoff(
      variant, ghostAccount({{"site", "https://blog.example"}}, PlatformTier::handoff));
  EXPECT_EQ(handoff.webAddress, "https://blog.example/ghost/#/editor/post");

  PostVariant bare;
  bare.text = "Only text";
  bare.media = {MediaAttachment{}};
  const HandoffPlan nowhere = ghostHandoff(bare, ghostAccount(Json::object()));
  EXPECT_FALSE(nowhere.webAddress.has_value());
  EXPECT_EQ(nowhere.clipboardText, "Only text");
  EXPECT_EQ(nowhere.steps,
            "1. Open your Ghost admin and start a new post.\n"
            "2. Paste the text from the clipboard into the body.\n"
            "3. Add your images (+ button, or the feature image above the title).\n"
            "4. Press **Publish**.");
  EXPECT_TRUE(nowhere.note.has_value());
}

TEST_F(GhostWithFake, HandOffAccountsNeedNoNetwork) {
  auto context = makeContext();
  const ConnectResult result =
      adapter.connect(PlatformTier::handoff, {{"site", "https://blog.example/ghost/"}}, *context);
  EXPECT_EQ(result.account.id, "ghost-handoff:blog.example");
  EXPECT_EQ(result.account.displayName, "blog.example (hand-off)");
  EXPECT_TRUE(result.secrets.empty());
  const PublishResult refused =
      adapter.publish(post("T", "B"), result.account, result.secrets, *context);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::unsupported);
  EXPECT_TRUE(site.requestList().empty());
}

TEST(GhostAudio, CardsCarryPlayerCoverAndCaption) {
  EXPECT_EQ(ghostAudioHtml("https://b/a.mp3?x=1&y=2", std::nullopt, false, std::nullopt),
            "<figure class=\"kg-card kg-audio-card\"><audio controls preload=\"metadata\" "
            "src=\"https://b/a.mp3?x=1&amp;y=2\"></audio></figure>");
  EXPECT_EQ(ghostAudioHtml("u", "A & B", true, "t"),
            "<!--kg-card-begin: html-->\n<figure class=\"kg-card kg-audio-card\"><img "
            "class=\"kg-audio-thumbnail\" src=\"t\" alt=\"A &amp; B\" loading=\"lazy\"><audio "
            "controls preload=\"metadata\" src=\"u\"></audio><figcaption>A &amp; "
            "B</figcaption></figure>\n<!--kg-card-end: html-->");
}

}  // namespace
}  // namespace tolvara
