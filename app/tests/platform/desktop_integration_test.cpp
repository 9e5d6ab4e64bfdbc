// The window's close button with and without a tray, the tray menu, quitting after pending
// writes, the autostart entry and the one instance per data folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocalServer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/desktop_integration.h"
#include "platform/single_instance.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

class DesktopTest : public ::testing::Test {
 protected:
  std::unique_ptr<DesktopIntegration> desktop(bool tray) {
    DesktopOptions options;
    options.trayAvailable = [tray] { return tray; };
    options.exit = [this](int status) { exits.push_back(status); };
    options.autostartFolder = std::filesystem::path(folder.path().toStdString()) / "autostart";
    options.executable = QStringLiteral("/opt/TOLVARA app/bin/TOLVARA");
    options.flushLimit = 2s;
    return std::make_unique<DesktopIntegration>(options);
  }
  void closeWindow() {
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
  }

  QTemporaryDir folder;
  QWidget window;
  std::vector<int> exits;
};

TEST_F(DesktopTest, WithoutATrayClosingQuitsAndAMinimisedStartStaysReachable) {
  auto d = desktop(false);
  d->showWindow();  // before the window is set up: nothing
  EXPECT_FALSE(window.isVisible());
  d->initWindow(&window, true);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMinimized());
  d->initTray([](TrayAction) {});
  EXPECT_EQ(d->tray(), nullptr);
  ASSERT_TRUE(d->closeToTray());

  closeWindow();
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(window.isVisible());
}

// Ctrl+Q quits from wherever the focus is in the window, even where closing would only hide it.
TEST_F(DesktopTest, CtrlQQuitsFromAnywhereInTheWindow) {
  auto d = desktop(true);
  auto* field = new QLineEdit(&window);
  d->initWindow(&window, false);
  QApplication::setActiveWindow(&window);
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  QTest::keyClick(field, Qt::Key_Q);
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(field->text(), "q");

  QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(DesktopTest, WithATrayClosingHidesAndTheMenuActs) {
  auto d = desktop(true);
  d->initWindow(&window, true);
  EXPECT_FALSE(window.isVisible());  // the tray brings it back
  std::vector<TrayAction> chosen;
  d->initTray([&](TrayAction action) { chosen.push_back(action); });
  ASSERT_NE(d->tray(), nullptr);
  EXPECT_EQ(d->tray()->toolTip(), "TOLVARA");
  d->setTrayStatus(QStringLiteral("TOLVARA · 2 scheduled"));
  EXPECT_EQ(d->tray()->toolTip(), "TOLVARA · 2 scheduled");

  QStringList entries;
  for (QAction* action : d->trayMenu()->actions()) {
    entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    if (!action->isSeparator()) action->trigger();
  }
  EXPECT_EQ(entries, (QStringList{"Open TOLVARA", "New post…", "Publish due posts now", "-",
                                  "Quit TOLVARA"}));
  EXPECT_EQ(chosen, (std::vector<TrayAction>{TrayAction::show, TrayAction::compose,
                                             TrayAction::publishDue, TrayAction::quit}));
  d->trayMenu()->adjustSize();
  if (qEnvironmentVariableIsSet("TOLVARA_SCREENSHOTS")) {
    d->trayMenu()->grab().save(qEnvironmentVariable("TOLVARA_SCREENSHOTS") + "/tray-menu.png");
  }

  d->showWindow();
  EXPECT_TRUE(window.isVisible());
  closeWindow();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(exits.empty());

  d->showWindow();
  d->setCloseToTray(false);
  closeWindow();
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(d->tray(), nullptr);
}

TEST_F(DesktopTest, QuitWaitsForPendingWritesWithinItsLimit) {
  auto d = desktop(false);
  d->initWindow(&window, false);
  bool draftFlushed = false;
  bool writing = true;
  d->addQuitFlush([&] {
    draftFlushed = true;
    // The write finishes a little later, on this thread's event loop.
    QTimer::singleShot(100, [&] { writing = false; });
  });
  d->addPendingWork([&] { return writing; });
  d->quit();
  EXPECT_TRUE(draftFlushed);
  EXPECT_FALSE(writing);
  EXPECT_EQ(exits, std::vector<int>{0});

  // A write that never ends does not keep the process for ever.
  DesktopOptions options;
  options.trayAvailable = [] { return false; };
  options.exit = [this](int status) { exits.push_back(status); };
  options.flushLimit = 150ms;
  DesktopIntegration stuck(options);
  stuck.addPendingWork([] { return true; });
  stuck.quit();
  EXPECT_EQ(exits, (std::vector<int>{0, 0}));
}

TEST_F(DesktopTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  auto d = desktop(false);
  ASSERT_TRUE(d->launchAtLoginSupported());
  EXPECT_FALSE(d->isLaunchAtLoginEnabled());
  ASSERT_TRUE(d->setLaunchAtLogin(true));
  const QString path = QString::fromStdString(d->autostartFile().string());
  EXPECT_TRUE(path.endsWith("/autostart/org.tolvara.TOLVARA.desktop"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
  // Started at login, it waits in the tray (or minimized where no tray shows), as Settings says.
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/TOLVARA app/bin/TOLVARA\" --minimized\n"))
      << entry.toStdString();
  EXPECT_TRUE(d->isLaunchAtLoginEnabled());
  ASSERT_TRUE(d->setLaunchAtLogin(false));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(d->isLaunchAtLoginEnabled());
  EXPECT_TRUE(d->setLaunchAtLogin(false));  // already off
}

TEST(DesktopExec, PathsAreQuotedSoNothingInThemIsRead) {
  struct Case {
    QString path;
    std::optional<QString> argument;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/TOLVARA", "\"/usr/bin/TOLVARA\""},
      {"/opt/a b/TOLVARA", "\"/opt/a b/TOLVARA\""},
      {"/opt/$HOME/`x`/\"q\"", "\"/opt/\\\\$HOME/\\\\`x\\\\`/\\\\\"q\\\\\"\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/100%u", "\"/opt/100%%u\""},
      {"/opt/line\nbreak", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktopExecArgument(c.path), c.argument) << c.path.toStdString();
  }
}

TEST(SingleInstanceTest, ASecondStartRaisesTheFirstAndAStaleSocketDoesNotBlock) {
  QTemporaryDir data;
  const std::filesystem::path folder = data.path().toStdString();
  int raised = 0;
  auto first = SingleInstance::claim(folder, [&] { ++raised; });
  ASSERT_TRUE(first);
  EXPECT_FALSE(SingleInstance::claim(folder, [] {}));
  EXPECT_TRUE(waitUntil([&] { return raised == 1; }));

  // Another folder is another instance.
  QTemporaryDir other;
  EXPECT_TRUE(SingleInstance::claim(other.path().toStdString(), [] {}));

  // A crashed instance leaves its socket file behind, with nobody listening on it.
  first.reset();
  QString path = SingleInstance::serverName(folder);
  if (!path.startsWith('/')) path = QDir::tempPath() + "/" + path;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));
  auto again = SingleInstance::claim(folder, [] {});
  EXPECT_TRUE(again);
  EXPECT_FALSE(SingleInstance::claim(folder, [] {}));
}

}  // namespace
}  // namespace tolvara
