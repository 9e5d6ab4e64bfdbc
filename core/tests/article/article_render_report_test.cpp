#include <gtest/gtest.h>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "article/article_render_report.h"
#include "article/article_spans.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::medium;
using testing::span;

TEST(ArticleReportBuilder, ListsAnIssueOnceAndConvertsToValidationIssues) {
  ArticleReportBuilder builder("Blog");
  builder.dropped("x", "Gone.", {.blockId = "b1"});
  builder.dropped("x", "Gone.", {.blockId = "b1"});
  builder.degraded("y", "Less.", {.field = "slug"});
  const ArticleBlock code = ArticleCode{.id = "c"};
  builder.mediaUnavailable(code);
  builder.captionAsText(code);
  const auto report = builder.build();
  ASSERT_EQ(report.issues().size(), 4u);
  EXPECT_EQ(report.dropped().size(), 2u);
  EXPECT_EQ(report.degraded().size(), 2u);
  EXPECT_EQ(report.forBlock("c").size(), 2u);
  EXPECT_EQ(report.issues()[2].message,
            "Blog does not get the file of this code block, so the code block is left out");
  EXPECT_EQ(report.issues()[3].message,
            "Blog has no captions; the caption goes in a line of text under the code block");
  EXPECT_EQ(report.issues()[0].toString(), "ArticleRenderIssue(dropped x b1: Gone.)");
  EXPECT_EQ(report.issues()[1].toString(), "ArticleRenderIssue(degraded y slug: Less.)");

  const auto issues = report.toValidationIssues();
  ASSERT_EQ(issues.size(), 4u);
  EXPECT_EQ(issues[0], (ValidationIssue{IssueSeverity::warning, "article.x", "Gone.", "article"}));
  EXPECT_EQ(issues[1], (ValidationIssue{IssueSeverity::info, "article.y", "Less.", "article"}));
  EXPECT_TRUE(ArticleRenderReport::empty().issues().empty());
}

TEST(ArticleFieldSupport, ReportsEachFieldTheNetworkCannotHold) {
  ArticleDocument doc;
  doc.subtitle = "Sub";
  doc.excerpt = "Ex";
  doc.slug = "s";
  doc.canonicalUrl = "https://first.example/a";
  doc.status = ArticleStatus::draft;
  doc.cover = ArticleMediaRef{.mediaId = "p1"};

  struct Case {
    const char* name;
    ArticleFieldSupport support;
    std::optional<std::string> excerptOverride;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {"subtitle", "excerpt", "slug", "canonical_url", "status", "cover"}},
      {"everything",
       {.cover = true,
        .subtitle = true,
        .excerpt = true,
        .slug = true,
        .canonicalUrl = true,
        .drafts = true},
       {},
       {}},
      // An excerpt already present keeps the subtitle from moving there: it is dropped.
      {"subtitle with excerpt", {.excerpt = true, .subtitleAsExcerpt = true}, {}, {"subtitle"}},
      {"subtitle into blank override",
       {.excerpt = true, .subtitleAsExcerpt = true},
       "  ",
       {"subtitle_as_excerpt"}},
      {"cover in body", {.coverInBody = true}, {}, {"cover_in_body"}},
  };
  for (const auto& c : cases) {
    ArticleReportBuilder builder("Net");
    c.support.reportFields(doc, builder, c.excerptOverride);
    std::vector<std::string> codes;
    const auto report = builder.build();
    for (const auto& issue : report.issues()) {
      if (std::find(c.codes.begin(), c.codes.end(), issue.code) != c.codes.end()) {
        codes.push_back(issue.code);
      }
    }
    EXPECT_EQ(codes, c.codes) << c.name;
  }

  ArticleReportBuilder builder("Net");
  ArticleFieldSupport{}.reportFields(doc, builder);
  const auto issues = builder.build().issues();
  // A draft on a network without drafts is published instead (degraded, not dropped).
  EXPECT_EQ(issues[4], (ArticleRenderIssue{ArticleRenderOutcome::degraded, "status",
                                           "Net has no drafts through its API; the article is "
                                           "published",
                                           std::nullopt, "status"}));
  EXPECT_EQ(issues[5].blockId, "cover");
  EXPECT_EQ(issues[5].message, "Net has no cover image; the cover is left out");
}

TEST(ArticleAssets, FindsRenditionsAndMakesPlaceholders) {
  MediaAttachment rendition = medium("r1", "image/jpeg");
  rendition.derivedFrom = "p1";
  const ArticleAssets assets(
      {{.media = medium("x", "image/png"), .url = "u1"}, {.media = rendition, .url = "u2"}});
  ASSERT_NE(assets.find("p1"), nullptr);
  EXPECT_EQ(assets.find("p1")->url, "u2");
  EXPECT_EQ(assets.find("x")->url, "u1");
  EXPECT_EQ(assets.find("nope"), nullptr);

  const auto placeholders =
      ArticleAssets::placeholders({medium("a b/é", "image/png"), medium("c", "video/mp4")});
  ASSERT_EQ(placeholders.assets().size(), 2u);
  EXPECT_EQ(placeholders.assets()[0].url, "https://media.tolvara.invalid/a%20b%2F%C3%A9");
  EXPECT_EQ(placeholders.assets()[1].remoteIdText(), "2");
  EXPECT_TRUE(placeholders.assets()[1].meta.empty());
}

TEST(ArticleText, TrimsAndDropsBlank) {
  EXPECT_EQ(articleText("  Short  "), "Short");
  EXPECT_EQ(articleText(" \u3000 "), std::nullopt);
  EXPECT_EQ(articleText(std::nullopt), std::nullopt);
}

TEST(ArticleAutolinked, SplitsSchemeLinksAndKeepsBareDomainsAndMarkedSpans) {
  const auto spans = articleAutolinked(
      {span("see https://a.example.com/x and b.com"), span("https://c.example.com", {ArticleMark::bold})});
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0], span("see "));
  EXPECT_EQ(spans[1], span("https://a.example.com/x", {}, "https://a.example.com/x"));
  EXPECT_EQ(spans[2], span(" and b.com"));
  EXPECT_EQ(spans[3], span("https://c.example.com", {ArticleMark::bold}));
}

TEST(ArticleSafeLinks, OnlyWebAndMailLinksSurvive) {
  const auto spans = articleSafeLinks({span("a", {ArticleMark::bold}, "javascript:alert(1)"),
                                       span("b", {}, "mailto:ann@example.com"),
                                       span("c", {}, " data:text/html,x")});
  EXPECT_EQ(spans[0], span("a", {ArticleMark::bold}));
  EXPECT_EQ(spans[1].link, "mailto:ann@example.com");
  EXPECT_EQ(spans[2], span("c"));
}

}  // namespace
}  // namespace tolvara
