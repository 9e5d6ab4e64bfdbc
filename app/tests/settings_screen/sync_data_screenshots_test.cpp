// Screenshots of the Sync, Workspace and Data & privacy sections and of the sync set-up dialog,
// light and dark, at the rail and the sidebar widths, for a person to look at.
#include <QAccessible>
#include <QDir>

#include "settings_fixture.h"
#include "state/cloud_sync.h"
#include "ui/settings/sync_setup_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "util/timestamp.h"
#include "widgets/setting_rows.h"
#include "widgets/ui_zoom.h"

namespace tolvara::settings_tests {
namespace {

TEST(SyncAndDataSections, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings theme;
    theme.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(theme);
    for (const int width : {720, 1180}) {
      const auto path = [&](const QString& name) {
        return QString("%1/%2-%3-%4.png").arg(folder, name, dark ? "dark" : "light").arg(width);
      };
      SettingsFixture f(width, 1100);
      auto* screen = f.open();
      const auto save = [&](const QString& name) {
        f.settle();
        QTest::qWait(50);
        const QImage shot = renderZoomed(&f.window, QSize(width, 1100), 1.0);
        EXPECT_TRUE(shot.save(path(name))) << path(name).toStdString();
      };
      screen->jumpTo("Sync");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-sync-off");
      screen->jumpTo("Data & privacy");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-data");

      // The set-up dialog: the list, then a provider's form.
      SyncSetupDialog dialog(*f.services, {}, std::nullopt, &f.window);
      dialog.show();
      f.settle();
      QTest::qWait(50);
      EXPECT_TRUE(dialog.grab().save(path("sync-setup-list")));
      dialog.pick(&*std::find_if(syncProviders().begin(), syncProviders().end(),
                                 [](const SyncProvider& p) { return p.id == "nextcloud"; }));
      dialog.turnOn();  // shows the first error under the form
      f.settle();
      QTest::qWait(50);
      EXPECT_TRUE(dialog.grab().save(path("sync-setup-form")));
      dialog.close();

      // Sync on, as the section shows it once set up.
      bool done = false;
      f.services->settingsNotifier()->update(
          [](const AppSettings& s) {
            AppSettings::Changes c;
            c.syncProviderId = std::optional<std::string>("nextcloud");
            c.syncConfig = AppSettings::TextMap{
                {"url", "https://cloud.example.org/remote.php/dav/files/ada/TOLVARA"},
                {"username", "ada"}};
            return s.copyWith(c);
          },
          [&](const std::optional<QString>&) { done = true; });
      ASSERT_TRUE(waitUntil([&] { return done; }));
      // No password or passphrase is stored: the section says how to finish the set-up.
      ASSERT_TRUE(waitUntil([&] {
        return f.services->cloudSync()->status()->state() == CloudSyncStatus::notSetUp();
      }));
      screen->jumpTo("Sync");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-sync-on");

      // A storage that cannot refuse an outdated write, a post held for another device and
      // another device's clock a day behind: all are said in the section itself, and read out.
      CloudSyncStatus warned;
      warned.phase = CloudSyncPhase::ok;
      warned.warning = kSyncPlainWritesText;
      warned.notice = kSyncPostWaitsText;
      const std::string clock =
          describeSyncClockDisagreement({"d-laptop", false, std::chrono::hours(24)}, "laptop");
      warned.clocks = {clock};
      f.services->cloudSync()->status()->set(warned);
      f.settle();
      auto* row = f.window.findChild<SettingRow*>("sync-on");
      ASSERT_NE(row, nullptr);
      for (const std::string& sentence :
           {std::string(kSyncPlainWritesText), std::string(kSyncPostWaitsText), clock}) {
        EXPECT_TRUE(row->helpLabel()->text().contains(QString::fromStdString(sentence)))
            << sentence;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row->helpLabel());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->text(QAccessible::Name).contains(QString::fromStdString(sentence)))
            << sentence;
      }
      EXPECT_TRUE(row->helpLabel()->isVisible());
      save("settings-sync-warning");

      // The storage was not looked at lately: the line says when it was, not "Up to date".
      CloudSyncStatus aged;
      aged.phase = CloudSyncPhase::ok;
      aged.lastSyncedAt = parseTimestamp("2026-06-01T04:27:00Z");
      aged.lookedAt = parseTimestamp("2026-06-01T04:31:00Z");
      f.services->cloudSync()->status()->set(aged);
      f.settle();
      row = f.window.findChild<SettingRow*>("sync-on");
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->helpLabel()->text().startsWith("Synced at "));
      save("settings-sync-not-checked");
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara::settings_tests
