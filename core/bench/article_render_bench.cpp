// Article rendering cost: one article of 200 blocks (every block kind, links and marks)
// rendered in every article format, and the preview reports for 20 accounts; reported per
// account so it compares with the resolver's per-account budget.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "article/article_renderer.h"
#include "article/article_text.h"
#include "model/article_document.h"
#include "model/media_attachment.h"

namespace tolvara {
namespace {

constexpr ArticleFormat kFormats[] = {
    ArticleFormat::gutenberg,        ArticleFormat::ghostHtml,
    ArticleFormat::portableText,     ArticleFormat::devtoMarkdown,
    ArticleFormat::hashnodeMarkdown, ArticleFormat::writeFreelyMarkdown,
    ArticleFormat::micropubHtml,     ArticleFormat::tumblrNpf,
    ArticleFormat::handoffHtml,      ArticleFormat::xArticle};

std::vector<MediaAttachment> benchMedia() {
  std::vector<MediaAttachment> media;
  for (int i = 0; i < 24; ++i) {
    const char* type = i % 8 == 6 ? "video/mp4" : i % 8 == 7 ? "audio/mpeg" : "image/jpeg";
    media.push_back(MediaAttachment{.id = "m" + std::to_string(i),
                                    .path = "/media/m" + std::to_string(i),
                                    .mimeType = type,
                                    .sizeBytes = 1000,
                                    .width = 1200,
                                    .height = 800,
                                    .fileName = "file" + std::to_string(i) + ".jpg"});
  }
  return media;
}

ArticleDocument benchArticle() {
  using M = ArticleMark;
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "m0", .caption = "Cover"};
  doc.subtitle = "A subtitle";
  int media = 1;
  for (int i = 0; doc.blocks.size() < 200; ++i) {
    const std::string id = "b" + std::to_string(i);
    const std::vector<ArticleSpan> spans = {
        {.text = "Plain words with a link to https://example.com/page" + std::to_string(i) + " "},
        {.text = "bold", .marks = {M::bold}},
        {.text = " and "},
        {.text = "italic docs", .marks = {M::italic}, .link = "https://docs.example.org/a?b=c"},
        {.text = " then `code` & <angle> text \U0001F600."}};
    switch (i % 10) {
      case 0:
        doc.blocks.push_back(ArticleHeading{.id = id, .spans = {spans[1]}, .level = 2});
        break;
      case 1:
      case 2:
      case 3:
        doc.blocks.push_back(ArticleParagraph{.id = id, .spans = spans});
        break;
      case 4:
        doc.blocks.push_back(
            ArticleList{.id = id, .items = {spans, spans, spans}, .ordered = true});
        break;
      case 5:
        doc.blocks.push_back(ArticleQuote{.id = id, .spans = spans, .citation = "Someone"});
        break;
      case 6:
        doc.blocks.push_back(
            ArticleCode{.id = id, .code = "int main() {\n  return 0;\n}\n", .language = "cpp"});
        break;
      case 7:
        doc.blocks.push_back(ArticleImage{
            .id = id,
            .media = {.mediaId = "m" + std::to_string(media++ % 24), .caption = "A photo"}});
        break;
      case 8:
        doc.blocks.push_back(ArticleGallery{
            .id = id,
            .items = {{.mediaId = "m1"}, {.mediaId = "m2"}, {.mediaId = "m3"}, {.mediaId = "m4"}},
            .caption = "Gallery"});
        break;
      default:
        doc.blocks.push_back(ArticleEmbed{.id = id, .url = "https://x.com/ann/status/12345"});
    }
  }
  return doc;
}

// Baseline: the article's plain text, the cheapest full walk of the same document.
void BM_ArticlePlainText(benchmark::State& state) {
  const ArticleDocument doc = benchArticle();
  for (auto _ : state) benchmark::DoNotOptimize(toPlainText(doc));
}
BENCHMARK(BM_ArticlePlainText)->Unit(benchmark::kMicrosecond);

void BM_ArticleRenderEveryFormat(benchmark::State& state) {
  const ArticleDocument doc = benchArticle();
  const auto assets = ArticleAssets::placeholders(benchMedia());
  for (auto _ : state) {
    for (const auto format : kFormats) {
      benchmark::DoNotOptimize(ArticleRenderer::render(doc, format, assets, std::nullopt, "Net"));
    }
  }
}
BENCHMARK(BM_ArticleRenderEveryFormat)->Unit(benchmark::kMicrosecond);

// The preview reports of 20 accounts, two per format; the counter is microseconds per account.
void BM_ArticleReportsFor20Accounts(benchmark::State& state) {
  const ArticleDocument doc = benchArticle();
  const auto media = benchMedia();
  for (auto _ : state) {
    for (int account = 0; account < 20; ++account) {
      benchmark::DoNotOptimize(
          ArticleRenderer::report(doc, kFormats[account % 10], std::nullopt, media, "Network"));
    }
  }
  state.counters["us_per_account"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 20,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ArticleReportsFor20Accounts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvara
