// Typing into the program as a person does: the process `make run` starts (its set-up, the
// browser bridge, cloud sync, the scheduler, the tray and notifications, the update checks and
// the window they build, sized as on a desktop) on an X display, a 2,000-character post to an
// account of every kind of preview (short posts, threads, blogs with the article they are sent,
// a chat channel), and keys sent through the X server (XTest) from another process, as a
// keyboard's are. People type in bursts: runs of 20 to 60 keys at 3, 4, 6 and 10 keys a second
// with pauses between them. Each burst is measured from its first key until the program is idle
// again (the previews follow the words, the cards out of view have caught up and the process
// spends next to nothing for a while), so the work that waits for the keys to stop is counted
// with the keys that caused it. The CPU time of the whole process (all threads, those that have
// ended included) is read from its CPU clock; per key over all bursts of a pace (what a user
// pays) against the 4 ms target, the median and 90th percentile of the bursts beside it, and a
// slow typist's cost per key against a fast one's. The load average is printed with them, and
// the run fails when a target is missed.
//
// What differs from `make run`: the workspace is the demo one, opened with the accounts above
// selected instead of the data folder's own (which is empty on a fresh machine), so cloud sync
// has nothing to run, as it has nothing on a machine where sync was never set up; the
// single-instance lock, the host's channels and the start-up probe are left out, as they act
// only at start and when a second copy starts. No tray host runs on the private display, as on
// many desktops.
//
// The benchmark starts a private X server (Xvfb) on a free display number and stops it; each
// pace's figures come from a run of this same program as a child process.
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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "main/run_tolvara.h"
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
#include "ui/compose/preview_pane.h"
#include "ui/shell/app_section.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"
#include "widgets/composer_budget.h"
#include "x_test_keys.h"

namespace {

using namespace tolvara;

constexpr int kPostLength = 2000;
// A few keys before the measured bursts, so that what happens once (the first layout of a
// longer text, the caches) is not counted.
constexpr int kWarmUpKeys = 10;
// The bursts of each pace, in keys.
const std::vector<int> kBursts = {20, 40, 60, 30, 50, 25};
constexpr double kTargetMs = 4.0;
// A slow typist pays no more than this many times a fast one per key.
constexpr double kSlowOverFastMost = 1.5;
// The program is idle again once, at least this long after the last key, the previews are
// current, no card waits to catch up and the process spent less than `kIdleCpuMs` within
// `kIdleWindowMs` (the caret's blink and the clocks of an idle window cost about a tenth of that).
constexpr int kSettleAtLeastMs = 1200;
constexpr int kIdleWindowMs = 400;
constexpr double kIdleCpuMs = 1.5;
constexpr int kIdleSampleMs = 100;
constexpr int kNeverIdleMs = 15000;
// The pause between bursts once the program is idle.
constexpr int kPauseMs = 600;
const char* const kMeasureFlag = "--measure";
// What the measuring child prints when its window has the keyboard and the keys can start, and
// when the program is idle again after a burst.
const char* const kReadyLine = "ready";
const char* const kIdleLine = "idle";
const QString kTyped = QStringLiteral("and then the fox said #hello to @ada ");
// Short posts, a thread (a 2,000-character post is several parts on Bluesky and Mastodon), long
// notes, three blogs whose previews show the article they are sent, and a chat channel: the
// networks of the trial and one of every kind of preview.
const std::vector<std::string> kNetworks = {"bluesky",   "mastodon", "nostr",   "ghost",
                                            "wordpress", "micropub", "telegram"};

std::vector<int> burstsWithWarmUp() {
  std::vector<int> bursts{kWarmUpKeys};
  bursts.insert(bursts.end(), kBursts.begin(), kBursts.end());
  return bursts;
}

int totalKeys() {
  int total = 0;
  for (const int keys : burstsWithWarmUp()) total += keys;
  return total;
}

// ---- The measuring child ------------------------------------------------------------------------

// Counts the keys as they reach the field; from a burst's first key it reads the CPU clocks, and
// after its last waits until the program is idle again, reads them once more and says so.
class BurstMeter : public QObject {
 public:
  BurstMeter(std::function<bool()> settled, QEventLoop& done)
      : settled_(std::move(settled)), done_(done), bursts_(burstsWithWarmUp()) {
    sampler_.setInterval(kIdleSampleMs);
    sampler_.setTimerType(Qt::PreciseTimer);
    connect(&sampler_, &QTimer::timeout, this, [this] { sample(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shift comes as a key press of its own, with no text.
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty())
      arrived();
    return QObject::eventFilter(watched, event);
  }

  // Per measured burst: its keys and the CPU it cost, the whole process's and the window thread's.
  struct Burst {
    int keys = 0;
    double processMs = 0, windowMs = 0;
  };
  const std::vector<Burst>& measured() const { return measured_; }
  bool failed() const { return failed_; }

 private:
  void arrived() {
    if (burst_ >= bursts_.size()) return;
    if (inBurst_ == 0) {
      // A key of the next burst before the last one was idle would be counted twice.
      sampler_.stop();
      startProcess_ = bench::processCpuMs();
      startWindow_ = bench::threadCpuMs();
    }
    if (++inBurst_ < bursts_[burst_]) return;
    lastKey_.start();
    samples_.clear();
    sampler_.start();
  }

  void sample() {
    samples_.push_back({bench::processCpuMs(), bench::threadCpuMs()});
    const std::size_t window = kIdleWindowMs / kIdleSampleMs;
    if (lastKey_.elapsed() > kNeverIdleMs) {
      std::fprintf(stderr, "the program was not idle %d ms after a burst\n", kNeverIdleMs);
      failed_ = true;
      done_.quit();
      return;
    }
    if (lastKey_.elapsed() < kSettleAtLeastMs || samples_.size() <= window || !settled_()) return;
    const auto& quietFrom = samples_[samples_.size() - 1 - window];
    if (samples_.back().process - quietFrom.process >= kIdleCpuMs) return;
    // Idle since `quietFrom`: what the burst cost ends there.
    sampler_.stop();
    if (burst_ > 0)
      measured_.push_back(
          {inBurst_, quietFrom.process - startProcess_, quietFrom.window - startWindow_});
    ++burst_;
    inBurst_ = 0;
    std::printf("%s\n", kIdleLine);
    std::fflush(stdout);
    if (burst_ == bursts_.size()) done_.quit();
  }

  struct Sample {
    double process = 0, window = 0;
  };
  std::function<bool()> settled_;
  QEventLoop& done_;
  const std::vector<int> bursts_;
  std::size_t burst_ = 0;
  int inBurst_ = 0;
  QElapsedTimer lastKey_;
  QTimer sampler_;
  std::vector<Sample> samples_;
  std::vector<Burst> measured_;
  double startProcess_ = 0, startWindow_ = 0;
  bool failed_ = false;
};

// Starts the program over a demo workspace, types, and prints one line of figures per burst for
// the parent to read.
int measure(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TOLVARA"));
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::fprintf(stderr, "the child runs on an X display only\n");
    return 1;
  }

  QObject guard;
  auto services = bench::servicesWithAccountsOn(&guard, kNetworks);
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
  PreviewPane* pane = screen->previewPane();
  ComposerPreviews* previews = root->services().composer()->previews();
  if (!bench::waitFor([&] {
        return screen->editor()->budget()->view().visible && window->isActiveWindow() &&
               field->hasFocus() && pane->shownAccounts().size() == kNetworks.size();
      })) {
    std::fprintf(stderr, "the window did not take the keyboard or show every network's card\n");
    return 1;
  }
  // What the post's first previews started ends before the keys start.
  bench::waitFor([] { return false; }, 2000);

  QEventLoop loop;
  BurstMeter meter([&] { return previews->current() && !pane->catchingUp(); }, loop);
  field->installEventFilter(&meter);
  // The parent types from here on.
  std::printf("%s\n", kReadyLine);
  std::fflush(stdout);
  loop.exec();
  field->removeEventFilter(&meter);
  if (meter.failed()) return 1;

  auto* composer = root->services().composer()->notifier();
  const std::size_t expected = static_cast<std::size_t>(kPostLength + totalKeys());
  if (composer->state().text.size() != expected) {
    std::fprintf(stderr, "%zu of %d keys reached the post\n",
                 composer->state().text.size() - kPostLength, totalKeys());
    return 1;
  }
  for (const auto& burst : meter.measured())
    std::printf("burst %d %.3f %.3f\n", burst.keys, burst.processMs, burst.windowMs);
  std::printf("window %d %d\n", window->width(), window->height());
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
  double perKeyMs = 0, medianMs = 0, p90Ms = 0, windowShare = 0;
  int bursts = 0, keys = 0, width = 0, height = 0;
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

// What the child wrote so far, read while waiting on it so that a full pipe never stops it.
class ChildOutput {
 public:
  explicit ChildOutput(QProcess& child) : child_(child) {}
  // Waits until the child has written `line` `count` times in all; false when it ended or
  // `timeoutMs` passed first.
  bool waitForLines(const char* line, int count, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (out_.count(QByteArray(line) + '\n') < count) {
      if (child_.state() == QProcess::NotRunning || waited.elapsed() > timeoutMs) return false;
      child_.waitForReadyRead(100);
      out_ += child_.readAllStandardOutput();
    }
    return true;
  }
  void waitUntil(const QElapsedTimer& clock, qint64 dueMs) {
    for (qint64 wait = dueMs - clock.elapsed(); wait > 0; wait = dueMs - clock.elapsed()) {
      child_.waitForReadyRead(static_cast<int>(wait));
      out_ += child_.readAllStandardOutput();
    }
  }
  QByteArray all() {
    out_ += child_.readAllStandardOutput();
    return out_;
  }

 private:
  QProcess& child_;
  QByteArray out_;
};

// Runs this program as a measuring child on `display`, typed to in bursts at one key every
// `intervalMs`; nothing when it failed (it says why).
std::optional<Figures> run(const QString& display, int intervalMs) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), display);
  child.setProcessEnvironment(env);
  // What the child logs is shown only when its run failed.
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMeasureFlag)});
  ChildOutput out(child);
  const auto fail = [&](const char* what) -> std::optional<Figures> {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "%sthe run at one key every %d ms %s\n",
                 child.readAllStandardError().constData(), intervalMs, what);
    return std::nullopt;
  };
  if (!out.waitForLines(kReadyLine, 1, 120000)) return fail("did not take the keyboard");
  // The keys come from this process, as from a keyboard: the child's CPU time holds only what
  // the program does with them.
  bench::XTestKeys keys(display.toLocal8Bit().constData());
  if (!keys.connected()) return fail("could not be typed to: no XTest connection to the display");
  int typed = 0;
  int burstsDone = 0;
  for (const int burst : burstsWithWarmUp()) {
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; i < burst; ++i, ++typed) {
      out.waitUntil(typing, static_cast<qint64>(i) * intervalMs);
      if (!keys.type(kTyped[typed % kTyped.size()].toLatin1())) return fail("had a key not typed");
    }
    if (!out.waitForLines(kIdleLine, ++burstsDone, kNeverIdleMs + 10000))
      return fail("was not idle again after a burst");
    QElapsedTimer paused;
    paused.start();
    out.waitUntil(paused, kPauseMs);
  }
  // Already ended counts as finished.
  if (child.state() != QProcess::NotRunning && !child.waitForFinished(120000))
    return fail("did not finish");
  const QByteArray all = out.all();
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return fail("failed");
  Figures figures;
  std::vector<double> perKey;
  double process = 0, window = 0;
  for (const QByteArray& line : all.split('\n')) {
    int keysIn = 0;
    double processMs = 0, windowMs = 0;
    if (std::sscanf(line.constData(), "burst %d %lf %lf", &keysIn, &processMs, &windowMs) == 3 &&
        keysIn > 0) {
      perKey.push_back(processMs / keysIn);
      figures.keys += keysIn;
      process += processMs;
      window += windowMs;
    }
    std::sscanf(line.constData(), "window %d %d", &figures.width, &figures.height);
  }
  if (perKey.size() != kBursts.size()) return fail("gave no figure for every burst");
  std::sort(perKey.begin(), perKey.end());
  figures.bursts = static_cast<int>(perKey.size());
  figures.perKeyMs = process / figures.keys;
  figures.medianMs = perKey[perKey.size() / 2];
  figures.p90Ms = perKey[perKey.size() * 9 / 10];
  figures.windowShare = process > 0 ? window / process : 0;
  return figures;
}

// Every pace, or the one `onlyRate` names (0: all).
int compare(int onlyRate) {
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
  QStringList networks;
  for (const auto& n : kNetworks) networks << QString::fromStdString(n);
  std::printf(
      "window typing: the program on an X display (Xvfb %s), %d-character post to %s;\n"
      "  bursts of %d to %d keys (%d after %d to warm up), each measured until the program is "
      "idle again;\n"
      "  CPU of the whole process (all threads, from its CPU clock) per key over every burst, "
      "the bursts' median and 90th percentile, share on the window's thread;\n"
      "  targets: <= %.0f ms per key at every pace, slowest pace <= %.1fx the fastest\n",
      qPrintable(server.display()), kPostLength, qPrintable(networks.join(QStringLiteral(", "))),
      *std::min_element(kBursts.begin(), kBursts.end()),
      *std::max_element(kBursts.begin(), kBursts.end()), totalKeys() - kWarmUpKeys, kWarmUpKeys,
      kTargetMs, kSlowOverFastMost);
  std::fflush(stdout);
  bench::Results results("app_window_typing_bench");
  const std::vector<int> rates = {3, 4, 6, 10};
  std::map<int, double> perKey;
  for (const int rate : rates) {
    if (onlyRate && rate != onlyRate) continue;
    const auto figures = run(server.display(), 1000 / rate);
    const std::string figure = "CPU per key, " + std::to_string(rate) + " keys/s, bursts";
    if (!figures) {
      // A run that gave no figure misses its target.
      results.atMost(figure, -1, kTargetMs, "ms", 2);
      continue;
    }
    std::printf(
        "  %2d keys/s, window %dx%d, %d keys in %d bursts: %6.2f ms per key (bursts' median "
        "%.2f, p90 %.2f), %2.0f %% on the window's thread; load %s\n",
        rate, figures->width, figures->height, figures->keys, figures->bursts, figures->perKeyMs,
        figures->medianMs, figures->p90Ms, figures->windowShare * 100, qPrintable(loadAverage()));
    std::fflush(stdout);
    results.atMost(figure, figures->perKeyMs, kTargetMs, "ms", 2);
    perKey[rate] = figures->perKeyMs;
  }
  if (!onlyRate) {
    const bool both = perKey.contains(rates.front()) && perKey.contains(rates.back());
    results.atMost(
        "CPU per key, slowest pace over fastest",
        both && perKey[rates.back()] > 0 ? perKey[rates.front()] / perKey[rates.back()] : -1,
        kSlowOverFastMost, "×", 2);
  }
  std::printf("  load average: %s before, %s after\n", qPrintable(loadBefore),
              qPrintable(loadAverage()));
  return results.exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == kMeasureFlag) return measure(argc, argv);
  QCoreApplication app(argc, argv);
  // "app_window_typing_bench 4" runs 4 keys a second alone (for profiling).
  return argc == 2 ? compare(std::atoi(argv[1])) : compare(0);
}
