// The WordPress adapter against a real WordPress on this machine: discovery in both permalink
// forms, sign-in with an application password, a post with a picture and its alternative
// text, tags by name (digit-only ones too), schedules held by the site, and their withdrawal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/resolved_variant.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/wordpress_descriptor.h"
#include "model/article_document.h"
#include "support/wordpress_peer.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

class WordPressAgainstSite : public BlogsFixture {
 protected:
  static void SetUpTestSuite() { peer_ = new testing::WordPressPeer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void TearDown() override { peer_->usePrettyPermalinks(true); }

  ConnectResult connectAdmin() {
    auto context = makeContext();
    return adapter_.connect(PlatformTier::openApi,
                            {{"site", peer_->site() + "/wp-admin/"},
                             {"username", peer_->username()},
                             {"password", peer_->applicationPassword()}},
                            *context);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter_.publish(variant, connected.account, connected.secrets, *context);
  }

  // One field of a post as WordPress stores it.
  static std::string postField(const std::string& id, const std::string& expression) {
    return peer_->php("$p = get_post(" + id + ");\necho " + expression + ";");
  }

  static testing::WordPressPeer* peer_;
  WordPressAdapter adapter_;
};

testing::WordPressPeer* WordPressAgainstSite::peer_ = nullptr;

TEST_F(WordPressAgainstSite, ConnectsWithTheApplicationPasswordInEitherPermalinkForm) {
  for (const bool pretty : {true, false}) {
    SCOPED_TRACE(pretty ? "pretty permalinks" : "plain permalinks");
    peer_->usePrettyPermalinks(pretty);
    const ConnectResult connected = connectAdmin();
    const Json& config = connected.account.config;

    EXPECT_EQ(config.value("site", ""), peer_->site());
    EXPECT_EQ(config.value("restBase", ""),
              peer_->site() + (pretty ? "/wp-json/" : "/?rest_route=/"));
    EXPECT_EQ(config.value("username", ""), "admin");
    EXPECT_EQ(config.value("siteName", ""), "TOLVARA test");
    EXPECT_EQ(config.value("canPublish", false), true);
    EXPECT_EQ(config.value("canUpload", false), true);
    EXPECT_EQ(connected.account.id, "wordpress:1@127.0.0.1");
    EXPECT_EQ(connected.account.displayName, "admin (TOLVARA test)");
    // Shown in groups; stored without the spaces, and accepted that way.
    EXPECT_THAT(peer_->applicationPassword(), HasSubstr(" "));
    EXPECT_EQ(connected.secrets.at("app_password").find(' '), std::string::npos);

    const PublishResult result =
        publish(post("Permalinks", "Sent through the REST root."), connected);
    ASSERT_TRUE(result.success) << result.error->message;
  }
}

TEST_F(WordPressAgainstSite, AWrongPasswordIsRefusedOnThePasswordField) {
  auto context = makeContext();
  try {
    (void)adapter_.connect(PlatformTier::openApi,
                           {{"site", peer_->site()},
                            {"username", "admin"},
                            {"password", "abcd efgh ijkl mnop qrst uvwx"}},
                           *context);
    FAIL() << "connected with a wrong password";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.field(), "password");
    EXPECT_THAT(refused.message(),
                HasSubstr("WordPress rejected the login (rest_not_logged_in). Check the username"));
  }
}

TEST_F(WordPressAgainstSite, PublishesAPictureWithAltTextTagsAndCategories) {
  const ConnectResult connected = connectAdmin();
  PostVariant variant =
      post("Harbour <at> dawn", "First light.\n\nSee https://example.org/a?b=1&c=2");
  variant.media = {gif("cover", "Boats at the quay"), gif("second", "Gulls")};
  // "2024" is the tag called 2024, not the term with id 2024; "#Sea" is looked up as "Sea".
  variant.tags = {"2024", "#Sea", "sea"};
  variant.extra = Json{{"categories", "Harbours, 1"}, {"excerpt", "Morning at the port"}};

  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  ASSERT_TRUE(result.remoteId);
  const std::string id = *result.remoteId;
  EXPECT_EQ(postField(id, "$p->post_status"), "publish");
  EXPECT_EQ(postField(id, "$p->post_title"), "Harbour <at> dawn");
  EXPECT_EQ(postField(id, "$p->post_excerpt"), "Morning at the port");
  EXPECT_EQ(postField(id, "implode(',', wp_get_post_tags($p->ID, array('fields' => 'names')))"),
            "2024,Sea");
  EXPECT_EQ(postField(id,
                      "implode(',', wp_get_post_categories($p->ID, array('fields' => "
                      "'names')))"),
            "Harbours,Uncategorized");

  // The first picture is the featured image with its alternative text, the second is in the text.
  const std::string featured = postField(id, "get_post_thumbnail_id($p->ID)");
  EXPECT_EQ(peer_->php("echo get_post_meta(" + featured + ", '_wp_attachment_image_alt', true);"),
            "Boats at the quay");
  const std::string content = postField(id, "$p->post_content");
  EXPECT_THAT(content, HasSubstr("alt=\"Gulls\""));
  EXPECT_THAT(content, ::testing::Not(HasSubstr("second-1")));
  EXPECT_THAT(content, HasSubstr("<a href=\"https://example.org/a?b=1&amp;c=2\">"));
  EXPECT_THAT(content, ::testing::Not(HasSubstr("cover.gif")));

  // A second post finds the terms the first one made instead of making them again.
  PostVariant again = post("Again", "Same tags.");
  again.tags = {"2024", "Sea"};
  const PublishResult second = publish(again, connected);
  ASSERT_TRUE(second.success) << second.error->message;
  EXPECT_EQ(peer_->php("echo count(get_terms(array('taxonomy' => 'post_tag', 'hide_empty' => "
                       "false)));"),
            "2");
}

TEST_F(WordPressAgainstSite, KeepsTheHeadingsAndListsOfADocument) {
  const ConnectResult connected = connectAdmin();
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\nBy sea\n\n1. boat\n2. oars");
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "By sea", .kind = TextBlockKind::heading, .level = 3},
                         {.text = "1. boat\n2. oars", .kind = TextBlockKind::list}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const std::string content = postField(*result.remoteId, "$p->post_content");
  EXPECT_THAT(content, HasSubstr("<h2>Day one</h2>"));
  EXPECT_THAT(content, HasSubstr("<h3>By sea</h3>"));
  EXPECT_THAT(content, HasSubstr("<ol>\n<li>boat</li>\n<li>oars</li>\n</ol>"));
}

// Short posts as a user writes them, resolved for WordPress: one that fits the title is the
// title, and its words are still the post's content, each link a link in it.
TEST_F(WordPressAgainstSite, AShortPostKeepsItsWordsInTheContent) {
  const ConnectResult connected = connectAdmin();
  struct Case {
    const char* name;
    std::string text;
    std::string inContent;
  };
  const Case cases[] = {
      {"longer than a title (control)",
       "The orchard opens for pruning on Saturday from nine. Bring gloves, secateurs and a "
       "flask, and read the route first at https://example.org/orchard/route today.",
       "<a href=\"https://example.org/orchard/route\">"},
      {"two sentences", "Bins go out tonight. Collection is early tomorrow.",
       "Collection is early tomorrow."},
      {"one line with a link", "Route for Saturday: https://example.org/orchard/route",
       "<a href=\"https://example.org/orchard/route\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PostVariant variant =
        testing::resolvedPost(c.text, wordPressDescriptor(), connected.account);
    const PublishResult result = publish(variant, connected);
    ASSERT_TRUE(result.success) << result.error->message;
    EXPECT_FALSE(postField(*result.remoteId, "$p->post_title").empty());
    EXPECT_THAT(postField(*result.remoteId, "$p->post_content"), HasSubstr(c.inContent));
  }
}

TEST_F(WordPressAgainstSite, TheSiteHoldsAScheduledPostUntilItIsWithdrawn) {
  const ConnectResult connected = connectAdmin();
  const auto at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
                  std::chrono::hours(48);
  PostVariant variant = post("Later", "Held by the site.");
  variant.scheduledAt = Timestamp(at);

  const PublishResult held = publish(variant, connected);
  ASSERT_TRUE(held.success) << held.error->message;
  ASSERT_TRUE(held.scheduledFor);
  EXPECT_EQ(*held.scheduledFor, Timestamp(at));
  const std::string id = *held.remoteId;
  EXPECT_EQ(postField(id, "$p->post_status"), "future");
  EXPECT_EQ(postField(id, "$p->post_date_gmt"),
            peer_->php("echo gmdate('Y-m-d H:i:s', " +
                       std::to_string(std::chrono::system_clock::to_time_t(at)) + ");"));

  auto context = makeContext();
  adapter_.cancelScheduled(held, connected.account, connected.secrets, *context);
  EXPECT_EQ(peer_->php("echo get_post(" + id + ") === null ? 'gone' : 'kept';"), "gone");
  EXPECT_TRUE(logged("WordPress post " + id + " deleted"));

  // Withdrawing it again finds it gone and succeeds.
  adapter_.cancelScheduled(held, connected.account, connected.secrets, *context);
  EXPECT_TRUE(logged("WordPress post " + id + " no longer exists"));
}

TEST_F(WordPressAgainstSite, AScheduleThatHasPassedIsPublishedAtOnce) {
  const ConnectResult connected = connectAdmin();
  PostVariant variant = post("Due already", "The run started at its due time.");
  variant.scheduledAt =
      Timestamp(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                std::chrono::minutes(2));

  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_FALSE(result.scheduledFor);
  EXPECT_EQ(postField(*result.remoteId, "$p->post_status"), "publish");
  EXPECT_TRUE(logged("has passed; publishing now"));
}

TEST_F(WordPressAgainstSite, AContributorSubmitsForReviewAndCannotUpload) {
  const std::string password = peer_->addUser("writer", "contributor");
  auto context = makeContext();
  const ConnectResult connected = adapter_.connect(
      PlatformTier::openApi,
      {{"site", peer_->site()}, {"username", "writer"}, {"password", password}}, *context);
  EXPECT_EQ(connected.account.config.value("canPublish", true), false);
  EXPECT_EQ(connected.account.config.value("canUpload", true), false);

  const PublishResult text = publish(post("For review", "Please look."), connected);
  ASSERT_TRUE(text.success) << text.error->message;
  EXPECT_EQ(postField(*text.remoteId, "$p->post_status"), "pending");

  PostVariant withPicture = post("With a picture", "Not allowed.");
  withPicture.media = {gif("refused")};
  const PublishResult refused = publish(withPicture, connected);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_THAT(refused.error->message,
              HasSubstr("WordPress upload 1/1: your WordPress role cannot upload files"));
}

TEST_F(WordPressAgainstSite, AnArticleGoesInAsBlocksWithItsCoverAsFeaturedImage) {
  const ConnectResult connected = connectAdmin();
  PostVariant variant = post("An article", "unused");
  variant.media = {gif("art-cover", "The cover"), gif("art-inline", "Inline picture")};
  ArticleDocument article;
  article.blocks = {ArticleParagraph{.id = "p1", .spans = {ArticleSpan{.text = "Fish & chips"}}},
                    ArticleImage{.id = "i1", .media = ArticleMediaRef{.mediaId = "art-inline"}}};
  article.cover = ArticleMediaRef{.mediaId = "art-cover"};
  article.excerpt = "  The summary  ";
  article.slug = "an-article-slug";
  article.status = ArticleStatus::draft;
  variant.article = article;
  // The same name as WordPress stores it ("&amp;") is found again, not made twice.
  variant.tags = {"Fish & Chips"};

  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const std::string id = *result.remoteId;
  EXPECT_EQ(postField(id, "$p->post_status"), "draft");
  EXPECT_EQ(postField(id, "$p->post_excerpt"), "The summary");
  EXPECT_EQ(postField(id, "$p->post_name"), "an-article-slug");
  const std::string content = postField(id, "$p->post_content");
  EXPECT_THAT(content, HasSubstr("<!-- wp:paragraph -->"));
  EXPECT_THAT(content, HasSubstr("Fish &amp; chips"));
  EXPECT_THAT(content, HasSubstr("<!-- wp:image"));
  const std::string cover = postField(id, "get_post_thumbnail_id($p->ID)");
  EXPECT_EQ(peer_->php("echo get_post_meta(" + cover + ", '_wp_attachment_image_alt', true);"),
            "The cover");

  PostVariant again = post("Fish again", "Same tag.");
  again.tags = {"fish & chips"};
  const PublishResult second = publish(again, connected);
  ASSERT_TRUE(second.success) << second.error->message;
  EXPECT_EQ(peer_->php("echo count(get_terms(array('taxonomy' => 'post_tag', 'hide_empty' => "
                       "false, 'name' => 'Fish &amp; Chips')));"),
            "1");
}

}  // namespace
}  // namespace tolvara
