// Typing into the whole window as a person does: the shell the application builds (backdrop,
// chrome, banners and the compose page) shown at 1400 x 900 on an X display, a 2,000-character
// post with 5 and with 20 selected accounts (the demo workspace's own first), and 200 keys at 10 a
// second sent through the X server (XTest) while the event loop runs between them, so every paint
// happens as it does for a user. The CPU time of the whole process (all threads) is read from /proc
// and given per key: the median over batches of 40 keys and the overall figure, against the 4 ms
// target, beside the same run offscreen (the platform the other typing benchmarks use). The load
// average is printed with them.
//
// The benchmark starts a private X server (Xvfb) on a free display number and stops it; each
// figure comes from a run of this same program as a child process on one platform.
#include <unistd.h>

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

// ---- The measuring child ------------------------------------------------------------------------

// User plus system time from a /proc stat file, in milliseconds. The process's own file counts
// every thread, those that have ended included.
double procCpuMs(const QString& statPath) {
  QFile file(statPath);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = file.readAll();
  // The name in parentheses may hold spaces; the fields after it are plain.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
  if (fields.size() < 13) return 0;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sends characters as key presses: through the X server when there is one, so they arrive as a
// person's keys do; straight to the focused widget offscreen, where there is no server.
class KeySender {
 public:
  KeySender() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      server_ = std::make_unique<bench::XTestKeys>();
  }

  bool throughServer() const { return server_ && server_->connected(); }

  bool send(QChar c) {
    if (server_) return c.unicode() < 0x80 && server_->type(static_cast<char>(c.unicode()));
    QWidget* target = QApplication::focusWidget();
    if (!target) return false;
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    return true;
  }

 private:
  std::unique_ptr<bench::XTestKeys> server_;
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

  KeySender keys;
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !keys.throughServer()) {
    std::fprintf(stderr, "no XTest connection to the display\n");
    return 1;
  }
  const QString typed = QStringLiteral("and then the fox said #hello to @ada ");
  const int total = kWarmUpKeys + kBatches * kBatchKeys;
  const QString processStat = QStringLiteral("/proc/self/stat");
  const QString windowThreadStat = QStringLiteral("/proc/self/task/%1/stat").arg(getpid());
  std::vector<double> perKey;
  double startProcess = 0, startWindow = 0, batchStart = 0;
  int sent = 0;
  QEventLoop loop;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(kKeyIntervalMs);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    // A batch runs from one key to the key after its last, so each holds its keys' paints.
    if (sent >= kWarmUpKeys && (sent - kWarmUpKeys) % kBatchKeys == 0) {
      const double now = procCpuMs(processStat);
      if (sent == kWarmUpKeys) {
        startProcess = now;
        startWindow = procCpuMs(windowThreadStat);
      } else {
        perKey.push_back((now - batchStart) / kBatchKeys);
      }
      batchStart = now;
    }
    if (sent == total) {
      ticker.stop();
      loop.quit();
      return;
    }
    keys.send(typed[sent % typed.size()]);
    ++sent;
  });
  ticker.start();
  loop.exec();
  const double process = procCpuMs(processStat) - startProcess;
  const double windowThread = procCpuMs(windowThreadStat) - startWindow;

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
              process > 0 ? windowThread / process : 0.0, keys.throughServer() ? 1 : 0);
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
  const int expectedMs = (kWarmUpKeys + kBatches * kBatchKeys) * kKeyIntervalMs;
  if (!child.waitForFinished(expectedMs + 120000)) {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "%sthe %s run with %d accounts did not finish\n",
                 child.readAllStandardError().constData(), qPrintable(platform), accounts);
    return std::nullopt;
  }
  Figures figures;
  int throughServer = 0;
  const QByteArray out = child.readAllStandardOutput();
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
      "  CPU per key of the whole process (all threads, from /proc): median of %d-key batches "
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
