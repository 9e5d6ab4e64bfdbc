#include <gtest/gtest.h>

#include "article/article_renderer.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::everyKindArticle;
using testing::fixtureMedia;
using testing::medium;
using testing::span;

TEST(ArticleRenderer, DispatchesEveryFormatToItsRenderer) {
  const ArticleDocument doc = everyKindArticle();
  const auto assets = ArticleAssets::placeholders(fixtureMedia());
  struct Case {
    ArticleFormat format;
    const char* outputStart;  // text output start, or the first JSON key
  };
  const Case cases[] = {
      {ArticleFormat::gutenberg, "<!-- wp:heading -->"},
      {ArticleFormat::ghostHtml, "<h2>Title</h2>\n<p>"},
      {ArticleFormat::portableText, "[{\"_type\":\"block\",\"_key\":\"k0\""},
      {ArticleFormat::devtoMarkdown, "## Title"},
      {ArticleFormat::hashnodeMarkdown, "## Title"},
      {ArticleFormat::writeFreelyMarkdown, "## Title"},
      {ArticleFormat::micropubHtml, "<h2>Title</h2>"},
      {ArticleFormat::tumblrNpf,
       "{\"content\":[{\"type\":\"text\",\"subtype\":\"heading1\",\"text\":\"Title\"}"},
      {ArticleFormat::handoffHtml, "<h2>Title</h2>"},
      {ArticleFormat::xArticle, "{\"title\":\"Title\""},
  };
  for (const auto& c : cases) {
    const auto render = ArticleRenderer::render(doc, c.format, assets, std::nullopt, "Net");
    const std::string out =
        std::holds_alternative<std::string>(render.output) ? render.text() : render.json().dump();
    EXPECT_TRUE(out.starts_with(c.outputStart)) << enumName(c.format) << ": " << out.substr(0, 80);
  }
  // The hand-off form is placeholder HTML and says so.
  const auto handoff =
      ArticleRenderer::render(doc, ArticleFormat::handoffHtml, assets, std::nullopt, "Net");
  EXPECT_EQ(handoff.report.issues()[0].code, "media_by_hand");
}

TEST(ArticleRenderer, ExcerptOptionReadsTheFormatsKey) {
  const Json extra{{"excerpt", "  Short  "}, {"description", "Dev text"}};
  EXPECT_EQ(ArticleRenderer::excerptOption(extra, ArticleFormat::gutenberg), "Short");
  EXPECT_EQ(ArticleRenderer::excerptOption(extra, ArticleFormat::portableText), "Short");
  EXPECT_EQ(ArticleRenderer::excerptOption(extra, ArticleFormat::devtoMarkdown), "Dev text");
  EXPECT_EQ(ArticleRenderer::excerptOption(extra, ArticleFormat::hashnodeMarkdown), std::nullopt);
  EXPECT_EQ(ArticleRenderer::excerptOption(Json{{"excerpt", 42}}, ArticleFormat::ghostHtml),
            std::nullopt);
  EXPECT_EQ(ArticleRenderer::excerptOption(Json{{"excerpt", " "}}, ArticleFormat::ghostHtml),
            std::nullopt);
}

TEST(ArticleRenderer, ReportForFollowsFormatTierAndExcerpt) {
  ArticleDocument doc;
  doc.excerpt = "Doc excerpt";
  doc.subtitle = "Sub";
  doc.blocks = {ArticleVideo{.id = "v", .media = {.mediaId = "v1"}}};
  PostVariant variant;
  variant.article = doc;
  variant.media = {medium("v1", "video/mp4")};
  PlatformDescriptor blog;
  blog.displayName = "DEV";
  blog.articleFormat = ArticleFormat::devtoMarkdown;

  std::vector<std::string> codes;
  for (const auto& issue :
       ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi).issues()) {
    codes.push_back(issue.code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"subtitle", "media_unavailable"}));

  // The hand-off tier reports as hand-off HTML, whatever the network's own format.
  const auto handoff = ArticleRenderer::reportFor(variant, blog, PlatformTier::handoff);
  EXPECT_EQ(handoff.issues()[0].code, "media_by_hand");

  // The excerpt chosen for the network replaces the document's in the field check.
  blog.articleFormat = ArticleFormat::ghostHtml;
  variant.extra = Json{{"excerpt", "Mine"}};
  const auto ghost = ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi);
  EXPECT_EQ(ghost.issues()[0].code, "subtitle");
  variant.extra = Json{{"excerpt", "   "}};
  EXPECT_EQ(ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi).issues()[0].code,
            "subtitle");
  variant.article->excerpt.reset();
  EXPECT_EQ(ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi).issues()[0].code,
            "subtitle_as_excerpt");

  blog.articleFormat.reset();
  EXPECT_TRUE(ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi).issues().empty());
  blog.articleFormat = ArticleFormat::gutenberg;
  variant.article.reset();
  EXPECT_TRUE(ArticleRenderer::reportFor(variant, blog, PlatformTier::openApi).issues().empty());
}

TEST(ArticleRenderer, RememberedReportsAnswerOnlyTheSameInputs) {
  ArticleDocument doc;
  doc.subtitle = "Sub";
  doc.blocks = {ArticleVideo{.id = "v", .media = {.mediaId = "v1"}},
                ArticleImage{.id = "i", .media = {.mediaId = "p1"}}};
  struct Inputs {
    const char* change;
    ArticleDocument document;
    ArticleFormat format = ArticleFormat::devtoMarkdown;
    std::optional<std::string> excerpt;
    std::vector<MediaAttachment> media;
    std::string platformName = "DEV";
  };
  const Inputs base{"none",
                    doc,
                    ArticleFormat::devtoMarkdown,
                    std::nullopt,
                    {medium("v1", "video/mp4"), medium("p1", "image/jpeg")}};
  std::vector<Inputs> cases;
  {
    Inputs c = base;
    c.change = "format";
    c.format = ArticleFormat::ghostHtml;
    cases.push_back(c);
    c = base;
    c.change = "network name";
    c.platformName = "Blog";
    cases.push_back(c);
    c = base;
    c.change = "document";
    c.document.subtitle.reset();
    cases.push_back(c);
    c = base;
    c.change = "excerpt";
    c.format = ArticleFormat::ghostHtml;
    c.document.excerpt = "Doc";
    Inputs withExcerpt = c;
    withExcerpt.change = "excerpt given";
    withExcerpt.excerpt = "Mine";
    cases.push_back(c);
    cases.push_back(withExcerpt);
    c = base;
    c.change = "media";
    c.media.pop_back();
    cases.push_back(c);
  }
  const auto direct = [](const Inputs& in) {
    return ArticleRenderer::render(in.document, in.format, ArticleAssets::placeholders(in.media),
                                   in.excerpt, in.platformName)
        .report;
  };
  const auto remembered = [](const Inputs& in) {
    return ArticleRenderer::report(in.document, in.format, in.excerpt, in.media, in.platformName);
  };
  // Asked twice in turns, so each answer could come from the memory of the other inputs.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      EXPECT_EQ(remembered(base), direct(base)) << c.change;
      EXPECT_EQ(remembered(c), direct(c)) << c.change;
      EXPECT_NE(direct(c), direct(base)) << c.change << " changes nothing the report says";
    }
  }
}

TEST(ArticleRenderer, HandoffWritesPlaceholderLinesRaw) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "p1"};
  doc.blocks = {ArticleParagraph{.id = "p", .spans = {span("Hi *you* [x]")}},
                ArticleGallery{.id = "g", .items = {{.mediaId = "n1"}, {.mediaId = "n2"}}},
                ArticleImage{.id = "i", .media = {.mediaId = "gone", .caption = " My_photo* "}},
                ArticleVideo{.id = "v", .media = {.mediaId = "v1"}},
                ArticleAudio{.id = "a", .media = {.mediaId = "a1"}}};
  std::vector<MediaAttachment> media = fixtureMedia();
  media.push_back(medium("n1", "image/png"));
  media.push_back(medium("n2", "image/png"));
  const auto handoff = ArticleRenderer::handoff(doc, media, "Substack");
  EXPECT_EQ(handoff.markdown,
            "[Photo: sea.jpg]\n\nHi \\*you\\* \\[x\\]\n\n[Photo: file]\n[Photo: file]\n\n"
            "[Photo: My_photo*]\n\n[Video: file]\n\n[Sound: file]");
  EXPECT_EQ(handoff.html,
            "<p>[Photo: sea.jpg]</p>\n<p>Hi *you* [x]</p>\n<p>[Photo: n1]</p><p>[Photo: "
            "n2]</p>\n<p>[Photo: My_photo*]</p><p><em>My_photo*</em></p>\n<p>[Video: v1]</p>\n"
            "<p>[Sound: a1]</p>");
  EXPECT_EQ(handoff.report.issues()[0].code, "cover_in_body");
  EXPECT_EQ(handoff.report.issues()[1].code, "media_by_hand");
}

}  // namespace
}  // namespace tolvara
