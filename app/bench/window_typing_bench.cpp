// Typing into the program as a person does: the process `make run` starts (its set-up, the
// browser bridge, cloud sync, the scheduler, the tray and notifications, the update checks and
// the window they build, sized as on a desktop) on an X display, a 2,000-character post with 5
// and with 20 selected accounts (the demo workspace's own first), and keys sent through the X
// server (XTest) from another process, as a keyboard's are, at 3, 4, 6 and 10 keys a second
// while the event loop runs between them, so every paint and every typing pause happens as it
// does for a user. The CPU time of the whole process (all threads, those that have ended
// included) is read from its CPU clock and given per key over all measured keys, against the
// 4 ms target; the median of batches of keys and the window thread's share beside it. The load
// average is printed with them, and the run fails when a target is missed.
//
// What differs from `make run`: the workspace is the demo one, opened with its accounts selected
// instead of the data folder's own (which is empty on a fresh machine), so cloud sync has
// nothing to run, as it has nothing on a machine where sync was never set up; the single-instance
// lock, the host's channels and the start-up probe are left out, as they act only at start and
// when a second copy starts. No tray host runs on the private display, as on many desktops.
//
// The benchmark starts a private X server (Xvfb) on a free display number and stops it; each
// figure comes from a run of this same program as a child process.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "main/run_tolvara.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "typing_bench_support.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/shell/app_section.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"
#include "widgets/composer_budget.h"
#include "x_test_keys.h"

namespace {

using namespace tolvara;

constexpr int kPostLength = 2000;
constexpr int kWarmUpKeys = 10;
constexpr int kBatchKeys = 30;
constexpr int kBatches = 4;
constexpr int kTotalKeys = kWarmUpKeys + kBatches * kBatchKeys;
constexpr double kTargetMs = 4.0;
const char* const kMeasureFlag = "--measure";
// What the measuring child prints when its window has the keyboard and the keys can start.
const char* const kReadyLine = "ready";
const QString kTyped = QStringLiteral("and then the fox said #hello to @ada ");

// ---- The measuring child ------------------------------------------------------------------------

// Marks the CPU clocks as characters reach the field: a batch runs from one key's arrival to the
// arrival of the key after its last, so each holds its keys' paints and pauses; the last batch
// ends one key interval after the last key.
class KeyArrivals : public QObject {
 public:
  KeyArrivals(int intervalMs, QEventLoop& done) : intervalMs_(intervalMs), done_(done) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shift comes as a key press of its own, with no text.
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty())
      arrived();
    return QObject::eventFilter(watched, event);
  }

  const std::vector<double>& perKey() const { return perKey_; }
  double processMs() const { return endProcess_ - startProcess_; }
  double windowThreadMs() const { return endWindow_ - startWindow_; }

 private:
  void arrived() {
    const int index = received_++;
    if (index >= kWarmUpKeys && (index - kWarmUpKeys) % kBatchKeys == 0) mark(index);
    if (received_ == kTotalKeys) {
      QTimer::singleShot(intervalMs_, Qt::PreciseTimer, this, [this] {
        mark(kTotalKeys);
        endProcess_ = bench::processCpuMs();
        endWindow_ = bench::threadCpuMs();
        done_.quit();
      });
    }
  }

  void mark(int index) {
    const double now = bench::processCpuMs();
    if (index == kWarmUpKeys) {
      startProcess_ = now;
      startWindow_ = bench::threadCpuMs();
    } else {
      perKey_.push_back((now - batchStart_) / kBatchKeys);
    }
    batchStart_ = now;
  }

  const int intervalMs_;
  QEventLoop& done_;
  int received_ = 0;
  std::vector<double> perKey_;
  double startProcess_ = 0, startWindow_ = 0, endProcess_ = 0, endWindow_ = 0, batchStart_ = 0;
};

// Starts the program over a demo workspace, types, and prints one line of figures for the parent
// to read.
int measure(int argc, char** argv, int accounts, int intervalMs) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TOLVARA"));
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::fprintf(stderr, "the child runs on an X display only\n");
    return 1;
  }

  QObject guard;
  // The networks people post to (the demo workspace's own accounts, text cards among them) come
  // first: the first networks of the registry are rarer ones that take no words at all.
  auto services =
      bench::servicesWithSelectedAccounts(&guard, accounts, bench::AccountChoice::demoFirst);
  if (!services) return 1;
  // The window as the program sets it up and fills it.
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  prepareTolvara(window.get(), false);
  TolvaraRoot* root = startTolvaraRoot(std::move(services), window.get());
  layout->addWidget(root);
  if (!bench::waitFor([&] { return root->app() != nullptr; })) {
    std::fprintf(stderr, "the workspace's screens did not open\n");
    return 1;
  }
  root->app()->shell()->goToSection(AppSection::compose);
  ComposeScreen* screen = nullptr;
  if (!bench::waitFor([&] {
        screen = root->findChild<ComposeScreen*>();
        return screen && screen->isVisible();
      })) {
    std::fprintf(stderr, "the compose page did not show\n");
    return 1;
  }
  auto* field = screen->editor()->textEdit();
  field->insertPlainText(QString::fromStdString(bench::benchPostText(kPostLength)));
  field->moveCursor(QTextCursor::End);
  window->activateWindow();
  field->setFocus();
  if (!bench::waitFor([&] {
        return screen->editor()->budget()->view().visible && window->isActiveWindow() &&
               field->hasFocus();
      })) {
    std::fprintf(stderr, "the window did not take the keyboard\n");
    return 1;
  }
  // What the post's first previews started ends before the keys start.
  bench::waitFor([] { return false; }, 2000);

  QEventLoop loop;
  KeyArrivals arrivals(intervalMs, loop);
  field->installEventFilter(&arrivals);
  // The parent types from here on.
  std::printf("%s\n", kReadyLine);
  std::fflush(stdout);
  loop.exec();
  field->removeEventFilter(&arrivals);
  const double process = arrivals.processMs();
  const double windowThread = arrivals.windowThreadMs();
  std::vector<double> perKey = arrivals.perKey();

  auto* composer = root->services().composer()->notifier();
  const std::size_t expected = static_cast<std::size_t>(kPostLength + kTotalKeys);
  if (!bench::waitFor([&] { return composer->state().text.size() == expected; }, 5000)) {
    std::fprintf(stderr, "%zu of %d keys reached the post\n",
                 composer->state().text.size() - kPostLength, kTotalKeys);
    return 1;
  }
  std::sort(perKey.begin(), perKey.end());
  const int measured = kBatches * kBatchKeys;
  std::printf("figures %.3f %.3f %.3f %d %d\n", process / measured, perKey[perKey.size() / 2],
              process > 0 ? windowThread / process : 0.0, window->width(), window->height());
  std::fflush(stdout);
  // The window and its pages go before the services they read.
  delete root;
  window.reset();
  finishCardPreviews();
  finishWordsFitMeasures();
  return 0;
}

// ---- The parent: the X server, the runs and the table -----------------------------------------

struct Figures {
  double overallMs = 0, medianMs = 0, windowShare = 0;
  int width = 0, height = 0;
};

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  const QList<QByteArray> parts = file.readAll().split(' ');
  return parts.size() >= 3 ? QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2])
                           : QStringLiteral("unknown");
}

// A private X server on the first display number from 90 up that nothing holds. Stopped and
// waited for on destruction.
class PrivateXServer {
 public:
  bool start(const QString& program) {
    for (int number = 90; number < 160; ++number) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
          QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        continue;
      process_.setProgram(program);
      process_.setArguments({QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      process_.setProcessChannelMode(QProcess::MergedChannels);
      process_.start();
      if (!process_.waitForStarted(5000)) return false;
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
      QElapsedTimer waited;
      waited.start();
      // Up when its socket is there; gone when another server took the number first.
      while (!QFile::exists(socket) && process_.state() == QProcess::Running &&
             waited.elapsed() < 20000)
        QThread::msleep(20);
      if (process_.state() == QProcess::Running && QFile::exists(socket)) {
        display_ = QStringLiteral(":%1").arg(number);
        return true;
      }
      stop();
    }
    return false;
  }
  QString display() const { return display_; }
  QByteArray output() { return process_.readAll(); }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  ~PrivateXServer() { stop(); }

 private:
  QProcess process_;
  QString display_;
};

// Runs this program as a measuring child on `display`, typed to at one key every `intervalMs`;
// nothing when it failed (it says why).
std::optional<Figures> run(const QString& display, int accounts, int intervalMs) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), display);
  child.setProcessEnvironment(env);
  // What the child logs is shown only when its run failed.
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(
      QCoreApplication::applicationFilePath(),
      {QString::fromLatin1(kMeasureFlag), QString::number(accounts), QString::number(intervalMs)});
  QByteArray out;
  const auto fail = [&](const char* what) -> std::optional<Figures> {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "%sthe run with %d accounts at one key every %d ms %s\n",
                 child.readAllStandardError().constData(), accounts, intervalMs, what);
    return std::nullopt;
  };
  // The keys come from this process, as from a keyboard: the child's CPU time holds only what
  // the program does with them.
  QElapsedTimer waited;
  waited.start();
  while (!out.contains(QByteArray(kReadyLine) + '\n')) {
    if (child.state() == QProcess::NotRunning || waited.elapsed() > 120000)
      return fail("did not take the keyboard");
    child.waitForReadyRead(1000);
    out += child.readAllStandardOutput();
  }
  bench::XTestKeys keys(display.toLocal8Bit().constData());
  if (!keys.connected()) return fail("could not be typed to: no XTest connection to the display");
  QElapsedTimer typing;
  typing.start();
  for (int i = 0; i < kTotalKeys; ++i) {
    // Waiting on the child reads what it writes, so a full pipe never stops it.
    const qint64 due = static_cast<qint64>(i) * intervalMs;
    for (qint64 wait = due - typing.elapsed(); wait > 0; wait = due - typing.elapsed()) {
      child.waitForReadyRead(static_cast<int>(wait));
      out += child.readAllStandardOutput();
    }
    if (!keys.type(kTyped[i % kTyped.size()].toLatin1())) return fail("had a key not typed");
  }
  if (!child.waitForFinished(kTotalKeys * intervalMs + 120000)) return fail("did not finish");
  Figures figures;
  out += child.readAllStandardOutput();
  const qsizetype at = out.lastIndexOf("figures ");
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || at < 0 ||
      std::sscanf(out.constData() + at, "figures %lf %lf %lf %d %d", &figures.overallMs,
                  &figures.medianMs, &figures.windowShare, &figures.width, &figures.height) != 5)
    return fail("failed");
  return figures;
}

// Every rate and account count, or the one `onlyRate` and `onlyAccounts` name (both 0: all).
int compare(int onlyRate, int onlyAccounts) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) {
    std::fprintf(stderr,
                 "window typing: Xvfb is not installed (Debian package \"xvfb\", `make deps`); "
                 "no figure for the real window can be measured\n");
    return 2;
  }
  PrivateXServer server;
  if (!server.start(xvfb)) {
    std::fprintf(stderr, "window typing: Xvfb did not start: %s\n", server.output().constData());
    return 2;
  }
  const QString loadBefore = loadAverage();
  std::printf(
      "window typing: the program on an X display (Xvfb %s), %d-character post, %d keys after %d "
      "to warm up;\n"
      "  CPU per key of the whole process (all threads, from its CPU clock) over every measured "
      "key, median of %d-key batches, share on the window's thread; target <= %.0f ms\n",
      qPrintable(server.display()), kPostLength, kBatches * kBatchKeys, kWarmUpKeys, kBatchKeys,
      kTargetMs);
  std::fflush(stdout);
  bench::Results results("app_window_typing_bench");
  for (const int accounts : {5, 20}) {
    for (const int rate : {3, 4, 6, 10}) {
      if ((onlyRate && rate != onlyRate) || (onlyAccounts && accounts != onlyAccounts)) continue;
      const int intervalMs = 1000 / rate;
      const auto figures = run(server.display(), accounts, intervalMs);
      const QString figure =
          QStringLiteral("CPU per key, %1 keys/s, %2 accounts").arg(rate).arg(accounts);
      if (!figures) {
        // A run that gave no figure misses its target.
        results.atMost(figure.toStdString(), -1, kTargetMs, "ms", 2);
        continue;
      }
      std::printf(
          "  %2d accounts, %2d keys/s, window %dx%d: %6.2f ms per key (batches' median %.2f), "
          "%2.0f %% on the window's thread\n",
          accounts, rate, figures->width, figures->height, figures->overallMs, figures->medianMs,
          figures->windowShare * 100);
      results.atMost(figure.toStdString(), figures->overallMs, kTargetMs, "ms", 2);
    }
  }
  std::printf("  load average: %s before, %s after\n", qPrintable(loadBefore),
              qPrintable(loadAverage()));
  return results.exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kMeasureFlag)
    return measure(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
  QCoreApplication app(argc, argv);
  // "app_window_typing_bench 4 5" runs 4 keys a second with 5 accounts alone (for profiling).
  return argc == 3 ? compare(std::atoi(argv[1]), std::atoi(argv[2])) : compare(0, 0);
}
