// The Ghost adapter against a real Ghost 5 on this machine: sign-in with the Admin API key and
// with a wrong one, a post with pictures, alternative text and tags, an article with a feature
// image, a sound file under its cover, a post held by the site and withdrawn, a draft, a due
// time long passed, each read back from what Ghost stored, and Ghost's own refusal of a post.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_a/blogs_fixture.h"
#include "adapters/blogs_a/ghost_adapter.h"
#include "adapters/blogs_a/ghost_api.h"
#include "adapters/blogs_a/ghost_descriptor.h"
#include "adapters/blogs_a/resolved_variant.h"
#include "model/article_document.h"
#include "support/ghost_peer.h"
#include "support/peer_process.h"
#include "support/test_fixtures.h"
#include "text/url_detector.h"
#include "util/url.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class GhostAgainstSite : public BlogsFixture {
 protected:
  GhostAgainstSite() { networkName = "Ghost"; }
  static void SetUpTestSuite() { peer_ = &testing::GhostPeer::shared(); }

  ConnectResult connectIntegration() {
    auto context = makeContext();
    return adapter_.connect(
        PlatformTier::openApi,
        {{"apiUrl", peer_->site() + "/ghost/"}, {"adminKey", peer_->adminKey()}}, *context);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& connected) {
    auto context = makeContext();
    return adapter_.publish(variant, connected.account, connected.secrets, *context);
  }

  // A post as Ghost stores it, read with the integration's key; null when there is none.
  static Json storedPost(const std::string& id, int* status = nullptr) {
    const Url site = Url::parse(peer_->site()).value_or(Url{});
    httplib::Client client(site.host, site.port.value_or(80));
    client.set_read_timeout(30, 0);
    const GhostAdminKey key = GhostAdminKey::parse(peer_->adminKey());
    const httplib::Headers headers{{"Accept-Version", "v5.0"},
                                   {"Authorization", "Ghost " + key.token(systemClock())}};
    const auto answer =
        client.Get("/ghost/api/admin/posts/" + id + "/?formats=html&include=tags", headers);
    if (!answer) throw std::runtime_error("Ghost did not answer");
    if (status) *status = answer->status;
    const Json body = Json::parse(answer->body, nullptr, false);
    if (answer->status != 200 || body.is_discarded()) return Json();
    return body.at("posts").at(0);
  }

  static std::vector<std::string> tagNames(const Json& post) {
    std::vector<std::string> names;
    for (const auto& tag : post.at("tags")) names.push_back(tag.value("name", ""));
    return names;
  }

  static testing::GhostPeer* peer_;
  GhostAdapter adapter_;
};

testing::GhostPeer* GhostAgainstSite::peer_ = nullptr;

TEST_F(GhostAgainstSite, ConnectsWithTheAdminKeyAndRefusesAWrongOne) {
  const ConnectResult connected = connectIntegration();
  const std::string keyId = peer_->adminKey().substr(0, peer_->adminKey().find(':'));
  EXPECT_EQ(connected.account.id, "ghost:127.0.0.1:" + keyId);
  EXPECT_EQ(connected.account.displayName, "TOLVARA peer");
  EXPECT_EQ(connected.account.config.value("apiUrl", ""), peer_->site());
  EXPECT_EQ(connected.account.config.value("keyId", ""), keyId);
  EXPECT_THAT(connected.account.config.value("version", ""), ::testing::StartsWith("5."));
  EXPECT_EQ(connected.secrets.at("admin_api_key"), peer_->adminKey());

  // The right id with another secret: Ghost checks the signature.
  const std::string wrongSecret(64, 'c');
  auto context = makeContext();
  try {
    (void)adapter_.connect(PlatformTier::openApi,
                           {{"apiUrl", peer_->site()}, {"adminKey", keyId + ":" + wrongSecret}},
                           *context);
    FAIL() << "connected with a wrong key";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.field(), "adminKey");
    EXPECT_THAT(refused.message(), ::testing::StartsWith("Ghost rejected the Admin API key ("));
    EXPECT_THAT(refused.message(), Not(HasSubstr(wrongSecret)));
  }
  for (const auto& line : logs) EXPECT_THAT(line, Not(HasSubstr(wrongSecret)));
}

TEST_F(GhostAgainstSite, PublishesPicturesWithAltTextAndTags) {
  const ConnectResult connected = connectIntegration();
  PostVariant variant = post("Harbour at dawn",
                             "First light.\n\nSee https://example.org/a?b=1 and "
                             "http://192.168.1.5:8080/tides.");
  variant.media = {gif("front", "Boats at the quay"), gif("second", "Gulls")};
  variant.tags = {"Sea", "2024"};

  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer_->log();
  const Json stored = storedPost(*result.remoteId);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("status", ""), "published");
  EXPECT_EQ(stored.value("title", ""), "Harbour at dawn");
  EXPECT_EQ(result.remoteUrl, stored.value("url", ""));
  EXPECT_EQ(tagNames(stored), (std::vector<std::string>{"Sea", "2024"}));

  // The first picture is the feature image, stored on the site with its alternative text.
  const std::string feature = stored.value("feature_image", "");
  EXPECT_THAT(feature, HasSubstr("/content/images/"));
  EXPECT_TRUE(std::filesystem::exists(peer_->contentFile(feature))) << feature;
  EXPECT_EQ(stored.value("feature_image_alt", ""), "Boats at the quay");
  const std::string html = stored.value("html", "");
  EXPECT_THAT(html, HasSubstr("alt=\"Gulls\""));
  EXPECT_THAT(html, HasSubstr("kg-image-card"));
  EXPECT_THAT(html, HasSubstr("href=\"https://example.org/a?b=1\""));
  EXPECT_THAT(html, HasSubstr("href=\"http://192.168.1.5:8080/tides\""));
  EXPECT_THAT(html, Not(HasSubstr("front")));
}

TEST_F(GhostAgainstSite, KeepsEachPictureAfterTheWordsItWasPlacedWith) {
  const ConnectResult connected = connectIntegration();
  PostVariant variant = post("My trip", "Day one\n\nWe walked.\n\nDay two");
  variant.media = {gif("quay", "The quay"), gif("gulls", "Gulls")};
  variant.paragraphMedia = {{0, {"quay"}}, {1, {"gulls"}}};
  variant.extra = Json{{"featuredImage", false}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer_->log();
  const std::string html = storedPost(*result.remoteId).value("html", "");
  const auto dayOne = html.find("Day one");
  const auto quay = html.find("alt=\"The quay\"");
  const auto walked = html.find("We walked.");
  const auto gulls = html.find("alt=\"Gulls\"");
  const auto dayTwo = html.find("Day two");
  ASSERT_NE(dayTwo, std::string::npos) << html;
  EXPECT_LT(dayOne, quay) << html;
  EXPECT_LT(quay, walked) << html;
  EXPECT_LT(walked, gulls) << html;
  EXPECT_LT(gulls, dayTwo) << html;
}

TEST_F(GhostAgainstSite, KeepsTheHeadingsAndListsOfADocument) {
  const ConnectResult connected = connectIntegration();
  PostVariant variant =
      post("My trip", "Day one\n\nWe walked.\n\nBy sea\n\n\u2022 boat\n\u2022 oars");
  variant.blockStyles = {{.text = "Day one", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "By sea", .kind = TextBlockKind::heading, .level = 3},
                         {.text = "\u2022 boat\n\u2022 oars", .kind = TextBlockKind::list}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message << peer_->log();
  const std::string html = storedPost(*result.remoteId).value("html", "");
  EXPECT_THAT(html, ::testing::ContainsRegex("<h2[^>]*>Day one</h2>")) << html;
  EXPECT_THAT(html, ::testing::ContainsRegex("<h3[^>]*>By sea</h3>")) << html;
  EXPECT_THAT(html, HasSubstr("<li>boat</li>")) << html;
  EXPECT_THAT(html, HasSubstr("<p>We walked.</p>")) << html;
}

// Short posts as a user writes them, resolved for Ghost: a line that fits Ghost's title is the
// title, and the words are still the body Ghost stores, each link a link in it.
TEST_F(GhostAgainstSite, AShortPostKeepsItsWordsInTheBody) {
  const ConnectResult connected = connectIntegration();
  MediaAttachment clip;
  clip.id = "clip";
  clip.path = "/media/clip.mp4";
  clip.mimeType = "video/mp4";
  clip.fileName = "clip.mp4";
  clip.sizeBytes = 4096;
  struct Case {
    const char* name;
    std::string text;
    std::vector<MediaAttachment> media;
    std::string inBody;
  };
  const Case cases[] = {
      {"paragraphs under a title line (control)",
       "Orchard day\n\nBring gloves and a flask.",
       {},
       "Bring gloves and a flask."},
      {"one line with a link",
       "The orchard opens for pruning on Saturday from nine; bring gloves, secateurs and a "
       "flask, and read the route first at https://example.org/orchard/route #orchard",
       {},
       "bring gloves, secateurs and a flask"},
      {"two sentences",
       "Bins go out tonight. Collection is early tomorrow.",
       {},
       "Collection is early tomorrow."},
      {"a video Ghost does not take",
       "Blossom on the old pear tree this morning.",
       {clip},
       "Blossom on the old pear tree this morning."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PostVariant variant =
        testing::resolvedPost(c.text, ghostDescriptor(), connected.account, c.media);
    const PublishResult result = publish(variant, connected);
    ASSERT_TRUE(result.success) << result.error->message << peer_->log();
    const Json stored = storedPost(*result.remoteId);
    ASSERT_TRUE(stored.is_object());
    EXPECT_FALSE(stored.value("title", "").empty());
    ASSERT_TRUE(stored.at("html").is_string()) << stored.dump();
    const std::string html = stored.at("html").get<std::string>();
    EXPECT_THAT(html, HasSubstr(c.inBody));
    for (const UrlMatch& link : UrlDetector::find(c.text)) {
      EXPECT_THAT(html, HasSubstr("href=\"" + link.text + "\"")) << html;
    }
  }
}

TEST_F(GhostAgainstSite, PublishesAnArticleWithItsFeatureImage) {
  const ConnectResult connected = connectIntegration();
  PostVariant variant = post("An article", "");
  variant.media = {gif("art-cover", "Cover picture"), gif("art-inline", "Inside")};
  ArticleDocument article;
  article.blocks = {ArticleParagraph{.id = "p1", .spans = {ArticleSpan{.text = "Fish & chips"}}},
                    ArticleImage{.id = "i1", .media = ArticleMediaRef{.mediaId = "art-inline"}}};
  article.cover = ArticleMediaRef{.mediaId = "art-cover", .caption = "By the sea"};
  article.excerpt = "A short summary";
  article.slug = "an-article-slug";
  variant.article = article;

  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json stored = storedPost(*result.remoteId);
  ASSERT_TRUE(stored.is_object());
  EXPECT_THAT(stored.value("feature_image", ""), HasSubstr("/content/images/"));
  EXPECT_EQ(stored.value("feature_image_alt", ""), "Cover picture");
  EXPECT_EQ(stored.value("feature_image_caption", ""), "By the sea");
  EXPECT_EQ(stored.value("custom_excerpt", ""), "A short summary");
  EXPECT_EQ(stored.value("slug", ""), "an-article-slug");
  EXPECT_THAT(stored.value("html", ""), HasSubstr("Fish &amp; chips"));
  EXPECT_THAT(stored.value("html", ""), HasSubstr("alt=\"Inside\""));
}

TEST_F(GhostAgainstSite, PlaysASoundFileUnderItsCover) {
  const ConnectResult connected = connectIntegration();
  const std::filesystem::path audio = testing::testFixtures() / "audio";
  files["song"] = testing::readWholeFile(audio / "id3v23_ffmpeg.mp3");
  MediaAttachment song;
  song.id = "song";
  song.path = "/media/song.mp3";
  song.mimeType = "audio/mpeg";
  song.fileName = "song.mp3";
  song.sizeBytes = static_cast<std::int64_t>(files["song"].size());
  PostVariant variant = post("A song", "Listen.");
  variant.media = {song};
  GhostAdapter withCover(GhostAdapterSettings{
      .audioCover = [&](const MediaAttachment&, AdapterContext&) -> std::optional<HttpFilePart> {
        return HttpFilePart{.field = "thumbnail",
                            .bytes = testing::readWholeFile(audio / "cover.jpg"),
                            .filename = "cover.jpg",
                            .contentType = "image/jpeg"};
      }});
  auto context = makeContext();
  const PublishResult result =
      withCover.publish(variant, connected.account, connected.secrets, *context);
  ASSERT_TRUE(result.success) << result.error->message << peer_->log();
  const std::string html = storedPost(*result.remoteId).value("html", "");
  EXPECT_THAT(html, HasSubstr("kg-audio-card"));
  const std::string sound = peer_->site() + "/content/media/";
  EXPECT_THAT(html, HasSubstr("preload=\"metadata\" src=\"" + sound));
  EXPECT_THAT(html, HasSubstr("class=\"kg-audio-thumbnail\" src=\"" + sound));
}

TEST_F(GhostAgainstSite, TheSiteHoldsAScheduledPostUntilItIsWithdrawn) {
  const ConnectResult connected = connectIntegration();
  const Timestamp due =
      std::chrono::floor<std::chrono::seconds>(systemClock()) + std::chrono::hours(3);
  PostVariant variant = post("Later", "Held by the site.");
  variant.scheduledAt = due;
  const PublishResult held = publish(variant, connected);
  ASSERT_TRUE(held.success) << held.error->message;
  EXPECT_EQ(held.scheduledFor, due);
  const Json stored = storedPost(*held.remoteId);
  EXPECT_EQ(stored.value("status", ""), "scheduled");
  EXPECT_EQ(parseTimestamp(stored.value("published_at", "")), due);

  auto context = makeContext();
  adapter_.cancelScheduled(held, connected.account, connected.secrets, *context);
  int status = 0;
  EXPECT_TRUE(storedPost(*held.remoteId, &status).is_null());
  EXPECT_EQ(status, 404);
  // Gone already: withdrawing again is not a failure.
  adapter_.cancelScheduled(held, connected.account, connected.secrets, *context);
  EXPECT_TRUE(logged("no longer exists"));
}

TEST_F(GhostAgainstSite, KeepsADraftAndPublishesAPassedDueTimeAtOnce) {
  const ConnectResult connected = connectIntegration();
  PostVariant draft = post("A draft", "Not yet.");
  draft.extra = {{"status", "draft"}};
  const PublishResult kept = publish(draft, connected);
  ASSERT_TRUE(kept.success) << kept.error->message;
  EXPECT_EQ(storedPost(*kept.remoteId).value("status", ""), "draft");

  // A post whose run reaches the site well after its due time (long uploads, a run recovered
  // later): Ghost refuses a schedule that far back, so it goes live at once.
  const Timestamp before = systemClock();
  PostVariant due = post("Due", "Late.");
  due.scheduledAt = before - std::chrono::minutes(10);
  const PublishResult now = publish(due, connected);
  ASSERT_TRUE(now.success) << now.error->message;
  EXPECT_FALSE(now.scheduledFor.has_value());
  const Json stored = storedPost(*now.remoteId);
  EXPECT_EQ(stored.value("status", ""), "published");
  // Dated when it went live, not back at the due time.
  const auto publishedAt = parseTimestamp(stored.value("published_at", ""));
  ASSERT_TRUE(publishedAt);
  EXPECT_GE(*publishedAt, std::chrono::floor<std::chrono::seconds>(before));
}

TEST_F(GhostAgainstSite, GhostsOwnRefusalIsWordedAsAValidationError) {
  const ConnectResult connected = connectIntegration();
  const PublishResult refused =
      publish(post(std::string(300, 'T'), "Too long a title."), connected);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_THAT(refused.error->message, ::testing::StartsWith("Ghost post: Validation error"));
  EXPECT_EQ(refused.error->statusCode, 422);
  EXPECT_FALSE(refused.error->retryable);
}

}  // namespace
}  // namespace tolvara
