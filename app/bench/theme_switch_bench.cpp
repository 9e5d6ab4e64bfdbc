// Switching between light and dark in the whole window as the application builds it (the root, the
// shell, its backdrop and chrome, 1400 x 900), with the composer (20 selected accounts), the queue,
// the activity and the accounts pages visited and hidden behind Settings, as when a person picks
// Light or Dark under Settings > Appearance. The choice is clicked from within the event loop, and
// a timer ticking every millisecond on the window's thread measures how long the thread went
// without turning its loop: the longest such stretch is the longest frame a person could see. The
// switch is complete when every widget shown is in the new scheme, nothing of the switch is left
// to do and the window has painted once more; the time until then is the second figure. Both are
// given in the window thread's CPU time (which does not follow the machine's load) with the wall
// time beside it, over 20 switches both ways. Then each hidden page is opened right after a switch
// (it takes the new look as it is shown) and with no switch before, for its longest stretch. The
// load average is printed beside.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "state/app_services.h"
#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "typing_bench_support.h"
#include "ui/cards/card_design_view.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/app_section.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"

namespace {

using namespace tolvara;

constexpr int kWidth = 1400;
constexpr int kHeight = 900;
constexpr int kAccounts = 20;
constexpr int kSwitches = 20;
constexpr double kLongestTargetMs = 100.0;
constexpr double kCompleteTargetMs = 400.0;

double wallMs() {
  return bench::clockMs(CLOCK_MONOTONIC);
}
double threadMs() {
  return bench::threadCpuMs();
}

// Notes when the top-level window finished painting: the offscreen platform paints and flushes a
// window while it handles its update request.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  QWidget* window = nullptr;
  double lastPaintWall = 0;
  double lastPaintCpu = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    const bool paint = receiver == window && event->type() == QEvent::UpdateRequest;
    const bool handled = QApplication::notify(receiver, event);
    if (paint) {
      lastPaintWall = wallMs();
      lastPaintCpu = threadMs();
    }
    return handled;
  }
};

// Ticks every millisecond on the window's thread; the gap between two ticks is a stretch the
// thread spent without coming back to its event loop.
class StretchProbe : public QObject {
 public:
  double longestWall = 0;
  double longestCpu = 0;

  StretchProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  }
  void start() {
    longestWall = longestCpu = 0;
    lastWall_ = wallMs();
    lastCpu_ = threadMs();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }

 private:
  void tick() {
    const double wall = wallMs();
    const double cpu = threadMs();
    longestWall = std::max(longestWall, wall - lastWall_);
    longestCpu = std::max(longestCpu, cpu - lastCpu_);
    lastWall_ = wall;
    lastCpu_ = cpu;
  }
  QTimer timer_;
  double lastWall_ = 0, lastCpu_ = 0;
};

// Runs the event loop until `done` holds (false when it did not within `timeoutMs`).
bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

// Runs the event loop until the window has not painted for `quietMs`.
void settle(TimedApplication& app, double quietMs = 250) {
  runUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return wallMs() - std::max(app.lastPaintWall, 0.0) > quietMs;
  });
}

bool allShownIn(QWidget& window, bool dark) {
  const QVariant wanted(dark ? QStringLiteral("dark") : QStringLiteral("light"));
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->isVisible() && w->property("tlScheme") != wanted) return false;
  return true;
}

int shownWidgets(QWidget& window) {
  int shown = 0;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->isVisible()) ++shown;
  return shown;
}

struct Figures {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
  double median(std::vector<double> v) const {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double most(const std::vector<double>& v) const { return *std::max_element(v.begin(), v.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  TimedApplication app(argc, argv);

  QObject guard;
  auto services =
      bench::servicesWithSelectedAccounts(&guard, kAccounts, bench::AccountChoice::demoFirst);
  if (!services) return 1;
  // The window as the application fills it: the root over the workspace, with the theme, shell,
  // chrome and backdrop it builds.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* root = new TolvaraRoot(std::move(services), &window);
  layout->addWidget(root);
  window.resize(kWidth, kHeight);
  app.window = &window;
  window.show();
  AppShell* shell = root->app()->shell();
  AppServices& workspace = root->services();
  // Every page a person visits in a session, left built behind the one shown.
  const AppSection hidden[] = {AppSection::compose, AppSection::queue, AppSection::activity,
                               AppSection::accounts};
  for (AppSection section : hidden) {
    shell->goToSection(section);
    settle(app);
  }
  shell->goToSection(AppSection::settings);
  if (!runUntil([&] {
        auto* settings = root->findChild<SettingsScreen*>();
        return settings && settings->isVisible();
      })) {
    std::fprintf(stderr, "the settings page did not show\n");
    return 1;
  }
  settle(app, 1000);
  const int widgets = static_cast<int>(window.findChildren<QWidget*>().size());
  const int shown = shownWidgets(window);

  StretchProbe probe;
  Figures longest, complete;
  bool dark = currentTheme().tl.isDark;
  for (int i = 0; i < kSwitches + 1; ++i) {
    dark = !dark;
    const QString name =
        dark ? QStringLiteral("themeMode-dark") : QStringLiteral("themeMode-light");
    auto* button = root->findChild<QAbstractButton*>(name);
    if (!button || !button->isVisible()) {
      std::fprintf(stderr, "no %s button shown\n", qPrintable(name));
      return 1;
    }
    probe.start();
    const double wall = wallMs();
    const double cpu = threadMs();
    QTimer::singleShot(0, button, &QAbstractButton::click);
    // Complete: the theme in force, every widget shown in it, nothing of the switch left, the
    // save written, and the window painted after all that.
    double doneAt = 0;
    const bool finished = runUntil([&] {
      if (doneAt == 0 && currentTheme().tl.isDark == dark && !themeSwitchPending() &&
          !workspace.savesPending() && allShownIn(window, dark))
        doneAt = wallMs();
      return doneAt > 0 && app.lastPaintWall > doneAt;
    });
    if (!finished) {
      std::fprintf(stderr, "switch %d did not complete\n", i);
      return 1;
    }
    const double paintWall = app.lastPaintWall;
    const double paintCpu = app.lastPaintCpu;
    settle(app);
    probe.stop();
    if (i == 0) continue;  // The first switch warms caches up.
    longest.add(probe.longestWall, probe.longestCpu);
    complete.add(paintWall - wall, paintCpu - cpu);
  }

  // A page hidden during the switch, opened right after it, and again with no switch before.
  Figures afterSwitch, plain;
  for (int round = 0; round < 3; ++round) {
    for (AppSection section : hidden) {
      for (Figures* figures : {&afterSwitch, &plain}) {
        if (figures == &afterSwitch) {
          dark = !dark;
          root->findChild<QAbstractButton*>(dark ? QStringLiteral("themeMode-dark")
                                                 : QStringLiteral("themeMode-light"))
              ->click();
          settle(app);
        }
        probe.start();
        const double openedAt = wallMs();
        QTimer::singleShot(0, shell, [shell, section] { shell->goToSection(section); });
        runUntil([&] { return app.lastPaintWall > openedAt; });
        settle(app);
        probe.stop();
        figures->add(probe.longestWall, probe.longestCpu);
        if (!allShownIn(window, dark)) {
          std::fprintf(stderr, "a page opened after a switch showed the old scheme\n");
          return 1;
        }
        shell->goToSection(AppSection::settings);
        settle(app);
      }
    }
  }

  std::printf("%d widgets, %d shown with the settings page; %d switches both ways\n", widgets,
              shown, kSwitches);
  std::printf(
      "longest stretch in a switch: median %.1f ms CPU (%.1f wall), most %.1f ms CPU "
      "(%.1f wall)\n",
      longest.median(longest.cpu), longest.median(longest.wall), longest.most(longest.cpu),
      longest.most(longest.wall));
  std::printf("until complete: median %.1f ms CPU (%.1f wall), most %.1f ms CPU (%.1f wall)\n",
              complete.median(complete.cpu), complete.median(complete.wall),
              complete.most(complete.cpu), complete.most(complete.wall));
  std::printf(
      "longest stretch opening a hidden page: after a switch median %.1f ms CPU (%.1f wall), "
      "most %.1f; with no switch before median %.1f ms CPU (%.1f wall), most %.1f\n",
      afterSwitch.median(afterSwitch.cpu), afterSwitch.median(afterSwitch.wall),
      afterSwitch.most(afterSwitch.cpu), plain.median(plain.cpu), plain.median(plain.wall),
      plain.most(plain.cpu));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  bench::Results results("app_theme_switch_bench");
  results.atMost("longest stretch of the window's thread in a switch, CPU, most of 20",
                 longest.most(longest.cpu), kLongestTargetMs, "ms");
  results.atMost("window thread's CPU until the whole window shows the new theme, median of 20",
                 complete.median(complete.cpu), kCompleteTargetMs, "ms");
  // The window and its pages go before the services they read.
  delete root;
  finishCardPreviews();
  return results.exitStatus();
}
