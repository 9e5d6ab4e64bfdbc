// Switching the theme with the settings page shown and the composer (20 selected accounts) open
// behind it, as when a person picks Light or Dark in Settings > Appearance: time from the stored
// choice until the window has restyled and painted and nothing is left queued. Prints the median
// wall and CPU time of 20 switches, and of 20 other segmented choices on the same page (Times:
// Relative or Exact), against one 16 ms frame's work for each restyled widget's share.
#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "state/app_services.h"
#include "state/providers.h"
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
  void print(const char* what, int widgets) {
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-34s median wall %8.1f ms, cpu %8.1f ms (%d widgets shown)\n", what,
                wall[wall.size() / 2], cpu[cpu.size() / 2], widgets);
  }
};

// Stores the change, then runs the event loop until the save is written and nothing is queued.
template <typename Change>
void timed(AppServices& services, Figures& figures, Change change) {
  const double wall = wallMs();
  const double cpu = cpuMs();
  services.settingsNotifier()->update(change, nullptr);
  bench::waitFor([&] { return !services.savesPending(); });
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

  Figures theme;
  Figures times;
  for (int i = 0; i < 21; ++i) {
    const bool dark = i % 2 == 0;
    timed(*services, theme, [dark](const AppSettings& s) {
      AppSettings::Changes c;
      c.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
      return s.copyWith(c);
    });
    timed(*services, times, [dark](const AppSettings& s) {
      AppSettings::Changes c;
      c.timestampDisplay = dark ? TimestampDisplay::exact : TimestampDisplay::relative;
      return s.copyWith(c);
    });
  }
  theme.print("theme switch (Light / Dark)", widgets);
  times.print("segmented choice (Times)", widgets);
  return 0;
}
