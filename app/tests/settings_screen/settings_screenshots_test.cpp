// Screenshots of the settings page, light and dark, narrow and wide, for a person to look at.
#include <QDir>

#include "settings_fixture.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara::settings_tests {
namespace {

TEST(SettingsScreen, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings theme;
    theme.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(theme);
    for (const int width : {600, 1180}) {
      SettingsFixture f(width, 1400);
      auto* screen = f.open();
      f.settle();
      const auto save = [&](const QString& name) {
        f.settle();
        QTest::qWait(50);
        const QImage shot = renderZoomed(&f.window, QSize(width, 1400), 1.0);
        const QString path =
            QString("%1/%2-%3-%4.png").arg(folder, name, dark ? "dark" : "light").arg(width);
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
      };
      save("settings-top");
      screen->jumpTo("Appearance");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-appearance");
      screen->jumpTo("Text cards");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-text-cards");
      screen->jumpTo("Activity and history", true);
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-activity");
      screen->jumpTo("Desktop");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-desktop");
      screen->jumpTo("About");
      ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
      save("settings-about");
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara::settings_tests
