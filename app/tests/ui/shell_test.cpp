// The application shell offscreen: chrome by width, banners, badges, the accounts summary, the
// pages' empty state, and screenshots of the window for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "state/app_settings.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_banners.h"
#include "ui/shell/shell_chrome.h"
#include "ui/shell/shell_empty_state.h"
#include "ui/shell/shell_model.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {
namespace {

class CountingModel : public ShellModel {
 public:
  int checks = 0;
  void checkKeychainAgain() override { ++checks; }
};

struct ShellFixture {
  explicit ShellFixture(int width, int height = 800) {
    shell.resize(width, height);
    shell.show();
    QApplication::processEvents();
  }
  Router router{[](const RouteMatch& match, QWidget* parent) -> QWidget* {
    return new ShellEmptyState(match, parent);
  }};
  NavModalWatch watch;
  NavHistory history{&router, &watch};
  CountingModel model;
  AppShell shell{&router, &history, &model};

  template <typename T = QWidget>
  T* find(const char* name) {
    return shell.findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) {
    QWidget* w = find(name);
    return w && w->isVisibleTo(&shell);
  }
};

ShellState demoState() {
  ShellState s;
  s.demo = true;
  s.accountsLoaded = true;
  s.connectedAccounts = 3;
  s.automaticAccounts = 2;
  s.handoffAccounts = 1;
  s.accountPlatforms = {"mastodon", "bluesky", "instagram"};
  s.scheduledPosts = 2;
  s.needsAttentionPosts = 1;
  return s;
}

TEST(AppShellLayout, ChromeFollowsTheWidth) {
  testing_support::applyLightOrDark(false);
  struct Case {
    int width;
    const char* chrome;
    AppShell::ChromeKind kind;
  };
  for (const Case c : {Case{719, "shell-bottom-bar", AppShell::ChromeKind::bottomBar},
                       Case{720, "shell-rail", AppShell::ChromeKind::rail},
                       Case{1179, "shell-rail", AppShell::ChromeKind::rail},
                       Case{1180, "shell-sidebar", AppShell::ChromeKind::sidebar}}) {
    ShellFixture f(c.width);
    EXPECT_EQ(f.shell.chromeKind(), c.kind) << c.width;
    EXPECT_TRUE(f.shown(c.chrome)) << c.width;
    for (const char* other : {"shell-bottom-bar", "shell-rail", "shell-sidebar"}) {
      if (QString::fromLatin1(other) != c.chrome) {
        EXPECT_FALSE(f.shown(other)) << c.width;
      }
    }
    for (AppSection s : allSections()) {
      auto* item = f.find<ChromeNavItem>(("shell-nav-" + sectionInfo(s).name).toLatin1().data());
      ASSERT_NE(item, nullptr) << c.width;
      EXPECT_EQ(item->text(), sectionInfo(s).label);
    }
  }
  ShellFixture f(900);
  EXPECT_EQ(f.find("shell-rail")->width(), 88);
  f.shell.resize(1300, 800);
  QApplication::processEvents();
  EXPECT_EQ(f.find("shell-sidebar")->width(), 264);
}

// A shell made inside its window has the chrome of the window's width from the start, and keeps
// that chrome through the first layout instead of making it a second time.
TEST(AppShellLayout, ChromeIsMadeOnceForTheWindowItFills) {
  testing_support::applyLightOrDark(false);
  struct Case {
    int width;
    const char* chrome;
    AppShell::ChromeKind kind;
  };
  for (const Case c : {Case{600, "shell-bottom-bar", AppShell::ChromeKind::bottomBar},
                       Case{900, "shell-rail", AppShell::ChromeKind::rail},
                       Case{1300, "shell-sidebar", AppShell::ChromeKind::sidebar}}) {
    QWidget window;
    window.resize(c.width, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    Router router{[](const RouteMatch& match, QWidget* parent) -> QWidget* {
      return new ShellEmptyState(match, parent);
    }};
    NavModalWatch watch;
    NavHistory history{&router, &watch};
    CountingModel model;
    auto* shell = new AppShell(&router, &history, &model, &window);
    layout->addWidget(shell);
    EXPECT_EQ(shell->chromeKind(), c.kind) << c.width;
    const QPointer<ShellChrome> first = shell->chrome();
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(shell->width(), c.width);
    EXPECT_EQ(shell->chromeKind(), c.kind) << c.width;
    EXPECT_EQ(shell->chrome(), first.data()) << c.width;
    auto* chrome = shell->findChild<QWidget*>(QString::fromLatin1(c.chrome));
    ASSERT_NE(chrome, nullptr) << c.width;
    EXPECT_TRUE(chrome->isVisibleTo(shell)) << c.width;
    delete shell;  // before the router whose view it holds
  }
}

TEST(AppShellLayout, SidebarParts) {
  testing_support::applyLightOrDark(false);
  ShellFixture f(1180);
  EXPECT_TRUE(f.shown("tolvara-wordmark"));
  EXPECT_EQ(f.find<QAbstractButton>("shell-new-post")->text(), "New post");
  auto* back = f.find<QToolButton>("shell-history-back");
  auto* forward = f.find<QToolButton>("shell-history-forward");
  ASSERT_TRUE(back && forward);
  EXPECT_EQ(back->toolTip(), "Back (Ctrl+[)");
  EXPECT_EQ(forward->toolTip(), "Forward (Ctrl+])");
  EXPECT_FALSE(back->isEnabled());
  QTest::mouseClick(f.find("shell-nav-queue"), Qt::LeftButton);
  EXPECT_EQ(f.router.location(), "/queue");
  EXPECT_TRUE(back->isEnabled());
  back->click();
  EXPECT_EQ(f.router.location(), "/compose");
  EXPECT_TRUE(forward->isEnabled());
  EXPECT_TRUE(f.find<ChromeNavItem>("shell-nav-compose")->current());
  EXPECT_FALSE(f.find<ChromeNavItem>("shell-nav-queue")->current());
}

TEST(AppShellLayout, AccountsSummary) {
  testing_support::applyLightOrDark(false);
  ShellFixture f(1200);
  EXPECT_FALSE(f.shown("shell-accounts-summary"));  // no account connected
  f.model.setState(demoState());
  auto* summary = f.find<AccountsSummary>("shell-accounts-summary");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->isVisibleTo(&f.shell));
  EXPECT_EQ(summary->countText(), "3 connected");
  EXPECT_EQ(summary->detailText(), QString::fromUtf8("2 automatic \u00B7 1 hand-off"));
  ShellState noHandoff = demoState();
  noHandoff.handoffAccounts = 0;
  noHandoff.automaticAccounts = 3;
  f.model.setState(noHandoff);
  EXPECT_EQ(summary->detailText(), "3 automatic");
  summary->click();
  EXPECT_EQ(f.router.location(), "/accounts");
}

TEST(AppShellLayout, Badges) {
  testing_support::applyLightOrDark(false);
  for (int width : {600, 900, 1300}) {
    ShellFixture f(width);
    ShellState s;
    s.scheduledPosts = 0;
    s.needsAttentionPosts = 120;
    f.model.setState(s);
    EXPECT_EQ(f.find<ChromeNavItem>("shell-nav-queue")->badge(), 0) << width;
    EXPECT_EQ(f.find<ChromeNavItem>("shell-nav-queue")->accessibleName(), "Queue") << width;
    EXPECT_EQ(f.find<ChromeNavItem>("shell-nav-activity")->badge(), 120) << width;
    EXPECT_EQ(f.find<ChromeNavItem>("shell-nav-activity")->accessibleName(), "Activity, 120")
        << width;
  }
}

TEST(AppShellNavigation, ReselectingASectionReturnsToItsFirstPage) {
  testing_support::applyLightOrDark(false);
  ShellFixture f(1000);
  f.router.go("/activity/post/p1");
  EXPECT_EQ(f.router.currentPage()->objectName(), "page-post-detail");
  QTest::mouseClick(f.find("shell-nav-activity"), Qt::LeftButton);
  EXPECT_EQ(f.router.location(), "/activity");
  // Another section and back again: the section is where it was left.
  f.router.go("/activity/post/p1");
  QTest::mouseClick(f.find("shell-nav-settings"), Qt::LeftButton);
  QTest::mouseClick(f.find("shell-nav-activity"), Qt::LeftButton);
  EXPECT_EQ(f.router.location(), "/activity/post/p1");
  f.find<QAbstractButton>("shell-new-post")->click();
  EXPECT_EQ(f.router.location(), "/compose");
}

TEST(AppShellBanners, DemoKeyringAndNotice) {
  testing_support::applyLightOrDark(false);
  ShellFixture f(1000);
  EXPECT_FALSE(f.shown("shell-demo-banner"));
  EXPECT_FALSE(f.shown("shell-keyring-banner"));
  EXPECT_FALSE(f.shown("shell-notice-banner"));

  ShellState s = demoState();
  s.keychainUnavailableReason = QStringLiteral("The keyring is locked.");
  f.model.setState(s);
  EXPECT_TRUE(f.shown("shell-demo-banner"));
  EXPECT_EQ(f.find<ShellBanner>("shell-demo-banner")->text(),
            "Demo workspace: sample accounts, nothing is posted for real.");
  int leaves = 0;
  QObject::connect(&f.shell, &AppShell::leaveDemoRequested, [&] { ++leaves; });
  auto* leave = f.find<QPushButton>("shell-demo-leave");
  EXPECT_EQ(leave->text(), "Leave demo");
  leave->click();
  EXPECT_EQ(leaves, 1);

  EXPECT_TRUE(f.shown("shell-keyring-banner"));
  EXPECT_EQ(f.find<ShellBanner>("shell-keyring-banner")->text(), "The keyring is locked.");
  f.find<QPushButton>("shell-keyring-check")->click();
  EXPECT_EQ(f.model.checks, 1);
  s.keychainUnavailableReason.reset();
  f.model.setState(s);
  EXPECT_FALSE(f.shown("shell-keyring-banner"));

  f.shell.setNotice(QStringLiteral("Could not switch the workspace: disk full."));
  EXPECT_TRUE(f.shown("shell-notice-banner"));
  f.find<QPushButton>("shell-notice-dismiss")->click();
  EXPECT_FALSE(f.shown("shell-notice-banner"));
}

// A banner's sentence is read whole on a narrow window: it wraps under itself rather than
// ending where the window does.
TEST(AppShellBanners, ALongNoticeWrapsWhole) {
  ShellFixture f(720);
  const QString sentence = QString::fromUtf8(
      "This desktop has no notification service running, so TOLVARA cannot show how a post went "
      "as a notification. Activity shows every post that failed or still needs you.");
  f.shell.setNotice(sentence);
  QApplication::processEvents();
  ASSERT_TRUE(f.shown("shell-notice-banner"));
  auto* text = f.find<QLabel>("shell-notice-banner-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), sentence);
  const QFontMetrics metrics(text->font());
  const QRect needed =
      metrics.boundingRect(QRect(0, 0, text->width(), 100000), Qt::TextWordWrap, sentence);
  EXPECT_GT(needed.height(), metrics.height()) << "more than one line at this width";
  EXPECT_GE(text->height(), needed.height()) << "every line has room";
  EXPECT_LE(text->geometry().right(), f.find("shell-notice-banner")->width());
}

TEST(AppShellPages, PagesWithoutTheirScreenShowTheEmptyState) {
  testing_support::applyLightOrDark(false);
  ShellFixture f(1000);
  struct Case {
    const char* location;
    const char* title;
  };
  for (const Case c : {Case{"/compose", "Compose"}, Case{"/queue", "Queue"},
                       Case{"/activity", "Activity"}, Case{"/activity/post/p", "Post"},
                       Case{"/accounts/add", "Add account"}, Case{"/settings", "Settings"}}) {
    f.router.go(QString::fromLatin1(c.location));
    QWidget* page = f.router.currentPage();
    ASSERT_TRUE(page);
    auto* title = page->findChild<QLabel*>("shell-empty-state-title");
    auto* body = page->findChild<QLabel*>("shell-empty-state-body");
    ASSERT_TRUE(title && body) << c.location;
    EXPECT_EQ(title->text(), c.title);
    EXPECT_EQ(body->text(), ShellEmptyState::bodyText());
  }
}

// Screenshots for a person to look at; the assertions are about structure only.
TEST(AppShellScreenshots, LightAndDarkAtBothBreakpoints) {
  const QString folder = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    testing_support::applyLightOrDark(dark);
    for (int width : {600, 720, 1180}) {
      ShellFixture f(width, 780);
      f.model.setState(demoState());
      f.router.go("/queue");
      QApplication::processEvents();
      const QImage shot = f.shell.grab().toImage();
      EXPECT_EQ(shot.width(), width * shot.devicePixelRatio());
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("shell-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
    }
  }
  testing_support::applyLightOrDark(false);
}

}  // namespace
}  // namespace tolvara
