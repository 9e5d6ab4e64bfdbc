// What the real site is not needed for: the wording of the site's failures, the choice of the
// site address during discovery, a create whose answer is lost, the browser approval, and the
// checks and hand-off plans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/wordpress_api.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "support/local_server.h"
#include "util/base64.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

HttpFailure failureOf(int status, const std::string& body, const std::string& contentType = "") {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  response.url = "https://blog.example/wp-json/wp/v2/posts";
  if (!contentType.empty()) response.headers["content-type"] = contentType;
  if (status == 429) response.headers["retry-after"] = "30";
  return HttpFailure(response);
}

TEST(WordPressFailures, AreWordedByStatusAndCode) {
  struct Case {
    int status;
    std::string body;
    std::string label;
    PublishErrorKind kind;
    std::string message;
    bool notAllowed = false;
  };
  const std::string denied = R"({"code":"rest_cannot_create","message":"Sorry."})";
  for (const Case& c : std::vector<Case>{
           {429, "{}", "WordPress post", PublishErrorKind::quota,
            "WordPress post: the site is rate limiting requests"},
           {401, R"({"code":"whatever"})", "WordPress post", PublishErrorKind::auth,
            "WordPress post: WordPress rejected the username or application password. Create a "
            "new application password and reconnect."},
           {400, R"({"code":"incorrect_password","message":"Bad."})", "WordPress post",
            PublishErrorKind::auth,
            "WordPress post: WordPress rejected the username or application password: Bad. "
            "Create a new application password and reconnect."},
           {403, R"({"code":"rest_cannot_publish"})", "WordPress post",
            PublishErrorKind::validation,
            "WordPress post: your WordPress role cannot publish posts. Send it as \"pending\" "
            "(for review) or as a draft."},
           {403, denied, "WordPress UPLOAD 1/2", PublishErrorKind::validation,
            "WordPress UPLOAD 1/2: your WordPress role cannot upload files: Sorry."},
           {403, denied, "WordPress post", PublishErrorKind::auth,
            "WordPress post: your WordPress user is not allowed to do this: Sorry. Reconnect "
            "with an Author, Editor or Administrator account.",
            true},
           {403, "<html>Blocked</html>", "WordPress post", PublishErrorKind::auth,
            "WordPress post: HTTP 403 from blog.example. A security plugin, firewall or host "
            "setting may be blocking the REST API or the Authorization header.",
            true},
           {400, R"({"code":"rest_upload_sideload_error","message":"Too big."})",
            "WordPress upload 1/1", PublishErrorKind::validation, "WordPress upload 1/1: Too big."},
           {413, "<html>too large</html>", "WordPress upload 1/1", PublishErrorKind::validation,
            "WordPress upload 1/1"},
           {404, R"({"code":"rest_no_route","message":"No route."})", "WordPress post",
            PublishErrorKind::configuration,
            "WordPress post: the WordPress REST route is missing on blog.example: No route. "
            "Reconnect the account so TOLVARA can find the API again."},
           {500, R"({"code":"db_error","message":"Down."})", "WordPress post",
            PublishErrorKind::network, "WordPress post: Down.: HTTP 500 from blog.example"},
       }) {
    const PublishError error = mapWordPressFailure(failureOf(c.status, c.body), c.label);
    SCOPED_TRACE(c.body);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_THAT(error.message, ::testing::StartsWith(c.message));
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    EXPECT_EQ(error.retryable, c.status == 429 || c.status >= 500);
  }
  const PublishError limited = mapWordPressFailure(failureOf(429, "{}"), "WordPress post");
  EXPECT_EQ(limited.retryAfter, std::chrono::seconds(30));
  EXPECT_EQ(limited.statusCode, 429);
  EXPECT_EQ(limited.raw, "{}");
}

TEST(WordPressDiscovery, OnlyTheSameOwnerMayMoveTheSiteAddress) {
  struct Case {
    std::string typed;
    std::string home;
    bool same;
  };
  for (const Case& c : std::vector<Case>{
           {"example.com", "example.com", true},
           {"example.com", "www.example.com", true},
           {"news.example.com", "blog.example.com", true},
           {"shop.example.co.uk", "www.example.co.uk", true},
           {"xyz.de", "www.xyz.de", true},
           {"example.co.uk", "other.co.uk", false},
           // Customers of one hosting service are different owners.
           {"mysite.azurewebsites.net", "evil.azurewebsites.net", false},
           {"me.github.io", "someone.github.io", false},
           {"example.com", "example.org", false},
           {"example.com", "evil-example.com", false},
           {"blog.example.com", "example.com.attacker.net", false},
           {"127.0.0.1", "localhost", false},
           {"127.0.0.1", "127.0.0.2", false},
       }) {
    EXPECT_EQ(sameSiteOwner(c.typed, c.home), c.same) << c.typed << " -> " << c.home;
  }
}

TEST(WordPressRoots, RoutesKeepTheirStyle) {
  const WordPressRoot path{"https://b.example/blog/wp-json/"};
  EXPECT_FALSE(path.queryStyle());
  EXPECT_EQ(path.route("/wp/v2/posts"), "https://b.example/blog/wp-json/wp/v2/posts");
  EXPECT_EQ(WordPressRoot{"https://b.example/wp-json"}.route("wp/v2/tags", {{"search", "a b"}}),
            "https://b.example/wp-json/wp/v2/tags?search=a+b");
  const WordPressRoot query{"https://b.example/?rest_route=/"};
  EXPECT_TRUE(query.queryStyle());
  EXPECT_EQ(query.route("wp/v2/media/7", {{"force", "true"}}),
            "https://b.example/?rest_route=%2Fwp%2Fv2%2Fmedia%2F7&force=true");
  EXPECT_EQ(WordPressApi::authorization("admin", "abcd efgh ijkl"),
            WordPressApi::authorization("admin", "abcdefghijkl"));
  EXPECT_EQ(WordPressApi::authorization("admin", "abcd efgh"),
            "Basic " + base64Encode("admin:abcdefgh"));
}

// A WordPress that answers only in the "rest_route" form, names its own home address and
// counts the posts it is sent; the post create can be held back past the client's time-out.
class FakeWordPress {
 public:
  explicit FakeWordPress(std::string password = "abcdefgh") : password_(std::move(password)) {
    auto& s = http_.server();
    s.Get("/wp-json/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>Not found</html>", "text/html");
    });
    s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string route = req.get_param_value("rest_route");
      if (route == "/") {
        res.set_content(index().dump(), "application/json");
      } else if (route == "/wp/v2/users/me") {
        if (!authorised(req)) return refuse(res);
        res.set_content(R"({"id":5,"name":"Alice","capabilities":{"edit_posts":true}})",
                        "application/json");
      } else {
        res.status = 404;
        res.set_content(R"({"code":"rest_no_route"})", "application/json");
      }
    });
    s.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return refuse(res);
      if (req.get_param_value("rest_route") != "/wp/v2/posts") {
        res.status = 404;
        return;
      }
      ++posts;
      if (holdCreate) http_.stopping().waitOpen(std::chrono::seconds(5));
      res.status = 201;
      res.set_content(R"({"id":41,"status":"publish","link":"http://x/?p=41"})",
                      "application/json");
    });
    http_.start();
  }

  std::string site(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(http_.port());
  }

  Json index() const {
    std::lock_guard lock(mutex_);
    Json out{{"name", "Fake"}, {"namespaces", {"oembed/1.0", "wp/v2"}}, {"home", home}};
    if (!approval.empty()) {
      out["authentication"] = {
          {"application-passwords", {{"endpoints", {{"authorization", approval}}}}}};
    }
    return out;
  }

  std::string home;
  std::string approval;
  std::atomic<int> posts{0};
  std::atomic<bool> holdCreate{false};

 private:
  bool authorised(const httplib::Request& req) const {
    return req.get_header_value("Authorization") == WordPressApi::authorization("alice", password_);
  }
  static void refuse(httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"code":"incorrect_password","message":"Wrong."})", "application/json");
  }

  mutable std::mutex mutex_;
  std::string password_;
  testing::LocalHttpServer http_;
};

// The browser: answers the approval page with what WordPress would redirect to.
class ApprovalBroker : public AuthBroker {
 public:
  std::string answer;
  std::vector<std::string> opened;
  std::string authorize(const std::string& url, const std::string& redirect,
                        std::chrono::seconds) override {
    opened.push_back(url);
    return redirect + answer;
  }
};

class WordPressWithFake : public BlogsFixture {
 protected:
  ConnectResult connect(FormValues values, std::shared_ptr<AuthBroker> broker = nullptr) {
    auto context = makeContext(std::move(broker));
    return adapter.connect(PlatformTier::openApi, values, *context);
  }

  FakeWordPress site;
  WordPressAdapter adapter{
      WordPressAdapterSettings{.chooseRedirect = [] { return std::string("tolvara://callback"); }}};
};

TEST_F(WordPressWithFake, FindsTheQueryStyleRootAndKeepsAHomeOnAnotherDomain) {
  site.home = "https://attacker.example:1/";
  const ConnectResult connected =
      connect({{"site", site.site("localhost")}, {"username", "alice"}, {"password", "abcd efgh"}});
  EXPECT_EQ(connected.account.config.value("site", ""), site.site("localhost"));
  EXPECT_EQ(connected.account.config.value("restBase", ""),
            site.site("localhost") + "/?rest_route=/");
  EXPECT_TRUE(logged("keeping the address you typed"));
  EXPECT_EQ(connected.account.id, "wordpress:5@localhost");
}

TEST_F(WordPressWithFake, AFailedLoginNamesTheHomeThatWasNotUsed) {
  site.home = "https://attacker.example:1/";
  try {
    (void)connect({{"site", site.site("localhost")}, {"username", "alice"}, {"password", "wrong"}});
    FAIL() << "a wrong password connected";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.field(), "password");
    EXPECT_THAT(refused.message(),
                HasSubstr("The site gives its address as https://attacker.example:1, which TOLVARA "
                          "did not use because it is not under localhost. If that is your "
                          "site, enter that address instead."));
  }
  site.home = site.site("localhost");  // the typed address itself: nothing to name
  try {
    (void)connect({{"site", site.site("localhost")}, {"username", "alice"}, {"password", "wrong"}});
    FAIL() << "a wrong password connected";
  } catch (const ConnectException& refused) {
    EXPECT_THAT(refused.message(), ::testing::Not(HasSubstr("gives its address")));
  }
}

TEST_F(WordPressWithFake, FollowsAHomeUnderTheSameDomain) {
  site.home = site.site("blog.localhost");
  const ConnectResult connected = connect(
      {{"site", site.site("www.blog.localhost")}, {"username", "alice"}, {"password", "abcdefgh"}});
  EXPECT_EQ(connected.account.config.value("site", ""), site.site("blog.localhost"));
  EXPECT_EQ(connected.account.config.value("restBase", ""),
            site.site("blog.localhost") + "/?rest_route=/");
  EXPECT_TRUE(
      logged("WordPress: using the site address blog.localhost reported by "
             "www.blog.localhost"));
}

TEST_F(WordPressWithFake, ALostAnswerToTheCreateIsUnconfirmedAndNotSentAgain) {
  const ConnectResult connected =
      connect({{"site", site.site()}, {"username", "alice"}, {"password", "abcdefgh"}});
  site.holdCreate = true;
  auto context = makeContext(nullptr, systemClock, std::chrono::milliseconds(700));
  const PublishResult result =
      adapter.publish(post("Title", "Body"), connected.account, connected.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(site.posts.load(), 1);
}

TEST_F(WordPressWithFake, TheBrowserApprovalGivesThePasswordOrTheRefusal) {
  site.approval = site.site() + "/wp-admin/authorize-application.php?lang=en";
  auto broker = std::make_shared<ApprovalBroker>();
  broker->answer = "?site_url=x&user_login=alice&password=abcd%20efgh";
  const ConnectResult connected = connect({{"site", site.site()}}, broker);
  EXPECT_EQ(connected.secrets.at("app_password"), "abcdefgh");
  ASSERT_EQ(broker->opened.size(), 1u);
  const Url opened = *Url::parse(broker->opened.front());
  const QueryParameters query = opened.queryParameters();
  EXPECT_EQ(query.at(0), (std::pair<std::string, std::string>{"lang", "en"}));
  EXPECT_EQ(query.at(1), (std::pair<std::string, std::string>{"app_name", "TOLVARA"}));
  EXPECT_EQ(query.at(3),
            (std::pair<std::string, std::string>{"success_url", "tolvara://callback"}));
  EXPECT_EQ(query.at(4), (std::pair<std::string, std::string>{"reject_url",
                                                              "tolvara://callback?success=false"}));

  broker->answer = "?success=false";
  try {
    (void)connect({{"site", site.site()}}, broker);
    FAIL() << "a refusal connected";
  } catch (const AuthCancelled& refused) {
    EXPECT_STREQ(refused.what(), "You did not approve TOLVARA on your WordPress site.");
  }
}

// Where the approval cannot return to TOLVARA, WordPress shows only the password, so the user
// name is asked for before the browser opens, not after the user approved.
TEST_F(WordPressWithFake, ApprovalWithoutAReturnAddressNeedsTheUserNameFirst) {
  site.approval = site.site() + "/wp-admin/authorize-application.php";
  WordPressAdapter onThisDevice;  // the application's own redirect choice
  auto broker = std::make_shared<ApprovalBroker>();
  broker->answer = "?code=abcd%20efgh";
  auto context = makeContext(broker);
  try {
    (void)onThisDevice.connect(PlatformTier::openApi, {{"site", site.site()}}, *context);
    FAIL() << "connected without a user name";
  } catch (const ConnectException& missing) {
    EXPECT_EQ(missing.field(), "username");
    EXPECT_EQ(missing.message(), "Enter your WordPress username together with the password.");
  }
  EXPECT_TRUE(broker->opened.empty());

  const ConnectResult connected = onThisDevice.connect(
      PlatformTier::openApi, {{"site", site.site()}, {"username", "alice"}}, *context);
  EXPECT_EQ(connected.secrets.at("app_password"), "abcdefgh");
  ASSERT_EQ(broker->opened.size(), 1u);
  const QueryParameters query = Url::parse(broker->opened.front())->queryParameters();
  EXPECT_EQ(std::count_if(query.begin(), query.end(),
                          [](const auto& p) { return p.first == "success_url"; }),
            0);
}

TEST_F(WordPressWithFake, FormMistakesAreShownOnTheirFields) {
  struct Case {
    FormValues values;
    std::string field;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{{"site", site.site()}}, "password", "does not offer Application Passwords"},
           {{{"site", site.site()}, {"password", "abcdefgh"}},
            "username",
            "Enter your WordPress username together with the application password."},
           {{{"site", site.site()}, {"username", "alice"}, {"password", "nope"}},
            "password",
            "WordPress rejected the login (incorrect_password). Application Passwords seem to "
            "be disabled"},
       }) {
    try {
      (void)connect(c.values);
      ADD_FAILURE() << "connected: " << c.message;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), c.field);
      EXPECT_THAT(refused.message(), HasSubstr(c.message));
    }
  }
}

// ---- Checks and hand-off ----

ConnectedAccount wordPressAccount(Json config) {
  ConnectedAccount account;
  account.id = "wordpress:1@blog.example";
  account.platformId = "wordpress";
  account.config = std::move(config);
  return account;
}

std::vector<std::string> codesOf(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> codes;
  for (const auto& issue : issues) codes.push_back(issue.code);
  return codes;
}

TEST(WordPressChecks, FollowTheRoleAndTheStatus) {
  WordPressAdapter adapter;
  PostVariant variant;
  variant.title = "T";
  variant.text = "x";
  variant.scheduledAt = *parseTimestamp("2030-01-01T00:00:00Z");
  variant.extra = Json{{"status", "draft"}};
  auto issues = adapter.validate(variant, wordPressAccount(Json::object()));
  ASSERT_THAT(codesOf(issues), ::testing::ElementsAre("wordpress.cannot_schedule"));
  EXPECT_EQ(issues[0].message,
            "WordPress can only hold posts that it will publish; a \"draft\" post cannot be "
            "scheduled on the site");

  variant.extra = Json::object();
  variant.media = {MediaAttachment{.id = "m", .mimeType = "image/png"}};
  variant.media[0].altText = "A picture";
  variant.visibility = Visibility::unlisted;
  issues =
      adapter.validate(variant, wordPressAccount({{"canPublish", false}, {"canUpload", false}}));
  EXPECT_THAT(codesOf(issues),
              ::testing::ElementsAre("wordpress.cannot_publish", "wordpress.cannot_upload",
                                     "wordpress.visibility", "wordpress.cannot_schedule"));
  EXPECT_THAT(issues.back().message, HasSubstr("a \"pending\" post"));

  PostVariant odd;
  odd.title = "T";
  odd.extra = Json{{"status", "trash"}};
  EXPECT_THAT(codesOf(adapter.validate(odd, wordPressAccount(Json::object()))),
              ::testing::ElementsAre("wordpress.bad_status"));
}

TEST(WordPressHandoff, OpensTheEditorOfTheSiteOrTheHostedService) {
  WordPressAdapter adapter;
  PostVariant variant;
  variant.title = "Title";
  variant.text = "Short text";
  variant.tags = {"a", "b"};
  ConnectedAccount account = wordPressAccount({{"site", "https://example.com/blog"}});
  account.tier = PlatformTier::handoff;
  HandoffPlan plan = *adapter.buildHandoff(variant, account);
  EXPECT_EQ(*plan.intentUri,
            "https://example.com/blog/wp-admin/post-new.php?post_title=Title&content=Short+text");
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_FALSE(plan.note);
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens the editor on example.com with the title and text filled in (sign "
            "in if asked).\n2. Add the tags a, b in the post settings.\n3. Check the post and "
            "press **Publish**.");
  EXPECT_EQ(*plan.clipboardText, "Title\n\nShort text");

  variant.text = std::string(6001, 'x');
  variant.media = {MediaAttachment{.id = "m", .mimeType = "image/png"}};
  plan = *adapter.buildHandoff(variant, wordPressAccount(Json::object()));
  EXPECT_EQ(*plan.intentUri, "https://wordpress.com/post/?title=Title&v=5");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_TRUE(plan.note);
  EXPECT_THAT(plan.steps, HasSubstr("2. Paste the text from the clipboard into the editor."));
  EXPECT_THAT(adapter.validate(variant, account).back().code, "wordpress.handoff_media");
}

TEST(WordPressSound, FilesGoInAnAudioBlockWithTheirTrackDetails) {
  MediaAttachment song{.id = "s", .mimeType = "audio/mpeg"};
  EXPECT_TRUE(wordPressAudioDetails(song).empty());
  song.audioTags = AudioTags{.title = "Tide", .artist = "Ana", .album = "Sea", .year = 2024};
  const Json details = wordPressAudioDetails(song);
  EXPECT_EQ(details, (Json{{"title", "Tide"},
                           {"caption", "Ana – Tide (Sea, 2024)"},
                           {"description", "Ana – Tide (Sea, 2024)"}}));
  EXPECT_EQ(wordPressAudioBlock(7, "https://b.example/a.mp3?x=1&y=2", "A & B"),
            "<!-- wp:audio {\"id\":7} -->\n<figure class=\"wp-block-audio\"><audio controls "
            "src=\"https://b.example/a.mp3?x=1&amp;y=2\"></audio><figcaption "
            "class=\"wp-element-caption\">A &amp; B</figcaption></figure>\n<!-- /wp:audio -->");
  EXPECT_EQ(wordPressAudioBlock(7, "u", ""),
            "<!-- wp:audio {\"id\":7} -->\n<figure class=\"wp-block-audio\"><audio controls "
            "src=\"u\"></audio></figure>\n<!-- /wp:audio -->");
}

TEST_F(WordPressWithFake, HandOffAccountsNeedNoNetwork) {
  auto context = makeContext();
  const ConnectResult hosted = adapter.connect(PlatformTier::handoff, {{"site", " "}}, *context);
  EXPECT_EQ(hosted.account.id, "wordpress-handoff:wordpress.com");
  EXPECT_EQ(hosted.account.config, Json::object());
  EXPECT_TRUE(hosted.secrets.empty());
  const ConnectResult own =
      adapter.connect(PlatformTier::handoff, {{"site", "example.com/blog/wp-admin"}}, *context);
  EXPECT_EQ(own.account.id, "wordpress-handoff:example.com/blog");
  EXPECT_EQ(own.account.displayName, "example.com (hand-off)");
  EXPECT_EQ(own.account.config, (Json{{"site", "https://example.com/blog"}}));

  // Publishing through such an account is refused before any request.
  const PublishResult refused = adapter.publish(post("T", "x"), own.account, own.secrets, *context);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::unsupported);
  EXPECT_TRUE(
      logged("WordPress publish failed: Hand-off accounts publish through the WordPress "
             "editor"));
}

}  // namespace
}  // namespace tolvara
