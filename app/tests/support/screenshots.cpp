#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <utility>
#include <vector>

#include "state/app_settings.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara::testing_support {

void forEachScreenshotSetting(const std::function<void(const ScreenshotSetting&)>& shoot) {
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const auto& [width, zoom] :
         std::vector<std::pair<int, double>>{{720, 1.0}, {1180, 1.0}, {1180, 1.5}})
      shoot(ScreenshotSetting{dark, width, zoom});
  }
  TolvaraApp::applyTheme(AppSettings{});
}

void saveScreenshot(const QImage& shot, const QString& name, const ScreenshotSetting& setting) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  const QString path = QString("%1/%2-%3-%4%5.png")
                           .arg(folder, name, setting.dark ? "dark" : "light")
                           .arg(setting.width)
                           .arg(setting.zoom == 1.0 ? QString() : QString("-zoom150"));
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

}  // namespace tolvara::testing_support
