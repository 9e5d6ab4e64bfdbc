// Typing into a block of a long article on the real compose screen offscreen: an article of 200
// blocks (paragraphs with markup, headings, lists, quotes) with 20 selected accounts, 100
// characters typed into a paragraph in the middle, each keystroke followed until the composer's
// previews (and with them the counts) have been rebuilt and the window has painted the field (the
// event loop runs until nothing is left queued). Keys typed reach the previews once typing pauses,
// so each key here waits out that pause, as a slow typist's does: what a key costs is the
// process's CPU from the key event until then (workers included, the waiting not), its median and
// 90th percentile, the latter against its 12 ms target; the run fails when it is missed. Then the
// catch-up of the cards out of view once the keys have stopped, which comes once per run of keys.
// With --compact-previews the previews are drawn at 0.8.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "typing_bench_support.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/article_markup.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/preview_pane.h"
#include "widgets/toast.h"

namespace {

using namespace tolvara;

// CPU of a key until its previews, counts and paint, 90th percentile.
constexpr double kTargetP90Ms = 12.0;

ArticleDocument longArticle() {
  ArticleDocument doc;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
        doc.blocks.push_back(articleBlockWithMarkup(ArticleHeading{"h" + n, {}, 2},
                                                    "Part **" + n + "** of the trip"));
        break;
      case 1:
      case 2:
        doc.blocks.push_back(articleBlockWithMarkup(
            ArticleParagraph{"p" + n, {}},
            "We walked along the *river* for a while and read [the guide](https://x.org/" + n +
                ") before `lunch`, then talked about what to do next."));
        break;
      case 3:
        doc.blocks.push_back(articleBlockWithMarkup(ArticleList{"l" + n, {}, false, 1, "-"},
                                                    "bread\n**cheese**\napples"));
        break;
      default:
        doc.blocks.push_back(articleBlockWithMarkup(ArticleQuote{"q" + n, {}, "Ann"},
                                                    "Slow is smooth, smooth is fast."));
    }
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);

  QObject guard;
  auto services = bench::servicesWithSelectedAccounts(&guard, 20);
  if (!services) return 1;
  auto* composer = services->composer()->notifier();
  const bool compact =
      argc > 1 && QString::fromUtf8(argv[1]) == QStringLiteral("--compact-previews");
  if (compact) {
    services->settingsNotifier()->update([](const AppSettings& s) {
      AppSettings changed = s;
      changed.compactPreviews = true;
      return changed;
    });
  }
  composer->enterArticleMode();
  composer->setArticle(longArticle());

  QWidget window;
  window.resize(1180, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  ComposeScreenHooks hooks;
  installArticleSheets(hooks.sheets, *services);
  auto* screen = new ComposeScreen(*services, std::nullopt, std::move(hooks), &window);
  layout->addWidget(screen);
  new ToastHost(&window);
  window.show();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  auto* field = window.findChild<ArticleTextField*>(QStringLiteral("article-text-p101"));
  if (!field) {
    std::fprintf(stderr, "no field for the middle paragraph\n");
    return 1;
  }
  // The typed block is in view, as it is for someone typing into it.
  for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
    if (auto* page = qobject_cast<QScrollArea*>(w)) {
      page->ensureWidgetVisible(field);
      break;
    }
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  int previewUpdates = 0;
  QObject::connect(services->composer()->previews(), &ComposerPreviews::changed,
                   [&] { ++previewUpdates; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  std::fprintf(stderr, "article of %zu blocks on screen\n",
               composer->state().article ? composer->state().article->blocks.size() : 0);
  bench::PaintCounter painted;
  field->viewport()->installEventFilter(&painted);
  bench::KeystrokeTimes times;
  const QString typed = QStringLiteral("and then *we* said **hello** to `ada` ");
  for (int i = 0; i < 100; ++i) {
    const int before = previewUpdates;
    times.type(field, typed[i % typed.size()], painted, [&] { return previewUpdates != before; });
    if (i % 10 == 0) std::fprintf(stderr, "keystroke %d: %.1f ms\n", i, times.wall.back());
  }
  const ArticleBlock* block = composer->state().article->blockById("p101");
  if (!block || articleBlockMarkup(*block)->size() < 100) {
    std::fprintf(stderr, "typed text did not reach the article\n");
    return 1;
  }
  // The cards out of view take the words once the keys have stopped.
  auto* pane = screen->previewPane();
  const double catchUpStart = bench::processCpuMs();
  {
    // Sleeping between events, as the application's loop does; the timer only wakes the loop to
    // give up after a while.
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(100);
    while (pane->catchingUp() && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (pane->catchingUp()) {
    std::fprintf(stderr, "the cards out of view did not catch up\n");
    return 1;
  }
  QCoreApplication::processEvents();
  const double catchUp = bench::processCpuMs() - catchUpStart;
  times.sort();
  using T = bench::KeystrokeTimes;
  const double median = T::median(times.cpu);
  const double p90 = T::p90(times.cpu);
  std::printf("article typing, 200 blocks, 20 accounts, 100 keystrokes%s:\n",
              compact ? ", compact previews" : "");
  std::printf(
      "  wall time per keystroke until previews, counts and painting (the typing pause "
      "included): median %.2f ms, p90 %.2f ms\n",
      T::median(times.wall), T::p90(times.wall));
  std::printf("  CPU per keystroke (all threads): median %.2f ms, p90 %.2f ms\n", median, p90);
  bench::Results results("app_article_typing_bench");
  results.atMost(std::string("CPU p90 per keystroke") + (compact ? ", compact previews" : ""), p90,
                 kTargetP90Ms, "ms", 2);
  std::printf("  of which the key event itself (edit, markup, article update): median %.2f ms\n",
              T::median(times.inKey));
  std::printf("  cards out of view catching up once the keys stopped: %.2f ms of CPU\n", catchUp);
  delete screen;
  return results.exitStatus();
}
