#include "typing_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "adapters/adapter_registry.h"
#include "bench_timing.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"

namespace tolvara::bench {

std::string benchPostText(std::size_t length, const std::string& sentence) {
  std::string text;
  int sentences = 0;
  while (text.size() < length) {
    text += sentence;
    if (++sentences % 4 == 0) text += "\n\n";
  }
  text.resize(length);
  return text;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

namespace {

std::unique_ptr<AppServices> demoServices(QObject* guard) {
  std::unique_ptr<AppServices> services;
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  auto opened = openAppStorage();
  auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
  AppServices::create(
      WorkspaceMode::demo, storage, guard,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
      [](const QString& why) { std::fprintf(stderr, "no workspace: %s\n", qPrintable(why)); },
      options);
  if (!waitFor([&] { return services != nullptr; })) return nullptr;
  waitFor([&] { return services->accounts()->state().loaded; });
  return services;
}

}  // namespace

std::unique_ptr<AppServices> servicesWithSelectedAccounts(QObject* guard, int count,
                                                          AccountChoice choice) {
  auto services = demoServices(guard);
  if (!services) return nullptr;
  std::vector<std::string> ids;
  if (choice == AccountChoice::demoFirst) {
    for (const ConnectedAccount& a : services->accounts()->state().items) {
      const bool demo = a.config.is_object() && a.config.value("demo", false);
      if (demo && ids.size() < static_cast<std::size_t>(count)) ids.push_back(a.id);
    }
  }
  const std::size_t listed = services->accounts()->state().items.size();
  const auto adapters = services->registry()->all();
  int added = 0;
  for (; ids.size() < static_cast<std::size_t>(count); ++added) {
    const int i = added;
    const auto descriptor = adapters[static_cast<std::size_t>(i) % adapters.size()]->descriptor();
    ConnectedAccount a;
    a.id = "bench-" + std::to_string(i);
    a.platformId = descriptor.id;
    a.tier = descriptor.defaultTier;
    a.displayName = descriptor.displayName + " " + std::to_string(i);
    services->accountRepository()->upsert(a);
    ids.push_back(a.id);
  }
  // Listed once every added account is.
  const std::size_t expected =
      std::max(static_cast<std::size_t>(count), listed + static_cast<std::size_t>(added));
  if (!waitFor([&] { return services->accounts()->state().items.size() >= expected; }))
    return nullptr;
  services->composer()->notifier()->selectAccounts(ids);
  return services;
}

std::unique_ptr<AppServices> servicesWithAccountsOn(QObject* guard,
                                                    const std::vector<std::string>& platforms) {
  auto services = demoServices(guard);
  if (!services) return nullptr;
  std::vector<std::string> ids;
  std::size_t added = 0;
  const std::size_t listed = services->accounts()->state().items.size();
  for (const std::string& platform : platforms) {
    const auto& items = services->accounts()->state().items;
    const auto demo = std::find_if(items.begin(), items.end(), [&](const ConnectedAccount& a) {
      return a.platformId == platform;
    });
    if (demo != items.end()) {
      ids.push_back(demo->id);
      continue;
    }
    const auto descriptor = services->registry()->descriptor(platform);
    if (!descriptor) {
      std::fprintf(stderr, "no network \"%s\"\n", platform.c_str());
      return nullptr;
    }
    ConnectedAccount a;
    a.id = "bench-" + platform;
    a.platformId = platform;
    a.tier = descriptor->defaultTier;
    a.displayName = descriptor->displayName + " account";
    services->accountRepository()->upsert(a);
    ids.push_back(a.id);
    ++added;
  }
  if (!waitFor([&] { return services->accounts()->state().items.size() >= listed + added; }))
    return nullptr;
  services->composer()->notifier()->selectAccounts(ids);
  return services;
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Paint) ++paints;
  return false;
}

void KeystrokeTimes::type(QWidget* field, QChar c, PaintCounter& painted,
                          const std::function<bool()>& done) {
  const int paintsBefore = painted.paints;
  QElapsedTimer timer;
  timer.start();
  const double cpuStart = processCpuMs();
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
  QApplication::sendEvent(field, &press);
  QApplication::sendEvent(field, &release);
  inKey.push_back(timer.nsecsElapsed() / 1e6);
  // Sleep between events as the application's own loop does: spinning here would count the
  // waiting for the workers as CPU spent on the keystroke.
  while (!done() || painted.paints == paintsBefore)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // What the turn queued (repaints of the counters, layout) runs before the next key.
  QCoreApplication::processEvents();
  wall.push_back(timer.nsecsElapsed() / 1e6);
  cpu.push_back(processCpuMs() - cpuStart);
}

void KeystrokeTimes::sort() {
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::sort(inKey.begin(), inKey.end());
}

}  // namespace tolvara::bench
