// Writing and reading 10,000 realistic posts in the posts file's form (one JSON array, two-space
// layout): the baseline the storage layer is measured against. Reports posts per second, the
// file size, the heap held at the operation's high point and the process's peak resident size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/post.h"

namespace tolvara {
namespace {

using namespace std::chrono;

constexpr int kPosts = 10'000;

double mebibytes(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

// Heap bytes in use (small blocks and mapped blocks).
double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The process's peak resident set (VmHWM), in bytes.
double peakResident() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib * 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

class PostFactory {
 public:
  Post make(int n) {
    Post post;
    post.id = "0190d3c2-7a1b-7c3d-9e4f-" + std::to_string(100000000000 + n);
    post.text = paragraphs(1 + pick(4));
    post.createdAt = Timestamp{sys_days{year{2026} / 1 / 1}} + minutes{n * 37};
    post.updatedAt = post.createdAt + seconds{pick(86400)} + microseconds{pick(1000) * 1000};
    if (chance(30)) post.title = "On " + word() + " and " + word();
    if (chance(25)) post.link = "https://example.org/articles/" + std::to_string(n);
    const int mediaCount = pick(5);
    for (int i = 0; i < mediaCount; ++i) post.media.push_back(medium(n, i));
    if (chance(10)) post.contentWarning = "Spoilers for " + word();
    post.sensitive = chance(5);
    post.language = chance(70) ? "en" : "de";
    if (chance(40)) post.scheduledAt = post.createdAt + hours{24 + pick(240)};
    const int targetCount = 1 + pick(6);
    for (int i = 0; i < targetCount; ++i) post.targets.push_back(target(i));
    post.status = chance(50) ? PostStatus::published : PostStatus::scheduled;
    for (int i = pick(5); i > 0; --i) post.tags.push_back(word());
    if (chance(8)) post.poll = PostPoll{.options = {"Yes", "No", "Maybe"}};
    if (chance(20)) {
      for (int i = 1 + pick(3); i > 0; --i) post.additionalParts.push_back(paragraphs(1));
    }
    if (chance(10)) post.artwork = ArtworkDetails{.maturity = ArtworkMaturity::general};
    for (const auto& m : post.media) {
      if (m.isAudio()) post.audioDetails[m.id] = AudioTags{.title = word(), .artist = word()};
    }
    if (!post.media.empty() && post.additionalParts.empty() && chance(30)) {
      post.paragraphMedia = {{0, {post.media.front().id}}};
    }
    if (n % 10 == 0) post.article = article(post);
    return post;
  }

 private:
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string word() {
    static const char* const words[] = {"river",    "light", "Grüße",  "harbour",
                                        "café",     "north", "signal", "paper",
                                        "mountain", "日本",  "garden", "quiet"};
    return words[pick(12)];
  }

  std::string paragraphs(int count) {
    std::string text;
    for (int p = 0; p < count; ++p) {
      if (p > 0) text += "\n\n";
      for (int w = 20 + pick(40); w > 0; --w) text += word() + (w % 9 == 0 ? ". " : " ");
      if (chance(20)) text += "#" + word() + " https://example.org/" + std::to_string(pick(9999));
    }
    return text;
  }

  MediaAttachment medium(int post, int i) {
    static const char* const types[] = {"image/jpeg", "image/png", "video/mp4", "audio/mpeg",
                                        "image/gif"};
    MediaAttachment m;
    m.id = "m" + std::to_string(post) + "-" + std::to_string(i);
    m.mimeType = types[pick(5)];
    m.path = "/home/user/.local/share/tolvara/media/" + m.id + ".bin";
    m.sizeBytes = 50'000 + pick(20'000'000);
    if (!m.isAudio()) {
      m.width = 1080;
      m.height = 1350;
    }
    if (m.isVideo() || m.isAudio()) m.durationMs = 1000 + pick(600'000);
    if (chance(60)) m.altText = "A photo of the " + word() + " near the " + word();
    m.fileName = "IMG_" + std::to_string(pick(9999)) + ".jpg";
    return m;
  }

  PostTarget target(int i) {
    PostTarget t{.accountId = "acct-" + std::to_string(i)};
    if (chance(30)) t.overrides.text = "Short version about the " + word();
    if (chance(15)) t.overrides.extra = Json{{"placement", "feed"}};
    if (chance(60)) {
      t.status = TargetStatus::published;
      t.attempts = 1;
      t.lastAttemptAt = Timestamp{sys_days{year{2026} / 2 / 1}} + minutes{pick(9999)};
      t.result = PublishResult{.success = true,
                               .remoteId = std::to_string(1'000'000'000 + pick(1'000'000)),
                               .remoteUrl = "https://social.example/@me/" + std::to_string(i),
                               .publishedAt = t.lastAttemptAt};
    } else if (chance(20)) {
      t.status = TargetStatus::failed;
      t.attempts = 3;
      t.result = PublishResult::failure(PublishError{.kind = PublishErrorKind::network,
                                                     .message = "The connection failed.",
                                                     .retryable = true,
                                                     .statusCode = 503});
    }
    return t;
  }

  ArticleDocument article(const Post& post) {
    ArticleDocument doc;
    doc.subtitle = "A longer read";
    doc.slug = "a-longer-read";
    for (int b = 0; b < 12; ++b) {
      const std::string id = "b" + std::to_string(b);
      switch (b % 4) {
        case 0:
          doc.blocks.push_back(ArticleHeading{id, {ArticleSpan{.text = word()}}, 2});
          break;
        case 1:
          doc.blocks.push_back(ArticleParagraph{
              id,
              {ArticleSpan{.text = paragraphs(1)},
               ArticleSpan{.text = word(), .marks = {ArticleMark::bold}, .link = "https://x.y"}}});
          break;
        case 2:
          if (!post.media.empty()) {
            doc.blocks.push_back(
                ArticleImage{id, ArticleMediaRef{.mediaId = post.media[0].id, .caption = word()}});
            break;
          }
          [[fallthrough]];
        default:
          doc.blocks.push_back(ArticleList{id, {{ArticleSpan{.text = word()}}}, false, 1, "-"});
      }
    }
    return doc;
  }

  std::mt19937 random_{20260301};
};

const std::vector<Post>& posts() {
  static const std::vector<Post> all = [] {
    PostFactory factory;
    std::vector<Post> out;
    out.reserve(kPosts);
    for (int i = 0; i < kPosts; ++i) out.push_back(factory.make(i));
    return out;
  }();
  return all;
}

std::string writeFile(const std::vector<Post>& all, double* heapAtPeak) {
  Json array = Json::array();
  for (const auto& post : all) array.push_back(post.toJson());
  std::string text = array.dump(2);
  if (heapAtPeak) *heapAtPeak = heapInUse();
  return text;
}

void BM_WritePosts(benchmark::State& state) {
  const auto& all = posts();
  const double before = heapInUse();
  double peak = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    double heap = 0;
    const std::string text = writeFile(all, &heap);
    peak = std::max(peak, heap - before);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_MiB"] = mebibytes(static_cast<double>(bytes));
  state.counters["heap_peak_MiB"] = mebibytes(peak);
  state.counters["vm_hwm_MiB"] = mebibytes(peakResident());
}

void BM_ReadPosts(benchmark::State& state) {
  const std::string text = writeFile(posts(), nullptr);
  const double before = heapInUse();
  double peak = 0;
  for (auto _ : state) {
    const Json array = Json::parse(text);
    std::vector<Post> read;
    read.reserve(array.size());
    for (const auto& element : array) read.push_back(Post::fromJson(element));
    peak = std::max(peak, heapInUse() - before);
    if (read.size() != static_cast<std::size_t>(kPosts) || read[10] != posts()[10]) {
      state.SkipWithError("the posts did not read back equal");
      break;
    }
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["heap_peak_MiB"] = mebibytes(peak);
  state.counters["vm_hwm_MiB"] = mebibytes(peakResident());
}

BENCHMARK(BM_WritePosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPosts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara
