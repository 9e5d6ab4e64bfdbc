#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <utility>
#include <vector>

#include "state/app_settings.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara::testing_support {

void applyLightOrDark(bool dark) {
  AppSettings settings;
  settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
  TolvaraApp::applyTheme(settings);
}

void forEachScreenshotSetting(const std::function<void(const ScreenshotSetting&)>& shoot) {
  for (const bool dark : {false, true}) {
    applyLightOrDark(dark);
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

QString screenshotFolder() {
  const QString folder =
      qEnvironmentVariableIsSet("TOLVARA_SCREENSHOT_DIR")
          ? qEnvironmentVariable("TOLVARA_SCREENSHOT_DIR")
          : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../screenshots");
  EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  return folder;
}

}  // namespace tolvara::testing_support
