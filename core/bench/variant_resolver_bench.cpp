// Variant resolution cost: one post carrying an article of 200 blocks, resolved for 20
// accounts on networks of every kind (article formats, threads, Markdown, hand-off tiers);
// reported in microseconds per account, beside the article's composer text as a baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "article/article_text.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "resolver/variant_resolver.h"

namespace tolvara {
namespace {

constexpr int kAccounts = 20;

std::vector<MediaAttachment> resolverMedia() {
  std::vector<MediaAttachment> media;
  for (int i = 0; i < 24; ++i) {
    const char* type = i % 8 == 6 ? "video/mp4" : i % 8 == 7 ? "audio/mpeg" : "image/jpeg";
    media.push_back(MediaAttachment{.id = "m" + std::to_string(i),
                                    .path = "/media/m" + std::to_string(i),
                                    .mimeType = type,
                                    .sizeBytes = 1000,
                                    .fileName = "file" + std::to_string(i)});
  }
  return media;
}

ArticleDocument resolverArticle() {
  ArticleDocument doc;
  doc.cover = ArticleMediaRef{.mediaId = "m0"};
  doc.subtitle = "A subtitle";
  int media = 1;
  for (int i = 0; doc.blocks.size() < 200; ++i) {
    const std::string id = "b" + std::to_string(i);
    const std::vector<ArticleSpan> spans = {
        {.text = "Words with a link to https://example.com/page" + std::to_string(i) + " "},
        {.text = "bold", .marks = {ArticleMark::bold}},
        {.text = " and a kaomoji ¯\\_(ツ)_/¯ "},
        {.text = "docs", .marks = {ArticleMark::italic}, .link = "https://docs.example.org/a"}};
    switch (i % 8) {
      case 0:
        doc.blocks.push_back(ArticleHeading{.id = id, .spans = {spans[1]}, .level = 2});
        break;
      case 4:
        doc.blocks.push_back(ArticleList{.id = id, .items = {spans, spans}, .ordered = true});
        break;
      case 5:
        doc.blocks.push_back(ArticleCode{.id = id, .code = "int main() {}", .language = "cpp"});
        break;
      case 6:
        doc.blocks.push_back(
            ArticleImage{.id = id, .media = {.mediaId = "m" + std::to_string(media++ % 24)}});
        break;
      case 7:
        doc.blocks.push_back(ArticleQuote{.id = id, .spans = spans, .citation = "Someone"});
        break;
      default:
        doc.blocks.push_back(ArticleParagraph{.id = id, .spans = spans});
    }
  }
  return doc;
}

Post benchPost() {
  Post post;
  post.id = "bench";
  post.text = "A short announcement of the article, with a link to example.com/more and #news.";
  post.title = "The article";
  post.link = "https://example.com/article";
  post.tags = {"news", "long read", "Cats"};
  post.media = resolverMedia();
  post.article = resolverArticle();
  for (int i = 0; i < kAccounts; ++i)
    post.targets.push_back({.accountId = "a" + std::to_string(i)});
  post.targets[3].overrides.excludedBlockIds = {"b1", "b2", "b3"};
  post.targets[5].overrides.text = "Own words for this one network.";
  return post;
}

// Ten article networks, then ten that take posts only (threads, Markdown, titles, hand-offs).
std::vector<PlatformDescriptor> benchDescriptors() {
  constexpr ArticleFormat formats[] = {
      ArticleFormat::gutenberg,        ArticleFormat::ghostHtml,
      ArticleFormat::portableText,     ArticleFormat::devtoMarkdown,
      ArticleFormat::hashnodeMarkdown, ArticleFormat::writeFreelyMarkdown,
      ArticleFormat::micropubHtml,     ArticleFormat::tumblrNpf,
      ArticleFormat::handoffHtml,      ArticleFormat::xArticle};
  std::vector<PlatformDescriptor> out;
  for (int i = 0; i < kAccounts; ++i) {
    PlatformDescriptor d;
    d.id = i % 3 == 0 ? "reddit" : "net" + std::to_string(i);
    d.displayName = "Network " + std::to_string(i);
    d.text.counting = static_cast<CountingRule>(i % 6);
    d.text.maxLength = 300 + 100 * (i % 5);
    d.text.threads = i % 2 == 0;
    d.text.markdown = i % 3 == 0;
    d.text.hashtags = i % 4 != 1;
    d.text.title = i % 5 == 0;
    d.text.titleRequired = i % 5 == 0;
    d.text.maxTitleLength = 40;
    d.media.maxImages = 4;
    d.media.maxVideos = 1;
    d.media.maxAudio = i % 3;
    d.media.mediaPerPart = i % 4 == 0;
    d.media.imageTypes = {"image/jpeg"};
    d.media.videoTypes = {"video/mp4"};
    d.quotas = {{.id = "q", .limit = 3, .note = "posts an hour"}};
    if (i < 10) d.articleFormat = formats[i];
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<ConnectedAccount> benchAccounts() {
  std::vector<ConnectedAccount> out;
  for (int i = 0; i < kAccounts; ++i) {
    out.push_back({.id = "a" + std::to_string(i),
                   .platformId = "net",
                   .tier = i % 7 == 6 ? PlatformTier::handoff : PlatformTier::openApi,
                   .displayName = "Account"});
  }
  return out;
}

// Baseline: the article's composer text, one walk of the document the resolver also makes.
void BM_ArticleComposerText(benchmark::State& state) {
  const ArticleDocument doc = resolverArticle();
  for (auto _ : state) benchmark::DoNotOptimize(toComposerText(doc));
}
BENCHMARK(BM_ArticleComposerText)->Unit(benchmark::kMicrosecond);

void BM_ResolveArticlePostFor20Accounts(benchmark::State& state) {
  const Post post = benchPost();
  const auto descriptors = benchDescriptors();
  const auto accounts = benchAccounts();
  const VariantResolver resolver{};
  for (auto _ : state) {
    for (int i = 0; i < kAccounts; ++i) {
      benchmark::DoNotOptimize(
          resolver.resolve(post, post.targets[i], descriptors[i], accounts[i]));
    }
  }
  state.counters["us_per_account"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kAccounts,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ResolveArticlePostFor20Accounts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvara
