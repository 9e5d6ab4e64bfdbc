#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "article/article_block_reports.h"
#include "article/article_renderer.h"
#include "article/npf_renderer.h"
#include "article_fixture.h"

namespace tolvara {
namespace {

using testing::everyKindArticle;
using testing::fixtureMedia;
using testing::medium;
using testing::span;

constexpr ArticleFormat kEveryFormat[] = {
    ArticleFormat::gutenberg,        ArticleFormat::ghostHtml,
    ArticleFormat::portableText,     ArticleFormat::devtoMarkdown,
    ArticleFormat::hashnodeMarkdown, ArticleFormat::writeFreelyMarkdown,
    ArticleFormat::micropubHtml,     ArticleFormat::tumblrNpf,
    ArticleFormat::handoffHtml,      ArticleFormat::xArticle,
};

// Every block kind and every field, with a medium missing so that media issues show too.
ArticleDocument fullArticle() {
  ArticleDocument doc = everyKindArticle();
  doc.subtitle = "Sub";
  doc.cover = ArticleMediaRef{.mediaId = "p1"};
  doc.excerpt = "Short";
  doc.slug = "a-slug";
  doc.canonicalUrl = "https://first.example/a";
  doc.status = ArticleStatus::draft;
  doc.blocks.push_back(ArticleImage{.id = "gone", .media = {.mediaId = "missing"}});
  doc.blocks.push_back(ArticleParagraph{.id = "p2", .spans = {span("Hi "), span("x")}});
  return doc;
}

ArticleDocument withBlock(const ArticleDocument& doc, const ArticleBlock& block) {
  ArticleDocument out = doc;
  for (auto& b : out.blocks)
    if (b.id() == block.id()) b = block;
  return out;
}

ArticleRenderReport fullRender(const ArticleDocument& doc, ArticleFormat format,
                               const std::vector<MediaAttachment>& media,
                               const std::optional<std::string>& excerpt = std::nullopt) {
  return ArticleRenderer::render(doc, format, ArticleAssets::placeholders(media), excerpt, "Net")
      .report;
}

TEST(ArticleBlockReports, AnEditRendersOnlyTheChangedBlockAndMatchesAFullRender) {
  const std::vector<MediaAttachment> media = fixtureMedia();
  const ArticleDocument before = fullArticle();
  const ArticleDocument after = withBlock(
      before, ArticleParagraph{.id = "p2", .spans = {span("Hi "), span("x", {ArticleMark::code})}});
  for (const ArticleFormat format : kEveryFormat) {
    SCOPED_TRACE(std::string(enumName(format)));
    ArticleBlockReports reports;
    std::vector<std::vector<std::string>> rendered;  // the block ids of each rendering
    const ArticleBlockReports::Render render = [&](const ArticleDocument& doc) {
      std::vector<std::string> ids;
      for (const auto& b : doc.blocks) ids.push_back(b.id());
      rendered.push_back(ids);
      return fullRender(doc, format, media);
    };
    EXPECT_EQ(reports.report(before, render), fullRender(before, format, media));
    EXPECT_EQ(rendered.size(), before.blocks.size() + 1);  // the fields, then each block

    rendered.clear();
    EXPECT_EQ(reports.report(after, render), fullRender(after, format, media));
    EXPECT_EQ(rendered, (std::vector<std::vector<std::string>>{{}, {"p2"}}));

    // Back to the first text: that block was forgotten with the document before, so it is
    // rendered again, and the report follows it.
    rendered.clear();
    const ArticleDocument undone = withBlock(after, before.blocks.back());
    EXPECT_EQ(reports.report(undone, render), fullRender(before, format, media));
    EXPECT_EQ(rendered.size(), 2u);
  }
}

TEST(ArticleRenderer, ReportsStayThoseOfAFullRenderThroughEdits) {
  struct State {
    ArticleDocument doc = fullArticle();
    ArticleFormat format = ArticleFormat::gutenberg;
    std::vector<MediaAttachment> media = fixtureMedia();
    std::optional<std::string> excerpt;
  };
  const auto swapBlocks = [](ArticleDocument& d, const std::string& a, const std::string& b) {
    auto ia = std::find_if(d.blocks.begin(), d.blocks.end(), [&](auto& x) { return x.id() == a; });
    auto ib = std::find_if(d.blocks.begin(), d.blocks.end(), [&](auto& x) { return x.id() == b; });
    std::swap(*ia, *ib);
  };
  struct Step {
    const char* change;
    bool changesReport;
    std::function<void(State&)> apply;
  };
  const Step steps[] = {
      {"format changed to X", true, [](State& s) { s.format = ArticleFormat::xArticle; }},
      {"inline code typed", true,
       [](State& s) {
         s.doc = withBlock(s.doc,
                           ArticleParagraph{.id = "p2", .spans = {span("y", {ArticleMark::code})}});
       }},
      {"inline code removed", true,
       [](State& s) {
         s.doc = withBlock(s.doc, ArticleParagraph{.id = "p2", .spans = {span("y")}});
       }},
      {"format changed to Ghost", true, [](State& s) { s.format = ArticleFormat::ghostHtml; }},
      {"missing photo attached", true,
       [](State& s) { s.media.push_back(medium("missing", "image/png")); }},
      {"excerpt chosen for the network", false, [](State& s) { s.excerpt = "Mine"; }},
      {"blocks moved", true, [&](State& s) { swapBlocks(s.doc, "e", "u"); }},
      {"block removed", true,
       [](State& s) {
         std::erase_if(s.doc.blocks, [](const ArticleBlock& b) { return b.id() == "u"; });
       }},
  };
  State state;
  ArticleRenderReport previous = fullRender(state.doc, state.format, state.media);
  EXPECT_EQ(ArticleRenderer::report(state.doc, state.format, state.excerpt, state.media, "Net"),
            previous);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply(state);
    const ArticleRenderReport full =
        fullRender(state.doc, state.format, state.media, state.excerpt);
    EXPECT_EQ(ArticleRenderer::report(state.doc, state.format, state.excerpt, state.media, "Net"),
              full);
    if (step.changesReport) {
      EXPECT_NE(full, previous);
    }
    previous = full;
  }
}

TEST(ArticleRenderer, PhotosPastTheNpfLimitAreReportedAsAFullRenderDoes) {
  ArticleDocument doc;
  std::vector<MediaAttachment> media;
  for (int i = 0; i < kNpfMaxPhotos + 2; ++i) {
    const std::string id = "m" + std::to_string(i);
    media.push_back(medium(id.c_str(), "image/png"));
    doc.blocks.push_back(ArticleImage{.id = "i" + std::to_string(i), .media = {.mediaId = id}});
  }
  const ArticleRenderReport full = fullRender(doc, ArticleFormat::tumblrNpf, media);
  EXPECT_EQ(testing::codes(full), (std::vector<std::string>{"too_many_images", "too_many_images"}));
  EXPECT_EQ(ArticleRenderer::report(doc, ArticleFormat::tumblrNpf, std::nullopt, media, "Net"),
            full);
  // Under the limit again: nothing left out.
  doc.blocks.erase(doc.blocks.begin() + 3, doc.blocks.end());
  const ArticleRenderReport under =
      ArticleRenderer::report(doc, ArticleFormat::tumblrNpf, std::nullopt, media, "Net");
  EXPECT_EQ(under, fullRender(doc, ArticleFormat::tumblrNpf, media));
  EXPECT_TRUE(under.issues().empty());
}

}  // namespace
}  // namespace tolvara
