// Typing into the real compose screen offscreen: 200 characters typed at the end of a
// 2,000-character post with 20 selected accounts, each keystroke timed from the key event until
// the length budget (counts) has been updated from the rebuilt previews and the window has
// painted what changed (the event loop runs until the field was painted and nothing is left
// queued), so layout, painting and deferred work are counted. Prints the median and the 90th
// percentile of the wall time and of the process's CPU time (workers included) against the 4 ms
// target.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/composer_budget.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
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

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

std::string benchText(std::size_t length) {
  const std::string sentence =
      "The quick brown fox jumps over the lazy dog near https://tolvara.app #river @bank. ";
  std::string text;
  int sentences = 0;
  while (text.size() < length) {
    text += sentence;
    if (++sentences % 4 == 0) text += "\n\n";
  }
  text.resize(length);
  return text;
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

  // 20 accounts over the built-in networks, each in its own default tier.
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

  QWidget window;
  window.resize(1180, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* screen = new ComposeScreen(*services, std::nullopt, {}, &window);
  layout->addWidget(screen);
  new ToastHost(&window);
  window.show();
  auto* field = screen->editor()->textEdit();
  field->setFocus();
  field->insertPlainText(QString::fromStdString(benchText(2000)));
  field->moveCursor(QTextCursor::End);
  auto* budget = screen->editor()->budget();
  waitFor([&] { return budget->view().visible; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  PaintCounter painted;
  field->viewport()->installEventFilter(&painted);
  std::vector<double> times;
  std::vector<double> cpu;
  std::vector<double> inKey;  // the key event itself: edit, colouring, composer update

  const QString typed = QStringLiteral("and then the fox said #hello to @ada ");
  for (int i = 0; i < 200; ++i) {
    const QChar c = typed[i % typed.size()];
    const int before = budget->updates();
    const int paintsBefore = painted.paints;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
    inKey.push_back(timer.nsecsElapsed() / 1e6);
    while (budget->updates() == before || painted.paints == paintsBefore)
      QCoreApplication::processEvents();
    // What the turn queued (repaints of the counters, layout) runs before the next key.
    QCoreApplication::processEvents();
    times.push_back(timer.nsecsElapsed() / 1e6);
    cpu.push_back(cpuMs() - cpuStart);
  }
  if (composer->state().text.size() != 2200) {
    std::fprintf(stderr, "typed text did not reach the composer (%zu)\n",
                 composer->state().text.size());
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::sort(inKey.begin(), inKey.end());
  std::sort(cpu.begin(), cpu.end());

  const double median = times[times.size() / 2];
  const double p90 = times[times.size() * 9 / 10];
  std::printf("compose typing, 2000-character post, 20 accounts, 200 keystrokes:\n");
  std::printf(
      "  per keystroke until counts, highlighting and painting: median %.2f ms, p90 %.2f ms\n",
      median, p90);
  const double cpuMedian = cpu[cpu.size() / 2];
  std::printf("  CPU per keystroke (all threads): median %.2f ms, p90 %.2f ms (target 4 ms): %s\n",
              cpuMedian, cpu[cpu.size() * 9 / 10], cpuMedian <= 4.0 ? "met" : "NOT met");
  std::printf(
      "  of which the key event itself (edit, colouring, composer update): median %.2f ms\n",
      inKey[inKey.size() / 2]);
  delete screen;
  return 0;
}
