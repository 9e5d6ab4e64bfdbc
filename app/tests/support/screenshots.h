// Pictures of screens and sheets for people to look at: each test that makes them runs once per
// setting a screen is judged in (light and dark; 720 and 1180 wide; 1180 at zoom 1.5) and saves
// what it draws under ./screenshots.
#pragma once

#include <QImage>
#include <QString>
#include <functional>

namespace tolvara::testing_support {

struct ScreenshotSetting {
  bool dark = false;
  int width = 0;
  double zoom = 1.0;
};

// Applies the light or the dark theme with every other setting at its default.
void applyLightOrDark(bool dark);

// Calls `shoot` once per setting with that setting's theme applied; the default theme is back
// afterwards.
void forEachScreenshotSetting(const std::function<void(const ScreenshotSetting&)>& shoot);

// Saves `shot` as screenshots/<name>-<light|dark>-<width>[-zoom150].png; a failed save fails the
// test.
void saveScreenshot(const QImage& shot, const QString& name, const ScreenshotSetting& setting);

// The folder for pictures a test saves under names of its own: $TOLVARA_SCREENSHOT_DIR when set,
// else screenshots/ beside the test programs' folder; made when missing (a failure fails the test).
QString screenshotFolder();

}  // namespace tolvara::testing_support
