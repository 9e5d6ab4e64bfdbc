#include <gtest/gtest.h>

#include "article/ghost_renderer.h"
#include "article/gutenberg_renderer.h"
#include "article/semantic_html_renderer.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::codes;
using testing::everyKindArticle;
using testing::fixtureAssets;
using testing::medium;
using testing::span;

TEST(SemanticHtml, RendersEveryBlockKindAndMark) {
  const auto render = renderSemanticHtml(everyKindArticle(), fixtureAssets(), {}, "Blog");
  EXPECT_EQ(render.text(),
            "<h2>Title</h2>\n"
            "<p>Hi <strong>bold</strong> <em>it</em> <code>x</code> <a "
            "href=\"https://d.example/?a=1&amp;b=2\">docs</a></p>\n"
            "<blockquote><p>Nothing is lost<br><cite>Ann</cite></p></blockquote>\n"
            "<ol start=\"3\"><li>one</li><li>two</li></ol>\n"
            "<pre><code class=\"language-js\">a &lt; b</code></pre>\n"
            "<hr>\n"
            "<figure><img src=\"https://cdn.example/p1\" alt=\"The sea\"><figcaption>Waves \u00B7 "
            "Bo</figcaption></figure>\n"
            "<figure><img src=\"https://cdn.example/g1\" alt=\"\"><img "
            "src=\"https://cdn.example/g2\" alt=\"\"><figcaption>Pair</figcaption></figure>\n"
            "<figure><video controls src=\"https://cdn.example/v1\"></video></figure>\n"
            "<figure><audio controls src=\"https://cdn.example/a1\"></audio></figure>\n"
            "<p><a href=\"https://example.org/e\">https://example.org/e</a></p>");
  EXPECT_EQ(codes(render.report), (std::vector<std::string>{"embed_as_link", "unknown_block"}));
}

TEST(SemanticHtml, EscapesHostileTextAndNeverLinksOtherSchemes) {
  ArticleDocument doc;
  doc.blocks = {
      ArticleParagraph{.id = "p",
                       .spans = {span("<script>alert('x')</script> \"q\" ]]> & "),
                                 span("click", {ArticleMark::bold}, "javascript:alert(1)"),
                                 span(" https://a.example.com/?q=<b>&x")}},
      ArticleCode{.id = "c", .code = "</code><script>", .language = "\"><script>"},
      ArticleQuote{.id = "q", .spans = {span("a\nb")}, .citation = "<i>Ann</i>"},
      ArticleEmbed{.id = "e", .url = "javascript:alert(1)", .caption = "<b>see</b>"},
      ArticleEmbed{.id = "e2", .url = "https://ok.example/\"onmouseover=\"x"},
  };
  const auto html = renderSemanticHtml(doc, ArticleAssets::empty(), {}, "Blog").text();
  EXPECT_EQ(html,
            "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &quot;q&quot; ]]&gt; &amp; "
            "<strong>click</strong> <a href=\"https://a.example.com/?q=\">https://a.example.com/?q=</a>"
            "&lt;b&gt;&amp;x</p>\n"
            "<pre><code class=\"language-script\">&lt;/code&gt;&lt;script&gt;</code></pre>\n"
            "<blockquote><p>a<br>b<br><cite>&lt;i&gt;Ann&lt;/i&gt;</cite></p></blockquote>\n"
            "<p>&lt;b&gt;see&lt;/b&gt;</p>\n"
            "<p><a href=\"https://ok.example/&quot;onmouseover=&quot;x\">"
            "https://ok.example/&quot;onmouseover=&quot;x</a></p>");
}

TEST(SemanticHtml, ReportsMissingMediaAndPartialGalleries) {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "gone"};
  doc.blocks = {
      ArticleGallery{.id = "g", .items = {{.mediaId = "g1"}, {.mediaId = "x"}, {.mediaId = "g2"}}},
      ArticleGallery{.id = "g0", .items = {{.mediaId = "x"}}},
      ArticleVideo{.id = "v", .media = {.mediaId = "p1"}},  // an image where a video belongs
      ArticleParagraph{.id = "empty", .spans = {span("")}},
      ArticleHeading{.id = "h", .level = 9},
  };
  const auto render = renderSemanticHtml(doc, fixtureAssets(), {.cover = true}, "Blog");
  EXPECT_EQ(render.text(),
            "<figure><img src=\"https://cdn.example/g1\" alt=\"\"><img "
            "src=\"https://cdn.example/g2\" alt=\"\"></figure>\n<h6></h6>");
  const auto& issues = render.report.issues();
  ASSERT_EQ(issues.size(), 4u);
  EXPECT_EQ(issues[0].message,
            "Blog does not get the cover image's file, so the article has no cover there");
  EXPECT_EQ(issues[1].message,
            "Blog does not get 1 of the photos of this gallery; the others are shown");
  EXPECT_EQ(issues[2].message,
            "Blog does not get the file of this gallery, so the gallery is left out");
  EXPECT_EQ(issues[3].message,
            "Blog does not get the file of this video, so the video is left out");
}

TEST(SemanticHtml, PlaceholderModeNamesEveryFile) {
  ArticleDocument doc = everyKindArticle();
  doc.cover = ArticleMediaRef{.mediaId = "g1", .caption = "Front"};
  doc.blocks.push_back(ArticleImage{.id = "i2", .media = {.mediaId = "missing"}});
  const auto render = renderSemanticHtml(doc, ArticleAssets::placeholders(testing::fixtureMedia()),
                                         {.coverInBody = true}, "Site", true);
  const std::string& html = render.text();
  EXPECT_TRUE(html.starts_with("<p>[Photo: Front]</p><p><em>Front</em></p>\n<h2>Title</h2>"));
  EXPECT_NE(html.find("\n<p>[Photo: sea.jpg]</p><p><em>Waves \u00B7 Bo</em></p>\n"
                      "<p>[Photo: g1]</p><p>[Photo: g2]</p>\n<p>[Video: v1]</p>\n"
                      "<p>[Sound: a1]</p>\n"),
            std::string::npos);
  EXPECT_TRUE(html.ends_with("\n<p>[Photo: missing]</p>"));
  EXPECT_EQ(codes(render.report), (std::vector<std::string>{"cover_in_body", "media_by_hand",
                                                            "embed_as_link", "unknown_block"}));
  EXPECT_EQ(render.report.issues()[1].message,
            "Files cannot be handed over with the text; each shows as [Photo: ...] where you add "
            "it in Site");
}

TEST(GhostHtml, RendersCardsForEveryBlockKind) {
  ArticleDocument doc = everyKindArticle();
  doc.blocks[7] =
      ArticleGallery{.id = "g", .items = {{.mediaId = "g1", .credit = "Cy"}, {.mediaId = "g2"}}};
  const auto render = renderGhostHtml(doc, fixtureAssets(), std::nullopt, "Ghost");
  EXPECT_EQ(render.text(),
            "<h2>Title</h2>\n"
            "<p>Hi <strong>bold</strong> <em>it</em> <code>x</code> <a "
            "href=\"https://d.example/?a=1&amp;b=2\">docs</a></p>\n"
            "<blockquote><p>Nothing is lost<br><cite>Ann</cite></p></blockquote>\n"
            "<ol start=\"3\"><li>one</li><li>two</li></ol>\n"
            "<pre><code class=\"language-js\">a &lt; b</code></pre>\n"
            "<hr>\n"
            "<figure class=\"kg-card kg-image-card kg-card-hascaption\"><img "
            "src=\"https://cdn.example/p1\" class=\"kg-image\" alt=\"The sea\" loading=\"lazy\" "
            "width=\"800\" height=\"600\"><figcaption>Waves \u00B7 Bo</figcaption></figure>\n"
            "<figure class=\"kg-card kg-gallery-card kg-width-wide\"><div "
            "class=\"kg-gallery-container\"><div class=\"kg-gallery-row\"><div "
            "class=\"kg-gallery-image\"><img src=\"https://cdn.example/g1\" loading=\"lazy\" "
            "alt=\"\"></div><div class=\"kg-gallery-image\"><img src=\"https://cdn.example/g2\" "
            "loading=\"lazy\" alt=\"\"></div></div></div><figcaption>Cy</figcaption></figure>\n"
            "<!--kg-card-begin: html-->\n<figure class=\"kg-card kg-video-card\"><video controls "
            "src=\"https://cdn.example/v1\"></video></figure>\n<!--kg-card-end: html-->\n"
            "<!--kg-card-begin: html-->\n<figure class=\"kg-card kg-audio-card\"><audio controls "
            "preload=\"metadata\" src=\"https://cdn.example/a1\"></audio></figure>\n"
            "<!--kg-card-end: html-->\n"
            "<p><a href=\"https://example.org/e\">https://example.org/e</a></p>");
  EXPECT_EQ(codes(render.report),
            (std::vector<std::string>{"gallery_captions", "embed_as_link", "unknown_block"}));
}

TEST(GhostHtml, GalleryRowsAudioHookAndSizes) {
  std::vector<ArticleAsset> list;
  ArticleGallery gallery{.id = "g"};
  for (int i = 0; i < 7; ++i) {
    const std::string id = "m" + std::to_string(i);
    list.push_back({.media = medium(id.c_str(), "image/png"), .url = id});
    gallery.items.push_back({.mediaId = id});
  }
  list.push_back({.media = medium("snd", "video/mp4"), .url = "snd"});
  ArticleDocument doc;
  doc.blocks = {gallery, ArticleAudio{.id = "a", .media = {.mediaId = "snd"}}};
  int calls = 0;
  const auto render = renderGhostHtml(doc, ArticleAssets(list), std::nullopt, "Ghost",
                                      [&](const ArticleMediaRef&, const ArticleAsset&) {
                                        ++calls;
                                        return std::string("<x>");
                                      });
  const std::string& html = render.text();
  size_t rows = 0;
  for (size_t at = html.find("kg-gallery-row"); at != std::string::npos;
       at = html.find("kg-gallery-row", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(html.find("width="), std::string::npos);
  EXPECT_EQ(html.find("<figcaption>"), std::string::npos);
  // A sound block whose file is a video is left out without asking the hook.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(codes(render.report), (std::vector<std::string>{"media_unavailable"}));
}

TEST(Gutenberg, RendersBlockGrammarForEveryBlockKind) {
  const auto render = renderGutenberg(everyKindArticle(), fixtureAssets(), "WordPress");
  EXPECT_EQ(render.text(), R"(<!-- wp:heading -->
<h2 class="wp-block-heading">Title</h2>
<!-- /wp:heading -->

<!-- wp:paragraph -->
<p>Hi <strong>bold</strong> <em>it</em> <code>x</code> <a href="https://d.example/?a=1&amp;b=2">docs</a></p>
<!-- /wp:paragraph -->

<!-- wp:quote -->
<blockquote class="wp-block-quote"><!-- wp:paragraph -->
<p>Nothing is lost</p>
<!-- /wp:paragraph --><cite>Ann</cite></blockquote>
<!-- /wp:quote -->

<!-- wp:list {"ordered":true,"start":3} -->
<ol start="3" class="wp-block-list"><!-- wp:list-item -->
<li>one</li>
<!-- /wp:list-item -->

<!-- wp:list-item -->
<li>two</li>
<!-- /wp:list-item --></ol>
<!-- /wp:list -->

<!-- wp:code {"className":"language-js"} -->
<pre class="wp-block-code language-js"><code>a &lt; b</code></pre>
<!-- /wp:code -->

<!-- wp:separator -->
<hr class="wp-block-separator has-alpha-channel-opacity"/>
<!-- /wp:separator -->

<!-- wp:image {"id":11,"sizeSlug":"large","linkDestination":"none"} -->
<figure class="wp-block-image size-large"><img src="https://cdn.example/p1" alt="The sea" class="wp-image-11"/><figcaption class="wp-element-caption">Waves · Bo</figcaption></figure>
<!-- /wp:image -->

<!-- wp:gallery {"linkTo":"none"} -->
<figure class="wp-block-gallery has-nested-images columns-default is-cropped"><!-- wp:image {"id":12,"sizeSlug":"large","linkDestination":"none"} -->
<figure class="wp-block-image size-large"><img src="https://cdn.example/g1" alt="" class="wp-image-12"/></figure>
<!-- /wp:image -->

<!-- wp:image {"id":13,"sizeSlug":"large","linkDestination":"none"} -->
<figure class="wp-block-image size-large"><img src="https://cdn.example/g2" alt="" class="wp-image-13"/></figure>
<!-- /wp:image --><figcaption class="blocks-gallery-caption wp-element-caption">Pair</figcaption></figure>
<!-- /wp:gallery -->

<!-- wp:video {"id":14} -->
<figure class="wp-block-video"><video controls src="https://cdn.example/v1"></video></figure>
<!-- /wp:video -->

<!-- wp:audio {"id":15} -->
<figure class="wp-block-audio"><audio controls src="https://cdn.example/a1"></audio></figure>
<!-- /wp:audio -->

<!-- wp:embed {"url":"https://example.org/e"} -->
<figure class="wp-block-embed"><div class="wp-block-embed__wrapper">
https://example.org/e
</div></figure>
<!-- /wp:embed -->)");
  EXPECT_EQ(codes(render.report), (std::vector<std::string>{"unknown_block"}));
}

TEST(Gutenberg, AttributesCannotCloseTheBlockComment) {
  EXPECT_EQ(gutenbergAttributes(Json{{"url", "https://a.example/--><script>x&y</script>---"}}),
            "{\"url\":\"https://a.example/\\u002d\\u002d\\u003e\\u003cscript\\u003ex\\u0026y"
            "\\u003c/script\\u003e\\u002d\\u002d-\"}");
  ArticleDocument doc;
  doc.blocks = {ArticleEmbed{.id = "e", .url = "https://a.example/?x=--><p>"},
                ArticleEmbed{.id = "e2", .url = "javascript:alert(1)"}};
  const std::string markup = renderGutenberg(doc, ArticleAssets::empty(), "WordPress").text();
  // One opening and one closing comment per block: nothing the user wrote ends a comment.
  size_t closers = 0;
  for (size_t at = markup.find("-->"); at != std::string::npos; at = markup.find("-->", at + 1)) {
    ++closers;
  }
  EXPECT_EQ(closers, 4u);
  EXPECT_TRUE(
      markup.ends_with("<!-- wp:paragraph -->\n<p>javascript:alert(1)</p>\n"
                       "<!-- /wp:paragraph -->"));
}

TEST(Gutenberg, AttributesFollowTheBlockSettings) {
  struct Case {
    ArticleBlock block;
    std::string opening;
  };
  ArticleAsset textId{
      .media = medium("p", "image/png"), .url = "u", .remoteId = ArticleRemoteId{"abc"}};
  const Case cases[] = {
      {ArticleHeading{.id = "h", .level = 2}, "<!-- wp:heading -->"},
      {ArticleHeading{.id = "h", .level = 1}, "<!-- wp:heading {\"level\":1} -->"},
      {ArticleList{.id = "l", .items = {{}}}, "<!-- wp:list -->"},
      {ArticleList{.id = "l", .items = {{}}, .ordered = true},
       "<!-- wp:list {\"ordered\":true} -->"},
      {ArticleList{.id = "l", .items = {{}}, .ordered = true, .start = 4},
       "<!-- wp:list {\"ordered\":true,\"start\":4} -->"},
      {ArticleImage{.id = "i", .media = {.mediaId = "p"}},
       "<!-- wp:image {\"sizeSlug\":\"large\",\"linkDestination\":\"none\"} -->\n<figure "
       "class=\"wp-block-image size-large\"><img src=\"u\" alt=\"\"/></figure>"},
      {ArticleQuote{.id = "q"},
       "<!-- wp:quote -->\n<blockquote class=\"wp-block-quote\"><!-- wp:paragraph -->\n<p></p>"},
  };
  for (const auto& c : cases) {
    ArticleDocument doc;
    doc.blocks = {c.block};
    EXPECT_TRUE(renderGutenberg(doc, ArticleAssets({textId}), "WP").text().starts_with(c.opening))
        << c.opening;
  }
}

}  // namespace
}  // namespace tolvara
