// The interface zoom in the running application: read from the settings before the window
// exists, applied through the scale factor, and stored (with a restart note) when changed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <fstream>

#include "main/startup_zoom.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "support/wait_until.h"
#include "ui/app_frame_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/ui_zoom.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

TEST(StartupZoom, ScaleFactorTable) {
  struct Case {
    QByteArray environment;
    double zoom;
    QByteArray factor;
  };
  const Case cases[] = {
      {"", 1.0, ""},       {"", 1.25, "1.25"}, {"2", 1.0, "2"},        {"2", 1.5, "3"},
      {"abc", 1.5, "1.5"}, {"-1", 2.0, "2"},   {"0.5", 2.0, ""},       {"", 7.0, "3"},
      {"", 0.67, "0.67"},  {"nan", 1.0, ""},   {"1.5", 0.67, "1.005"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaleFactorWith(c.environment, c.zoom), c.factor)
        << c.environment.data() << " " << c.zoom;
}

TEST(StartupZoom, StoredZoomIsReadAndValidated) {
  struct Case {
    const char* content;  // none: no file
    double zoom;
  };
  const Case cases[] = {
      {nullptr, 1.0},
      {"{\"uiZoom\": 1.25}", 1.25},
      {"{\"uiZoom\": 7}", 3.0},
      {"{\"uiZoom\": \"big\"}", 1.0},
      {"{}", 1.0},
      {"[1, 2]", 1.0},
      {"not json at all", 1.0},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    if (c.content) {
      std::ofstream out(std::filesystem::path(folder.path().toStdString()) / "settings.json");
      out << c.content;
    }
    EXPECT_DOUBLE_EQ(storedInterfaceZoom(folder.path().toStdString()), c.zoom)
        << (c.content ? c.content : "no file");
  }
}

TEST(StartupZoom, RestartNoteOnlyWhenTheZoomDiffersFromTheOneInForce) {
  EXPECT_EQ(zoomRestartNote(1.0, 1.0), "");
  EXPECT_EQ(zoomRestartNote(1.25, 1.0), "The interface shows at 125% when TOLVARA starts again.");
  EXPECT_EQ(zoomRestartNote(1.0, 1.5), "The interface shows at 100% when TOLVARA starts again.");
  EXPECT_EQ(zoomRestartNote(0.67, 0.67), "");
}

TEST(InterfaceZoomInTheApp, KeysStoreTheZoomAndSayWhenItApplies) {
  setZoomInForce(1.0);
  testing_support::AppFrameFixture f;
  ASSERT_NE(f.app->zoom(), nullptr);
  f.press(Qt::Key_Equal);
  ASSERT_TRUE(waitUntil([&] { return f.services->settingsNotifier()->state().uiZoom == 1.1; }));
  ToastHost* toasts = ToastHost::of(f.app);
  ASSERT_NE(toasts, nullptr);
  EXPECT_EQ(toasts->message(), "The interface shows at 110% when TOLVARA starts again.");
  EXPECT_EQ(f.app->zoom()->label()->text(), "110%");
  // Back to the zoom the window is drawn at: nothing more to say.
  toasts->hideCurrent();
  f.press(Qt::Key_0);
  ASSERT_TRUE(waitUntil([&] { return f.services->settingsNotifier()->state().uiZoom == 1.0; }));
  EXPECT_FALSE(toasts->showing());
}

TEST(InterfaceZoomInTheApp, AZoomSetElsewhereIsShownAndNotedButNotStoredTwice) {
  setZoomInForce(1.5);
  testing_support::AppFrameFixture f;
  bool saved = false;
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) {
        AppSettings next = s;
        next.uiZoom = 1.5;
        return next;
      },
      [&](const std::optional<QString>&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(f.app->zoom()->zoom(), 1.5);
  EXPECT_FALSE(ToastHost::of(f.app)->showing());  // 150 % is what the window shows
}

}  // namespace
}  // namespace tolvara
