// The Micropub adapter against a real Micropub endpoint (micropub-express) with a local
// IndieAuth server: discovery, browser sign-in with PKCE, notes as forms and multipart, files
// through the media endpoint, articles as JSON h-entries, renewal and revocation, and what the
// site stored read back. Checks and hand-off plans need no site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_b/blogs_b_fixture.h"
#include "adapters/blogs_b/micropub_adapter.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "model/article_document.h"
#include "support/local_server.h"
#include "support/micropub_peer.h"
#include "support/redirect_broker.h"
#include "util/url.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

// The user's browser approving at once: it opens the authorization address as it is (already
// encoded, so a "+" stays a blank to the server) and hands back where the site redirected.
class ApprovingBrowser : public AuthBroker {
 public:
  std::function<std::string(std::string)> tamper{};
  std::vector<std::string> opened;

  std::string authorize(const std::string& authorizationUrl, const std::string&,
                        std::chrono::seconds) override {
    opened.push_back(authorizationUrl);
    const auto url = Url::parse(authorizationUrl).value();
    httplib::Client client(url.host, url.port.value_or(80));
    client.set_url_encode(false);
    const auto answer = client.Get(url.path + (url.query ? "?" + *url.query : ""));
    if (!answer || answer->status != 302) throw AuthCancelled("The sign-in page did not open");
    const std::string result = answer->get_header_value("Location");
    return tamper ? tamper(result) : result;
  }
};

class MicropubWithPeer : public BlogsBFixture {
 protected:
  MicropubWithPeer() { networkName = "Micropub"; }

  static testing::MicropubPeer& peer() {
    static testing::MicropubPeer shared;
    return shared;
  }

  ConnectResult connect(FormValues values) {
    auto context = makeContext(broker);
    return adapter.connect(PlatformTier::openApi, values, *context);
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  Json lastPost() const { return peer().stored().at("posts").back(); }

  std::shared_ptr<ApprovingBrowser> broker = std::make_shared<ApprovingBrowser>();
  MicropubAdapter adapter;
};

TEST_F(MicropubWithPeer, BrowserSignInWithPkceConnectsTheSite) {
  const ConnectResult connected = connect({{"me", peer().url("/")}});
  const std::string site = peer().url("/");
  EXPECT_EQ(connected.account.id, "micropub:" + site);
  EXPECT_EQ(connected.account.displayName, "Ada Site (127.0.0.1)");
  EXPECT_EQ(connected.account.handle, "127.0.0.1");
  EXPECT_EQ(connected.account.avatarUrl, peer().url("/ada.png"));
  const Json& config = connected.account.config;
  EXPECT_EQ(config.at("micropubEndpoint"), peer().url("/micropub"));
  EXPECT_EQ(config.at("mediaEndpoint"), peer().url("/media"));
  EXPECT_EQ(config.at("authorizationEndpoint"), peer().url("/auth"));
  EXPECT_EQ(config.at("tokenEndpoint"), peer().url("/token"));
  EXPECT_EQ(config.at("authMethod"), "indieauth");
  EXPECT_EQ(config.at("clientId"), "http://127.0.0.1:52771/");
  EXPECT_EQ(config.at("microblog"), false);
  EXPECT_EQ(config.at("syndicateTargets"),
            (Json::array({{{"uid", "https://social.example/@ada"}, {"name", "Ada on Social"}}})));
  EXPECT_EQ(config.at("postTypes"), (Json::array({"note", "article"})));
  EXPECT_FALSE(config.contains("issuer"));

  const std::string token = connected.secrets.at("access_token");
  EXPECT_THAT(token, ::testing::StartsWith("at-"));
  EXPECT_TRUE(connected.secrets.contains("refresh_token"));
  EXPECT_TRUE(connected.secrets.contains("expires_at"));
  const Json auth = peer().stored().at("authRequests").back();
  EXPECT_EQ(auth.at("me"), site);
  EXPECT_EQ(auth.at("scope"), "create media profile");
  EXPECT_EQ(auth.at("redirect_uri"), "http://127.0.0.1:52771/callback");
  expectNotLeaked(token);
  expectNotLeaked(connected.secrets.at("refresh_token"));

  // A pasted token skips the browser and stores no client id.
  const std::size_t opened = broker->opened.size();
  const ConnectResult pasted = connect({{"me", site}, {"token", " " + token + " "}});
  EXPECT_EQ(broker->opened.size(), opened);
  EXPECT_EQ(pasted.account.config.at("authMethod"), "token");
  EXPECT_FALSE(pasted.account.config.contains("clientId"));
  EXPECT_EQ(pasted.secrets, (AccountSecrets{{"access_token", token}, {"token_type", "Bearer"}}));
}

TEST_F(MicropubWithPeer, MetadataDocumentEndpointsAndIssuerAreChecked) {
  const std::string meta = peer().url("/meta/");
  const ConnectResult connected = connect({{"me", meta}});
  EXPECT_EQ(connected.account.config.at("issuer"), peer().url("/"));
  EXPECT_EQ(connected.account.config.at("revocationEndpoint"), peer().url("/revoke"));
  EXPECT_EQ(connected.account.handle, "127.0.0.1/meta/");

  // The metadata promises an "iss" on every answer: one missing or different is refused.
  for (const std::string& replaced : {std::string("iss=x"), std::string("nothing=1")}) {
    broker->tamper = [&](std::string url) {
      const auto at = url.find("iss=");
      return url.substr(0, at) + replaced;
    };
    try {
      (void)connect({{"me", meta}});
      ADD_FAILURE() << replaced;
    } catch (const ConnectException& refused) {
      EXPECT_THAT(refused.message(), HasSubstr("(issuer mismatch)"));
    }
  }
  broker->tamper = nullptr;

  // Disconnecting revokes the browser-issued token at the revocation endpoint.
  auto context = makeContext();
  adapter.disconnect(connected.account, connected.secrets, *context);
  EXPECT_EQ(peer().stored().at("revoked").back(), connected.secrets.at("access_token"));
}

// A site that moved is the site where it now answers: its relative endpoints resolve against
// that address, and that address signs in and posts.
TEST_F(MicropubWithPeer, ASiteThatRedirectsIsTheSiteWhereItAnswers) {
  {
    auto context = makeContext();
    ASSERT_EQ(context->http().get(peer().url("/moved/")).url, peer().url("/"));
  }
  const ConnectResult moved = connect({{"me", peer().url("/moved/")}});
  const Json& config = moved.account.config;
  EXPECT_EQ(config.at("me"), peer().url("/"));
  EXPECT_EQ(moved.account.id, "micropub:" + peer().url("/"));
  EXPECT_EQ(config.at("micropubEndpoint"), peer().url("/micropub"));
  EXPECT_EQ(config.at("tokenEndpoint"), peer().url("/token"));
  EXPECT_EQ(peer().stored().at("authRequests").back().at("me"), peer().url("/"));
  ASSERT_TRUE(publish(post("", "after the move"), moved).success);
}

TEST_F(MicropubWithPeer, ANoteIsAFormWithItsTagsAndOptions) {
  ConnectResult connected = connect({{"me", peer().url("/")}});
  connected.account.config["syndicateTo"] = "https://a.example/x, https://b.example/y";
  PostVariant note = post("", "Hello & good morning");
  note.tags = {"indieweb", "c++", "indieweb"};
  note.extra = Json{{"draft", true}, {"slug", "hello"}, {"destination", "main"}};
  const PublishResult result = publish(note, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer().log();
  const Json stored = lastPost();
  const std::string count = std::to_string(peer().stored().at("posts").size());
  EXPECT_EQ(result.remoteId, peer().url("/posts/" + count));
  EXPECT_EQ(result.remoteUrl, result.remoteId);
  EXPECT_EQ(stored.at("type"), Json::array({"h-entry"}));
  EXPECT_EQ(stored.at("properties").at("content"), Json::array({"Hello & good morning"}));
  EXPECT_EQ(stored.at("properties").at("category"), (Json::array({"indieweb", "c++", "indieweb"})));
  EXPECT_EQ(stored.at("properties").at("post-status"), Json::array({"draft"}));
  EXPECT_EQ(stored.at("mp").at("slug"), Json::array({"hello"}));
  EXPECT_EQ(stored.at("mp").at("syndicate-to"),
            (Json::array({"https://a.example/x", "https://b.example/y"})));
  EXPECT_EQ(stored.at("mp").at("destination"), Json::array({"main"}));
  EXPECT_THAT(stored.at("contentType").get<std::string>(),
              ::testing::StartsWith("application/x-www-form-urlencoded"));
  EXPECT_TRUE(logged("Posted to 127.0.0.1: " + *result.remoteId));
  expectNotLeaked(connected.secrets.at("access_token"), result.error);

  // An empty option holds the account's list back.
  note.extra = Json{{"syndicateTo", ""}};
  ASSERT_TRUE(publish(note, connected).success);
  EXPECT_FALSE(lastPost().at("mp").contains("syndicate-to"));
}

// A document made into a thread keeps its headings and lists in the note's Markdown.
TEST_F(MicropubWithPeer, ADocumentsHeadingsAndListsAreWrittenAsMarkdown) {
  const ConnectResult connected = connect({{"me", peer().url("/")}});
  PostVariant note = post("", "Plan\n\n2. Not a list\n\n3) three\n4) four");
  note.blockStyles = {{.text = "Plan", .kind = TextBlockKind::heading, .level = 3},
                      {.text = "3) three\n4) four", .kind = TextBlockKind::list}};
  const PublishResult result = publish(note, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer().log();
  EXPECT_EQ(lastPost().at("properties").at("content"),
            Json::array({"### Plan\n\n2\\. Not a list\n\n3. three\n4. four"}));
}

TEST_F(MicropubWithPeer, PhotosGoThroughTheMediaEndpointWithTheirAltTexts) {
  const ConnectResult connected = connect({{"me", peer().url("/")}});
  const std::size_t before = peer().stored().at("media").size();
  PostVariant note = post("Two photos", "Look");
  note.media = {gif("p1"), gif("p2", " Second ")};
  const PublishResult result = publish(note, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json media = peer().stored().at("media");
  ASSERT_EQ(media.size(), before + 2);
  EXPECT_EQ(media.back().at("size"), kTinyGif.size());
  EXPECT_EQ(media.back().at("type"), "image/gif");
  const Json stored = lastPost();
  EXPECT_EQ(stored.at("properties").at("name"), Json::array({"Two photos"}));
  EXPECT_EQ(
      stored.at("properties").at("photo"),
      (Json::array({peer().url("/files/" + media[before].at("name").get<std::string>()),
                    peer().url("/files/" + media[before + 1].at("name").get<std::string>())})));
  EXPECT_EQ(stored.at("mp").at("photo-alt"), (Json::array({"", "Second"})));
  EXPECT_TRUE(stored.at("files").empty());
  EXPECT_THAT(progress, ::testing::Contains("Uploading image 2 of 2"));
}

TEST_F(MicropubWithPeer, WithoutAMediaEndpointTheFilesRideAlongInMultipart) {
  ConnectResult connected = connect({{"me", peer().url("/")}});
  connected.account.config.erase("mediaEndpoint");
  const std::size_t before = peer().stored().at("media").size();
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    PostVariant note = post("", "With files");
    for (std::size_t i = 1; i <= count; ++i) note.media.push_back(gif("f" + std::to_string(i)));
    const PublishResult result = publish(note, connected);
    ASSERT_TRUE(result.success) << result.error->message << peer().log();
    const Json stored = lastPost();
    EXPECT_THAT(stored.at("contentType").get<std::string>(),
                ::testing::StartsWith("multipart/form-data"));
    EXPECT_EQ(stored.at("properties").at("content"), Json::array({"With files"}));
    // One file arrives under "photo", two under "photo[]".
    EXPECT_EQ(stored.at("fileFields"), Json::array({count == 1 ? "photo" : "photo[]"}));
    const Json files = stored.at("files").at("photo");
    ASSERT_EQ(files.size(), count);
    EXPECT_EQ(files[0].at("filename"), "f1.gif");
    EXPECT_EQ(files[0].at("size"), kTinyGif.size());
  }
  EXPECT_EQ(peer().stored().at("media").size(), before);
}

TEST_F(MicropubWithPeer, AnArticleIsAJsonEntryWithItsFields) {
  const ConnectResult connected = connect({{"me", peer().url("/")}});
  PostVariant article = post(" Long read ", "");
  article.tags = {"essay"};
  article.media = {gif("cover", "A cover")};
  ArticleDocument document;
  document.status = ArticleStatus::draft;
  document.excerpt = "In short";
  document.slug = " long-read ";
  document.cover = ArticleMediaRef{.mediaId = "cover"};
  article.article = document;
  const PublishResult result = publish(article, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer().log();
  const Json stored = lastPost();
  EXPECT_THAT(stored.at("contentType").get<std::string>(),
              ::testing::StartsWith("application/json"));
  const Json& properties = stored.at("properties");
  EXPECT_EQ(properties.at("name"), Json::array({"Long read"}));
  EXPECT_EQ(properties.at("summary"), Json::array({"In short"}));
  EXPECT_EQ(properties.at("category"), Json::array({"essay"}));
  EXPECT_EQ(properties.at("post-status"), Json::array({"draft"}));
  const std::string file =
      peer().url("/files/" + peer().stored().at("media").back().at("name").get<std::string>());
  EXPECT_EQ(properties.at("featured"), Json::array({file}));
  EXPECT_EQ(properties.at("photo"), (Json::array({{{"value", file}, {"alt", "A cover"}}})));
  EXPECT_EQ(properties.at("mp-slug"), Json::array({"long-read"}));
  EXPECT_TRUE(logged("Posted the article to 127.0.0.1: " + *result.remoteId));

  // Without a media endpoint or media host the article stops before anything is sent.
  ConnectResult bare = connected;
  bare.account.config.erase("mediaEndpoint");
  const std::size_t posts = peer().stored().at("posts").size();
  const PublishResult refused = publish(article, bare);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(peer().stored().at("posts").size(), posts);

  // With a media host the files go there as files, read from disk as they are sent.
  auto host = std::make_shared<RecordingBlogMediaHost>();
  mediaHost = host;
  const PublishResult hosted = publish(article, bare);
  ASSERT_TRUE(hosted.success) << hosted.error->message;
  EXPECT_EQ(host->uploaded, std::vector<std::string>{"cover"});
  EXPECT_EQ(host->filesHanded.size(), 1u);
  EXPECT_EQ(lastPost().at("properties").at("featured"),
            Json::array({"https://media.example/cover"}));
}

TEST_F(MicropubWithPeer, TheSitesRefusalsAreWordedForTheUser) {
  ConnectResult connected = connect({{"me", peer().url("/")}});
  connected.secrets["access_token"] = "at-unknown-secret";
  const PublishResult refused = publish(post("", "x"), connected);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(refused.error->message,
            "Micropub post: your site says this account may not post here (Invalid token)");
  EXPECT_TRUE(logged("Micropub publish failed: Micropub post: your site says"));
  expectNotLeaked("at-unknown-secret", refused.error);
}

TEST_F(MicropubWithPeer, AnExpiredTokenIsRenewedAndKeepsItsRefreshToken) {
  const ConnectResult connected = connect({{"me", peer().url("/")}});
  AccountSecrets secrets = connected.secrets;
  auto context = makeContext();
  EXPECT_FALSE(adapter.refreshSecrets(connected.account, secrets, *context));
  secrets["expires_at"] = "2000-01-01T00:00:00Z";
  const auto renewed = adapter.refreshSecrets(connected.account, secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), secrets.at("access_token"));
  EXPECT_EQ(renewed->at("refresh_token"), secrets.at("refresh_token"));
  EXPECT_FALSE(renewed->contains("expires_at"));
  ASSERT_TRUE(
      publish(post("", "after renewal"), ConnectResult{connected.account, *renewed}).success);
  expectNotLeaked(renewed->at("access_token"));
  expectNotLeaked(secrets.at("refresh_token"));
}

TEST_F(MicropubWithPeer, ALostAnswerToTheCreateIsUnconfirmedAndNotSentAgain) {
  testing::ResettingTcpServer resetting;
  ConnectResult connected = connect({{"me", peer().url("/")}});
  connected.account.config["micropubEndpoint"] = resetting.url("/micropub");
  const PublishResult result = publish(post("", "once"), connected);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(resetting.requestsRead(), 1);
  expectNotLeaked(connected.secrets.at("access_token"), result.error);
}

// Each media-endpoint upload makes a file on the user's site: one whose answer was lost after
// the site read it is not sent again, so the site holds no copies of it.
TEST_F(MicropubWithPeer, AMediaUploadWhoseAnswerWasLostIsNotSentAgain) {
  testing::ResettingTcpServer resetting;
  ConnectResult connected = connect({{"me", peer().url("/")}});
  connected.account.config["mediaEndpoint"] = resetting.url("/media");
  const std::size_t posts = peer().stored().at("posts").size();
  PostVariant note = post("", "a photo");
  note.media = {gif("p1")};
  const PublishResult result = publish(note, connected);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(resetting.requestsRead(), 1);
  EXPECT_EQ(peer().stored().at("posts").size(), posts);
  expectNotLeaked(connected.secrets.at("access_token"), result.error);
}

// Codes, PKCE verifiers and tokens never travel in clear to another machine: not to an
// endpoint, and not through a metadata document that chooses the endpoints.
TEST_F(MicropubWithPeer, EndpointsWithoutHttpsAreRefusedBeforeAnythingIsSent) {
  struct Page {
    std::string path;
    std::string link;  // the Link header
    std::string html;
    std::string message;
  };
  const std::vector<Page> pages{
      {"/token/", "<http://auth.example.net/token>; rel=token_endpoint",
       "<link rel=authorization_endpoint href=https://auth.example.net/auth>"
       "<link rel=micropub href=/micropub>",
       "token endpoint on auth.example.net without https"},
      {"/metadata/", "",
       "<link rel=indieauth-metadata href=http://auth.example.net/metadata>"
       "<link rel=micropub href=/micropub>",
       "sign-in metadata document on auth.example.net without https"},
      // A name on the local network is no safer: any machine there can answer for it.
      {"/lan-metadata/", "<http://auth.local/metadata>; rel=indieauth-metadata",
       "<link rel=micropub href=/micropub>",
       "sign-in metadata document on auth.local without https"},
      {"/lan-auth/", "<http://auth.local/auth>; rel=authorization_endpoint",
       "<link rel=token_endpoint href=https://auth.example.net/token>"
       "<link rel=micropub href=/micropub>",
       "sign-in (authorization) endpoint on auth.local without https"}};
  testing::LocalHttpServer site;
  for (const Page& page : pages) {
    site.server().Get(page.path, [page](const httplib::Request&, httplib::Response& res) {
      if (!page.link.empty()) res.set_header("Link", page.link);
      res.set_content(page.html, "text/html");
    });
  }
  site.start();
  for (const Page& page : pages) {
    try {
      (void)connect({{"me", site.url(page.path)}});
      ADD_FAILURE() << page.path;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), "me");
      EXPECT_THAT(refused.message(), HasSubstr(page.message)) << page.path;
    }
  }
  EXPECT_TRUE(broker->opened.empty());

  // An account that holds a plain-http endpoint on another machine sends nothing either.
  ConnectResult connected = connect({{"me", peer().url("/")}});
  const std::size_t posts = peer().stored().at("posts").size();
  for (const std::string endpoint : {"http://blog.example.com/micropub", "http://blog.local/mp"}) {
    connected.account.config["micropubEndpoint"] = endpoint;
    const PublishResult result = publish(post("", "x"), connected);
    ASSERT_FALSE(result.success) << endpoint;
    EXPECT_EQ(result.error->kind, PublishErrorKind::configuration) << result.error->message;
  }
  EXPECT_EQ(peer().stored().at("posts").size(), posts);
}

// ---- Checks and hand-off ----

ConnectedAccount account(Json config) {
  ConnectedAccount a;
  a.id = "micropub:x";
  a.platformId = "micropub";
  a.tier = PlatformTier::openApi;
  a.config = std::move(config);
  return a;
}

std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

TEST(MicropubChecks, FlagLongUntitledMicroblogPostsBadStatusAndMissingEndpoint) {
  MicropubAdapter adapter;
  const ConnectedAccount microblog =
      account(Json{{"microblog", true}, {"micropubEndpoint", "https://micro.blog/micropub"}});
  PostVariant v;
  v.text = std::string(300, 'a');
  EXPECT_THAT(codes(adapter.validate(v, microblog)), ::testing::IsEmpty());
  v.text += "a";
  EXPECT_THAT(codes(adapter.validate(v, microblog)),
              ::testing::ElementsAre("microblog.long_untitled"));
  std::string emoji;
  for (int i = 0; i < 301; ++i) emoji += "\xF0\x9F\x98\x80";
  v.text = emoji;
  EXPECT_THAT(codes(adapter.validate(v, microblog)),
              ::testing::Contains("microblog.long_untitled"));
  v.title = "Titled";
  EXPECT_THAT(codes(adapter.validate(v, microblog)), ::testing::IsEmpty());

  v.extra = Json{{"postStatus", "Draft"}};
  EXPECT_THAT(codes(adapter.validate(v, microblog)),
              ::testing::ElementsAre("micropub.post_status"));
  v.extra = Json{{"postStatus", " draft "}};
  EXPECT_THAT(codes(adapter.validate(v, microblog)), ::testing::IsEmpty());
  EXPECT_THAT(codes(adapter.validate(v, account(Json::object()))),
              ::testing::ElementsAre("account.micropub_missing"));
}

TEST(MicropubHandoff, MicroblogAndSiteEditorPlans) {
  MicropubAdapter adapter;
  PostVariant v;
  v.text = "Hi there & more";
  const HandoffPlan blog =
      *adapter.buildHandoff(v, account(Json{{"me", "https://ada.micro.blog/"}}));
  EXPECT_EQ(blog.method, HandoffMethod::shareSheet);
  EXPECT_EQ(blog.steps,
            "1. Share to the Micro.blog app (or open micro.blog on the web): your text is also on "
            "the clipboard.\n2. Check the post and press **Post**.");
  EXPECT_EQ(blog.appScheme, "microblog://post?text=Hi%20there%20%26%20more");
  EXPECT_EQ(blog.appPackage, "blog.micro.android");
  EXPECT_EQ(blog.webAddress, "https://micro.blog");
  EXPECT_EQ(blog.clipboardText, v.text);

  v.title = " Title ";
  MediaAttachment photo;
  photo.id = "p";
  photo.mimeType = "image/png";
  v.media = {photo};
  const HandoffPlan site = *adapter.buildHandoff(v, account(Json::object()));
  EXPECT_EQ(site.method, HandoffMethod::manual);
  EXPECT_EQ(site.steps,
            "1. Open your site's editor (TOLVARA opens your home page) and start a new post.\n2. "
            "Paste the text from the clipboard and use the title \"Title\".\n3. Attach your media, "
            "then publish the post.");
  EXPECT_FALSE(site.webAddress);
  EXPECT_EQ(site.note, "Media must be attached in your site's editor.");
}

}  // namespace
}  // namespace tolvara
