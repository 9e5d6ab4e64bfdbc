// Typing into a block of a long article on the real compose screen offscreen: an article of 200
// blocks (paragraphs with markup, headings, lists, quotes) with 20 selected accounts, 100
// characters typed into a paragraph in the middle, each keystroke timed from the key event until
// the composer's previews (and with them the counts) have been rebuilt and the window has painted
// the field (the event loop runs until nothing is left queued). Prints the median and the 90th
// percentile against the 16 ms frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/article_markup.h"
#include "ui/compose/compose_screen.h"
#include "widgets/toast.h"

namespace {

using namespace tolvara;

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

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

  std::unique_ptr<AppServices> services;
  QObject guard;
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  auto opened = openAppStorage();
  auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
  AppServices::create(
      WorkspaceMode::demo, storage, &guard,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
      [](const QString& why) { std::fprintf(stderr, "no workspace: %s\n", qPrintable(why)); },
      options);
  if (!waitFor([&] { return services != nullptr; })) return 1;
  waitFor([&] { return services->accounts()->state().loaded; });

  const auto adapters = services->registry()->all();
  for (std::size_t i = 0; i < 20; ++i) {
    const auto descriptor = adapters[i % adapters.size()]->descriptor();
    ConnectedAccount a;
    a.id = "bench-" + std::to_string(i);
    a.platformId = descriptor.id;
    a.tier = descriptor.defaultTier;
    a.displayName = descriptor.displayName + " " + std::to_string(i);
    services->accountRepository()->upsert(a);
  }
  if (!waitFor([&] { return services->accounts()->state().items.size() >= 20; })) return 1;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < 20; ++i) ids.push_back("bench-" + std::to_string(i));
  auto* composer = services->composer()->notifier();
  composer->selectAccounts(ids);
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
  PaintCounter painted;
  field->viewport()->installEventFilter(&painted);
  std::vector<double> times;
  std::vector<double> cpu;
  std::vector<double> inKey;
  const QString typed = QStringLiteral("and then *we* said **hello** to `ada` ");
  for (int i = 0; i < 100; ++i) {
    const QChar c = typed[i % typed.size()];
    const int before = previewUpdates;
    const int paintsBefore = painted.paints;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
    inKey.push_back(timer.nsecsElapsed() / 1e6);
    while (previewUpdates == before || painted.paints == paintsBefore)
      QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    times.push_back(timer.nsecsElapsed() / 1e6);
    cpu.push_back(cpuMs() - cpuStart);
    if (i % 10 == 0) std::fprintf(stderr, "keystroke %d: %.1f ms\n", i, times.back());
  }
  const ArticleBlock* block = composer->state().article->blockById("p101");
  if (!block || articleBlockMarkup(*block)->size() < 100) {
    std::fprintf(stderr, "typed text did not reach the article\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  std::sort(inKey.begin(), inKey.end());
  const double median = times[times.size() / 2];
  const double p90 = times[times.size() * 9 / 10];
  std::printf("article typing, 200 blocks, 20 accounts, 100 keystrokes:\n");
  std::printf(
      "  per keystroke until previews, counts and painting: median %.2f ms, p90 %.2f ms"
      " (frame 16 ms): %s\n",
      median, p90, p90 <= 16.0 ? "met" : "NOT met");
  std::printf("  CPU per keystroke (all threads): median %.2f ms, p90 %.2f ms\n",
              cpu[cpu.size() / 2], cpu[cpu.size() * 9 / 10]);
  std::printf("  of which the key event itself (edit, markup, article update): median %.2f ms\n",
              inKey[inKey.size() / 2]);
  delete screen;
  return 0;
}
