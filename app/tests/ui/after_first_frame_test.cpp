// Work the window leaves until its first frame is up still gets done.
#include <gtest/gtest.h>

#include <QWidget>

#include "main/after_first_frame.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "ui/app_frame_fixture.h"

namespace tolvara {
namespace {

using testing_support::AppFrameFixture;
using testing_support::waitUntil;

TEST(AfterFirstFrame, TheCharacterCatalogueIsReadWithoutOpeningThePanel) {
  AppFrameFixture f;
  CharacterCatalogState* characters = f.services->composer()->characters();
  ASSERT_NE(characters, nullptr);
  ASSERT_TRUE(waitUntil([&] { return characters->loaded() || characters->error(); }, 60000));
  EXPECT_TRUE(characters->loaded()) << characters->error().value_or("");
  EXPECT_FALSE(characters->catalog()->symbolGroups().empty());
}

// The start's deferred work (post list, housekeeping, scheduler) runs after the shell's first
// frame, once; at once when the window is hidden; and without a frame after the wait.
TEST(AfterFirstFrame, WorkWaitsForTheShellsFirstFrameAndRunsOnce) {
  AppFrameFixture f;
  // The fixture's frame has painted already; a new one over the same services has not.
  delete f.app;
  f.app = nullptr;
  auto* app = new TolvaraApp(*f.services);
  app->resize(800, 600);
  int runs = 0;
  bool paintedFirst = false;
  bool painted = false;
  QObject::connect(app->shell(), &AppShell::firstPainted, app, [&] { painted = true; });
  app->show();
  afterFirstFrame(
      app, app,
      [&] {
        ++runs;
        paintedFirst = painted;
      },
      std::chrono::milliseconds(400));
  EXPECT_EQ(runs, 0) << "ran before any frame";
  ASSERT_TRUE(waitUntil([&] { return runs > 0; }, 5000));
  EXPECT_TRUE(paintedFirst);
  waitUntil([] { return false; }, 700);  // past the wait: not again
  EXPECT_EQ(runs, 1);
  delete app;
}

TEST(AfterFirstFrame, WorkRunsWithoutAFrameWhenTheWindowIsHiddenOrNoFrameComes) {
  AppFrameFixture f;
  delete f.app;
  f.app = nullptr;
  // Started in the tray: the window is hidden and paints nothing.
  auto* hidden = new TolvaraApp(*f.services);
  int runs = 0;
  afterFirstFrame(hidden, hidden, [&] { ++runs; });
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 2000));
  // A shown window whose shell never paints: the work runs after the wait.
  QWidget window;
  window.show();
  int late = 0;
  afterFirstFrame(
      &window, hidden, [&] { ++late; }, std::chrono::milliseconds(200));
  EXPECT_EQ(late, 0);
  ASSERT_TRUE(waitUntil([&] { return late == 1; }, 5000));
  delete hidden;
}

}  // namespace
}  // namespace tolvara
