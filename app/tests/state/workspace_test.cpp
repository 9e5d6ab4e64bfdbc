#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "platform/app_storage.h"
#include "state/workspace.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
namespace fs = std::filesystem;

TEST(Workspace, OnlyTheExactOptionStartsMinimized) {
  EXPECT_TRUE(startsMinimized({"TOLVARA", "--minimized"}));
  EXPECT_FALSE(startsMinimized({"TOLVARA"}));
  EXPECT_FALSE(startsMinimized({"TOLVARA", "--minimized=1"}));
  EXPECT_FALSE(startsMinimized({"TOLVARA", "--Minimized"}));
}

TEST(Workspace, ModeFileNamesTheDemoOnlyWithTrue) {
  EXPECT_EQ(workspaceModeOf(std::nullopt), WorkspaceMode::real);
  EXPECT_EQ(workspaceModeOf(Json{{"demo", true}}), WorkspaceMode::demo);
  EXPECT_EQ(workspaceModeOf(Json{{"demo", false}}), WorkspaceMode::real);
  EXPECT_EQ(workspaceModeOf(Json{{"demo", "true"}}), WorkspaceMode::real);
  EXPECT_EQ(workspaceModeOf(Json{{"demo", 1}}), WorkspaceMode::real);
  EXPECT_EQ(workspaceModeOf(Json::array({true})), WorkspaceMode::real);
}

class WorkspaceOpening : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  fs::path root() const { return fs::path(dir.path().toStdString()) / "tolvara"; }
  std::shared_ptr<AppStorage> storage = openAppStorage(root());
  QObject guard;

  std::unique_ptr<AppServices> openWith(const std::string& modeFile) {
    if (!modeFile.empty()) std::ofstream(root() / "mode.json") << modeFile;
    std::unique_ptr<AppServices> services;
    QString failure;
    openWorkspace(
        storage, &guard, [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
        [&](const QString& reason) { failure = reason; });
    EXPECT_TRUE(waitUntil([&] { return services || !failure.isEmpty(); }));
    return services;
  }
};

TEST_F(WorkspaceOpening, MissingOrMalformedModeFileOpensTheRealWorkspace) {
  EXPECT_FALSE(openWith("")->isDemo());
  EXPECT_FALSE(openWith("{\"demo\": tr")->isDemo());
  EXPECT_TRUE(openWith("{\"demo\": true}")->isDemo());
}

TEST_F(WorkspaceOpening, SwitchWritesTheModeFileOnlyAfterTheServicesExist) {
  std::unique_ptr<AppServices> next;
  switchWorkspace(
      WorkspaceMode::demo, storage, &guard,
      [&](std::unique_ptr<AppServices> s) { next = std::move(s); }, [](const QString&) {});
  ASSERT_TRUE(waitUntil([&] { return next != nullptr; }));
  EXPECT_TRUE(next->isDemo());
  EXPECT_EQ(storage->readJson("mode.json"), Json({{"demo", true}}));
}

TEST_F(WorkspaceOpening, FailedSwitchLeavesTheModeFileAlone) {
  std::ofstream(root() / "mode.json") << R"({"demo": false})";
  // The mode file cannot be replaced: a folder stands where its lock file belongs.
  fs::remove(root() / "mode.json.lock");
  fs::create_directories(root() / "mode.json.lock" / "x");
  auto quick = std::make_shared<AppStorage>(root(), [](std::chrono::milliseconds) {});
  QString failure;
  bool handedOver = false;
  switchWorkspace(
      WorkspaceMode::demo, quick, &guard, [&](std::unique_ptr<AppServices>) { handedOver = true; },
      [&](const QString& reason) { failure = reason; });
  ASSERT_TRUE(waitUntil([&] { return handedOver || !failure.isEmpty(); }, 20000));
  EXPECT_FALSE(handedOver);
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_EQ(storage->readJson("mode.json"), Json({{"demo", false}}));
}

TEST_F(WorkspaceOpening, ResultsForAGuardThatIsGoneAreDropped) {
  auto shortLived = std::make_unique<QObject>();
  bool called = false;
  openWorkspace(
      storage, shortLived.get(), [&](std::unique_ptr<AppServices>) { called = true; },
      [&](const QString&) { called = true; });
  shortLived.reset();
  QThread::msleep(300);
  waitUntil([] { return false; }, 500);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tolvara
