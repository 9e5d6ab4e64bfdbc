// EmDash posts that go wrong half-way: a publish call that failed or whose answer was lost, a tag
// the site already has, and an article with its cover, against a local site that keeps its posts
// and answers with EmDash's envelopes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/emdash_adapter.h"
#include "adapters/blogs_a/emdash_fixture.h"
#include "model/article_document.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

const std::string kRecoveryToken = "ec_pat_recoveryrecovery01";

class EmDashRecoverySite {
 public:
  EmDashRecoverySite() {
    auto& s = http_.server();
    s.Post("/_emdash/api/content/posts",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             const Json body = Json::parse(req.body);
             std::lock_guard lock(mutex_);
             ++creates;
             if (const auto post = keepEmDashDraft(posts_, body, res)) emdashItem(res, *post, 201);
           });
    s.Get(R"(/_emdash/api/content/posts/([^/]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex_);
            ++reads;
            answerEmDashPost(posts_, req.matches[1].str(), res);
          });
    s.Post(R"(/_emdash/api/content/posts/([^/]+)/publish)",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             {
               std::lock_guard lock(mutex_);
               ++publishCalls;
               if (publishFailures > 0) {
                 --publishFailures;
                 return emdashError(res, 500, "INTERNAL_ERROR", "Database is locked");
               }
               for (auto& post : posts_) {
                 if (post["id"] != req.matches[1].str()) continue;
                 post["status"] = "published";
                 emdashItem(res, post);
               }
             }
             // Published, but the answer comes after the client has given up on it.
             if (holdPublish) (void)http_.stopping().waitOpen(std::chrono::seconds(5));
           });
    s.Post("/_emdash/api/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      const auto file = req.get_file_value("file");
      std::lock_guard lock(mutex_);
      Json fields = Json::object();
      if (req.has_file("alt")) fields["alt"] = req.get_file_value("alt").content;
      fields["filename"] = file.filename;
      uploads.push_back(fields);
      const std::string id = "m" + std::to_string(uploads.size());
      emdashItem(res,
                 Json{{"id", id},
                      {"url", site() + "/media/" + file.filename},
                      {"filename", file.filename},
                      {"mimeType", file.content_type},
                      {"width", 1},
                      {"height", 1},
                      {"blurhash", "L00000fQ"}},
                 201);
    });
    s.Get("/_emdash/api/taxonomies/tag/terms", [this](const httplib::Request& req,
                                                      httplib::Response& res) {
      if (!authorised(req, res)) return;
      // The list is read before another writer adds the tag.
      res.set_content(R"({"data":{"terms":[{"slug":"news","label":"News"}]}})", "application/json");
    });
    s.Post("/_emdash/api/taxonomies/tag/terms",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             const Json body = Json::parse(req.body);
             std::lock_guard lock(mutex_);
             tagRequests.push_back(body.value("slug", "") + "|" + body.value("label", ""));
             if (tagStatus == 409) {
               return emdashError(res, 409, "CONFLICT",
                                  "Term with slug '" + body.value("slug", "") + "' already exists");
             }
             if (tagStatus == 403) {
               return emdashError(res, 403, "FORBIDDEN", "Contributors cannot manage taxonomies");
             }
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

  std::atomic<int> creates{0};
  std::atomic<int> reads{0};
  std::atomic<int> publishCalls{0};
  int publishFailures = 0;
  std::atomic<bool> holdPublish{false};
  int tagStatus = 201;
  std::vector<Json> uploads;
  std::vector<std::string> tagRequests;

 private:
  bool authorised(const httplib::Request& req, httplib::Response& res) {
    return emdashAuthorised(req, res, kRecoveryToken);
  }

  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  testing::LocalHttpServer http_;
};

class EmDashRecoveryTest : public BlogsFixture {
 protected:
  EmDashRecoveryTest() {
    networkName = "EmDash";
    account.id = "emdash:127.0.0.1";
    account.platformId = "emdash";
    account.tier = PlatformTier::openApi;
    account.displayName = "Site";
    account.config = Json{{"site", site.site()}};
  }

  PublishResult publish(const PostVariant& variant,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto context = makeContext(nullptr, systemClock, timeout);
    return adapter.publish(
        variant, account,
        {{"access_token", kRecoveryToken}, {"token_type", "personal-access-token"}}, *context);
  }

  EmDashRecoverySite site;
  EmDashAdapter adapter;
  ConnectedAccount account;
};

TEST_F(EmDashRecoveryTest, APublishThatBrokeOffIsFinishedOnTheNextTryNotPostedTwice) {
  PostVariant variant = post("Half done", "The body");
  variant.media = {gif("photo", "A photo")};
  site.publishFailures = 1;
  const PublishResult broken = publish(variant);
  ASSERT_FALSE(broken.success);
  // The site may have published it before it failed (a retry would then find no draft and post
  // again): only the user can tell.
  EXPECT_TRUE(broken.error->outcomeUnknown) << broken.error->message;
  EXPECT_FALSE(broken.error->retryable);
  ASSERT_EQ(site.posts().size(), 1u);
  EXPECT_EQ(site.posts()[0]["status"], "draft");

  const PublishResult finished = publish(variant);
  ASSERT_TRUE(finished.success) << finished.error->message;
  EXPECT_EQ(finished.remoteId, "p1");
  EXPECT_EQ(finished.remoteUrl, site.site() + "/posts/half-done");
  EXPECT_EQ(finished.notice,
            "TOLVARA found this post from an earlier try and finished it instead of posting it "
            "twice.");
  ASSERT_EQ(site.posts().size(), 1u);
  EXPECT_EQ(site.posts()[0]["status"], "published");
  EXPECT_EQ(site.publishCalls, 2);
  EXPECT_TRUE(
      logged("EmDash post p1 under \"half-done\" is this post from an earlier try; "
             "finishing it"));

  // Another post under the same title is not mistaken for it.
  const PublishResult other = publish(post("Half done", "Another body"));
  ASSERT_TRUE(other.success) << other.error->message;
  EXPECT_EQ(other.remoteId, "p2");
  EXPECT_EQ(other.notice, std::nullopt);
}

TEST_F(EmDashRecoveryTest, ALostAnswerToThePublishCallIsUnconfirmedAndNotSentAgain) {
  site.holdPublish = true;
  const PublishResult result = publish(post("Lost", "Answer"), std::chrono::milliseconds(500));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(site.publishCalls, 1);
  EXPECT_EQ(site.creates, 1);
  EXPECT_EQ(site.posts().size(), 1u);
}

TEST_F(EmDashRecoveryTest, ATagTheSiteAlreadyHasIsUsedAndARefusedOneStopsThePost) {
  site.tagStatus = 409;
  PostVariant variant = post("Tagged", "Body");
  variant.tags = {"News", "Fresh Ideas"};
  const PublishResult tagged = publish(variant);
  ASSERT_TRUE(tagged.success) << tagged.error->message;
  EXPECT_EQ(site.tagRequests, std::vector<std::string>{"fresh-ideas|Fresh Ideas"});
  EXPECT_EQ(site.posts().back()["taxonomies"], (Json{{"tag", {"news", "fresh-ideas"}}}));

  site.tagStatus = 403;
  PostVariant refused = post("Refused", "Body");
  refused.tags = {"Secret"};
  const PublishResult failed = publish(refused);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(failed.error->message,
            "Making the EmDash tag \"Secret\": your EmDash role is not allowed to do that: "
            "Contributors cannot manage taxonomies");
  EXPECT_EQ(site.posts().size(), 1u);
}

TEST_F(EmDashRecoveryTest, AnArticlesCoverIsTheFeaturedImageWithTheCoversAltText) {
  PostVariant variant = post("An article", "unused");
  variant.media = {gif("art-inline", "Inline picture"), gif("art-cover", "The file's own alt")};
  ArticleDocument article;
  article.blocks = {ArticleParagraph{.id = "p1", .spans = {ArticleSpan{.text = "Fish & chips"}}},
                    ArticleImage{.id = "i1", .media = ArticleMediaRef{.mediaId = "art-inline"}}};
  article.cover = ArticleMediaRef{.mediaId = "art-cover", .altText = "The cover"};
  article.excerpt = "  The summary  ";
  article.slug = " an-article-slug ";
  variant.article = article;
  // The photo option is for plain posts; an article's cover decides.
  variant.extra = Json{{"featuredImage", false}};
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteUrl, site.site() + "/posts/an-article-slug");

  const Json data = site.posts().at(0)["data"];
  EXPECT_EQ(data["excerpt"], "The summary");
  const Json& featured = data["featured_image"];
  EXPECT_EQ(featured["id"], "m2");
  EXPECT_EQ(featured["filename"], "art-cover.gif");
  EXPECT_EQ(featured["alt"], "The cover");
  EXPECT_EQ(featured["blurhash"], "L00000fQ");
  EXPECT_EQ(site.uploads.at(1)["alt"], "The file's own alt");

  const std::string prefix = emdashKeyPrefix(emdashPostKey(account, variant));
  int images = 0;
  for (const Json& block : data["content"]) {
    EXPECT_EQ(block["_key"].get<std::string>().rfind(prefix, 0), 0u) << block.dump();
    if (block["_type"] == "image") {
      ++images;
      EXPECT_EQ(block["asset"]["_ref"], "m1");
    }
  }
  EXPECT_EQ(images, 1);

  // A cover that is not a picture gives no featured image.
  PostVariant filmed = variant;
  filmed.title = "Filmed";
  filmed.media[1].mimeType = "video/mp4";
  filmed.media[1].fileName = "art-cover.mp4";
  filmed.article->slug.reset();
  ASSERT_TRUE(publish(filmed).success);
  EXPECT_FALSE(site.posts().at(1)["data"].contains("featured_image"));
}

}  // namespace
}  // namespace tolvara
