// Switching the theme with the settings page shown and the composer (20 selected accounts) open
// behind it, as when a person picks Light or Dark in Settings > Appearance: time from the stored
// choice until the window has restyled and painted and nothing is left queued. Prints the median
// wall and CPU time of 20 switches, and of 20 other segmented choices on the same page (Times:
// Relative or Exact), each against one 16 ms frame, with the time per widget shown, and of the
// switch made as a new application style sheet (every widget polished again); then the
// first opening of the composer after a switch (the widgets hidden during it restyle then),
// against opening it with no switch between. The load average is printed beside.
#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "state/app_services.h"
#include "state/looks_from_settings.h"
#include "state/providers.h"
#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "typing_bench_support.h"
#include "ui/compose/compose_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/toast.h"

namespace {

using namespace tolvara;

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double wallMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Figures {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
  void print(const char* what, int shown) {
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const double w = wall[wall.size() / 2];
    std::printf(
        "%-40s median wall %8.1f ms, cpu %8.1f ms; %.2f frames of 16 ms, %.1f us per widget "
        "shown (%d)\n",
        what, w, cpu[cpu.size() / 2], w / 16.0, shown > 0 ? w * 1000.0 / shown : 0.0, shown);
  }
};

int shownWidgets(QWidget& window) {
  int shown = 0;
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->isVisible()) ++shown;
  return shown;
}

// Runs the event loop until everything queued (paints, deferred deletes) is done.
void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stores the change, then runs the event loop until the save is written and nothing is queued.
template <typename Change>
void timed(AppServices& services, Figures& figures, Change change) {
  const double wall = wallMs();
  const double cpu = cpuMs();
  services.settingsNotifier()->update(change, nullptr);
  bench::waitFor([&] { return !services.savesPending(); });
  settle();
  figures.add(wallMs() - wall, cpuMs() - cpu);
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
  TolvaraApp::applyTheme(services->settings());
  QObject::connect(services->settingsNotifier(), &SettingsNotifier::changed, &guard,
                   [&] { TolvaraApp::applyTheme(services->settingsNotifier()->state()); });

  QWidget window;
  window.resize(1180, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* pages = new QStackedWidget(&window);
  layout->addWidget(pages);
  pages->addWidget(new ComposeScreen(*services, std::nullopt, {}, pages));
  SettingsScreenHooks hooks;
  hooks.installedByPackageManager = [] { return false; };
  auto* settings = new SettingsScreen(*services, std::move(hooks), std::nullopt, pages);
  pages->addWidget(settings);
  pages->setCurrentWidget(settings);
  new ToastHost(&window);
  window.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const int widgets = static_cast<int>(window.findChildren<QWidget*>().size());
  const int shown = shownWidgets(window);
  const auto themeMode = [](bool dark) {
    return [dark](const AppSettings& s) {
      AppSettings::Changes c;
      c.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
      return s.copyWith(c);
    };
  };

  Figures theme;
  Figures times;
  for (int i = 0; i < 21; ++i) {
    const bool dark = i % 2 == 0;
    timed(*services, theme, themeMode(dark));
    timed(*services, times, [dark](const AppSettings& s) {
      AppSettings::Changes c;
      c.timestampDisplay = dark ? TimestampDisplay::exact : TimestampDisplay::relative;
      return s.copyWith(c);
    });
  }
  // Opening the composer, hidden during a switch, right after it; and again with no switch.
  Figures afterSwitch;
  Figures plain;
  int composerShown = 0;
  for (int i = 0; i < 11; ++i) {
    Figures ignored;
    timed(*services, ignored, themeMode(i % 2 == 0));
    for (Figures* figures : {&afterSwitch, &plain}) {
      const double wall = wallMs();
      const double cpu = cpuMs();
      pages->setCurrentIndex(0);
      settle();
      figures->add(wallMs() - wall, cpuMs() - cpu);
      composerShown = shownWidgets(window);
      pages->setCurrentWidget(settings);
      settle();
    }
  }
  // The baseline: the same switch made by setting the one scheme's sheet on the application, as
  // before light and dark shared one sheet; Qt then polishes every widget, hidden or shown.
  Figures wholeSheet;
  for (int i = 0; i < 11; ++i) {
    const Theme built = buildTheme(themeOptionsFrom(services->settings(), i % 2 == 0));
    const double wall = wallMs();
    const double cpu = cpuMs();
    QApplication::setPalette(built.palette());
    qApp->setStyleSheet(built.styleSheet());
    ThemeHost::instance().setTheme(built);
    settle();
    wholeSheet.add(wallMs() - wall, cpuMs() - cpu);
  }
  putThemeInForce(themeOptionsFrom(services->settings(), false));
  settle();

  std::printf("%d widgets, %d shown with the settings page\n", widgets, shown);
  theme.print("theme switch (Light / Dark)", shown);
  wholeSheet.print("baseline: a new application sheet", shown);
  times.print("segmented choice (Times)", shown);
  afterSwitch.print("composer opened after a switch", composerShown);
  plain.print("composer opened, no switch between", composerShown);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
