// The settings page over a real workspace in a temporary data folder, with a way to start the
// workspace again on the same folder (what a restart of the application reads).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"
#include "ui/settings/settings_screen.h"
#include "widgets/page_layout.h"

namespace tolvara::settings_tests {

using testing_support::waitUntil;

class SettingsFixture : public testing_support::ScreenWorkspace {
 public:
  explicit SettingsFixture(int width = 1180, int height = 900,
                           const std::function<void(AppServicesOptions&)>& configure = {})
      : ScreenWorkspace(WorkspaceMode::real, width, height, configure) {}
  ~SettingsFixture() override {
    reopened.reset();
    close();
  }

  SettingsScreen* open(SettingsScreenHooks hooks = {}, std::optional<QString> section = {}) {
    if (!hooks.confirm)
      hooks.confirm = [this](QWidget*, const QString& title, const QString&, const QString&,
                             bool destructive) {
        asked.push_back(title);
        EXPECT_TRUE(destructive);
        return answer;
      };
    if (!hooks.installedByPackageManager) hooks.installedByPackageManager = [] { return false; };
    screen = new SettingsScreen(*services, std::move(hooks), std::move(section));
    show(screen);
    return screen;
  }

  void click(const QString& name) {
    auto* widget = find<QWidget>(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    ASSERT_TRUE(widget->isEnabled()) << name.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      button->click();
    else
      QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
  }

  // Waits until every settings save was written.
  void saved() {
    ASSERT_TRUE(waitUntil([&] { return !services->savesPending(); }));
  }

  // A second workspace over the same data folder: what the next start of TOLVARA reads.
  const AppSettings& restart() {
    saved();
    reopened.reset();
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto storage =
        std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::real, storage, &guard,
        [&](std::unique_ptr<AppServices> s) { reopened = std::move(s); }, [](const QString&) {},
        options);
    EXPECT_TRUE(waitUntil([&] { return reopened != nullptr; }));
    static const AppSettings none;
    return reopened ? reopened->settings() : none;
  }

  int scrollOf(const QString& title) {
    auto* section = screen->section(title);
    return section->mapTo(screen->body()->widget(), QPoint(0, 0)).y();
  }

  SettingsScreen* screen = nullptr;
  std::unique_ptr<AppServices> reopened;
  QObject guard;
  std::vector<QString> asked;
  bool answer = true;
};

}  // namespace tolvara::settings_tests
