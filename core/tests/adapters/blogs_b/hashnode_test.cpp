// The Hashnode adapter against a local GraphQL server: sign-in with a token and a blog, articles
// with presigned image uploads and their cover, GraphQL error shapes, checks and the hand-off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_b/blogs_b_fixture.h"
#include "adapters/blogs_b/hashnode_adapter.h"
#include "adapters/blogs_b/hashnode_api.h"
#include "handoff/handoff_plan.h"
#include "support/fake_hashnode_server.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

class HashnodeWithFake : public BlogsBFixture {
 protected:
  HashnodeWithFake() { networkName = "Hashnode"; }

  ConnectResult connect(FormValues values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  ConnectResult signIn(const std::string& blog = "") {
    return connect(
        {{"token", " hn-token-1 "}, {"endpoint", server.endpoint()}, {"publication", blog}});
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  std::string connectError(FormValues values, std::optional<std::string>* field = nullptr) {
    try {
      (void)connect(std::move(values));
    } catch (const ConnectException& e) {
      if (field) *field = e.field();
      return e.what();
    }
    return "connected";
  }

  testing::FakeHashnodeServer server;
  HashnodeAdapter adapter;
};

TEST_F(HashnodeWithFake, ATokenConnectsItsOnlyBlogOrTheOneNamed) {
  const ConnectResult connected = signIn();
  EXPECT_EQ(connected.account.id, "hashnode:0123456789abcdef01234567");
  EXPECT_EQ(connected.account.displayName, "Ada's Blog");
  EXPECT_EQ(connected.account.handle, "@ada");
  EXPECT_EQ(connected.account.config, (Json{{"publicationId", "0123456789abcdef01234567"},
                                            {"publicationUrl", "https://ada.hashnode.dev"},
                                            {"publicationTitle", "Ada's Blog"},
                                            {"username", "ada"},
                                            {"userId", "u1"},
                                            {"endpoint", server.endpoint()}}));
  EXPECT_EQ(connected.secrets,
            (AccountSecrets{{"access_token", "hn-token-1"}, {"token_type", "PAT"}}));
  EXPECT_EQ(server.queries().size(), 1u);  // no second request for the only blog

  EXPECT_EQ(signIn("0123456789abcdef01234567").account.id, "hashnode:0123456789abcdef01234567");
  EXPECT_THAT(server.queries().back(), HasSubstr("publication(id:"));
  EXPECT_EQ(signIn("ADA.hashnode.dev/some/post").account.id, "hashnode:0123456789abcdef01234567");
  EXPECT_THAT(server.queries().back(), HasSubstr("publication(host:"));

  std::optional<std::string> field;
  EXPECT_EQ(connectError({{"token", "hn-token-1"},
                          {"endpoint", server.endpoint()},
                          {"publication", "nope.example"}},
                         &field),
            "Hashnode has no blog at \"nope.example\".");
  EXPECT_EQ(field, "publication");
  EXPECT_EQ(connectError({{"token", "wrong"}, {"endpoint", server.endpoint()}}, &field),
            "Hashnode rejected this token. Copy it again or generate a new one.");
  EXPECT_EQ(field, "token");
  for (const char* endpoint : {"http://gql.example.com", "http://gql.local:4000"}) {
    EXPECT_EQ(connectError({{"token", "x"}, {"endpoint", endpoint}}, &field),
              "The API endpoint must be an https:// URL");
  }
  EXPECT_EQ(connectError({{"token", "  "}}, &field), "Paste your Hashnode Personal Access Token");

  server.me["publications"]["edges"].push_back(
      {{"node", {{"id", "b2"}, {"title", "Two"}, {"url", "https://two.example"}}}});
  EXPECT_EQ(connectError({{"token", "hn-token-1"}, {"endpoint", server.endpoint()}}, &field),
            "You have several blogs (ada.hashnode.dev, two.example). Enter the one to post to.");
  server.answerNextCall(200,
                        Json{{"errors", Json::array({{{"message", "Requires Hashnode Pro"},
                                                      {"extensions", {{"code", "FORBIDDEN"}}}}})}});
  EXPECT_THAT(connectError({{"token", "hn-token-1"}, {"endpoint", server.endpoint()}}),
              HasSubstr("Hashnode Pro"));

  EXPECT_EQ(connect({}, PlatformTier::handoff).account.id, "hashnode-handoff");
  expectNotLeaked("hn-token-1");
}

TEST_F(HashnodeWithFake, PhotosAreUploadedThroughPresignedLinksAndTheCoverUsesTheSchemaKey) {
  const ConnectResult connected = signIn();
  PostVariant variant = post("Photos", "Body");
  variant.media = {gif("a", "First"), gif("b", "Second")};
  variant.tags = {"Web Dev", "web-dev", "C#"};
  variant.extra = Json{{"disableComments", false}, {"subtitle", " Sub "}};
  PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, "post1");
  EXPECT_EQ(result.remoteUrl, "https://ada.hashnode.dev/post1");
  EXPECT_EQ(server.uploadedBytes(), (std::vector<std::size_t>{kTinyGif.size(), kTinyGif.size()}));
  EXPECT_EQ(server.uploadTypes(), (std::vector<std::string>{"image/gif", "image/gif"}));
  EXPECT_EQ(
      server.publishInputs().back(),
      (Json{{"publicationId", "0123456789abcdef01234567"},
            {"title", "Photos"},
            {"contentMarkdown", "Body\n\n![Second](https://cdn.test/k2)"},
            {"tags", {{{"slug", "web-dev"}, {"name", "Web Dev"}}, {{"slug", "c"}, {"name", "C#"}}}},
            {"subtitle", "Sub"},
            {"coverImageOptions", {{"coverImageURL", "https://cdn.test/k1"}}}}));

  // A confirmation without its own address falls back to the presigned one.
  server.confirmWithoutCdn = true;
  variant.media = {gif("c")};
  variant.extra = Json{{"coverFromFirstImage", false}, {"disableComments", true}};
  result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json sent = server.publishInputs().back();
  EXPECT_EQ(sent.value("contentMarkdown", ""), "Body\n\n![](https://cdn.test/presigned/3)");
  EXPECT_FALSE(sent.contains("coverImageOptions"));
  EXPECT_EQ(sent.value("disableComments", false), true);

  std::vector<std::string> many;
  for (int i = 0; i < 16; ++i) many.push_back("t" + std::to_string(i));
  EXPECT_EQ(HashnodeAdapter::tagObjects(many).size(), 15u);
  expectNotLeaked("hn-token-1");
}

// A document made into a thread keeps its headings and lists; its other words stay as written.
TEST_F(HashnodeWithFake, ADocumentsHeadingsAndListsAreWrittenAsMarkdown) {
  const ConnectResult connected = signIn();
  PostVariant variant = post("Plan", "Plan\n\n# Not a heading\n\n\u2022 a\n\u2022 b");
  variant.blockStyles = {{.text = "Plan", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "\u2022 a\n\u2022 b", .kind = TextBlockKind::list}};
  ASSERT_TRUE(publish(variant, connected).success);
  EXPECT_EQ(server.publishInputs().back().value("contentMarkdown", ""),
            "## Plan\n\n\\# Not a heading\n\n- a\n- b");
}

// Read on a call that makes no post (the image upload link), where each answer means what it
// says: a retry there cannot make a second post.
TEST_F(HashnodeWithFake, GraphqlErrorsBecomeTheErrorsTheUserReads) {
  const ConnectResult connected = signIn();
  const auto errors = [](const std::string& message, const std::string& code) {
    return Json{{"errors", Json::array({{{"message", message}, {"extensions", {{"code", code}}}}})},
                {"data", nullptr}};
  };
  struct Case {
    int status;
    Json body;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
    bool notAllowed = false;
  };
  for (const Case& c : std::vector<Case>{
           {200, errors("Requires the Pro plan", "FORBIDDEN"), PublishErrorKind::configuration,
            "Hashnode image 1/1: Hashnode only allows API access for blogs on Hashnode Pro. "
            "Upgrade the blog (Dashboard > Billing) or use the hand-off option.",
            false},
           {200, errors("Not a member", "FORBIDDEN"), PublishErrorKind::auth,
            "Hashnode image 1/1: this token may not post to the publication (Not a member)", false,
            true},
           {200, errors("slow down", "TOO_MANY_REQUESTS"), PublishErrorKind::quota,
            "Hashnode image 1/1: Hashnode rate limit reached", true},
           {400, Json{{"errors", Json::array({{{"message", "bad"}}})}},
            PublishErrorKind::validation, "Hashnode image 1/1: bad", false},
           {502, Json{{"errors", Json::array({{{"message", "gateway"}}})}},
            PublishErrorKind::network, "Hashnode image 1/1: gateway", true},
           {301, Json::object(), PublishErrorKind::configuration,
            "Hashnode image 1/1: Hashnode's API at 127.0.0.1 answered HTTP 301. Reconnect the "
            "account, or set the API endpoint (advanced) to Hashnode's current GraphQL address.",
            false},
           {200, Json::object(), PublishErrorKind::platform,
            "Hashnode image 1/1: 127.0.0.1 did not answer with GraphQL (HTTP 200)", false}}) {
    server.answerNextCall(c.status, c.body);
    PostVariant variant = post("T", "x");
    variant.media = {gif("a")};
    const PublishResult result = publish(variant, connected);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->retryable, c.retryable) << c.message;
    EXPECT_EQ(result.error->notAllowed, c.notAllowed) << c.message;
    EXPECT_FALSE(result.error->outcomeUnknown) << c.message;
  }
  EXPECT_TRUE(server.publishInputs().empty());
  expectNotLeaked("hn-token-1");
}

// The publish mutation makes the post: only Hashnode's own refusal says nothing was made. Any
// other failure leaves the outcome open, so the post is never sent a second time.
TEST_F(HashnodeWithFake, APublishThatMayHaveMadeThePostIsUnconfirmedAndSentOnce) {
  const ConnectResult connected = signIn();
  server.answerNextCall(400, Json{{"errors", Json::array({{{"message", "bad"}}})}});
  const PublishResult refused = publish(post("T", "x"), connected);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(refused.error->message, "Hashnode post: bad");
  EXPECT_FALSE(refused.error->outcomeUnknown);

  // Hashnode refuses in a 200 answer: errors and no data. Nothing was made, so the user reads
  // the reason, not "could not confirm".
  server.answerNextCall(200,
                        Json{{"errors", Json::array({{{"message", "Requires the Pro plan"},
                                                      {"extensions", {{"code", "FORBIDDEN"}}}}})},
                             {"data", nullptr}});
  const PublishResult refusedInAnswer = publish(post("T", "x"), connected);
  ASSERT_FALSE(refusedInAnswer.success);
  EXPECT_FALSE(refusedInAnswer.error->outcomeUnknown) << refusedInAnswer.error->message;
  EXPECT_EQ(refusedInAnswer.error->kind, PublishErrorKind::configuration);

  const Json gateway{{"errors", Json::array({{{"message", "gateway"}}})}};
  struct Case {
    std::string what;
    std::function<void()> arrange;
    std::size_t made;  // posts the server holds afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"a gateway answer", [&] { server.answerNextCall(502, gateway); }, 0},
           {"a gateway answer after the post was made",
            [&] { server.answerNextPublishAfterMaking(502, gateway); }, 1},
           {"a time-out at the gateway after the post was made",
            [&] { server.answerNextPublishAfterMaking(504, Json::object()); }, 1},
           {"a server failure after the post was made",
            [&] { server.answerNextPublishAfterMaking(500, gateway); }, 1},
           {"errors beside data, which may hold the post",
            [&] {
              server.answerNextCall(200, {{"errors", Json::array({{{"message", "partly"}}})},
                                          {"data", {{"publishPost", nullptr}}}});
            },
            0},
           {"an acceptance without the post",
            [&] {
              server.answerNextCall(200, {{"data", nullptr}});
            },
            0}}) {
    const std::size_t before = server.publishInputs().size();
    const std::size_t sent = server.queries().size();
    c.arrange();
    const PublishResult result = publish(post("T", "x"), connected);
    ASSERT_FALSE(result.success) << c.what;
    EXPECT_TRUE(result.error->outcomeUnknown) << c.what << ": " << result.error->message;
    EXPECT_FALSE(result.error->retryable) << c.what;
    EXPECT_EQ(result.error->message,
              "TOLVARA could not confirm this. Check Hashnode before retrying.");
    EXPECT_EQ(server.publishInputs().size(), before + c.made) << c.what;
    EXPECT_EQ(server.queries().size(), sent + 1) << c.what << ": the mutation went out once";
    expectNotLeaked("hn-token-1", result.error);
  }
}

// Every call carries the token, so an account edited or synced to a plain-http endpoint on
// another machine sends nothing.
TEST_F(HashnodeWithFake, AStoredEndpointWithoutHttpsIsRefusedBeforeAnythingIsSent) {
  ConnectResult connected = signIn();
  const std::size_t sent = server.queries().size();
  for (const auto& [endpoint, host] : std::vector<std::pair<std::string, std::string>>{
           {"http://gql.example.com/", "gql.example.com"},
           {"http://gql.local:8080/", "gql.local"}}) {
    connected.account.config["endpoint"] = endpoint;
    PostVariant variant = post("T", "x");
    variant.media = {gif("a")};
    const PublishResult result = publish(variant, connected);
    ASSERT_FALSE(result.success) << endpoint;
    EXPECT_EQ(result.error->kind, PublishErrorKind::configuration) << result.error->message;
    EXPECT_EQ(result.error->message,
              "The API endpoint on " + host + " does not use https; reconnect the account");
  }
  EXPECT_EQ(server.queries().size(), sent);
  EXPECT_TRUE(server.uploadedBytes().empty());
}

TEST(HashnodeEndpoints, TheRetiredHostMovesToTheCurrentEndpoint) {
  EXPECT_EQ(hashnodeEndpointOrDefault(Url::parse("https://api.hashnode.com")).toString(),
            Url::parse(kHashnodeDefaultEndpoint)->toString());
  EXPECT_EQ(hashnodeEndpointOrDefault(std::nullopt).host, "gql.hashnode.com");
  EXPECT_EQ(hashnodeEndpointOrDefault(Url::parse("https://gql.example.org/graphql")).host,
            "gql.example.org");
}

TEST(HashnodeChecks, EstimatesTheRequestAndBuildsTheHandoff) {
  HashnodeAdapter adapter;
  ConnectedAccount account;
  account.platformId = "hashnode";
  account.tier = PlatformTier::byokApi;
  account.config = Json{{"publicationId", "p"}};
  const auto has = [&](const PostVariant& v, const std::string& code) {
    for (const auto& issue : adapter.validate(v, account)) {
      if (issue.code == code) return issue.message;
    }
    return std::string();
  };
  PostVariant v;
  v.title = "";
  v.text = std::string(100400, 'a');
  EXPECT_EQ(has(v, "hashnode.too_large"),
            "The article is about 100 KB; Hashnode accepts requests up to 100 KB");
  v.text = std::string(100300, 'a');
  EXPECT_EQ(has(v, "hashnode.too_large"), "");
  v.text = std::string(50200, '"');  // escaped, each counts twice
  EXPECT_NE(has(v, "hashnode.too_large"), "");
  // Words that are no UTF-8 cannot be written as a request, however short.
  v.text = "caf\xe9";
  EXPECT_THROW((void)adapter.validate(v, account), std::exception);
  v.text = "x";
  MediaAttachment svg;
  svg.id = "s";
  svg.mimeType = "image/svg+xml";
  svg.altText = "A drawing";
  v.media = {svg};
  EXPECT_NE(has(v, "media.svg"), "");
  v.media.clear();
  account.config = Json::object();
  EXPECT_NE(has(v, "account.publication_missing"), "");

  for (int i = 0; i < 20; ++i) v.tags.push_back("t" + std::to_string(i));
  account.tier = PlatformTier::handoff;
  const auto plan = adapter.buildHandoff(v, account);
  EXPECT_EQ(plan->steps,
            "1. TOLVARA opens Hashnode: go to your blog dashboard and start a new draft. Your "
            "article is on the clipboard.\n2. Paste it into the editor.\n3. Add the tags t0, t1, "
            "t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, then press **Publish**.");
  EXPECT_EQ(plan->webAddress, "https://hashnode.com");
  EXPECT_EQ(plan->clipboardText, "x");
  EXPECT_FALSE(plan->note);
}

}  // namespace
}  // namespace tolvara
