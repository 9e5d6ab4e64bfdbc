// Composer keystroke cost (count, split and validate one post for 20 networks) and counting
// throughput per counting rule on a 1 MB mixed-script corpus.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/platform_descriptor.h"
#include "model/post_variant.h"
#include "text/rules_validator.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

constexpr CountingRule kRules[] = {CountingRule::graphemes,
                                   CountingRule::utf16,
                                   CountingRule::utf8Bytes,
                                   CountingRule::weightedX,
                                   CountingRule::codePointsWithUrlWeight,
                                   CountingRule::codePoints};

// About 600 characters: three links, emoji sequences, a remote mention, CJK and accents.
std::string keystrokeText() {
  std::string text =
      "Big news today! 🎉 We finally shipped the new release, read the notes at "
      "https://example.com/blog/2026/release-notes?ref=composer and tell us what you think. "
      "Thanks to @alice@mastodon.social for the long review 👍🏽 and to everyone who tested "
      "the beta builds over the holidays. 日本語のサポートも改善しました。Café crème and "
      "naïve façades render right now. The docs moved to docs.example.org/guide so update your "
      "bookmarks. 👨‍👩‍👧 Families of emoji count once, flags like 🇩🇪 and keycaps "
      "like "
      "1️⃣ "
      "too. "
      "Download: https://downloads.example.net/tolvara/latest/linux-x86_64.tar.gz (42 MB). "
      "Questions? Reply here or write in the forum, we read everything. ";
  while (text.size() < 700) text += "More words to reach the length. ";
  return text;
}

std::vector<PlatformDescriptor> twentyNetworks() {
  std::vector<PlatformDescriptor> out;
  const int limits[] = {300, 500, 280, 2200, 10000};
  for (int i = 0; i < 20; ++i) {
    PlatformDescriptor d;
    d.id = "net" + std::to_string(i);
    d.displayName = "Network " + std::to_string(i);
    d.text.counting = kRules[i % 6];
    d.text.maxLength = limits[i % 5];
    d.text.threads = true;
    d.text.countFullMentions = i % 2 == 0;
    d.text.maxTags = 5;
    d.media.maxImages = 4;
    d.media.maxVideos = 1;
    out.push_back(std::move(d));
  }
  return out;
}

void BM_ComposerKeystroke(benchmark::State& state) {
  const std::string text = keystrokeText();
  const std::vector<PlatformDescriptor> networks = twentyNetworks();
  for (auto _ : state) {
    for (const PlatformDescriptor& d : networks) {
      benchmark::DoNotOptimize(TextCounter::count(text, d.text));
      const std::vector<std::string> parts = TextSplitter::split(text, d.text, true);
      PostVariant variant;
      variant.text = parts.front();
      if (parts.size() > 1) variant.threadParts = parts;
      benchmark::DoNotOptimize(RulesValidator::validate(variant, d, PlatformTier::openApi));
    }
  }
  state.SetLabel("per keystroke, 20 networks");
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMicrosecond);

// Baseline for the keystroke ratio: one code-point count of the text per network.
void BM_KeystrokeBaseline(benchmark::State& state) {
  const std::string text = keystrokeText();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(TextCounter::codePoints(text));
  }
}
BENCHMARK(BM_KeystrokeBaseline)->Unit(benchmark::kMicrosecond);

// 1 MB of Latin, CJK, Cyrillic, Arabic, emoji, links and mentions.
const std::string& corpus() {
  static const std::string text = [] {
    const std::string pieces[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "素早い茶色の狐がのろまな犬を飛び越える。",
        "Съешь же ещё этих мягких французских булок. ",
        "نص عربي قصير للاختبار. ",
        "😀 👍🏽 👨‍👩‍👧 🇩🇪 1️⃣ ",
        "See https://example.com/some/path?x=1 and example.org today. ",
        "Ping @bob@example.social now. ",
        "Crème brûlée, naïve café, Ångström. ",
    };
    std::string out;
    size_t i = 0;
    while (out.size() < (1u << 20)) out += pieces[i++ % std::size(pieces)];
    return out;
  }();
  return text;
}

void BM_CountThroughput(benchmark::State& state) {
  TextRules rules;
  rules.counting = kRules[state.range(0)];
  rules.countFullMentions = false;
  const std::string& text = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(TextCounter::count(text, rules));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetLabel(std::string(enumName(rules.counting)));
}
BENCHMARK(BM_CountThroughput)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Baseline for the ratios: decoding the corpus to UTF-16 once, which every count starts with.
void BM_CountBaselineUtf16(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(toUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CountBaselineUtf16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara
