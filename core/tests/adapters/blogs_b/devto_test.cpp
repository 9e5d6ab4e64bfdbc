// The DEV adapter against a local Forem server: sign-in with an API key, articles with their
// cover, images, tags and options, Forem's error answers, and the editor hand-off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_b/blogs_b_fixture.h"
#include "adapters/blogs_b/devto_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/article_document.h"
#include "support/fake_dev_server.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

class DevtoWithFake : public BlogsBFixture {
 protected:
  DevtoWithFake() { networkName = "DEV"; }

  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::openApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  ConnectResult signIn() {
    return connect({{"instance", server.base()}, {"apiKey", " dev-key-1 "}});
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  PostVariant withPhotos(std::size_t count) {
    PostVariant v = post("Three photos", "Body text");
    for (std::size_t i = 1; i <= count; ++i) {
      v.media.push_back(gif("p" + std::to_string(i), "Photo " + std::to_string(i)));
    }
    return v;
  }

  testing::FakeDevServer server;
  DevtoAdapter adapter;
};

TEST_F(DevtoWithFake, AnApiKeyConnectsTheUserOfTheCommunity) {
  server.user.erase("name");
  const ConnectResult connected = signIn();
  EXPECT_EQ(connected.account.id, "devto:123@127.0.0.1");
  EXPECT_EQ(connected.account.displayName, "ada (127.0.0.1)");
  EXPECT_EQ(connected.account.handle, "@ada");
  EXPECT_EQ(connected.account.avatarUrl, "https://media.test/ada.png");
  EXPECT_EQ(connected.account.profileUrl, server.base() + "/ada");
  EXPECT_EQ(connected.account.config,
            (Json{{"base", server.base()}, {"userId", "123"}, {"username", "ada"}}));
  EXPECT_EQ(connected.secrets,
            (AccountSecrets{{"access_token", "dev-key-1"}, {"token_type", "api-key"}}));
  expectNotLeaked("dev-key-1");
}

TEST_F(DevtoWithFake, CommunityAddressesAndKeysAreCheckedOnTheirFields) {
  // The hand-off tier sends nothing, so addresses far from this machine can be read too.
  struct Address {
    std::string typed;
    std::string base;  // empty: refused
  };
  for (const Address& c :
       std::vector<Address>{{"", "https://dev.to"},
                            {"  Community.Example.org/u/ada/  ", "https://community.example.org"},
                            {"https://forem.test:8443/x?y#z", "https://forem.test:8443"},
                            {"http://community.example.org", ""},
                            {"http://forem.local", ""},
                            {"localhost", ""},
                            {"https://", ""}}) {
    if (c.base.empty()) {
      try {
        (void)connect({{"instance", c.typed}}, PlatformTier::handoff);
        ADD_FAILURE() << c.typed;
      } catch (const ConnectException& refused) {
        EXPECT_EQ(refused.field(), "instance");
        EXPECT_EQ(std::string(refused.what()),
                  "\"" + c.typed + "\" is not a valid https:// community address");
      }
      continue;
    }
    const ConnectResult handoff = connect({{"instance", c.typed}}, PlatformTier::handoff);
    EXPECT_EQ(handoff.account.config, (Json{{"base", c.base}})) << c.typed;
    EXPECT_TRUE(handoff.secrets.empty());
  }
  const ConnectResult dev = connect({}, PlatformTier::handoff);
  EXPECT_EQ(dev.account.id, "devto-handoff:dev.to");
  EXPECT_EQ(dev.account.displayName, "dev.to (hand-off)");

  EXPECT_THROW(
      {
        try {
          (void)connect({{"instance", server.base()}, {"apiKey", "   "}});
        } catch (const ConnectException& e) {
          EXPECT_EQ(e.field(), "apiKey");
          EXPECT_STREQ(e.what(), "Paste your DEV API key");
          throw;
        }
      },
      ConnectException);
  EXPECT_EQ(server.userRequests(), 0);

  try {
    (void)connect({{"instance", server.base()}, {"apiKey", "wrong"}});
    ADD_FAILURE();
  } catch (const ConnectException& e) {
    EXPECT_EQ(e.field(), "apiKey");
    EXPECT_STREQ(e.what(), "DEV rejected this API key. Copy it again or generate a new one.");
  }
  server.user = Json{{"type_of", "error"}};
  try {
    (void)signIn();
    ADD_FAILURE();
  } catch (const ConnectException& e) {
    EXPECT_STREQ(e.what(), "127.0.0.1 answered, but not with a user. Is this a Forem community?");
  }
}

TEST_F(DevtoWithFake, PhotosGoToTheMediaHostAndTheFirstBecomesTheCover) {
  auto host = std::make_shared<RecordingBlogMediaHost>();
  mediaHost = host;
  const ConnectResult connected = signIn();
  struct Case {
    Json options;
    std::optional<std::string> cover;
    std::string bodyEnd;
  };
  const std::string p1 = "![Photo 1](https://media.example/p1)";
  const std::string p2 = "![Photo 2](https://media.example/p2)";
  const std::string p3 = "![Photo 3](https://media.example/p3)";
  for (const Case& c : std::vector<Case>{
           {Json::object(), "https://media.example/p1", "Body text\n\n" + p2 + "\n\n" + p3},
           {Json{{"coverFromFirstImage", false}}, std::nullopt,
            "Body text\n\n" + p1 + "\n\n" + p2 + "\n\n" + p3},
           {Json{{"mainImage", " https://img.example/cover.png "}}, "https://img.example/cover.png",
            "Body text\n\n" + p1 + "\n\n" + p2 + "\n\n" + p3}}) {
    PostVariant variant = withPhotos(3);
    variant.extra = c.options;
    const PublishResult result = publish(variant, connected);
    ASSERT_TRUE(result.success) << result.error->message;
    const Json sent = server.articles().back();
    EXPECT_EQ(sent.value("body_markdown", ""), c.bodyEnd) << c.options.dump();
    if (c.cover) {
      EXPECT_EQ(sent.value("main_image", ""), *c.cover);
    } else {
      EXPECT_FALSE(sent.contains("main_image"));
    }
  }
  EXPECT_EQ(host->uploadedBytes.front(), kTinyGif.size());
  // Every image goes to the host as its file, never read into memory by the adapter.
  EXPECT_EQ(host->filesHanded.size(), host->uploaded.size());
}

// A document made into a thread keeps its headings and lists, the photos after them.
TEST_F(DevtoWithFake, ADocumentsHeadingsAndListsAreWrittenAsMarkdown) {
  mediaHost = std::make_shared<RecordingBlogMediaHost>();
  const ConnectResult connected = signIn();
  PostVariant variant = withPhotos(2);
  variant.text = "Plan\n\n- not a bullet\n\n1) one\n2) two";
  variant.blockStyles = {{.text = "Plan", .kind = TextBlockKind::heading, .level = 1},
                         {.text = "1) one\n2) two", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant, connected).success);
  EXPECT_EQ(server.articles().back().value("body_markdown", ""),
            "# Plan\n\n\\- not a bullet\n\n1. one\n2. two\n\n![Photo 2](https://media.example/p2)");
}

TEST_F(DevtoWithFake, TheArticleCarriesCleanTagsDraftAndOptions) {
  const ConnectResult connected = signIn();
  PostVariant variant = post("  A title  ", "Text");
  variant.tags = {"Web-Dev", "webdev", "Go!", std::string(31, 'a'), "x", "y", "z"};
  variant.extra = Json{{"draft", true},
                       {"organizationId", "42"},
                       {"series", " Notes "},
                       {"canonicalUrl", "https://me.example/a"},
                       {"description", "Summary"}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, "1001");
  EXPECT_EQ(result.remoteUrl, "https://dev.test/ada/post-1001");
  EXPECT_EQ(server.articles().back(), (Json{{"title", "A title"},
                                            {"body_markdown", "Text"},
                                            {"published", false},
                                            {"tags", {"webdev", "go", "x", "y"}},
                                            {"canonical_url", "https://me.example/a"},
                                            {"description", "Summary"},
                                            {"series", "Notes"},
                                            {"organization_id", 42}}));
  EXPECT_TRUE(logged("Created DEV article 1001"));

  // An article saved as a draft stays one without the option; a bad number is left out.
  PostVariant article = post("Long read", "");
  ArticleDocument document;
  document.status = ArticleStatus::draft;
  document.canonicalUrl = " https://orig.example/x ";
  article.article = document;
  article.extra = Json{{"organizationId", "4x"}};
  ASSERT_TRUE(publish(article, connected).success);
  const Json draft = server.articles().back();
  EXPECT_EQ(draft.value("published", true), false);
  EXPECT_EQ(draft.value("canonical_url", ""), "https://orig.example/x");
  EXPECT_FALSE(draft.contains("organization_id"));
  EXPECT_EQ(DevtoAdapter::sendableTags({"a", "b", "c", "d", "e"}),
            (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(DevtoWithFake, ForemErrorsBecomeTheErrorsTheUserReads) {
  const ConnectResult connected = signIn();
  struct Case {
    testing::FakeDevAnswer answer;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
    bool notAllowed = false;
    std::optional<std::chrono::microseconds> retryAfter{};
  };
  for (const Case& c : std::vector<Case>{
           {{401, Json{{"error", "unauthorized"}, {"status", 401}}},
            PublishErrorKind::auth,
            "DEV article: DEV rejected the API key; reconnect the account: unauthorized",
            false},
           {{403, Json{{"error", "forbidden"}, {"status", 403}}},
            PublishErrorKind::auth,
            "DEV article: this API key may not do that: forbidden",
            false,
            true},
           {{422, Json{{"error", "Title can't be blank"}, {"status", 422}}},
            PublishErrorKind::validation,
            "DEV article: DEV refused the article: Title can't be blank",
            false},
           {{429, Json{{"error", "Rate limit reached"}, {"status", 429}}},
            PublishErrorKind::quota,
            "DEV article: DEV rate limit reached: Rate limit reached",
            true,
            false,
            std::chrono::seconds(30)},
           {{429, Json{{"error", "Rate limit reached"}}, {{"Retry-After", "7"}}},
            PublishErrorKind::quota,
            "DEV article: DEV rate limit reached: Rate limit reached",
            true,
            false,
            std::chrono::seconds(7)}}) {
    server.answerNextCreate(c.answer);
    const PublishResult result = publish(post("T", "x"), connected);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->retryable, c.retryable) << c.message;
    EXPECT_EQ(result.error->notAllowed, c.notAllowed) << c.message;
    EXPECT_EQ(result.error->statusCode, c.answer.status);
    if (c.retryAfter) {
      ASSERT_TRUE(result.error->retryAfter.has_value()) << c.message;
      EXPECT_NEAR(std::chrono::duration<double>(*result.error->retryAfter).count(),
                  std::chrono::duration<double>(*c.retryAfter).count(), 1.5);
    }
    EXPECT_TRUE(logged("DEV publish failed: " + c.message));
  }
  // A server failure keeps the HTTP client's own wording.
  TolvaraResponse gateway;
  gateway.statusCode = 500;
  gateway.bodyBytes = R"({"error":"boom"})";
  const PublishError base = HttpFailure(gateway).toPublishError(std::string("DEV article"));
  EXPECT_EQ(devtoError(HttpFailure(gateway)), base);
  expectNotLeaked("dev-key-1");
}

TEST_F(DevtoWithFake, AnswersWithoutIdOrUrlAndMissingHosts) {
  const ConnectResult connected = signIn();
  server.omitFromCreated({"url"});
  PublishResult result = publish(post("T", "x"), connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteUrl, server.base() + "/ada/post-1001");

  // The article was made, but nothing names it: only the user can tell whether to post again.
  server.omitFromCreated({"id"});
  const std::size_t made = server.articles().size();
  result = publish(post("T", "x"), connected);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_FALSE(result.error->retryable);
  EXPECT_THAT(result.error->raw.value_or(""), HasSubstr("DEV did not return the new article"));
  EXPECT_EQ(server.articles().size(), made + 1);

  // No media host: refused before anything is sent.
  const int before = server.createRequests();
  result = publish(withPhotos(1), connected);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(result.error->message,
            "DEV cannot upload images: set up a media host in Settings, or remove the images");
  EXPECT_EQ(server.createRequests(), before);

  ConnectResult handoff = connect({{"instance", server.base()}}, PlatformTier::handoff);
  result = publish(post("T", "x"), handoff);
  EXPECT_EQ(result.error->kind, PublishErrorKind::unsupported);
  result = publish(post("T", "x"), ConnectResult{.account = connected.account, .secrets = {}});
  EXPECT_EQ(result.error->message, "No DEV API key stored; reconnect the account");
  result = publish(post("", "x"), connected);
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(server.createRequests(), before);
}

// The key goes with every create, so an account edited or synced to a plain-http address on
// another machine sends nothing, not even its images to the media host.
TEST_F(DevtoWithFake, AStoredCommunityWithoutHttpsIsRefusedBeforeAnythingIsSent) {
  auto host = std::make_shared<RecordingBlogMediaHost>();
  mediaHost = host;
  ConnectResult connected = signIn();
  for (const std::string base : {"http://community.example.org", "http://forem.local:8080"}) {
    connected.account.config["base"] = base;
    const PublishResult result = publish(withPhotos(1), connected);
    ASSERT_FALSE(result.success) << base;
    EXPECT_EQ(result.error->kind, PublishErrorKind::configuration) << result.error->message;
    EXPECT_EQ(result.error->message,
              "The community address " + base + " does not use https; reconnect the account");
    expectNotLeaked("dev-key-1", result.error);
  }
  EXPECT_TRUE(host->uploaded.empty());
  EXPECT_EQ(server.createRequests(), 0);
}

// An article keeps its images: links that expire would leave it with broken pictures.
TEST_F(DevtoWithFake, ImagesOnAHostWhoseLinksExpireAreRefusedAndLeaveNoCopy) {
  auto host = std::make_shared<RecordingBlogMediaHost>();
  host->temporary = true;
  mediaHost = host;
  const ConnectResult connected = signIn();
  PostVariant article = withPhotos(2);
  article.article = ArticleDocument{};
  for (const PostVariant& variant : {withPhotos(2), article}) {
    const PublishResult result = publish(variant, connected);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
    EXPECT_EQ(result.error->message,
              "Test host only makes temporary links, but the link in a DEV post stays. Choose a "
              "media host with lasting links in Settings > Media hosting.");
  }
  EXPECT_EQ(host->deleted,
            (std::vector<std::string>{"https://media.example/p1", "https://media.example/p1"}));
  EXPECT_EQ(host->filesHanded.size(), 2u);
  EXPECT_EQ(server.createRequests(), 0);
}

TEST_F(DevtoWithFake, ALostAnswerToTheCreateIsUnconfirmedAndNotSentAgain) {
  testing::ResettingTcpServer resetting;
  ConnectResult connected = signIn();
  connected.account.config["base"] = resetting.url("");
  const PublishResult result = publish(post("T", "x"), connected);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(resetting.requestsRead(), 1);
  expectNotLeaked("dev-key-1", result.error);
}

TEST(DevtoChecks, ChecksTagsLinksAndMedia) {
  DevtoAdapter adapter;
  ConnectedAccount account;
  account.platformId = "devto";
  account.tier = PlatformTier::openApi;
  const auto codes = [&](const PostVariant& variant) {
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(variant, account)) {
      if (issue.code.starts_with("devto.") || issue.code.starts_with("media.")) {
        out.push_back(issue.code);
      }
    }
    return out;
  };
  PostVariant v;
  v.title = "T";
  v.text = "x";
  v.tags = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(codes(v), (std::vector<std::string>{"devto.tags_dropped"}));
  v.tags = {"#rust", std::string(31, 'x')};
  EXPECT_EQ(codes(v), (std::vector<std::string>{"devto.tag_cleaned", "devto.tag_too_long"}));
  v.tags = {};
  for (const auto& [link, refused] :
       std::vector<std::pair<std::string, bool>>{{"ftp://h.example/x", true},
                                                 {"https://h.example/a b", true},
                                                 {"http://h.example/x", false},
                                                 {"https:///nohost", true}}) {
    v.extra = Json{{"canonicalUrl", link}};
    EXPECT_EQ(codes(v) == std::vector<std::string>{"devto.canonical_url"}, refused) << link;
  }
  v.extra = Json::object();
  MediaAttachment photo;
  photo.id = "m";
  photo.mimeType = "image/png";
  photo.altText = "A photo";
  v.media = {photo};
  EXPECT_EQ(codes(v), (std::vector<std::string>{"media.needs_host"}));
  account.tier = PlatformTier::handoff;
  EXPECT_EQ(codes(v), (std::vector<std::string>{"media.handoff"}));
}

TEST(DevtoHandoff, PrefillsTheEditorWithQuotedFrontMatter) {
  PostVariant v;
  v.title = "Say \"hi\"\nthere";
  v.text = "Body #1";
  EXPECT_EQ(DevtoAdapter::prefillMarkdown(v),
            "---\ntitle: \"Say \\\"hi\\\" there\"\npublished: true\n---\n\nBody #1");

  // A link with a line break or ": " stays one value and cannot add a key.
  v.tags = {"Rust", "go"};
  v.extra = Json{{"canonicalUrl", "https://a.example/x\npublished: false"},
                 {"mainImage", "https://img.example/c.png: x"}};
  const std::string markdown = DevtoAdapter::prefillMarkdown(v);
  EXPECT_EQ(markdown,
            "---\ntitle: \"Say \\\"hi\\\" there\"\npublished: true\ntags: rust, go\n"
            "canonical_url: \"https://a.example/x published: false\"\n"
            "cover_image: \"https://img.example/c.png: x\"\n---\n\nBody #1");

  ConnectedAccount account;
  account.platformId = "devto";
  account.tier = PlatformTier::handoff;
  account.config = Json{{"base", "https://forem.example"}};
  const auto plan = DevtoAdapter().buildHandoff(v, account);
  ASSERT_TRUE(plan);
  const std::string address = "https://forem.example/new?prefill=" + percentEncode(markdown);
  EXPECT_EQ(plan->intentUri, address);
  EXPECT_EQ(plan->webAddress, address);
  EXPECT_THAT(address, HasSubstr("%0A"));
  EXPECT_THAT(address, HasSubstr("%231"));
  EXPECT_EQ(plan->clipboardText, markdown);
  EXPECT_EQ(plan->method, HandoffMethod::webIntent);
  EXPECT_EQ(plan->steps,
            "1. TOLVARA opens the DEV editor with your title, tags and text filled in (sign in if "
            "asked).\n2. Check the preview and press **Publish**.");
  EXPECT_FALSE(plan->note);

  MediaAttachment photo;
  photo.id = "m";
  photo.mimeType = "image/png";
  v.media = {photo};
  const auto withMedia = DevtoAdapter().buildHandoff(v, account);
  EXPECT_THAT(withMedia->steps, HasSubstr("\n3. Check the preview"));
  EXPECT_TRUE(withMedia->note);
}

}  // namespace
}  // namespace tolvara
