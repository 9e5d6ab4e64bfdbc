// The route table, the router's branches and the navigation history with its input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "ui/shell/nav_history.h"
#include "ui/shell/nav_input.h"
#include "ui/shell/router.h"
#include "ui/shell/routes.h"

namespace tolvara {
namespace {

TEST(Routes, Table) {
  struct Case {
    const char* location;
    RouteName route;
    AppSection section;
    bool root;
    QMap<QString, QString> path;
    QMap<QString, QString> query;
  };
  const Case cases[] = {
      {"/compose", RouteName::compose, AppSection::compose, true, {}, {}},
      {"/compose?post=p1", RouteName::compose, AppSection::compose, true, {}, {{"post", "p1"}}},
      {"/queue", RouteName::queue, AppSection::queue, true, {}, {}},
      {"/activity", RouteName::activity, AppSection::activity, true, {}, {}},
      {"/activity/post/abc-1",
       RouteName::postDetail,
       AppSection::activity,
       false,
       {{"id", "abc-1"}},
       {}},
      {"/accounts", RouteName::accounts, AppSection::accounts, true, {}, {}},
      {"/accounts/add?platform=mastodon&tier=openApi&step=2",
       RouteName::addAccount,
       AppSection::accounts,
       false,
       {},
       {{"platform", "mastodon"}, {"tier", "openApi"}, {"step", "2"}}},
      {"/accounts/sign-ins", RouteName::signIns, AppSection::accounts, false, {}, {}},
      {"/settings", RouteName::settings, AppSection::settings, true, {}, {}},
  };
  for (const Case& c : cases) {
    const auto m = matchRoute(QString::fromLatin1(c.location));
    ASSERT_TRUE(m.has_value()) << c.location;
    EXPECT_EQ(m->route, c.route) << c.location;
    EXPECT_EQ(m->section, c.section) << c.location;
    EXPECT_EQ(m->branchRoot, c.root) << c.location;
    EXPECT_EQ(m->pathParams, c.path) << c.location;
    EXPECT_EQ(m->queryParams, c.query) << c.location;
  }
  for (const char* bad : {"", "compose", "/nowhere", "/activity/post/", "/activity/post",
                          "/accounts/remove", "https://example.org/compose"})
    EXPECT_FALSE(matchRoute(QString::fromLatin1(bad)).has_value()) << bad;

  EXPECT_EQ(historyLocationOf("/compose?post=p1"), "/compose");
  EXPECT_EQ(historyLocationOf("/accounts/add?platform=x"), "/accounts/add?platform=x");
  EXPECT_EQ(sectionInfo(AppSection::activity).label, "Activity");
  EXPECT_EQ(branchIndex(AppSection::settings), 4);
}

struct Nav {
  Router router{[](const RouteMatch&, QWidget* parent) { return new QWidget(parent); }};
  NavModalWatch watch;
  NavHistory history{&router, &watch};
};

TEST(RouterBranches, EachBranchKeepsItsStack) {
  Nav nav;
  EXPECT_EQ(nav.router.location(), "/compose");
  nav.router.go("/activity/post/p9");
  EXPECT_EQ(nav.router.branchStack(2), (QStringList{"/activity", "/activity/post/p9"}));
  nav.router.goBranch(1);
  EXPECT_EQ(nav.router.location(), "/queue");
  nav.router.goBranch(2);  // back where the section was left
  EXPECT_EQ(nav.router.location(), "/activity/post/p9");
  nav.router.goBranch(2, true);  // re-selecting the section: its first page
  EXPECT_EQ(nav.router.location(), "/activity");
  EXPECT_EQ(nav.router.branchStack(2), QStringList{"/activity"});
  EXPECT_FALSE(nav.router.go("/nowhere"));
  EXPECT_EQ(nav.router.location(), "/activity");
}

TEST(RouterBranches, KeepsPagesItCanReuse) {
  Nav nav;
  QWidget* activity = (nav.router.go("/activity"), nav.router.currentPage());
  nav.router.go("/activity/post/a");
  QWidget* detail = nav.router.currentPage();
  nav.router.go("/activity/post/b");
  EXPECT_NE(nav.router.currentPage(), detail);
  nav.router.go("/activity");
  EXPECT_EQ(nav.router.currentPage(), activity);
}

TEST(NavHistoryTest, Sequences) {
  struct Step {
    const char* action;  // "go:<location>", "back", "forward"
    const char* expectLocation;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList entries;
    int index;
  };
  const Case cases[] = {
      {"back twice then forward",
       {{"go:/queue", "/queue"},
        {"go:/activity", "/activity"},
        {"back", "/queue"},
        {"back", "/compose"},
        {"forward", "/queue"}},
       {"/compose", "/queue", "/activity"},
       1},
      {"a new visit drops the forward entries",
       {{"go:/queue", "/queue"},
        {"go:/activity", "/activity"},
        {"back", "/queue"},
        {"go:/settings", "/settings"}},
       {"/compose", "/queue", "/settings"},
       2},
      {"posts opened in the composer make one entry",
       {{"go:/queue", "/queue"},
        {"go:/compose?post=a", "/compose?post=a"},
        {"go:/compose?post=b", "/compose?post=b"}},
       {"/compose", "/queue", "/compose"},
       2},
      {"back at the start does nothing",
       {{"back", "/compose"}, {"forward", "/compose"}},
       {"/compose"},
       0},
      {"the same location twice is one entry",
       {{"go:/queue", "/queue"}, {"go:/queue", "/queue"}},
       {"/compose", "/queue"},
       1},
  };
  for (const Case& c : cases) {
    Nav nav;
    for (const Step& s : c.steps) {
      const QString action = QString::fromLatin1(s.action);
      if (action.startsWith("go:"))
        nav.router.go(action.mid(3));
      else if (action == "back")
        nav.history.back();
      else
        nav.history.forward();
      EXPECT_EQ(nav.router.location(), s.expectLocation) << c.name << " / " << s.action;
    }
    EXPECT_EQ(nav.history.entries(), c.entries) << c.name;
    EXPECT_EQ(nav.history.index(), c.index) << c.name;
    EXPECT_TRUE(nav.history.pending().isEmpty()) << c.name;
  }
}

TEST(NavHistoryTest, KeepsFiftyEntries) {
  Nav nav;
  for (int i = 1; i <= 50; ++i) nav.router.go(QStringLiteral("/activity/post/%1").arg(i));
  ASSERT_EQ(nav.history.entries().size(), 50);  // "/compose" was the first of 51
  EXPECT_EQ(nav.history.entries().first(), "/activity/post/1");
  EXPECT_EQ(nav.history.index(), 49);
  EXPECT_EQ(nav.history.entries().last(), "/activity/post/50");
}

TEST(NavHistoryTest, StepBackReplaceAndRedirects) {
  Nav nav;
  nav.router.go("/accounts");
  nav.router.go("/accounts/add?platform=mastodon");
  nav.history.stepBackTo("/accounts");  // the previous entry: through the history
  EXPECT_EQ(nav.history.index(), 1);
  EXPECT_EQ(nav.history.entries().size(), 3);
  nav.history.stepBackTo("/settings");  // not the previous entry: a new navigation
  EXPECT_EQ(nav.history.entries(), (QStringList{"/compose", "/accounts", "/settings"}));

  nav.router.go("/accounts/add?step=1");
  nav.history.replaceNext();
  nav.router.go("/accounts");
  EXPECT_EQ(nav.history.entries(),
            (QStringList{"/compose", "/accounts", "/settings", "/accounts"}));
}

TEST(NavHistoryTest, ARedirectDuringAReplayIsANewEntry) {
  // The redirecting page reacts before the history hears of the location it was asked for.
  Router router([](const RouteMatch&, QWidget* parent) { return new QWidget(parent); });
  bool redirect = false;
  QObject::connect(&router, &Router::locationChanged, [&](const QString& location) {
    if (redirect && location == "/settings") {
      redirect = false;
      router.go("/queue");
    }
  });
  NavModalWatch watch;
  NavHistory history(&router, &watch);
  router.go("/settings");
  router.go("/accounts");
  redirect = true;
  history.back();
  EXPECT_EQ(router.location(), "/queue");
  EXPECT_EQ(history.entries(), (QStringList{"/compose", "/settings", "/queue"}));
  EXPECT_EQ(history.index(), 2);
  EXPECT_TRUE(history.pending().isEmpty());
}

TEST(NavHistoryTest, PopupsComeFirst) {
  Nav nav;
  nav.router.go("/queue");
  QDialog dismissible;
  nav.watch.watch(&dismissible);
  dismissible.show();
  nav.history.back();
  EXPECT_FALSE(dismissible.isVisible());  // closed, the page stays
  EXPECT_EQ(nav.router.location(), "/queue");

  QDialog locked;
  locked.setProperty("barrierDismissible", false);
  nav.watch.watch(&locked);
  locked.show();
  nav.history.back();
  EXPECT_TRUE(locked.isVisible());
  EXPECT_EQ(nav.router.location(), "/queue");
  nav.history.back();
  nav.history.forward();
  EXPECT_EQ(nav.history.index(), 1);  // forward does nothing while a popup is open
  locked.hide();
  nav.history.back();
  EXPECT_EQ(nav.router.location(), "/compose");
}

TEST(NavInput, KeyboardShortcuts) {
  Nav nav;
  NavKeyboardShortcuts keys(&nav.history);
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  window.show();
  nav.router.go("/queue");

  QApplication::setActiveWindow(&window);
  other->setFocus();
  QTest::keyClick(other, Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(nav.router.location(), "/queue");  // Ctrl+Shift+[ never navigates
  field->setFocus();
  QTest::keyClick(field, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(nav.router.location(), "/queue");  // left to the text field
  other->setFocus();
  QTest::keyClick(other, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(nav.router.location(), "/compose");
  QTest::keyClick(other, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(nav.router.location(), "/queue");
  QTest::keyClick(other, Qt::Key_Back);
  EXPECT_EQ(nav.router.location(), "/compose");
  QTest::keyClick(other, Qt::Key_Forward);
  EXPECT_EQ(nav.router.location(), "/queue");
}

struct ClickCounter : QWidget {
  int presses = 0;
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(NavInput, MouseButtons) {
  Nav nav;
  NavMouseButtons buttons(&nav.history);
  ClickCounter target;
  target.resize(50, 50);
  target.show();
  nav.router.go("/queue");
  nav.router.go("/settings");
  const auto press = [&](Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)),
                      button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
  };
  press(Qt::BackButton, Qt::BackButton);
  EXPECT_EQ(nav.router.location(), "/queue");
  EXPECT_EQ(target.presses, 0);  // nobody under the pointer reacts
  press(Qt::ForwardButton, Qt::ForwardButton);
  EXPECT_EQ(nav.router.location(), "/settings");
  press(Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(target.presses, 1);
  EXPECT_EQ(nav.router.location(), "/settings");
}

}  // namespace
}  // namespace tolvara
