// The WriteFreely adapter against a local server that checks what WriteFreely checks (the
// "Token" header, the blog in the path, anonymous posts without a login) and answers with its
// error bodies; pictures go to a media host or the hosted image service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/writefreely_adapter.h"
#include "adapters/blogs_a/writefreely_api.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host_exception.h"
#include "model/article_document.h"
#include "support/bytes_media_host.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

class FakeWriteFreely {
 public:
  FakeWriteFreely() {
    auto& s = http_.server();
    s.Post("/api/auth/login", [](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      if (body.value("alias", "") == "nobody") {
        res.status = 404;
        res.set_content(R"({"code":404,"error_msg":"User doesn't exist."})", "application/json");
      } else if (body.value("pass", "") != "secret") {
        res.status = 401;
        res.set_content(R"({"code":401,"error_msg":"Incorrect password."})", "application/json");
      } else {
        res.set_content(
            R"({"code":200,"data":{"access_token":"tok-1","user":{"username":"Alice"}}})",
            "application/json");
      }
    });
    s.Get("/api/me/collections", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Token tok-1") return unauthorised(res);
      res.set_content(R"({"code":200,"data":[{"alias":"notes","title":"Notes","url":")" + site() +
                          R"(/notes/"},{"alias":"Travel"}]})",
                      "application/json");
    });
    s.Post(R"(/api/collections/([^/]+)/posts)", [this](const httplib::Request& req,
                                                       httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Token tok-1") return unauthorised(res);
      if (req.matches[1] != "notes") {
        res.status = 404;
        res.set_content(R"({"code":404,"error_msg":"Collection doesn't exist."})",
                        "application/json");
        return;
      }
      if (limited) {
        res.status = 429;
        res.set_header("Retry-After", "120");
        res.set_content(R"({"code":429,"error_msg":"You're doing that too much."})",
                        "application/json");
        return;
      }
      record(req);
      if (holdCreate) http_.stopping().waitOpen(std::chrono::seconds(5));
      res.status = 201;
      res.set_content(R"({"code":201,"data":{"id":"p1","slug":"hello"}})", "application/json");
    });
    s.Post("/api/posts", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 201;
      res.set_content(R"({"code":201,"data":{"id":"anon1","slug":"ignored","token":"edit-me"}})",
                      "application/json");
    });
    s.Delete("/api/auth/me", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Token tok-1") return unauthorised(res);
      ++revoked;
      res.status = 204;
    });
    s.Post("/api/photos/upload", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "tok-1" || !req.has_file("file")) {
        return unauthorised(res);
      }
      res.set_content(R"({"code":201,"data":{"url":"https://i.snap.test/)" +
                          req.get_file_value("file").filename + R"("}})",
                      "application/json");
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }

  std::vector<Json> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }

  std::atomic<bool> limited{false};
  std::atomic<bool> holdCreate{false};
  std::atomic<int> revoked{0};

 private:
  static void unauthorised(httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"code":401,"error_msg":"Invalid access token."})", "application/json");
  }
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    bodies_.push_back(Json::parse(req.body, nullptr, false));
    authorizations_.push_back(req.get_header_value("Authorization"));
  }

  mutable std::mutex mutex_;
  std::vector<Json> bodies_;
  std::vector<std::string> authorizations_;
  testing::LocalHttpServer http_;
};

// A media host that keeps nothing and names each file by its id; it can be made to refuse.
class RecordingMediaHost : public testing::BytesMediaHost {
 public:
  std::string id() const override { return "test-host"; }
  std::string name() const override { return "Test host"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string&,
                     std::optional<std::chrono::seconds>, const TolvaraHttp*) override {
    if (refusal) throw *refusal;
    uploaded.push_back(file.id);
    return HostedMedia{.hostId = id(), .url = "https://media.example/" + file.id};
  }
  void delete_(const HostedMedia&) override {}
  void verify() override {}

  std::optional<MediaHostException> refusal;
  std::vector<std::string> uploaded;
};

class WriteFreelyWithFake : public BlogsFixture {
 protected:
  WriteFreelyWithFake() { networkName = "WriteFreely"; }

  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  ConnectResult signIn(const std::string& blog = "") {
    return connect({{"instance", server.site()},
                    {"username", "alice"},
                    {"password", "secret"},
                    {"blog", blog}});
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }

  FakeWriteFreely server;
  WriteFreelyAdapter adapter{WriteFreelyAdapterSettings{.imageService = server.site()}};
};

TEST_F(WriteFreelyWithFake, SignsInOnceAndKeepsOnlyTheToken) {
  const ConnectResult connected = signIn("NOTES");
  EXPECT_EQ(connected.account.id, "writefreely:Alice@127.0.0.1/notes");
  EXPECT_EQ(connected.account.displayName, "Notes (127.0.0.1)");
  EXPECT_EQ(connected.account.config, (Json{{"instance", server.site()},
                                            {"anonymous", false},
                                            {"username", "Alice"},
                                            {"alias", "notes"},
                                            {"collectionUrl", server.site() + "/notes/"},
                                            {"collectionTitle", "Notes"}}));
  EXPECT_EQ(connected.secrets,
            (AccountSecrets{{"access_token", "tok-1"}, {"token_type", "Token"}}));

  // A blog listed without address and title, and the image service ticked off the hosted one.
  const ConnectResult travel = connect({{"instance", server.site()},
                                        {"username", "alice"},
                                        {"password", "secret"},
                                        {"blog", "travel"},
                                        {"snapAs", "true"}});
  EXPECT_EQ(travel.account.config.value("collectionUrl", ""), server.site() + "/Travel/");
  EXPECT_EQ(travel.account.displayName, "Travel (127.0.0.1)");
  EXPECT_FALSE(travel.account.config.contains("snapAs"));

  auto context = makeContext();
  adapter.disconnect(connected.account, connected.secrets, *context);
  EXPECT_EQ(server.revoked, 1);
}

TEST_F(WriteFreelyWithFake, SignInMistakesAreShownOnTheirFields) {
  struct Case {
    FormValues values;
    std::string field;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{{"instance", server.site()}, {"username", "alice"}},
            "password",
            "Enter your password."},
           {{{"instance", server.site()}, {"username", "alice"}, {"password", "nope"}},
            "password",
            "Wrong username or password (Incorrect password.)."},
           {{{"instance", server.site()}, {"username", "nobody"}, {"password", "x"}},
            "username",
            "There is no account called \"nobody\" on 127.0.0.1 (User doesn't exist.)."},
           {{{"instance", server.site() + "/sub"}, {"username", "alice"}, {"password", "x"}},
            "instance",
            "127.0.0.1 does not offer the WriteFreely API. Check the server address."},
           {{{"instance", server.site()},
             {"username", "alice"},
             {"password", "secret"},
             {"blog", "Poems"}},
            "blog",
            "No blog called \"poems\" on this account (you have: notes, Travel)."},
       }) {
    try {
      (void)connect(c.values);
      ADD_FAILURE() << "connected: " << c.message;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), c.field);
      EXPECT_EQ(refused.message(), c.message);
    }
  }
}

TEST_F(WriteFreelyWithFake, AnonymousAndHandOffAccountsNeedNoNetwork) {
  const ConnectResult anonymous =
      connect({{"instance", "blog.test"}, {"username", " "}, {"password", "kept?"}});
  EXPECT_EQ(anonymous.account.id, "writefreely-anon:blog.test");
  EXPECT_EQ(anonymous.account.config,
            (Json{{"instance", "https://blog.test"}, {"anonymous", true}}));
  EXPECT_TRUE(anonymous.secrets.empty());
  const ConnectResult hosted = connect({{"instance", ""}}, PlatformTier::handoff);
  EXPECT_EQ(hosted.account.id, "writefreely-handoff:write.as");
  EXPECT_EQ(hosted.account.displayName, "write.as (hand-off)");
}

TEST_F(WriteFreelyWithFake, PublishesMarkdownWithPicturesOnTheMediaHost) {
  auto host = std::make_shared<RecordingMediaHost>();
  mediaHost = host;
  const ConnectResult connected = signIn();
  PostVariant variant = post("  Hello  ", "  Some *text*  ");
  variant.media = {gif("one", "a [b]\nc"), gif("two")};
  variant.language = "ar-EG";
  variant.extra = Json{{"font", "mono"}, {"slug", "hello-there"}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, "p1");
  EXPECT_EQ(result.remoteUrl, server.site() + "/notes/hello");
  EXPECT_EQ(host->uploaded, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(server.bodies().size(), 1u);
  EXPECT_EQ(server.bodies()[0].dump(),
            // The post's words stay words: its stars are not emphasis.
            Json({{"body",
                   "Some \\*text\\*\n\n![a b c](https://media.example/one)\n\n"
                   "![](https://media.example/two)"},
                  {"title", "Hello"},
                  {"lang", "ar"},
                  {"rtl", true},
                  {"font", "mono"},
                  {"slug", "hello-there"}})
                .dump());
  EXPECT_EQ(server.authorizations()[0], "Token tok-1");
}

TEST_F(WriteFreelyWithFake, AnonymousPostsGoWithoutLoginOrSlug) {
  const ConnectResult anonymous = connect({{"instance", server.site()}});
  PostVariant variant = post("", "Just words");
  variant.language = "x-klingon";
  variant.extra = Json{{"slug", "kept-out"}, {"rtl", false}};
  const PublishResult result = publish(variant, anonymous);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteUrl, server.site() + "/anon1");
  EXPECT_EQ(server.bodies()[0].dump(), Json({{"body", "Just words"}, {"rtl", false}}).dump());
  EXPECT_EQ(server.authorizations()[0], "");
}

// A document made into a thread keeps its headings and lists; a hashtag stays a tag.
TEST_F(WriteFreelyWithFake, ADocumentsHeadingsAndListsAreWrittenAsMarkdown) {
  const ConnectResult anonymous = connect({{"instance", server.site()}});
  PostVariant variant = post("", "Day one\n\n1. Not a list\n\n#travel\n\n\u2022 boat\n\u2022 oars");
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "\u2022 boat\n\u2022 oars", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant, anonymous).success);
  EXPECT_EQ(server.bodies()[0]["body"],
            "## Day one\n\n1\\. Not a list\n\n#travel\n\n- boat\n- oars");
}

TEST_F(WriteFreelyWithFake, PicturesGoToTheImageServiceWhenTheAccountUsesIt) {
  ConnectResult connected = signIn();
  connected.account.config["snapAs"] = true;
  PostVariant variant = post("Pics", "");
  variant.media = {gif("snap one")};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(server.bodies()[0]["body"], "![](https://i.snap.test/snap-one.gif)");
}

TEST_F(WriteFreelyWithFake, FailuresEndTheRunWithTheirOwnWords) {
  ConnectResult connected = signIn();
  PostVariant withPicture = post("T", "x");
  withPicture.media = {gif("p")};

  // No media host: a setting to fix.
  PublishResult result = publish(withPicture, connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_THAT(result.error->message, HasSubstr("WriteFreely cannot store images."));

  // The host refuses for a reason the user must fix: not worth retrying.
  auto host = std::make_shared<RecordingMediaHost>();
  host->refusal = MediaHostException("The bucket does not exist. Check Settings.", "test-host");
  mediaHost = host;
  result = publish(withPicture, connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_FALSE(result.error->retryable);
  host->refusal =
      MediaHostException("The host is busy; try again later.", "test-host", "503", true);
  result = publish(withPicture, connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::network);
  EXPECT_TRUE(result.error->retryable);

  PostVariant video = post("T", "x");
  video.media = {MediaAttachment{.id = "v", .mimeType = "video/mp4"}};
  result = publish(video, connected);
  EXPECT_EQ(result.error->message, "WriteFreely posts cannot contain uploaded videos");

  server.limited = true;
  result = publish(post("T", "x"), connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::quota);
  EXPECT_TRUE(result.error->retryable);
  EXPECT_EQ(result.error->retryAfter, std::chrono::seconds(120));
  EXPECT_THAT(result.error->message,
              HasSubstr("posting limit reached: You're doing that too much"));
  server.limited = false;

  connected.account.config["alias"] = "gone";
  result = publish(post("T", "x"), connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(result.error->message,
            "WriteFreely post: blog not found on 127.0.0.1: Collection doesn't exist. Reconnect "
            "the account.");
  EXPECT_TRUE(logged("WriteFreely publish failed: WriteFreely post: blog not found"));
}

TEST(WriteFreelyLanguages, AreCutToTheirFirstPart) {
  for (const auto& [tag, code] :
       std::vector<std::pair<std::string, std::optional<std::string>>>{{"pt-BR", "pt"},
                                                                       {"EN_us", "en"},
                                                                       {"zh-Hant-TW", "zh"},
                                                                       {"ckb", "ckb"},
                                                                       {"x-klingon", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"deu1", std::nullopt}}) {
    EXPECT_EQ(writeFreelyLanguage(tag), code) << tag;
  }
}

TEST(WriteFreelyChecksAndHandoff, WarnAndHandOffAsMarkdown) {
  WriteFreelyAdapter adapter;
  ConnectedAccount account;
  account.platformId = "writefreely";
  account.config = Json{{"instance", "https://blog.example"}, {"snapAs", true}};
  PostVariant variant;
  variant.title = "Title";
  variant.text = "Body";
  variant.media = {MediaAttachment{.id = "m", .mimeType = "image/png", .altText = "x"}};
  variant.visibility = Visibility::private_;
  std::vector<std::string> codes;
  for (const auto& issue : adapter.validate(variant, account)) codes.push_back(issue.code);
  EXPECT_THAT(codes, ::testing::ElementsAre("writefreely.visibility"));

  account.tier = PlatformTier::handoff;
  codes.clear();
  for (const auto& issue : adapter.validate(variant, account)) codes.push_back(issue.code);
  EXPECT_THAT(codes, ::testing::ElementsAre("writefreely.handoff_media"));

  const HandoffPlan plan = *adapter.buildHandoff(variant, account);
  EXPECT_EQ(plan.text, "# Title\n\nBody");
  EXPECT_EQ(plan.webAddress, "https://blog.example");
  EXPECT_EQ(plan.method, HandoffMethod::manual);
  EXPECT_TRUE(plan.note);
  EXPECT_THAT(plan.steps, HasSubstr("\n4. Press **Publish**."));

  PostVariant plain;
  plain.text = "Only text";
  const HandoffPlan hosted = *adapter.buildHandoff(plain, ConnectedAccount{});
  EXPECT_EQ(hosted.text, "Only text");
  EXPECT_EQ(hosted.webAddress, "https://write.as");
  EXPECT_THAT(hosted.steps, ::testing::EndsWith("\n3. Press **Publish**."));
  EXPECT_FALSE(hosted.note);

  // A document's heading and list are pasted as the Markdown the API would send, and a line that
  // only looks like a heading cannot take the title's place.
  PostVariant document;
  document.title = "Trip";
  document.text = "Day one\n\n# not a title\n\n\u2022 boat\n\u2022 oars";
  document.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                          {.text = "\u2022 boat\n\u2022 oars", .kind = TextBlockKind::list}};
  const HandoffPlan structured = *adapter.buildHandoff(document, ConnectedAccount{});
  EXPECT_EQ(structured.text, "# Trip\n\n## Day one\n\n\\# not a title\n\n- boat\n- oars");
  EXPECT_EQ(structured.clipboardText, structured.text);
}

TEST_F(WriteFreelyWithFake, AnArticleIsSentAsMarkdownWithItsPicturesPlaced) {
  mediaHost = std::make_shared<RecordingMediaHost>();
  const ConnectResult connected = signIn();
  PostVariant variant = post("Long read", "unused");
  variant.media = {gif("figure", "A figure")};
  ArticleDocument article;
  article.blocks = {ArticleParagraph{.id = "p1", .spans = {ArticleSpan{.text = "Opening words"}}},
                    ArticleImage{.id = "i1", .media = ArticleMediaRef{.mediaId = "figure"}}};
  article.slug = " long-read ";
  variant.article = article;
  variant.tags = {"essay"};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json sent = server.bodies().at(0);
  EXPECT_THAT(sent.value("body", ""), HasSubstr("Opening words"));
  EXPECT_THAT(sent.value("body", ""), HasSubstr("https://media.example/figure"));
  EXPECT_THAT(sent.value("body", ""), HasSubstr("#essay"));
  EXPECT_EQ(sent.value("slug", ""), "long-read");
}

TEST_F(WriteFreelyWithFake, ALostAnswerToThePostIsUnconfirmedAndNotSentAgain) {
  const ConnectResult connected = signIn();
  server.holdCreate = true;
  auto context = makeContext(nullptr, systemClock, std::chrono::milliseconds(700));
  const PublishResult result =
      adapter.publish(post("T", "x"), connected.account, connected.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(server.bodies().size(), 1u);
}

}  // namespace
}  // namespace tolvara
