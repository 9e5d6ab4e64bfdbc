// The page frame: folding stored in the settings, the table of contents and the chip bar, jumps
// and the current section.
#include <qpa/qwindowsysteminterface.h>
#include <QAbstractAnimation>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <set>

#include "a11y/a11y_walk.h"
#include "support/screenshots.h"
#include "theme/color_math.h"

#include "settings_fixture.h"
#include "ui/settings/settings_links.h"
#include "ui/shell/routes.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara::settings_tests {
namespace {

std::vector<std::string> folded(const AppSettings& s) {
  return s.collapsedSettingsSections;
}

// Animation time that moves only when the test steps it, so a busy machine cannot skip the
// frames in the middle of a motion.
class SteppedAnimationTime : public QAnimationDriver {
 public:
  SteppedAnimationTime() { install(); }
  ~SteppedAnimationTime() override { uninstall(); }
  // The time since the animations last started: counted from where they were, a motion that
  // starts after others have ended would be carried to its end by the first step.
  qint64 elapsed() const override { return now_; }
  void step(qint64 ms) {
    now_ += ms;
    advance();
  }

 protected:
  void start() override {
    now_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
};

TEST(SettingsFrame, FoldingASectionIsStoredAndTheNextStartOpensThePageThatWay) {
  SettingsFixture f;
  auto* screen = f.open();
  EXPECT_TRUE(folded(f.services->settings()).empty());
  for (const auto& title : screen->titles()) EXPECT_FALSE(screen->section(title)->folded());

  QTest::mouseClick(screen->section("Posting")->header(), Qt::LeftButton);
  f.settle();
  EXPECT_TRUE(screen->section("Posting")->folded());
  EXPECT_TRUE(f.waitShown([&] { return !screen->section("Posting")->body()->isVisible(); }));
  EXPECT_EQ(folded(f.restart()), std::vector<std::string>{"Posting"});

  // A page on the restarted workspace shows Posting folded, the rest open.
  {
    SettingsScreenHooks hooks;
    hooks.installedByPackageManager = [] { return false; };
    SettingsScreen again(*f.reopened, hooks);
    EXPECT_TRUE(again.section("Posting")->folded());
    EXPECT_FALSE(again.section("Scheduling")->folded());
  }

  // Opening it again empties the list.
  QTest::mouseClick(screen->section("Posting")->header(), Qt::LeftButton);
  f.settle();
  EXPECT_TRUE(folded(f.restart()).empty());
}

TEST(SettingsFrame, FoldingShrinksTheBodyAndTurnsTheChevronUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    qputenv("TOLVARA_REDUCE_MOTION", reduced ? "1" : "0");
    TolvaraApp::applyTheme(AppSettings{});
    SettingsFixture f;
    auto* screen = f.open();
    SettingsSection* section = screen->section("Scheduling");
    const int open = section->body()->height();
    const auto inset = [&] { return section->header()->layout()->contentsMargins().bottom(); };
    EXPECT_EQ(inset(), 12);
    SteppedAnimationTime time;
    ASSERT_GT(open, 0);
    section->setFolded(true);
    if (reduced) {
      EXPECT_FALSE(section->folding());
      EXPECT_FALSE(section->body()->isVisible());
      EXPECT_EQ(section->chevronAngle(), -90.0);
      EXPECT_EQ(inset(), 4);
    } else {
      // It starts from the open height and ends hidden, passing through the sizes between; the
      // space under the header shrinks alike.
      EXPECT_TRUE(section->folding());
      EXPECT_TRUE(section->body()->isVisible());
      EXPECT_EQ(inset(), 12);
      bool between = false;
      bool insetBetween = false;
      ASSERT_TRUE(f.waitShown([&] {
        time.step(20);
        const int h = section->body()->maximumHeight();
        between = between || (h > 0 && h < open);
        insetBetween = insetBetween || (inset() > 4 && inset() < 12);
        return !section->folding();
      }));
      EXPECT_TRUE(between);
      EXPECT_TRUE(insetBetween);
      EXPECT_FALSE(section->body()->isVisible());
      EXPECT_EQ(section->chevronAngle(), -90.0);
      EXPECT_EQ(inset(), 4);
    }
    section->setFolded(false);
    ASSERT_TRUE(f.waitShown([&] {
      time.step(20);
      return !section->folding();
    }));
    f.settle();
    EXPECT_TRUE(section->body()->isVisible());
    EXPECT_EQ(section->body()->height(), open);
    EXPECT_EQ(section->chevronAngle(), 0.0);
    EXPECT_EQ(inset(), 12);
  }
  qunsetenv("TOLVARA_REDUCE_MOTION");
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(SettingsFrame, ExpandAllAndCollapseAllAreOnlyOfferedWhenTheyWouldChangeSomething) {
  SettingsFixture f;
  auto* screen = f.open();
  auto* expand = f.find<QPushButton>("settings-expand-all");
  auto* collapse = f.find<QPushButton>("settings-collapse-all");
  EXPECT_FALSE(expand->isEnabled());
  EXPECT_TRUE(collapse->isEnabled());

  f.click("settings-collapse-all");
  EXPECT_FALSE(collapse->isEnabled());
  EXPECT_TRUE(expand->isEnabled());
  for (const auto& title : screen->titles()) EXPECT_TRUE(screen->section(title)->folded());
  EXPECT_EQ(folded(f.restart()).size(), static_cast<size_t>(screen->titles().size()));

  f.click("settings-expand-all");
  EXPECT_FALSE(expand->isEnabled());
  EXPECT_TRUE(folded(f.restart()).empty());
}

TEST(SettingsFrame, TheTableOfContentsShowsFrom840AndTheChipBarBelow) {
  struct Case {
    int width;
    bool wide;
  };
  for (const Case c : {Case{840, true}, Case{839, false}, Case{1400, true}, Case{400, false}}) {
    SettingsFixture f(c.width, 800);
    auto* screen = f.open();
    SCOPED_TRACE(c.width);
    EXPECT_EQ(screen->wide(), c.wide);
    EXPECT_EQ(f.find<QWidget>("settings-contents")->isVisible(), c.wide);
    EXPECT_EQ(f.find<QWidget>("settings-section-bar")->isVisible(), !c.wide);
    EXPECT_EQ(f.find<QWidget>("settings-chip-About")->isVisible(), !c.wide);
  }
}

// On a wide window too short for the whole list, the table of contents scrolls by itself (its
// bar, or the keyboard reaching an entry below the fold), and the wheel over it moves the page
// instead of the list.
TEST(SettingsFrame, TheTableOfContentsScrollsOnAShortWindowAndPassesTheWheelToThePage) {
  SettingsFixture f(1180, 420);
  auto* screen = f.open();
  auto* contents = f.find<QScrollArea>("settings-contents");
  ASSERT_NE(contents, nullptr) << "the table of contents scrolls";
  EXPECT_FALSE(contents->accessibleName().isEmpty());
  EXPECT_LE(screen->height(), 420) << "the list does not hold the page taller than the window";
  QScrollBar* list = contents->verticalScrollBar();
  ASSERT_GT(list->maximum(), 0);
  auto* about = f.find<QPushButton>("settings-contents-About");
  const auto aboutShown = [&] {
    const QRect at(about->mapTo(contents->viewport(), QPoint(0, 0)), about->size());
    return contents->viewport()->rect().contains(at);
  };
  EXPECT_FALSE(aboutShown());
  list->setValue(list->maximum());
  f.settle();
  EXPECT_TRUE(aboutShown());
  list->setValue(0);
  f.settle();
  ASSERT_FALSE(aboutShown());
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  about->setFocus(Qt::TabFocusReason);
  f.settle();
  EXPECT_TRUE(aboutShown()) << "an entry reached by the keyboard is scrolled into view";

  // The wheel over an entry and over the list's own bar moves the page; the list stays. It is
  // turned as the window system delivers it, at a point of the window, so that what the control
  // under it leaves goes on to the widgets around it.
  list->setValue(list->maximum() / 2);
  f.settle();
  QScrollBar* page = screen->body()->verticalScrollBar();
  ASSERT_GT(page->maximum(), 0);
  const QPoint overEntry =
      contents->viewport()->mapTo(&f.window, contents->viewport()->rect().center());
  const QPoint overBar = list->mapTo(&f.window, list->rect().center());
  auto* entry = qobject_cast<QPushButton*>(f.window.childAt(overEntry));
  ASSERT_NE(entry, nullptr) << "the wheel is turned over an entry";
  ASSERT_TRUE(entry->objectName().startsWith("settings-contents-"));
  ASSERT_EQ(f.window.childAt(overBar), list);
  for (const QPoint at : {overEntry, overBar}) {
    SCOPED_TRACE(f.window.childAt(at)->objectName().toStdString());
    page->setValue(0);
    f.settle();
    const int held = list->value();
    QWindowSystemInterface::handleWheelEvent(f.window.windowHandle(), QPointF(at),
                                             QPointF(f.window.mapToGlobal(at)), QPoint(),
                                             QPoint(0, -120));
    QWindowSystemInterface::flushWindowSystemEvents();
    f.settle();
    EXPECT_GT(page->value(), 0);
    EXPECT_EQ(list->value(), held);
  }
  for (const bool dark : {false, true}) {
    AppSettings look;
    look.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(look);
    f.settle();
    testing_support::saveScreenshot(f.window.grab().toImage(), "settings-short-window",
                                    {dark, 1180, 1.0});
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// On a narrow window the chip of the current section slides to the middle of the chip bar (or
// as near as the bar's ends allow), over a quarter second unless motion is reduced; after a jump
// and as the page scrolls.
TEST(SettingsFrame, TheCurrentChipSlidesToTheMiddleOfTheChipBar) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    qputenv("TOLVARA_REDUCE_MOTION", reduced ? "1" : "0");
    TolvaraApp::applyTheme(AppSettings{});
    SettingsFixture f(600, 800);
    auto* screen = f.open();
    // The bar is the scrolling strip that holds the chips.
    QScrollArea* chips = nullptr;
    for (QWidget* w = f.find<QWidget>("settings-chip-Appearance"); w && !chips;
         w = w->parentWidget())
      chips = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(chips, nullptr);
    QScrollBar* bar = chips->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    SteppedAnimationTime time;
    const auto offCentre = [&](const QString& title) {
      auto* chip = f.find<QPushButton>("settings-chip-" + title);
      const int centre = chip->mapTo(chips->viewport(), chip->rect().center()).x();
      return centre - chips->viewport()->width() / 2;
    };
    // Lets a motion run for longer than it may take: whether the bar passed through values
    // strictly between where it was and where it came to rest.
    const auto slides = [&](int from) {
      std::set<int> seen;
      for (int i = 0; i < 20; ++i) {
        time.step(20);
        seen.insert(bar->value());
      }
      const int to = bar->value();
      return std::any_of(seen.begin(), seen.end(),
                         [&](int v) { return v != from && v != to && (v - from) * (to - v) > 0; });
    };

    EXPECT_EQ(bar->value(), 0);
    screen->jumpTo("Notifications");
    f.settle();
    EXPECT_EQ(slides(0), !reduced);
    ASSERT_TRUE(f.waitShown([&] {
      time.step(20);
      return !screen->jumping();
    }));
    EXPECT_LE(std::abs(offCentre("Notifications")), 1);

    // Scrolling to the very top makes the first section current: its chip goes back to the start.
    const int before = bar->value();
    screen->body()->verticalScrollBar()->setValue(0);
    f.settle();
    EXPECT_EQ(screen->current(), QString("Appearance"));
    EXPECT_EQ(slides(before), !reduced);
    EXPECT_EQ(bar->value(), 0);
  }
  qunsetenv("TOLVARA_REDUCE_MOTION");
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(SettingsFrame, JumpingToAFoldedSectionOpensItAndBringsItToTheTop) {
  SettingsFixture f(1180, 700);
  auto* screen = f.open();
  QTest::mouseClick(screen->section("Desktop")->header(), Qt::LeftButton);
  f.settle();
  ASSERT_TRUE(screen->section("Desktop")->folded());

  f.click("settings-contents-Desktop");
  ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
  EXPECT_FALSE(screen->section("Desktop")->folded());
  EXPECT_TRUE(folded(f.restart()).empty());
  EXPECT_EQ(screen->current(), QString("Desktop"));
  const int top = f.scrollOf("Desktop") - screen->body()->verticalScrollBar()->value();
  EXPECT_GE(top, 0);
  EXPECT_LE(top, 0.05 * screen->body()->viewport()->height());
}

TEST(SettingsFrame, ScrollingToTheEndMakesTheLastSectionCurrent) {
  SettingsFixture f(1180, 700);
  auto* screen = f.open();
  EXPECT_EQ(screen->current(), QString("Appearance"));
  QScrollBar* bar = screen->body()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  f.settle();
  EXPECT_EQ(screen->current(), QString("About"));
  bar->setValue(0);
  f.settle();
  EXPECT_EQ(screen->current(), QString("Appearance"));
}

TEST(SettingsFrame, TheScrollSpyWaitsWhileAJumpRuns) {
  SettingsFixture f(1180, 700);
  auto* screen = f.open();
  screen->jumpTo("Notifications");
  // A scroll event before the jump ended leaves the jump's target current.
  screen->body()->verticalScrollBar()->setValue(0);
  EXPECT_EQ(screen->current(), QString("Notifications"));
  ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
  screen->body()->verticalScrollBar()->setValue(0);
  f.settle();
  EXPECT_EQ(screen->current(), QString("Appearance"));
}

TEST(SettingsFrame, TheJumpSheetOfNarrowWindowsGoesToTheChosenSection) {
  SettingsFixture f(600, 800);
  auto* screen = f.open();
  f.click("settings-jump-to");
  QPointer<QWidget> sheet = f.find<QWidget>("settings-jump-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* tile = sheet->findChild<QPushButton*>("settings-jump-Artwork");
  ASSERT_NE(tile, nullptr);
  tile->click();
  ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
  EXPECT_EQ(screen->current(), QString("Artwork"));
  // The sheet closed itself and is gone.
  EXPECT_TRUE(f.waitShown([&] { return sheet.isNull(); }));
}

TEST(SettingsFrame, UnderAPackageManagerTheUpdatesSectionIsLeftOut) {
  SettingsFixture f(600, 800);
  f.services->settingsNotifier()->update([](const AppSettings& s) {
    AppSettings::Changes c;
    c.collapsedSettingsSections = std::vector<std::string>{"Updates"};
    return s.copyWith(c);
  });
  SettingsScreenHooks hooks;
  hooks.installedByPackageManager = [] { return true; };
  auto* screen = f.open(hooks);
  EXPECT_FALSE(screen->titles().contains("Updates"));
  EXPECT_EQ(f.find<QWidget>("settings-chip-Updates"), nullptr);
  // The stored "Updates" does not count as a folded section of this page.
  EXPECT_FALSE(f.find<QPushButton>("settings-expand-all")->isEnabled());
}

TEST(SettingsFrame, APointerToASectionOpensThePageThereAndMarksIt) {
  const QString location = settingsSectionLocation("Activity and history");
  const auto match = matchRoute(location);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->route, RouteName::settings);
  EXPECT_EQ(match->queryParams.value("section"), QString("Activity and history"));

  SettingsFixture f(1180, 700);
  f.services->settingsNotifier()->update([](const AppSettings& s) {
    AppSettings::Changes c;
    c.collapsedSettingsSections = std::vector<std::string>{"Activity and history"};
    return s.copyWith(c);
  });
  auto* screen = f.open({}, match->queryParams.value("section"));
  ASSERT_TRUE(f.waitShown([&] { return !screen->jumping(); }));
  auto* section = screen->section("Activity and history");
  EXPECT_FALSE(section->folded());
  EXPECT_TRUE(section->highlighted());
  EXPECT_EQ(screen->current(), QString("Activity and history"));
  EXPECT_NE(f.find<QWidget>("publishedPostRetention"), nullptr);
  EXPECT_TRUE(f.find<QWidget>("publishedPostRetention")->isVisible());
}

}  // namespace
}  // namespace tolvara::settings_tests

namespace tolvara::settings_tests {
namespace {

// Whether some pixel of `part` of `picture` stands out from the face it lies on by 3:1.
bool inkIn(const QImage& picture, const QRect& part) {
  const QColor face = testing_support::dominantColor(picture);
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x)
      if (contrastRatio(picture.pixelColor(x, y), face) >= 3.0) return true;
  return false;
}

TEST(SettingsFrame, AFoldedSectionIsMarkedInTheContentsSaysSoAndKeepsCloserToTheNext) {
  // The window's own look, which draws the mark, whatever ran before.
  TolvaraApp::applyTheme(AppSettings{});
  SettingsFixture f;
  auto* screen = f.open();
  ASSERT_TRUE(screen->wide());
  SettingsSection* posting = screen->section("Posting");
  SettingsSection* next = screen->section("Scheduling");
  auto* entry = f.find<QPushButton>("settings-contents-Posting");
  auto* mark = f.find<QLabel>("settings-contents-folded-Posting");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(mark, nullptr);
  const auto gapUnder = [&] { return next->y() - (posting->y() + posting->height()); };
  // What a screen reader hears of the header, and what it is told when that changes.
  const auto heard = [&] {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(posting->header());
    EXPECT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_TRUE(face->state().expandable);
    EXPECT_NE(face->state().expanded, face->state().collapsed);
    return face->text(QAccessible::Name) + (face->state().expanded ? "|expanded" : "") +
           (face->state().collapsed ? "|collapsed" : "");
  };
  // The place of the mark at the end of the entry, as a person sees the entry.
  const auto markPlace = [&] {
    return QRect(entry->width() - 9 - 14, (entry->height() - 14) / 2, 14, 14);
  };
  EXPECT_EQ(heard().toStdString(), "Collapse|expanded");
  EXPECT_FALSE(mark->isVisible());
  EXPECT_FALSE(inkIn(entry->grab().toImage(), markPlace())) << "no mark while it is open";
  EXPECT_EQ(gapUnder(), 32);

  // Folded from the keyboard, as a person does it.
  posting->header()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(posting->header(), Qt::Key_Space);
  ASSERT_TRUE(f.waitShown([&] { return posting->folded() && !posting->folding(); }));
  f.settle();
  EXPECT_EQ(heard().toStdString(), "Expand|collapsed");
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->geometry(), markPlace());
  EXPECT_TRUE(inkIn(entry->grab().toImage(), markPlace())) << "the mark is drawn";
  EXPECT_EQ(entry->toolTip().toStdString(), "Collapsed");
  EXPECT_EQ(gapUnder(), 16);
  testing_support::saveScreenshot(f.window.grab().toImage(), "settings-section-folded",
                                  testing_support::ScreenshotSetting{.width = 1180});

  QTest::keyClick(posting->header(), Qt::Key_Space);
  ASSERT_TRUE(f.waitShown([&] { return !posting->folded() && !posting->folding(); }));
  f.settle();
  EXPECT_EQ(heard().toStdString(), "Collapse|expanded");
  EXPECT_FALSE(mark->isVisible());
  EXPECT_EQ(gapUnder(), 32);
}

}  // namespace
}  // namespace tolvara::settings_tests
