// X's weighted count per text, as the composer computes it on every keystroke: on the texts of
// X's public conformance suite (read from the test fixtures) and on short texts cut from a 1 MB
// mixed-script corpus. The counters give the time per text; the baseline is the plain
// code-point count of the same texts in the same run.
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "text/text_counter.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// Every text of the suite's link, validation and counter sections, and the short ones apart
// (at most 280 UTF-16 code units: one post).
struct SuiteTexts {
  std::vector<std::string> all;
  std::vector<std::string> shortOnes;
};

const SuiteTexts& suiteTexts() {
  static const SuiteTexts texts = [] {
    SuiteTexts out;
    const std::string folder = TOLVARA_TWITTER_TEXT_SUITE;
    const auto collect = [&](const std::string& file, std::initializer_list<const char*> sections) {
      const YAML::Node tests = YAML::LoadFile(folder + "/" + file)["tests"];
      for (const char* section : sections) {
        for (const YAML::Node& c : tests[section]) {
          const auto text = c["text"].as<std::string>();
          out.all.push_back(text);
          if (utf16Length(text) <= 280) out.shortOnes.push_back(text);
        }
      }
    };
    collect("extract.yml", {"urls", "urls_with_indices", "urls_with_directional_markers",
                            "tco_urls_with_params", "mentions", "hashtags"});
    collect("validate.yml", {"tweets", "urls", "urls_without_protocol",
                             "WeightedTweetsWithDiscountedEmojiCounterTest",
                             "UnicodeDirectionalMarkerCounterTest"});
    return out;
  }();
  return texts;
}

// 1 MB of Latin, CJK, Cyrillic, Arabic, emoji, links and mentions, cut into texts of about 200
// bytes at character boundaries.
const std::vector<std::string>& corpusTexts() {
  static const std::vector<std::string> texts = [] {
    const std::string pieces[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "素早い茶色の狐がのろまな犬を飛び越える。",
        "Съешь же ещё этих мягких французских булок. ",
        "نص عربي قصير للاختبار. ",
        "😀 👍🏽 👨‍👩‍👧 🇩🇪 1️⃣ ",
        "See https://example.com/some/path?x=1 and example.org today. ",
        "Ping @bob@example.social now. ",
        "Crème brûlée, naïve café, Ångström. ",
        "詳しくはhttps://example.jp/記事を見てね。",
    };
    std::vector<std::string> out;
    std::string current;
    size_t total = 0;
    for (size_t i = 0; total < (1u << 20); ++i) {
      current += pieces[i % std::size(pieces)];
      if (current.size() >= 200) {
        total += current.size();
        out.push_back(std::move(current));
        current.clear();
      }
    }
    return out;
  }();
  return texts;
}

template <typename Count>
void countEach(benchmark::State& state, const std::vector<std::string>& texts, Count count) {
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(count(text));
  }
  state.counters["per_text"] = benchmark::Counter(
      static_cast<double>(texts.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["texts"] = static_cast<double>(texts.size());
}

const auto kWeighted = [](const std::string& text) { return TextCounter::weightedX(text, 23); };
const auto kCodePoints = [](const std::string& text) { return TextCounter::codePoints(text); };

void BM_XWeightedSuiteShortTexts(benchmark::State& state) {
  countEach(state, suiteTexts().shortOnes, kWeighted);
}
BENCHMARK(BM_XWeightedSuiteShortTexts)->Unit(benchmark::kMicrosecond);

void BM_XWeightedSuiteAllTexts(benchmark::State& state) {
  countEach(state, suiteTexts().all, kWeighted);
}
BENCHMARK(BM_XWeightedSuiteAllTexts)->Unit(benchmark::kMicrosecond);

void BM_XWeightedCorpusTexts(benchmark::State& state) {
  countEach(state, corpusTexts(), kWeighted);
}
BENCHMARK(BM_XWeightedCorpusTexts)->Unit(benchmark::kMillisecond);

// Baselines for the ratios: code points of the same texts.
void BM_XBaselineSuiteShortTexts(benchmark::State& state) {
  countEach(state, suiteTexts().shortOnes, kCodePoints);
}
BENCHMARK(BM_XBaselineSuiteShortTexts)->Unit(benchmark::kMicrosecond);

void BM_XBaselineCorpusTexts(benchmark::State& state) {
  countEach(state, corpusTexts(), kCodePoints);
}
BENCHMARK(BM_XBaselineCorpusTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara
