// The EmDash adapter against a local site that checks what EmDash checks (the bearer token, the
// post envelope, slugs already taken) and answers with its error envelope.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/emdash_adapter.h"
#include "adapters/blogs_a/emdash_api.h"
#include "adapters/blogs_a/emdash_fixture.h"
#include "handoff/handoff_plan.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

const std::string kGoodToken = "ec_pat_0123456789abcdefghij";

class FakeEmDash {
 public:
  FakeEmDash() {
    auto& s = http_.server();
    s.Get("/_emdash/api/health", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(Json{{"data", {{"product", product}, {"version", "1.6.0"}}}}.dump(),
                      "application/json");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><TITLE>Tom &amp; Jerry</TITLE></head></html>", "text/html");
    });
    s.Get("/_emdash/api/content/posts",
          [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            if (req.get_param_value("limit") != "1") return emdashError(res, 400, "BAD", "limit");
            res.set_content(R"({"data":{"items":[]}})", "application/json");
          });
    s.Get(R"(/_emdash/api/content/posts/([^/]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex_);
            answerEmDashPost(posts_, req.matches[1].str(), res);
          });
    s.Post("/_emdash/api/content/posts",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             const Json body = Json::parse(req.body, nullptr, false);
             const Json* data = body.is_object() && body.contains("data") ? &body["data"] : nullptr;
             if (!data || !data->is_object() || !(*data)["content"].is_array() ||
                 !body["slug"].is_string()) {
               return emdashError(res, 400, "VALIDATION_ERROR", "Invalid body");
             }
             if (!(*data)["title"].is_string() || (*data)["title"].get<std::string>().empty()) {
               return emdashError(res, 422, "VALIDATION_ERROR", "title is required");
             }
             if (failCreate) return emdashError(res, failCreate, failCode, failMessage);
             std::optional<Json> post;
             {
               std::lock_guard lock(mutex_);
               ++creates;
               post = keepEmDashDraft(posts_, body, res);
             }
             if (!post) return;
             if (holdCreate) http_.stopping().waitOpen(std::chrono::seconds(5));
             emdashItem(res, *post, 201);
           });
    s.Post(R"(/_emdash/api/content/posts/([^/]+)/publish)",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             std::lock_guard lock(mutex_);
             for (auto& post : posts_) {
               if (post["id"] == req.matches[1].str()) {
                 post["status"] = "published";
                 ++publishes;
                 return emdashItem(res, post);
               }
             }
             emdashError(res, 404, "NOT_FOUND", "No post");
           });
    s.Post("/_emdash/api/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      if (!req.has_file("file")) return emdashError(res, 400, "VALIDATION_ERROR", "No file");
      const auto file = req.get_file_value("file");
      Json fields = Json::object();
      for (const char* name : {"deduplicate", "alt", "width", "height"}) {
        if (req.has_file(name)) fields[name] = req.get_file_value(name).content;
      }
      std::lock_guard lock(mutex_);
      uploads.push_back(fields);
      const std::string id = "m" + std::to_string(uploads.size());
      Json item{{"id", id},
                {"url", site() + "/_emdash/api/media/file/" + file.filename},
                {"filename", file.filename},
                {"mimeType", file.content_type}};
      if (file.content_type.starts_with("image/")) item["width"] = 640;
      emdashItem(res, item, 201);
    });
    s.Get("/_emdash/api/taxonomies/tag/terms", [this](const httplib::Request& req,
                                                      httplib::Response& res) {
      if (!authorised(req, res)) return;
      if (noTags) return emdashError(res, 404, "TAXONOMY_NOT_FOUND", "No such taxonomy");
      res.set_content(
          R"({"data":{"terms":[{"slug":"news","label":"News","children":[{"slug":"local","label":"Local"}]}]}})",
          "application/json");
    });
    s.Post("/_emdash/api/taxonomies/tag/terms",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             const Json body = Json::parse(req.body, nullptr, false);
             std::lock_guard lock(mutex_);
             madeTags.push_back(body.value("label", ""));
             res.status = 201;
             res.set_content(Json{{"data", {{"term", body}}}}.dump(), "application/json");
           });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }
  std::vector<Json> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  void addPost(Json post) {
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(post));
  }

  std::string product = "emdash";
  std::atomic<bool> holdCreate{false};
  std::atomic<bool> noTags{false};
  std::atomic<int> creates{0};
  std::atomic<int> publishes{0};
  int failCreate = 0;
  std::string failCode;
  std::string failMessage;
  std::vector<Json> uploads;
  std::vector<std::string> madeTags;

 private:
  bool authorised(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer ec_pat_readerreaderreader") {
      emdashError(res, 403, "FORBIDDEN", "Subscribers cannot list posts");
      return false;
    }
    return emdashAuthorised(req, res, kGoodToken);
  }

  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  testing::LocalHttpServer http_;
};

class EmDashWithFake : public BlogsFixture {
 protected:
  EmDashWithFake() { networkName = "EmDash"; }

  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  ConnectResult signIn(const std::string& defaultStatus = "") {
    return connect(
        {{"site", server.site()}, {"token", kGoodToken}, {"defaultStatus", defaultStatus}});
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto context = makeContext(nullptr, systemClock, timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  MediaAttachment video(const std::string& id) {
    MediaAttachment m = gif(id);
    m.mimeType = "video/mp4";
    m.path = "/media/" + id + ".mp4";
    m.fileName = id + ".mp4";
    return m;
  }

  FakeEmDash server;
  EmDashAdapter adapter;
};

TEST_F(EmDashWithFake, SignsInWithAPastedAdminAddressAndBearerToken) {
  const ConnectResult connected = connect({{"site", server.site() + "/_emdash/admin/content"},
                                           {"token", "  Bearer " + kGoodToken + " "},
                                           {"defaultStatus", "draft"}});
  EXPECT_EQ(connected.account.id, "emdash:127.0.0.1");
  EXPECT_EQ(connected.account.displayName, "Tom & Jerry");
  EXPECT_EQ(connected.account.handle, "127.0.0.1");
  EXPECT_EQ(connected.account.config, (Json{{"site", server.site()},
                                            {"siteTitle", "Tom & Jerry"},
                                            {"version", "1.6.0"},
                                            {"defaultStatus", "draft"}}));
  EXPECT_EQ(connected.secrets, (AccountSecrets{{"access_token", kGoodToken},
                                               {"token_type", "personal-access-token"}}));
  for (const auto& line : logs) EXPECT_THAT(line, ::testing::Not(HasSubstr(kGoodToken)));

  const ConnectResult empty = signIn("");
  EXPECT_FALSE(empty.account.config.contains("defaultStatus"));
  const ConnectResult handoff = connect({{"site", server.site()}}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.id, "emdash-handoff:127.0.0.1");
  EXPECT_EQ(handoff.account.displayName, "127.0.0.1 (hand-off)");
  EXPECT_TRUE(handoff.secrets.empty());
}

TEST_F(EmDashWithFake, SignInMistakesAreShownOnTheirFields) {
  struct Case {
    std::string site;
    std::string token;
    std::string product;
    std::optional<std::string> field;
    std::string message;
  };
  const std::string notToken =
      "That is not an EmDash API token. It starts with ec_pat_ and is shown once, when you make "
      "it in Settings > API Tokens.";
  const std::string site = server.site();
  for (const Case& c : std::vector<Case>{
           {site, "ec_pat_0123 456789abcdefghij", "emdash", "token", notToken},
           {site, "ec_pat_short", "emdash", "token", notToken},
           {site, "xx_pat_0123456789abcdefghij", "emdash", "token", notToken},
           {"", kGoodToken, "emdash", "site", "Enter your EmDash site address."},
           {site + "/blog", kGoodToken, "emdash", "site",
            "127.0.0.1 does not run EmDash (no /_emdash/api). Check the address."},
           {site, kGoodToken, "wordpress", "site", "127.0.0.1 does not look like an EmDash site."},
           {site, "ec_pat_wrongwrongwrongwrong", "emdash", "token",
            "EmDash did not accept this token. Copy it again, or make a new one if it was revoked "
            "or has run out."},
           {site, "ec_pat_readerreaderreader", "emdash", std::nullopt,
            "127.0.0.1 answered HTTP 403 while checking the token (Subscribers cannot list "
            "posts)."},
       }) {
    server.product = c.product;
    try {
      (void)connect({{"site", c.site}, {"token", c.token}});
      ADD_FAILURE() << "connected: " << c.message;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), c.field) << c.message;
      EXPECT_EQ(refused.message(), c.message);
    }
  }
}

TEST_F(EmDashWithFake, PublishesTextPhotosVideosAndTagsAsOnePost) {
  const ConnectResult connected = signIn();
  PostVariant variant = post(" Hello world ", "Some **bold** text");
  variant.media = {gif("one", "  "), gif("two", "Second"), video("clip")};
  MediaAttachment sound = gif("song");
  sound.mimeType = "audio/mpeg";
  variant.media.push_back(sound);
  variant.tags = {"#News", "news", "  ", "Local", "Fresh Ideas"};
  variant.extra = Json{{"excerpt", "Short"}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, "p1");
  EXPECT_EQ(result.remoteUrl, server.site() + "/posts/hello-world");
  EXPECT_EQ(server.publishes, 1);
  EXPECT_TRUE(logged("EmDash takes no sound files; 1 left out"));
  EXPECT_THAT(progress, ::testing::Contains(HasSubstr("Uploading photo 1 of 3")));

  ASSERT_EQ(server.uploads.size(), 3u);
  EXPECT_EQ(server.uploads[0], (Json{{"deduplicate", "true"}}));  // blank alt, no dimensions
  EXPECT_EQ(server.uploads[1], (Json{{"deduplicate", "true"}, {"alt", "Second"}}));
  EXPECT_EQ(server.madeTags, (std::vector<std::string>{"Fresh Ideas"}));

  const Json stored = server.posts().at(0);
  EXPECT_EQ(stored["taxonomies"], (Json{{"tag", {"news", "local", "fresh-ideas"}}}));
  const Json& data = stored["data"];
  EXPECT_EQ(data["title"], "Hello world");
  EXPECT_EQ(data["excerpt"], "Short");
  const Json& featured = data["featured_image"];
  EXPECT_EQ(featured["id"], "m1");
  EXPECT_EQ(featured["width"], 640);
  EXPECT_FALSE(featured.contains("alt"));
  EXPECT_FALSE(featured.contains("height"));
  const std::string prefix = emdashKeyPrefix(emdashPostKey(connected.account, variant));
  const Json& content = data["content"];
  ASSERT_GE(content.size(), 3u);
  for (const auto& block : content) {
    EXPECT_EQ(block["_key"].get<std::string>().rfind(prefix, 0), 0u) << block.dump();
  }
  const Json& image = content[content.size() - 2];
  EXPECT_EQ(image["_type"], "image");
  EXPECT_EQ(image["_key"], prefix + "i0");
  EXPECT_EQ(image["asset"]["_ref"], "m2");
  EXPECT_EQ(image["alt"], "Second");
  const Json& clip = content.back();
  EXPECT_EQ(clip["_type"], "video");
  EXPECT_EQ(clip["_key"], prefix + "v0");
  EXPECT_FALSE(clip.contains("width"));
}

TEST_F(EmDashWithFake, FeaturedImageOffPutsEveryPhotoInTheText) {
  const ConnectResult connected = signIn();
  PostVariant variant = post("Photos", "Text");
  variant.media = {gif("one"), gif("two")};
  variant.extra = Json{{"featuredImage", false}};
  ASSERT_TRUE(publish(variant, connected).success);
  const Json data = server.posts().at(0)["data"];
  EXPECT_FALSE(data.contains("featured_image"));
  const std::string prefix = emdashKeyPrefix(emdashPostKey(connected.account, variant));
  const Json& content = data["content"];
  EXPECT_EQ(content[content.size() - 2]["_key"], prefix + "i0");
  EXPECT_EQ(content.back()["_key"], prefix + "i1");
}

// A document made into a thread keeps its headings and lists; its other words stay as written.
TEST_F(EmDashWithFake, ADocumentsHeadingsAndListsBecomeTheirBlocks) {
  const ConnectResult connected = signIn();
  PostVariant variant = post("My trip", "Day one\n\n1. Not a list\n\nBy sea\n\n3) boat\n4) oars");
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "By sea", .kind = TextBlockKind::heading, .level = 3},
                         {.text = "3) boat\n4) oars", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant, connected).success);
  const Json content = server.posts().at(0)["data"]["content"];
  ASSERT_EQ(content.size(), 5u) << content.dump();
  const auto text = [&](std::size_t i) { return content[i]["children"][0]["text"]; };
  EXPECT_EQ(content[0]["style"], "h2");
  EXPECT_EQ(text(0), "Day one");
  EXPECT_EQ(content[1]["style"], "normal");
  EXPECT_FALSE(content[1].contains("listItem"));
  EXPECT_EQ(text(1), "1. Not a list");
  EXPECT_EQ(content[2]["style"], "h3");
  for (const std::size_t i : {3u, 4u}) {
    EXPECT_EQ(content[i]["listItem"], "number");
    EXPECT_EQ(content[i]["listStart"], 3);
  }
  EXPECT_EQ(text(3), "boat");
  EXPECT_EQ(text(4), "oars");
}

TEST_F(EmDashWithFake, ADraftIsSavedWithoutAPublishCall) {
  const ConnectResult connected = signIn("draft");
  const PublishResult result = publish(post("Draft", "Later"), connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(server.publishes, 0);
  EXPECT_EQ(result.remoteUrl, server.site() + "/_emdash/admin/content/posts/p1");
  EXPECT_EQ(server.posts().at(0)["status"], "draft");
  // The option wins over the account's setting.
  PostVariant live = post("Live", "Now");
  live.extra = Json{{"status", "published"}};
  ASSERT_TRUE(publish(live, connected).success);
  EXPECT_EQ(server.publishes, 1);
}

TEST_F(EmDashWithFake, ASecondTryFinishesTheFirstInsteadOfPostingTwice) {
  const ConnectResult connected = signIn();
  const PostVariant variant = post("Once only", "Body");
  ASSERT_TRUE(publish(variant, connected).success);
  const PublishResult again = publish(variant, connected);
  ASSERT_TRUE(again.success) << again.error->message;
  EXPECT_EQ(again.remoteId, "p1");
  EXPECT_EQ(again.notice,
            "TOLVARA found this post from an earlier try and finished it instead of posting it "
            "twice.");
  EXPECT_EQ(server.posts().size(), 1u);
}

TEST_F(EmDashWithFake, TakenSlugsMoveToTheFallbackThenFail) {
  const ConnectResult connected = signIn();
  const PostVariant variant = post("Taken", "Mine");
  const std::string key = emdashPostKey(connected.account, variant);
  server.addPost(Json{{"id", "other"},
                      {"slug", "taken"},
                      {"status", "published"},
                      {"data", {{"title", "Taken"}, {"content", Json::array()}}}});
  const PublishResult moved = publish(variant, connected);
  ASSERT_TRUE(moved.success) << moved.error->message;
  EXPECT_EQ(moved.remoteUrl, server.site() + "/posts/taken-" + key.substr(0, 6));
  EXPECT_TRUE(logged("The slug \"taken\" belongs to another EmDash post"));

  PostVariant blocked = post("Taken", "Another text");
  const std::string fallback = "taken-" + emdashPostKey(connected.account, blocked).substr(0, 6);
  server.addPost(Json{{"id", "x"},
                      {"slug", fallback},
                      {"data", {{"title", "Else"}, {"content", {{{"_key", "zz"}}}}}}});
  const PublishResult failed = publish(blocked, connected);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->message, "EmDash already has posts at /posts/taken and /posts/" +
                                       fallback + ". Set another slug for this post.");
}

TEST_F(EmDashWithFake, ALostCreateAnswerIsUnconfirmedAndNotRepeated) {
  const ConnectResult connected = signIn();
  server.holdCreate = true;
  const PublishResult result =
      publish(post("Lost", "Answer"), connected, std::chrono::milliseconds(500));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_EQ(server.creates, 1);
}

TEST_F(EmDashWithFake, FailuresAndMissingTagsAreWordedForTheUser) {
  const ConnectResult connected = signIn();
  EXPECT_EQ(publish(post("  ", "x"), connected).error->message, "EmDash posts need a title");
  EXPECT_EQ(server.creates, 0);

  server.failCreate = 429;
  server.failCode = "RATE_LIMITED";
  server.failMessage = "Slow down";
  const PublishResult limited = publish(post("A", "b"), connected);
  EXPECT_EQ(limited.error->kind, PublishErrorKind::quota);
  EXPECT_EQ(limited.error->message, "EmDash post: EmDash is limiting requests: Slow down");
  EXPECT_TRUE(logged("EmDash publish failed: EmDash post: EmDash is limiting requests"));
  server.failCreate = 0;

  ConnectResult revoked = connected;
  revoked.secrets["access_token"] = "ec_pat_revokedrevokedrevoked";
  const PublishResult refused = publish(post("A", "b"), revoked);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_THAT(refused.error->message, HasSubstr("did not accept the API token"));
  for (const auto& line : logs) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("revokedrevoked")));
  }

  server.noTags = true;
  PostVariant tagged = post("Tagged", "x");
  tagged.tags = {"news"};
  const PublishResult untagged = publish(tagged, connected);
  ASSERT_TRUE(untagged.success) << untagged.error->message;
  EXPECT_EQ(untagged.notice, "The tags were left out: this EmDash site has no Tags taxonomy.");
  EXPECT_FALSE(server.posts().back().contains("taxonomies"));
}

HttpFailure emdashFailureOf(int status, const std::string& body) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  response.url = "https://blog.example/_emdash/api/content/posts";
  if (status == 429) response.headers["retry-after"] = "30";
  return HttpFailure(response);
}

TEST(EmDashFailures, AreWordedByStatusAndCode) {
  struct Case {
    int status;
    std::string body;
    PublishErrorKind kind;
    std::string message;
  };
  const std::string token =
      "EmDash post: EmDash did not accept the API token. It may have expired or been revoked; "
      "make a new one in Settings > API Tokens and reconnect.";
  for (const Case& c : std::vector<Case>{
           {429, "", PublishErrorKind::quota, "EmDash post: EmDash is limiting requests"},
           {401, R"({"error":{"code":"OTHER","message":"secret detail"}})", PublishErrorKind::auth,
            token},
           {403, R"({"error":{"code":"INSUFFICIENT_SCOPE","message":"needs content:write"}})",
            PublishErrorKind::auth,
            "EmDash post: the API token is missing a permission: needs content:write. Make a token "
            "with Content Read, Content Write and Media Write and reconnect."},
           {403, R"({"error":{"code":"FORBIDDEN","message":"Nope"}})", PublishErrorKind::auth,
            "EmDash post: your EmDash role is not allowed to do that: Nope"},
           {404, R"({"error":{"code":"COLLECTION_NOT_FOUND"}})", PublishErrorKind::configuration,
            "EmDash post: this EmDash site has no \"posts\" collection. TOLVARA posts to the blog "
            "template's Posts."},
           {404, "<html>Not found</html>", PublishErrorKind::configuration,
            "EmDash post: blog.example has no EmDash API at /_emdash/api/content/posts. Reconnect "
            "with the address of your EmDash site."},
           {413, "", PublishErrorKind::validation,
            "EmDash post: the file is too large for this EmDash site"},
           {422, R"({"error":{"code":"VALIDATION_ERROR","message":"title is required"}})",
            PublishErrorKind::validation, "EmDash post: title is required"},
       }) {
    const PublishError error = mapEmDashFailure(emdashFailureOf(c.status, c.body), "EmDash post");
    EXPECT_EQ(error.kind, c.kind) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
  const PublishError limited = mapEmDashFailure(emdashFailureOf(429, ""), "EmDash post");
  EXPECT_TRUE(limited.retryable);
  EXPECT_EQ(limited.retryAfter, std::chrono::seconds(30));
  const PublishError server = mapEmDashFailure(emdashFailureOf(500, "oops"), "EmDash post");
  EXPECT_TRUE(server.retryable);
}

TEST(EmDashSlugs, AreSafeAndShortWithAKeyedFallback) {
  EXPECT_EQ(emdashSlug("C'est l'été"), "cest-lété");
  EXPECT_EQ(emdashSlug("  Hello__World  --  Again! "), "hello-world-again");
  EXPECT_EQ(emdashSlug("Ｈｅｌｌｏ"), "hello");  // NFKC folds full-width letters
  const std::string punctuation = emdashSlug("?!?");
  EXPECT_EQ(punctuation.size(), 5u + 16u);
  EXPECT_EQ(punctuation.rfind("post-", 0), 0u);
  const std::string letters(100, 'a');
  EXPECT_EQ(emdashSlug(letters), std::string(80, 'a'));
  const std::string key(64, 'f');
  EXPECT_EQ(emdashFallbackSlug(std::string(80, 'a'), key), std::string(72, 'a') + "-ffffff");
  EXPECT_EQ(emdashFallbackSlug(std::string(71, 'a') + "-b", key), std::string(71, 'a') + "-ffffff");
  EXPECT_EQ(emdashKeyPrefix(key), "tlffffffffff");
}

TEST(EmDashMarks, RecogniseAnEarlierTry) {
  const Json marked{{"data", {{"title", "T"}, {"content", {{{"_key", "tlabc0"}}}}}}};
  const Json empty{{"data", {{"title", "T"}, {"content", Json::array()}}}};
  EXPECT_TRUE(emdashCarriesMark(marked, "tlabc", "Other", false));
  EXPECT_FALSE(emdashCarriesMark(marked, "tlxyz", "T", true));
  EXPECT_FALSE(emdashCarriesMark(empty, "tlabc", "T", false));
  EXPECT_TRUE(emdashCarriesMark(empty, "tlabc", "T", true));
  EXPECT_FALSE(emdashCarriesMark(empty, "tlabc", "U", true));
}

class EmDashRules : public BlogsFixture {
 protected:
  static ConnectedAccount account(PlatformTier tier, Json config = Json::object()) {
    ConnectedAccount a;
    a.id = "emdash:blog.example";
    a.platformId = "emdash";
    a.tier = tier;
    a.config = std::move(config);
    return a;
  }
  static std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.code);
    return out;
  }
  EmDashAdapter adapter;
};

TEST_F(EmDashRules, DescriptorChecksAndSignInPolicy) {
  const PlatformDescriptor d = adapter.descriptor();
  EXPECT_EQ(d.id, "emdash");
  EXPECT_EQ(d.options.size(), 4u);
  PostVariant photos = post("T", std::string(100000, 'x'));
  for (int i = 0; i < 20; ++i) photos.media.push_back(gif("p" + std::to_string(i), "alt"));
  const auto api = account(PlatformTier::openApi);
  EXPECT_TRUE(codes(adapter.validate(photos, api)).empty());
  photos.media.push_back(gif("p20", "alt"));
  EXPECT_FALSE(codes(adapter.validate(photos, api)).empty());

  PostVariant privatePost = post("T", "x");
  privatePost.visibility = Visibility::followers;
  privatePost.extra = Json{{"status", "scheduled"}};
  EXPECT_EQ(codes(adapter.validate(privatePost, api)),
            (std::vector<std::string>{"emdash.bad_status", "emdash.public_only"}));
  privatePost.media = {gif("a", "alt"), gif("b", "alt")};
  EXPECT_EQ(codes(adapter.validate(privatePost, account(PlatformTier::handoff))),
            (std::vector<std::string>{"emdash.handoff_media"}));
  EXPECT_EQ(codes(adapter.validate(post("", "x"), api)),
            (std::vector<std::string>{"title.required"}));

  EXPECT_EQ(adapter.signInPolicyFor(api).note,
            "Unless you gave the token an end date when you made it.");
}

TEST_F(EmDashRules, HandOffOpensTheAdminEditorWithTheSteps) {
  PostVariant thread = post(" My title ", "");
  thread.threadParts = {"one", "two", "three"};
  thread.tags = {"a", "b"};
  thread.media = {gif("a")};
  const auto plan = adapter.buildHandoff(
      thread, account(PlatformTier::handoff, {{"site", "https://blog.example"}}));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->webAddress, "https://blog.example/_emdash/admin/content/posts/new");
  EXPECT_EQ(plan->text, "one\n\ntwo\n\nthree");
  EXPECT_EQ(plan->clipboardText, "My title\n\none\n\ntwo\n\nthree");
  EXPECT_EQ(plan->steps,
            "1. TOLVARA opens a new post in your EmDash admin (sign in if asked).\n"
            "2. Type the title: \"My title\".\n"
            "3. Paste the text from the clipboard into the content.\n"
            "4. Add your photos (the first one as the featured image).\n"
            "5. Add the tags a, b, then press **Publish**.");
  const auto bare = adapter.buildHandoff(post("", "x"), account(PlatformTier::handoff));
  EXPECT_EQ(bare->steps.rfind("1. Open your EmDash admin and start a new post.", 0), 0u);
  EXPECT_FALSE(bare->webAddress);
  EXPECT_FALSE(bare->note);
}

}  // namespace
}  // namespace tolvara
