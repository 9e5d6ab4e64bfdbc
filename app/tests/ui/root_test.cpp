// The root widget's workspace switch: the splash while it runs, the new frame afterwards, and
// a failed switch that brings the workspace in force back instead of leaving the splash up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "support/wait_until.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_banners.h"
#include "ui/shell/switching_splash.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"

namespace tolvara {
namespace {

std::unique_ptr<AppServices> makeServices(WorkspaceMode mode, std::shared_ptr<AppStorage> storage,
                                          std::shared_ptr<InMemoryKeychainBackend> keychain =
                                              std::make_shared<InMemoryKeychainBackend>()) {
  std::unique_ptr<AppServices> out;
  std::optional<QString> failure;
  QObject context;
  AppServices::Options options;
  options.keychain = std::move(keychain);
  AppServices::create(
      mode, std::move(storage), &context,
      [&](std::unique_ptr<AppServices> services) { out = std::move(services); },
      [&](const QString& reason) { failure = reason; }, options);
  for (int i = 0; i < 3000 && !out && !failure; ++i) QTest::qWait(10);
  EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
  return out;
}

class RootSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    storage_ = openAppStorage(std::filesystem::path(folder_.filePath("tolvara").toStdString()));
  }
  QTemporaryDir folder_;
  std::shared_ptr<AppStorage> storage_;
};

TEST_F(RootSwitch, AFailedSwitchKeepsTheWorkspaceAndEndsTheSplash) {
  auto services = makeServices(WorkspaceMode::demo, storage_);
  ASSERT_TRUE(services);
  AppServices* before = services.get();
  int calls = 0;
  TolvaraRoot::Switcher failing = [&](WorkspaceMode mode, std::shared_ptr<AppStorage>,
                                      QObject* context, AppServices::Ready,
                                      AppServices::Failed onFailed) {
    ++calls;
    EXPECT_EQ(mode, WorkspaceMode::real);
    QTimer::singleShot(20, context, [onFailed] { onFailed(QStringLiteral("the disk is full")); });
  };
  TolvaraRoot root(std::move(services), nullptr, failing);
  root.resize(1000, 700);
  root.show();
  root.app()->router()->go("/settings");

  root.setDemo(true);  // already the demo: nothing happens
  EXPECT_EQ(calls, 0);
  root.setDemo(false);
  EXPECT_TRUE(root.switching());
  EXPECT_EQ(root.app(), nullptr);  // no page holds the old services while switching
  ASSERT_NE(root.findChild<SwitchingSplash*>("switching-splash"), nullptr);
  EXPECT_TRUE(root.findChild<SwitchingSplash*>("switching-splash")->isVisible());
  root.setDemo(false);  // a second switch while one runs does nothing
  EXPECT_EQ(calls, 1);

  for (int i = 0; i < 500 && root.switching(); ++i) QTest::qWait(10);
  EXPECT_FALSE(root.switching());
  EXPECT_EQ(&root.services(), before);
  EXPECT_FALSE(before->disposed());
  ASSERT_NE(root.app(), nullptr);
  EXPECT_EQ(root.findChild<SwitchingSplash*>("switching-splash"), nullptr);
  auto* notice = root.findChild<ShellBanner*>("shell-notice-banner");
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisibleTo(&root));
  EXPECT_EQ(notice->text(), "Could not switch the workspace: the disk is full.");
  EXPECT_FALSE(QFile::exists(folder_.filePath("tolvara/mode.json")));
  // It can be tried again.
  root.setDemo(false);
  EXPECT_EQ(calls, 2);
}

TEST_F(RootSwitch, LeavingTheDemoBuildsTheRealWorkspaceAndWritesTheModeFile) {
  auto services = makeServices(WorkspaceMode::real, storage_);
  ASSERT_TRUE(services);
  TolvaraRoot root(std::move(services));
  root.resize(1000, 700);
  root.show();
  EXPECT_FALSE(root.services().isDemo());
  root.setDemo(true);
  EXPECT_TRUE(root.switching());
  for (int i = 0; i < 3000 && root.switching(); ++i) QTest::qWait(10);
  ASSERT_FALSE(root.switching());
  EXPECT_TRUE(root.services().isDemo());
  ASSERT_NE(root.app(), nullptr);
  EXPECT_EQ(root.app()->router()->location(), "/compose");  // a new frame starts at the composer
  QFile mode(folder_.filePath("tolvara/mode.json"));
  ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(mode.readAll()).object().value("demo"), QJsonValue(true));

  // "Leave demo" in the shell's banner goes back to the real workspace.
  auto* leave = root.findChild<QAbstractButton*>("shell-demo-leave");
  ASSERT_TRUE(leave);
  leave->click();
  EXPECT_TRUE(root.switching());
  for (int i = 0; i < 3000 && root.switching(); ++i) QTest::qWait(10);
  EXPECT_FALSE(root.services().isDemo());
}

// A new user's first page: the composer with no account offers to add one or to look around
// the demo workspace, and both buttons take them there.
TEST_F(RootSwitch, TheFirstPageLeadsToAddingAnAccountAndToTheDemo) {
  auto services = makeServices(WorkspaceMode::real, storage_);
  ASSERT_TRUE(services);
  TolvaraRoot root(std::move(services));
  root.resize(1000, 700);
  root.show();
  ASSERT_NE(root.app(), nullptr);
  ASSERT_EQ(root.app()->router()->location(), "/compose");
  const auto button = [&](const char* name) -> QAbstractButton* {
    auto* found = root.findChild<QAbstractButton*>(name);
    return found && found->isVisibleTo(&root) ? found : nullptr;
  };
  ASSERT_TRUE(testing_support::waitUntil([&] { return button("target-picker-add-account"); }));

  QTest::mouseClick(button("target-picker-add-account"), Qt::LeftButton);
  EXPECT_EQ(root.app()->router()->location(), "/accounts/add");
  QWidget* page = root.app()->router()->currentPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->objectName() == "add-account-screen" ||
              page->findChild<QWidget*>("add-account-screen"));

  root.app()->router()->go("/compose");
  ASSERT_TRUE(testing_support::waitUntil([&] { return button("target-picker-demo"); }));
  QTest::mouseClick(button("target-picker-demo"), Qt::LeftButton);
  EXPECT_TRUE(root.switching());
  ASSERT_TRUE(testing_support::waitUntil([&] { return !root.switching(); }, 30000));
  EXPECT_TRUE(root.services().isDemo());
  ASSERT_NE(root.app(), nullptr);
  EXPECT_EQ(root.app()->router()->location(), "/compose");
  EXPECT_NE(button("shell-demo-leave"), nullptr);
}

// A locked login keyring reads fine and refuses every save. The banner says so from the start,
// in words the user can act on, and "Check again" hides it only once saving works.
TEST_F(RootSwitch, TheKeyringBannerShowsAtStartAndStaysUntilSavingWorks) {
  auto keychain = std::make_shared<InMemoryKeychainBackend>();
  keychain->failWritesWith(
      "Object does not exist at path /org/freedesktop/secrets/collection/login");
  auto services = makeServices(WorkspaceMode::real, storage_, keychain);
  ASSERT_TRUE(services);
  TolvaraRoot root(std::move(services));
  root.resize(1000, 700);
  root.show();
  const auto banner = [&] { return root.findChild<ShellBanner*>("shell-keyring-banner"); };
  ASSERT_TRUE(testing_support::waitUntil([&] { return banner()->isVisibleTo(&root); }));
  EXPECT_EQ(banner()->text(), kKeychainProblem);

  const auto checkAgain = [&] {
    const int before = keychain->writes();
    root.findChild<QAbstractButton*>("shell-keyring-check")->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return keychain->writes() > before; }));
  };
  checkAgain();
  EXPECT_FALSE(testing_support::waitUntil([&] { return !banner()->isVisibleTo(&root); }, 300));

  keychain->failWritesWith(std::nullopt);
  checkAgain();
  EXPECT_TRUE(testing_support::waitUntil([&] { return !banner()->isVisibleTo(&root); }));
  EXPECT_TRUE(keychain->entries().empty());  // the check leaves nothing behind
}

}  // namespace
}  // namespace tolvara
