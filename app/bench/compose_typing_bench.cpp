// Typing into the real compose screen offscreen: 200 characters typed at the end of a
// 2,000-character post with 20 selected accounts, each keystroke timed from the key event until
// the length budget (counts) has been updated from the rebuilt previews and the window has
// painted what changed (the event loop runs until the field was painted and nothing is left
// queued), so layout, painting and deferred work are counted. Prints the median and the 90th
// percentile of the wall time and of the process's CPU time (workers included), the CPU median
// against the 4 ms target (the run fails when it is missed). Then, with a card design on every
// network's text card, times the words-fit measure that runs once typing pauses: each preview's own
// card, and every card at once as the style panel asks; and what typing pauses cost the window's
// thread on the screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "media/card_templates.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "typing_bench_support.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/text_card_preview.h"
#include "widgets/composer_budget.h"
#include "widgets/toast.h"

using namespace tolvara;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);

  QObject guard;
  auto services = bench::servicesWithSelectedAccounts(&guard, 20);
  if (!services) return 1;
  auto* composer = services->composer()->notifier();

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
  field->insertPlainText(QString::fromStdString(bench::benchPostText(2000)));
  field->moveCursor(QTextCursor::End);
  auto* budget = screen->editor()->budget();
  bench::waitFor([&] { return budget->view().visible; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  bench::PaintCounter painted;
  field->viewport()->installEventFilter(&painted);
  bench::KeystrokeTimes times;
  const QString typed = QStringLiteral("and then the fox said #hello to @ada ");
  for (int i = 0; i < 200; ++i) {
    const int before = budget->updates();
    times.type(field, typed[i % typed.size()], painted,
               [&] { return budget->updates() != before; });
  }
  if (composer->state().text.size() != 2200) {
    std::fprintf(stderr, "typed text did not reach the composer (%zu)\n",
                 composer->state().text.size());
    return 1;
  }
  times.sort();
  using T = bench::KeystrokeTimes;
  std::printf("compose typing, 2000-character post, 20 accounts, 200 keystrokes:\n");
  std::printf(
      "  per keystroke until counts, highlighting and painting: median %.2f ms, p90 %.2f ms\n",
      T::median(times.wall), T::p90(times.wall));
  const double cpuMedian = T::median(times.cpu);
  std::printf("  CPU per keystroke (all threads): median %.2f ms, p90 %.2f ms\n", cpuMedian,
              T::p90(times.cpu));
  constexpr double kTargetCpuMs = 4.0;
  bench::Results results("app_compose_typing_bench");
  results.atMost("CPU per keystroke, median", cpuMedian, kTargetCpuMs, "ms", 2);
  std::printf(
      "  of which the key event itself (edit, colouring, composer update): median %.2f ms\n",
      T::median(times.inKey));

  // The words-fit measure of designed cards, over the post as typed.
  services->settingsNotifier()->update(
      [](const AppSettings& settings) { return settings.copyWith({.textCards = true}); });
  composer->setTextCardEveryNetwork(true);
  composer->setTextCardDesign(
      cardTemplateById("minimal")->design(CardKind::text).copyWith({.placeHandle = true}).toJson());
  std::vector<TargetPreview> cards;
  bench::waitFor([&] {
    cards = TextCardMasterPanel::cardsByNetwork(services->composer()->previews()->previews());
    return cards.size() >= 2;
  });
  if (cards.empty()) {
    std::fprintf(stderr, "no text cards to measure\n");
    return 1;
  }
  const WordsFitQuestion every = composerWordsFitQuestion(*services, cards);
  const auto timed = [](const WordsFitQuestion& question, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer timer;
      timer.start();
      (void)measureWordsFit(question);
      ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
  };
  // A pause lays out each shown preview's card once (the cache answers the rest).
  std::vector<double> perCard;
  double pause = 0;
  for (const WordsFitCard& card : every.cards) {
    WordsFitQuestion one = every;
    one.cards = {card};
    const auto ms = timed(one, 15);
    perCard.push_back(T::median(ms));
    pause += T::median(ms);
  }
  std::sort(perCard.begin(), perCard.end());
  const auto all = timed(every, 15);
  std::printf(
      "words-fit measure, designed cards, %zu-character post, %zu networks' cards, one thread:\n",
      composer->state().text.size(), every.cards.size());
  std::printf("  one card: median %.2f ms, slowest card %.2f ms\n", T::median(perCard),
              perCard.back());
  std::printf("  a typing pause (each preview its own card): %.2f ms\n", pause);
  std::printf("  every card at once (style panel): median %.2f ms, p90 %.2f ms\n", T::median(all),
              T::p90(all));

  // Typing pauses on the screen with those cards: one key, then the event loop until the pause
  // has passed and every measure it started has answered. The window's thread's CPU time, its
  // longest stretch away from the event loop (a 1 ms heartbeat timer tells), and the CPU time of
  // the whole process.
  using bench::processCpuMs;
  using bench::threadCpuMs;
  QElapsedTimer sinceBeat;
  double longest = 0;
  QTimer heartbeat;
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceBeat.nsecsElapsed() / 1e6);
    sinceBeat.restart();
  });
  std::vector<double> pauseThread, pauseStall, pauseProcess;
  const QString keys = QStringLiteral("fox ");
  for (int i = 0; i < 12; ++i) {
    QElapsedTimer wall;
    wall.start();
    const double thread0 = threadCpuMs();
    const double process0 = processCpuMs();
    longest = 0;
    sinceBeat.start();
    heartbeat.start();
    const QChar c = keys[i % keys.size()];
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
    // The pause is 150 ms; then the measures, on workers or here.
    while (wall.elapsed() < 700 || QThreadPool::globalInstance()->activeThreadCount() > 0)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    longest = std::max(longest, sinceBeat.nsecsElapsed() / 1e6);
    heartbeat.stop();
    pauseThread.push_back(threadCpuMs() - thread0);
    pauseProcess.push_back(processCpuMs() - process0);
    pauseStall.push_back(longest);
  }
  std::sort(pauseThread.begin(), pauseThread.end());
  std::sort(pauseStall.begin(), pauseStall.end());
  std::sort(pauseProcess.begin(), pauseProcess.end());
  std::printf("a key and its typing pause on the screen with those cards (%zu pauses):\n",
              pauseThread.size());
  std::printf("  window's thread CPU: median %.2f ms, p90 %.2f ms\n", T::median(pauseThread),
              T::p90(pauseThread));
  std::printf("  window's thread longest away from its event loop: median %.2f ms, p90 %.2f ms\n",
              T::median(pauseStall), T::p90(pauseStall));
  std::printf("  whole process CPU (workers included): median %.2f ms, p90 %.2f ms\n",
              T::median(pauseProcess), T::p90(pauseProcess));
  delete screen;
  // Card pictures still drawing hand their words to this thread: they end before the
  // application does.
  finishCardPreviews();
  return results.exitStatus();
}
