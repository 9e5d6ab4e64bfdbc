// One keystroke in the composer with 20 selected accounts: the state update, the previews of
// all 20 and the readiness, for a 2,000-character post and for a 200-block article; with
// accounts that share one resolution and with accounts that are each resolved on their own.
// Prints the median and the 90th percentile of 200 keystrokes against the
// targets (2 ms for the post, one 16 ms frame for the article). Also a 1080 × 1080 text card on
// its plain colour: painted, and painted and encoded as its JPEG (target 40 ms).
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/builtin/builtin_adapters.h"
#include "bench_result.h"
#include "media/text_card_render.h"
#include "state/app_settings.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "typing_bench_support.h"

namespace {

using namespace tolvara;
using BenchClock = std::chrono::steady_clock;

bench::Results results("app_composer_bench");

struct BenchWorld {
  std::vector<ConnectedAccount> accounts;
  AppSettings settings;
  std::shared_ptr<const AdapterRegistry> registry = builtinRegistry();
};

// 20 accounts spread over the built-in networks in turn, each in the network's own tier.
std::vector<ConnectedAccount> benchAccounts(const AdapterRegistry& registry) {
  const auto adapters = registry.all();
  std::vector<ConnectedAccount> accounts;
  for (std::size_t i = 0; i < 20; ++i) {
    const auto descriptor = adapters[i % adapters.size()]->descriptor();
    ConnectedAccount a;
    a.id = "account-" + std::to_string(i);
    a.platformId = descriptor.id;
    a.tier = descriptor.defaultTier;
    a.displayName = descriptor.displayName + " " + std::to_string(i);
    accounts.push_back(std::move(a));
  }
  return accounts;
}

// Plain words: no link, hashtag or mention to resolve.
constexpr const char* kPlainSentence =
    "The quick brown fox jumps over the lazy dog near the river bank. ";

struct BenchFigures {
  double median;
  double p90;
};

template <typename Keystroke>
BenchFigures benchMeasure(ComposerNotifier& composer, ComposerPreviews& previews,
                          Keystroke keystroke) {
  std::vector<double> ms;
  for (int i = 0; i < 220; ++i) {
    const auto start = BenchClock::now();
    keystroke(i);
    const auto& built = previews.previews();
    const auto ready = previews.readiness();
    const auto end = BenchClock::now();
    if (built.size() != composer.state().selected.size() || ready.ready + ready.blocked < 0) {
      std::fprintf(stderr, "previews missing\n");
      std::exit(1);
    }
    if (i >= 20) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto& last = previews.previews();
  std::size_t issues = 0;
  for (const auto& p : last) issues += p.issues.size();
  std::printf("  %zu previews, %zu issues, first network %s, first text %zu bytes\n", last.size(),
              issues, last.empty() ? "-" : last.front().descriptor.id.c_str(),
              last.empty() ? 0 : last.front().variant.text.size());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

// 20 Mastodon accounts. On one server they resolve alike, so one resolution serves all; with
// `apart`, each server has its own character limit, so every account is resolved on its own.
std::vector<ConnectedAccount> benchMastodonAccounts(bool apart) {
  std::vector<ConnectedAccount> accounts;
  for (int i = 0; i < 20; ++i) {
    ConnectedAccount a;
    a.id = "mastodon-" + std::to_string(i);
    a.platformId = "mastodon";
    a.tier = PlatformTier::openApi;
    a.displayName = "Mastodon " + std::to_string(i);
    a.config = Json{{"instance", "https://social" + std::to_string(i) + ".example"},
                    {"maxCharacters", apart ? 481 + i : 500}};
    accounts.push_back(std::move(a));
  }
  return accounts;
}

void benchRun(BenchWorld& world, const char* kind) {
  ComposerInputs inputs;
  inputs.accounts = [&]() -> const std::vector<ConnectedAccount>& { return world.accounts; };
  inputs.settings = [&]() -> const AppSettings& { return world.settings; };
  inputs.registry = [&] { return world.registry; };
  inputs.posts = []() -> const std::vector<Post>* { return nullptr; };
  inputs.updateSettings = [](auto) {};
  ComposerPreviews::Inputs previewInputs;
  previewInputs.accounts = inputs.accounts;
  previewInputs.settings = inputs.settings;
  previewInputs.registry = inputs.registry;
  previewInputs.demo = [] { return false; };
  previewInputs.mediaHostConfigured = [] { return true; };
  std::vector<std::string> ids;
  for (const auto& a : world.accounts) ids.push_back(a.id);
  {
    ComposerNotifier composer(inputs);
    ComposerPreviews previews(composer, previewInputs);
    composer.selectAccounts(ids);
    std::string text = bench::benchPostText(2000, kPlainSentence);
    composer.setText(text);
    const auto post = benchMeasure(composer, previews, [&](int i) {
      text.back() = static_cast<char>('a' + i % 26);
      composer.setText(text);
    });
    std::printf("keystroke, 2,000-character post, %s: median %.3f ms, p90 %.3f ms\n", kind,
                post.median, post.p90);
    results.atMost(std::string("keystroke p90, 2,000-character post, ") + kind, post.p90, 2, "ms",
                   2);
  }
  {
    ComposerNotifier composer(inputs);
    ComposerPreviews previews(composer, previewInputs);
    composer.selectAccounts(ids);
    std::string text;
    for (int i = 0; i < 200; ++i) {
      text += "Paragraph " + std::to_string(i) + " of the article, with a few words.\n\n";
    }
    composer.setText(text);
    composer.enterArticleMode();
    ArticleDocument article = *composer.state().article;
    const auto figures = benchMeasure(composer, previews, [&](int i) {
      article.blocks[100] =
          ArticleParagraph{article.blocks[100].id(),
                           {ArticleSpan{.text = "Edited paragraph " +
                                                std::string(1, static_cast<char>('a' + i % 26))}}};
      composer.setArticle(article);
    });
    std::printf("keystroke, 200-block article, %s: median %.3f ms, p90 %.3f ms\n", kind,
                figures.median, figures.p90);
    results.atMost(std::string("keystroke p90, 200-block article, ") + kind, figures.p90, 16, "ms",
                   2);
  }
}

// Median and 90th percentile of 30 cards (after one warm-up that checks the emoji and loads
// the fonts).
void benchTextCard() {
  TextCardRenderInput input;
  input.size = QSizeF(1080, 1080);
  input.card.text = QString::fromStdString(bench::benchPostText(280, kPlainSentence)) +
                    QStringLiteral(" \U0001F680");
  input.card.byline = QStringLiteral("@someone@example.social");
  (void)encodeRgbaJpeg(rasterizeTextCard(input));
  const auto measure = [&](int what) {
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
      input.card.text[0] = QChar(u'A' + i % 26);
      const auto start = BenchClock::now();
      if (what == 0) {
        (void)TextCardPainter(input.card).describe(input.size);
      } else {
        const RgbaPixels pixels = rasterizeTextCard(input);
        if (what == 2) (void)encodeRgbaJpeg(pixels);
      }
      ms.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return std::pair{ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
  };
  const auto fitted = measure(0);
  const auto painted = measure(1);
  const auto encoded = measure(2);
  std::printf("text card 1080 x 1080, words fitted without drawing: median %.1f ms, p90 %.1f ms\n",
              fitted.first, fitted.second);
  std::printf("text card 1080 x 1080 on its colour, painted: median %.1f ms, p90 %.1f ms\n",
              painted.first, painted.second);
  std::printf(
      "text card 1080 x 1080 on its colour, painted and JPEG: median %.1f ms, p90 %.1f ms\n",
      encoded.first, encoded.second);
  results.atMost("text card 1080 x 1080 painted and JPEG, median", encoded.first, 40, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchTextCard();
  BenchWorld world;
  world.accounts = benchMastodonAccounts(false);
  benchRun(world, "20 Mastodon accounts on one server (shared)");
  world.accounts = benchMastodonAccounts(true);
  benchRun(world, "20 Mastodon accounts, 20 limits (resolved apart)");
  world.accounts = benchAccounts(*world.registry);
  benchRun(world, "20 accounts on 20 networks (resolved apart)");
  return results.exitStatus();
}
