// Typing into the whole window as a person does: the shell the application builds (backdrop,
// chrome, banners and the compose page) shown at 1400 x 900 on an X display, a 2,000-character
// post with 5 and with 20 selected accounts (the demo workspace's own first), and 200 keys at 10 a
// second sent through the X server (XTest) from another process, as a keyboard's are, while the
// event loop runs between them, so every paint happens as it does for a user. The CPU time of the
// whole process (all threads, those that have ended included) is read from its CPU clock and given
// per key: the median over batches of 40 keys and the overall figure, against the 4 ms target,
// beside the same run offscreen (the platform the other typing benchmarks use, where the keys are
// sent to the field in the process itself). The load average is printed with them.
//
// The benchmark starts a private X server (Xvfb) on a free display number and stops it; each
// figure comes from a run of this same program as a child process on one platform.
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

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "typing_bench_support.h"
#include "ui/cards/card_design_view.h"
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

constexpr int kWidth = 1400;
constexpr int kHeight = 900;
constexpr int kPostLength = 2000;
constexpr int kWarmUpKeys = 20;
constexpr int kBatchKeys = 40;
constexpr int kBatches = 5;
constexpr int kKeyIntervalMs = 100;
constexpr double kTargetMs = 4.0;
const char* const kMeasureFlag = "--measure";
// What the measuring child prints when its window has the keyboard and the keys can start.
const char* const kReadyLine = "ready";
const QString kTyped = QStringLiteral("and then the fox said #hello to @ada ");

// ---- The measuring child ------------------------------------------------------------------------

// CPU time in milliseconds of a clock: the process's counts every thread, those that have ended
// included.
double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Offscreen there is no server to send keys through: the field gets them straight.
bool sendToFocus(QChar c) {
  QWidget* target = QApplication::focusWidget();
  if (!target) return false;
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  return true;
}

// Marks the CPU clocks as characters reach the field: a batch runs from one key's arrival to the
// arrival of the key after its last, so each holds its keys' paints; the last batch ends one key
// interval after the last key.
class KeyArrivals : public QObject {
 public:
  KeyArrivals(int total, QEventLoop& done) : total_(total), done_(done) {}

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
    if (received_ == total_) {
      QTimer::singleShot(kKeyIntervalMs, Qt::PreciseTimer, this, [this] {
        mark(total_);
        endProcess_ = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        endWindow_ = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        done_.quit();
      });
    }
  }

  void mark(int index) {
    const double now = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    if (index == kWarmUpKeys) {
      startProcess_ = now;
      startWindow_ = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    } else {
      perKey_.push_back((now - batchStart_) / kBatchKeys);
    }
    batchStart_ = now;
  }

  const int total_;
  QEventLoop& done_;
  int received_ = 0;
  std::vector<double> perKey_;
  double startProcess_ = 0, startWindow_ = 0, endProcess_ = 0, endWindow_ = 0, batchStart_ = 0;
};

// Builds the window, types, and prints one line of figures for the parent to read.
int measure(int argc, char** argv, int accounts) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);

  QObject guard;
  // The networks people post to (the demo workspace's own accounts, text cards among them) come
  // first: the first networks of the registry are rarer ones that take no words at all.
  auto services =
      bench::servicesWithSelectedAccounts(&guard, accounts, bench::AccountChoice::demoFirst);
  if (!services) return 1;
  // The window as the application fills it: the root over the workspace, with the frame,
  // theme, shell and backdrop it builds.
  QWidget window;
  window.setWindowTitle(QStringLiteral("TOLVARA"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* root = new TolvaraRoot(std::move(services), &window);
  layout->addWidget(root);
  window.resize(kWidth, kHeight);
  window.show();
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
  window.activateWindow();
  field->setFocus();
  if (!bench::waitFor([&] {
        return screen->editor()->budget()->view().visible && window.isActiveWindow() &&
               field->hasFocus();
      })) {
    std::fprintf(stderr, "the window did not take the keyboard\n");
    return 1;
  }
  // What the post's first previews started ends before the keys start.
  bench::waitFor([] { return false; }, 2000);

  const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
  const int total = kWarmUpKeys + kBatches * kBatchKeys;
  QEventLoop loop;
  KeyArrivals arrivals(total, loop);
  field->installEventFilter(&arrivals);
  QTimer ticker;
  if (onX) {
    // The parent types from here on.
    std::printf("%s\n", kReadyLine);
    std::fflush(stdout);
  } else {
    int sent = 0;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kKeyIntervalMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      if (sent == total) return ticker.stop();
      sendToFocus(kTyped[sent % kTyped.size()]);
      ++sent;
    });
    ticker.start();
  }
  loop.exec();
  field->removeEventFilter(&arrivals);
  const double process = arrivals.processMs();
  const double windowThread = arrivals.windowThreadMs();
  std::vector<double> perKey = arrivals.perKey();

  auto* composer = root->services().composer()->notifier();
  const std::size_t expected = static_cast<std::size_t>(kPostLength + total);
  if (!bench::waitFor([&] { return composer->state().text.size() == expected; }, 5000)) {
    std::fprintf(stderr, "%zu of %d keys reached the post\n",
                 composer->state().text.size() - kPostLength, total);
    return 1;
  }
  std::sort(perKey.begin(), perKey.end());
  const int measured = kBatches * kBatchKeys;
  std::printf("figures %.3f %.3f %.3f %d\n", perKey[perKey.size() / 2], process / measured,
              process > 0 ? windowThread / process : 0.0, onX ? 1 : 0);
  std::fflush(stdout);
  // The window and its pages go before the services they read.
  delete root;
  finishCardPreviews();
  return 0;
}

// ---- The parent: the X server, the runs and the table -----------------------------------------

struct Figures {
  double medianMs = 0, overallMs = 0, windowShare = 0;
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

// Runs this program as a measuring child on `platform`; nothing when it failed (it says why).
std::optional<Figures> run(const QString& platform, const QString& display, int accounts) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  if (display.isEmpty())
    env.remove(QStringLiteral("DISPLAY"));
  else
    env.insert(QStringLiteral("DISPLAY"), display);
  child.setProcessEnvironment(env);
  // What the child logs is shown only when its run failed.
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QString::fromLatin1(kMeasureFlag), QString::number(accounts)});
  const int total = kWarmUpKeys + kBatches * kBatchKeys;
  QByteArray out;
  const auto fail = [&](const char* what) -> std::optional<Figures> {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "%sthe %s run with %d accounts %s\n",
                 child.readAllStandardError().constData(), qPrintable(platform), accounts, what);
    return std::nullopt;
  };
  if (!display.isEmpty()) {
    // On the display the keys come from this process, as from a keyboard: the child's CPU time
    // holds only what the application does with them.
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
    for (int i = 0; i < total; ++i) {
      // Waiting on the child reads what it writes, so a full pipe never stops it.
      const qint64 due = static_cast<qint64>(i) * kKeyIntervalMs;
      for (qint64 wait = due - typing.elapsed(); wait > 0; wait = due - typing.elapsed()) {
        child.waitForReadyRead(static_cast<int>(wait));
        out += child.readAllStandardOutput();
      }
      if (!keys.type(kTyped[i % kTyped.size()].toLatin1())) return fail("had a key not typed");
    }
  }
  if (!child.waitForFinished(total * kKeyIntervalMs + 120000)) return fail("did not finish");
  Figures figures;
  int throughServer = 0;
  out += child.readAllStandardOutput();
  const qsizetype at = out.lastIndexOf("figures ");
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || at < 0 ||
      std::sscanf(out.constData() + at, "figures %lf %lf %lf %d", &figures.medianMs,
                  &figures.overallMs, &figures.windowShare, &throughServer) != 4 ||
      throughServer != (display.isEmpty() ? 0 : 1)) {
    std::fprintf(stderr, "%sthe %s run with %d accounts failed\n",
                 child.readAllStandardError().constData(), qPrintable(platform), accounts);
    return std::nullopt;
  }
  return figures;
}

int compare() {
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
      "window typing: the whole window at %dx%d, %d-character post, %d keys at %d a second;\n"
      "  CPU per key of the whole process (all threads, from its CPU clock): median of %d-key "
      "batches "
      "(overall), share on the window's thread; target <= %.0f ms on the X display\n",
      kWidth, kHeight, kPostLength, kBatches * kBatchKeys, 1000 / kKeyIntervalMs, kBatchKeys,
      kTargetMs);
  std::fflush(stdout);
  bool failed = false;
  for (const int accounts : {5, 20}) {
    const auto onX = run(QStringLiteral("xcb"), server.display(), accounts);
    const auto offscreen = run(QStringLiteral("offscreen"), QString(), accounts);
    if (!onX || !offscreen) {
      failed = true;
      continue;
    }
    std::printf(
        "  %2d accounts: X display (Xvfb %s) %6.2f ms (%.2f), %2.0f %% on the window's thread: "
        "%s | offscreen %5.2f ms (%.2f)\n",
        accounts, qPrintable(server.display()), onX->medianMs, onX->overallMs,
        onX->windowShare * 100, onX->medianMs <= kTargetMs ? "met" : "NOT met", offscreen->medianMs,
        offscreen->overallMs);
    std::fflush(stdout);
  }
  std::printf("  load average: %s before, %s after\n", qPrintable(loadBefore),
              qPrintable(loadAverage()));
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kMeasureFlag)
    return measure(argc, argv, std::atoi(argv[2]));
  QCoreApplication app(argc, argv);
  return compare();
}
