// The schedule sheet: its rules in a fixed zone and clock (per-network times, random minutes,
// clock changes, refusals) and the sheet itself, with screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "support/readable_in_theme.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/clock_time_field.h"
#include "ui/compose/schedule_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;

const QTimeZone& berlin() {
  static const QTimeZone zone("Europe/Berlin");
  return zone;
}
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin());
}

// A sheet in Berlin at a fixed moment; draws take the given minute index of the range.
struct SheetClock {
  QDateTime now;
  std::uint64_t draw = 0;
  ScheduleSheetEnvironment env() {
    return ScheduleSheetEnvironment::named(
        "Europe/Berlin", [this] { return now; },
        [this](std::uint64_t n) { return std::min(draw, n - 1); });
  }
};

std::vector<ScheduleRow> threeRows() {
  return {{"a", "Mastodon", "@a", std::nullopt},
          {"b", "Bluesky", "@b", std::nullopt},
          {"c", "Threads", "@c", std::nullopt}};
}

// The sheet for the fixture's first three accounts, starting tomorrow.
ScheduleSheetSetup setupForFirstThreeAccounts(const ComposeFixture& f) {
  ScheduleSheetSetup setup;
  for (const auto& a : f.services->accounts()->state().items) {
    if (setup.rows.size() == 3) break;
    setup.rows.push_back({a.id, QString::fromStdString(a.platformId),
                          QString::fromStdString(a.handle.value_or(a.displayName)), a});
  }
  setup.initial = QDateTime::currentDateTime().addDays(1);
  return setup;
}

TEST(ScheduleSheetModel, StartsOnTheNextQuarterHourAfterAnHour) {
  SheetClock clock{at(2026, 6, 10, 10, 7, 30)};
  EXPECT_EQ(ScheduleSheetModel(clock.env(), {}).picked(), at(2026, 6, 10, 11, 15));
  clock.now = at(2026, 6, 10, 10, 0);
  EXPECT_EQ(ScheduleSheetModel(clock.env(), {}).picked(), at(2026, 6, 10, 11, 0));
}

TEST(ScheduleSheetModel, PerNetworkTimesRefuseCloseOnesAndAnswerTheEarliest) {
  SheetClock clock{at(2026, 6, 10, 10, 0, 30)};
  ScheduleSheetSetup setup;
  setup.rows = threeRows();
  setup.doneIds = {"c"};  // already published: its time does not count
  ScheduleSheetModel model(clock.env(), setup);
  ASSERT_TRUE(model.perNetworkAllowed());
  model.setEachTarget(true);
  model.setTargetTime("a", QDate(2026, 6, 10), QTime(10, 1));  // 30 seconds ahead
  model.setTargetTime("b", QDate(2026, 6, 11), QTime(9, 0));
  model.setTargetTime("c", QDate(2026, 6, 9), QTime(9, 0));
  EXPECT_TRUE(model.tooClose());
  EXPECT_FALSE(model.canConfirm());
  EXPECT_EQ(model.primaryLabel(false), "Pick future times");
  EXPECT_FALSE(model.confirm().has_value());
  EXPECT_TRUE(model.refused());

  model.setTargetTime("a", QDate(2026, 6, 10), QTime(15, 0));
  model.setTargetTime("b", QDate(2026, 6, 10), QTime(12, 0));
  EXPECT_EQ(model.primaryLabel(false), "Schedule");
  const auto choice = model.confirm();
  ASSERT_TRUE(choice.has_value());
  EXPECT_TRUE(choice->touchesTargets);
  EXPECT_EQ(choice->moment, at(2026, 6, 10, 12, 0)) << "the earliest of those still to go";
  ASSERT_TRUE(choice->targetTimes.has_value());
  EXPECT_EQ(choice->targetTimes->size(), 3u) << "every row's time is handed on";
  EXPECT_EQ(choice->targetTimes->at("c"), at(2026, 6, 9, 9, 0));

  // Off again: the earliest per-network time becomes the single time.
  model.setEachTarget(false);
  EXPECT_EQ(model.picked(), at(2026, 6, 9, 9, 0));
  model.setTargetTime("c", QDate(2026, 6, 12), QTime(9, 0));
  model.setEachTarget(true);
  model.setEachTarget(false);
  EXPECT_EQ(model.picked(), at(2026, 6, 10, 12, 0));
  const auto single = model.confirm();
  ASSERT_TRUE(single.has_value());
  EXPECT_TRUE(single->touchesTargets);
  EXPECT_FALSE(single->targetTimes.has_value()) << "per-network times are cleared";
}

TEST(ScheduleSheetModel, StoredPostsAndSingleRowsHaveOneTime) {
  SheetClock clock{at(2026, 6, 10, 10, 0)};
  ScheduleSheetSetup stored;
  stored.rows = threeRows();
  stored.storedPost = true;
  stored.eachTarget = true;
  ScheduleSheetModel queue(clock.env(), stored);
  EXPECT_FALSE(queue.perNetworkAllowed());
  EXPECT_FALSE(queue.perNetwork());
  const auto choice = queue.confirm();
  ASSERT_TRUE(choice.has_value());
  EXPECT_FALSE(choice->touchesTargets);
  ScheduleSheetSetup one;
  one.rows = {threeRows().front()};
  EXPECT_FALSE(ScheduleSheetModel(clock.env(), one).perNetworkAllowed());
}

TEST(ScheduleSheetModel, RandomMinutesInRangesAndPerNetwork) {
  SheetClock clock{at(2026, 6, 10, 10, 0)};
  ScheduleSheetSetup setup;
  setup.rows = threeRows();
  setup.doneIds = {"c"};
  ScheduleSheetModel model(clock.env(), setup);
  model.enterRandom();
  ASSERT_TRUE(model.range().has_value());
  ASSERT_TRUE(model.drawnMoment().has_value());
  // The first minute a random schedule may take is 15 minutes ahead.
  EXPECT_EQ(*model.drawnMoment(), at(2026, 6, 10, 10, 15));
  EXPECT_EQ(model.when(), *model.drawnMoment());
  EXPECT_EQ(model.rangeWords(*model.range()),
            "Any minute from Wed, Jun 10, 2026, 10:15 AM to Wed, Jun 17, 2026, 9:59 AM, CEST. "
            "Every minute is equally likely.");
  EXPECT_EQ(model.primaryLabel(false), "Schedule for Wed, Jun 10, 10:15 AM");
  // Per network: one minute per row still to go; another draw for one row only.
  model.setEachTarget(true);
  EXPECT_EQ(model.drawnTimes().size(), 2u);
  EXPECT_FALSE(model.drawnTimes().count("c"));
  clock.draw = 60;
  model.drawAgainFor("b");
  EXPECT_EQ(model.drawnTimes().at("b"), at(2026, 6, 10, 11, 15));
  EXPECT_EQ(model.drawnTimes().at("a"), at(2026, 6, 10, 10, 15));
  EXPECT_EQ(*model.drawnMoment(), at(2026, 6, 10, 10, 15));
  // A custom range wholly in the past holds no minute: nothing drawn, nothing to confirm.
  model.choosePreset(RandomSchedulePreset::custom, std::pair{QDate(2026, 6, 1), QDate(2026, 6, 5)});
  EXPECT_FALSE(model.range().has_value());
  EXPECT_FALSE(model.drawnMoment().has_value());
  EXPECT_FALSE(model.canConfirm());
  EXPECT_FALSE(model.confirm().has_value());
  model.choosePreset(RandomSchedulePreset::next24Hours);
  EXPECT_TRUE(model.canConfirm());
  model.leaveRandom();
  EXPECT_FALSE(model.randomMode());
}

TEST(ScheduleSheetModel, ClockChangesAreSaidPlainly) {
  SheetClock clock{at(2026, 3, 1, 10, 0)};
  ScheduleSheetModel model(clock.env(), {});
  // 29 March 2026: the clocks jump from 2:00 to 3:00 in Berlin.
  model.setDay(QDate(2026, 3, 29));
  model.setTime(QTime(2, 30));
  EXPECT_TRUE(model.inGap());
  EXPECT_EQ(model.gapNote(),
            "2:30 AM does not exist on Mar 29: the clocks skip it. This post goes at 3:30 AM.");
  model.setTime(QTime(4, 0));
  EXPECT_FALSE(model.inGap());
  EXPECT_EQ(model.zoneWords(model.picked()), "Time zone: CEST");
  // 25 October 2026: 2:30 happens twice; the zone takes the first (summer time).
  model.setDay(QDate(2026, 10, 25));
  model.setTime(QTime(2, 30));
  EXPECT_FALSE(model.inGap());
  EXPECT_EQ(model.zoneWords(model.picked()),
            "This time happens twice that day. This is the one in CEST.");
}

TEST(ScheduleSheetWidget, SwitchRowsRandomPanelAndNotes) {
  SheetClock clock{at(2026, 6, 10, 10, 0)};
  ScheduleSheetSetup setup;
  setup.rows = threeRows();
  setup.initial = at(2026, 6, 11, 9, 0);
  int notesAsked = 0;
  setup.postAtTheseTimes = [](const QDateTime& when,
                              const std::optional<std::map<std::string, QDateTime>>&) {
    Post post;
    post.id = "preview";
    post.scheduledAt = Timestamp(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    return std::optional<Post>(post);
  };
  setup.notes = [&](QWidget* parent, const Post&) -> QWidget* {
    ++notesAsked;
    return new QLabel("A note", parent);
  };
  ScheduleSheet sheet(setup, clock.env());
  const auto settle = [] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  EXPECT_EQ(sheet.confirmButton()->text(), "Schedule for Thu, Jun 11, 9:00 AM");
  EXPECT_NE(sheet.findChild<QWidget*>("schedule-remove"), nullptr);
  EXPECT_NE(sheet.findChild<QWidget*>("schedule-notes"), nullptr);
  EXPECT_GT(notesAsked, 0);
  auto* toggle = sheet.findChild<QAbstractButton*>("schedule-each-target");
  ASSERT_NE(toggle, nullptr);
  toggle->click();
  settle();
  EXPECT_EQ(sheet.findChild<QLabel*>("schedule-each-target-subtitle")->text(),
            "Each network goes out at its own time. A synced device with TOLVARA 1.2 would post "
            "to every network at the earliest time.");
  auto* time = sheet.findChild<QPushButton*>("schedule-time-b");
  ASSERT_NE(time, nullptr);
  time->click();
  settle();
  auto* day = sheet.findChild<QCalendarWidget*>("schedule-calendar-b");
  ASSERT_NE(day, nullptr);
  day->setSelectedDate(QDate(2026, 6, 12));
  settle();
  auto* typed = sheet.findChild<ClockTimeField*>("schedule-time-field-b");
  ASSERT_NE(typed, nullptr);
  typed->setTime(QTime(8, 45));
  settle();
  EXPECT_EQ(sheet.model().timeOf("b"), at(2026, 6, 12, 8, 45));
  EXPECT_EQ(sheet.confirmButton()->text(), "Schedule");
  sheet.confirmButton()->click();
  EXPECT_EQ(sheet.choice().kind, ScheduleChoice::Kind::moment);
  EXPECT_EQ(sheet.choice().moment, at(2026, 6, 11, 9, 0));
  ASSERT_TRUE(sheet.choice().targetTimes.has_value());
  EXPECT_EQ(sheet.choice().targetTimes->at("b"), at(2026, 6, 12, 8, 45));

  ScheduleSheet random(setup, clock.env());
  QTest::mouseClick(random.findChild<QWidget*>("schedule-random"), Qt::LeftButton);
  settle();
  auto* drawn = random.findChild<QLabel*>("random-time");
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->text(), "Wed, Jun 10, 2026, 10:15 AM");
  random.findChild<QPushButton*>("schedule-choose-date")->click();
  settle();
  EXPECT_FALSE(random.model().randomMode());
  EXPECT_NE(random.findChild<QWidget*>("schedule-calendar"), nullptr);
}

TEST(ClockTimeField, ReadsTypedTimes) {
  struct Case {
    const char* typed;
    std::optional<QTime> time;
  };
  const Case cases[] = {
      {"14:30", QTime(14, 30)},  {"1430", QTime(14, 30)}, {"930", QTime(9, 30)},
      {"9", QTime(9, 0)},        {"7.45", QTime(7, 45)},  {"2:30 pm", QTime(14, 30)},
      {"2:30PM", QTime(14, 30)}, {"12am", QTime(0, 0)},   {"12:05 p.m.", QTime(12, 5)},
      {"11 a", QTime(11, 0)},    {" 0:00 ", QTime(0, 0)}, {"25:00", std::nullopt},
      {"13 pm", std::nullopt},   {"0 am", std::nullopt},  {"9:75", std::nullopt},
      {"9:5", std::nullopt},     {"12345", std::nullopt}, {"noon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTypedTime(c.typed), c.time) << c.typed;
}

// Typing over the time where the pointer put the cursor sets it, on either clock; the arrow keys
// move the hour or the minute under the cursor.
TEST(ClockTimeField, DigitsTypedAnywhereInTheFieldSetTheTime) {
  struct Case {
    bool use24Hour;
    const char* typed;
    QTime expected;
    const char* shown;
  };
  const Case cases[] = {
      {true, "1430", QTime(14, 30), "14:30"},
      {true, "9", QTime(9, 0), "09:00"},
      {false, "2:45 pm", QTime(14, 45), "2:45 PM"},
      {false, "1430", QTime(14, 30), "2:30 PM"},
  };
  for (const auto& c : cases) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new ClockTimeField(QTime(11, 15), c.use24Hour, &window);
    auto* other = new QPushButton("Elsewhere", &window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    auto* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Into the middle of the hour, as a click puts the cursor there.
    QTest::mouseClick(
        edit, Qt::LeftButton, {},
        QPoint(edit->fontMetrics().horizontalAdvance("1") + edit->textMargins().left() + 3,
               edit->height() / 2));
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->time(), c.expected) << c.typed;
    other->setFocus();
    EXPECT_EQ(edit->text(), c.shown) << c.typed;
  }

  QWidget window;
  auto* field = new ClockTimeField(QTime(11, 15), true, &window);
  window.show();
  field->setFocus();
  auto* edit = field->findChild<QLineEdit*>();
  edit->setCursorPosition(1);
  QTest::keyClick(field, Qt::Key_Up);
  EXPECT_EQ(field->time(), QTime(12, 15));
  edit->setCursorPosition(4);
  QTest::keyClick(field, Qt::Key_Down);
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(field->time(), QTime(12, 13));
  EXPECT_EQ(edit->text(), "12:13");
  // A half-typed time is not taken; leaving the field shows the last time again.
  bool valid = true;
  QObject::connect(field, &ClockTimeField::typedTimeValidChanged, [&](bool v) { valid = v; });
  edit->selectAll();
  QTest::keyClicks(field, "12:");
  EXPECT_FALSE(valid);
  EXPECT_EQ(field->time(), QTime(12, 0));
  QTest::keyClicks(field, "x");  // no time could start so
  EXPECT_EQ(edit->text(), "12:");
}

// The time is typed in the sheet itself, no window opening over it: a click into the field and
// digits set the sheet's time at once, and Return takes it and leaves the sheet open with the
// keys still in the field.
TEST(ScheduleSheetWidget, TheTimeIsTypedInTheSheet) {
  for (const bool use24Hour : {true, false}) {
    SCOPED_TRACE(use24Hour ? "24-hour clock" : "12-hour clock");
    SheetClock clock{at(2026, 6, 10, 10, 0)};
    ScheduleSheetSetup setup;
    setup.initial = at(2026, 6, 11, 9, 0);
    setup.use24Hour = use24Hour;
    ScheduleSheet sheet(setup, clock.env());
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const auto windowsShown = [] {
      int shown = 0;
      for (QWidget* w : QApplication::topLevelWidgets()) shown += w->isVisible() ? 1 : 0;
      return shown;
    };
    const int before = windowsShown();
    auto* field = sheet.findChild<ClockTimeField*>("schedule-time");
    ASSERT_NE(field, nullptr) << "the time is edited in the sheet";
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->text(QAccessible::Name), "Time");
    auto* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 4, edit->height() / 2));
    EXPECT_EQ(windowsShown(), before) << "no window opens for the time";
    QTest::keyClicks(field, "1730");
    EXPECT_EQ(sheet.model().pickedTime(), QTime(17, 30));
    EXPECT_EQ(sheet.confirmButton()->text(),
              use24Hour ? "Schedule for Thu, Jun 11, 17:30" : "Schedule for Thu, Jun 11, 5:30 PM");
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_TRUE(sheet.isVisible()) << "Return takes the time; it does not schedule";
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(windowsShown(), before);
    EXPECT_EQ(sheet.picked(), at(2026, 6, 11, 17, 30));
    auto* taken = sheet.findChild<ClockTimeField*>("schedule-time");
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->hasFocus());
    EXPECT_EQ(taken->findChild<QLineEdit*>()->text(), use24Hour ? "17:30" : "5:30 PM");
  }
}

// One network's own time opens under its row, in the sheet, as the sheet's own day and time do: no
// plain Date or Time window opens over it; the day is moved with the keys, the time typed, and only
// that network's time changes.
TEST(ScheduleSheetWidget, ANetworksTimeIsTypedInTheSheet) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppSettings theme;
    theme.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(theme);
    SheetClock clock{at(2026, 6, 10, 10, 0)};
    ScheduleSheetSetup setup;
    setup.rows = threeRows();
    setup.initial = at(2026, 6, 11, 9, 0);
    ScheduleSheet sheet(setup, clock.env());
    sheet.resize(640, 820);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const auto settle = [] {
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
    };
    sheet.findChild<QAbstractButton*>("schedule-each-target")->click();
    settle();
    // A window that opens over the sheet is noted and closed: a plain picker fails the test here
    // rather than hold it up.
    QStringList opened;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w);
            dialog && dialog != &sheet && w->isVisible()) {
          opened << w->windowTitle();
          dialog->reject();
        }
    });
    watch.start();
    auto* button = sheet.findChild<QPushButton*>("schedule-time-b");
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    settle();
    EXPECT_TRUE(opened.isEmpty()) << "opened over the sheet: " << opened.join(", ").toStdString();
    auto* day = sheet.findChild<QCalendarWidget*>("schedule-calendar-b");
    ASSERT_NE(day, nullptr) << "Bluesky's day opens in the sheet";
    EXPECT_EQ(sheet.findChild<QCalendarWidget*>("schedule-calendar-a"), nullptr)
        << "only the pressed row opens";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(day)->text(QAccessible::Name),
              "Day for Bluesky");
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(sheet.findChild<QPushButton*>("schedule-time-b"))
            ->state()
            .checked)
        << "the row's button says its day and time are open";

    // Tab from the row's button into its day; Right moves it to the next day.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_TRUE(day->isAncestorOf(QApplication::focusWidget()))
        << "Tab goes from the row's button to its day";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    settle();
    EXPECT_EQ(sheet.model().timeOf("b"), at(2026, 6, 12, 9, 0));

    auto* field = sheet.findChild<ClockTimeField*>("schedule-time-field-b");
    ASSERT_NE(field, nullptr) << "Bluesky's time is typed in the sheet";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
              "Time for Bluesky");
    auto* edit = field->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() / 4, edit->height() / 2));
    QTest::keyClicks(field, "0845");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(opened.isEmpty()) << "opened over the sheet: " << opened.join(", ").toStdString();
    EXPECT_TRUE(sheet.isVisible()) << "Return takes the time; it does not schedule";
    EXPECT_EQ(sheet.model().timeOf("b"), at(2026, 6, 12, 8, 45));
    EXPECT_EQ(sheet.model().timeOf("a"), at(2026, 6, 11, 9, 0)) << "the other networks keep theirs";
    EXPECT_EQ(sheet.model().timeOf("c"), at(2026, 6, 11, 9, 0));
    EXPECT_TRUE(sheet.findChild<QPushButton*>("schedule-time-b")->text().contains("8:45"))
        << sheet.findChild<QPushButton*>("schedule-time-b")->text().toStdString();
    auto* taken = sheet.findChild<ClockTimeField*>("schedule-time-field-b");
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->hasFocus());
    testing_support::expectReadableInTheme(sheet.findChild<QWidget*>("schedule-row-time-b"),
                                           dark ? "dark" : "light");
    testing_support::saveScreenshot(sheet.grab().toImage(), "schedule-each-typed",
                                    {dark, 640, 1.0});

    // A second press folds the row's day and time away.
    sheet.findChild<QPushButton*>("schedule-time-b")->click();
    settle();
    EXPECT_EQ(sheet.findChild<QCalendarWidget*>("schedule-calendar-b"), nullptr);
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// With the four quick picks and the random card, the dialog shows the whole sheet down to the
// time row and its zone line; at the smallest window that opens it as a dialog the dialog keeps
// within the window, the time row and zone line stay in view, and only what follows may scroll.
TEST(ScheduleSheetScreens, TheTimeRowIsNotBelowTheFold) {
  struct Case {
    int width, height;
    bool whole;
  };
  for (const Case c : {Case{1180, 900, true}, Case{1440, 1000, true}, Case{720, 560, false}}) {
    SCOPED_TRACE(QString("%1x%2").arg(c.width).arg(c.height).toStdString());
    ComposeFixture f({}, c.width, c.height);
    SheetClock clock{at(2026, 6, 10, 10, 0)};  // a Wednesday morning: every quick pick is offered
    ScheduleSheetSetup setup;
    setup.initial = at(2026, 6, 11, 9, 0);
    bool shown = false;
    testing_support::whenModal<SheetDialog>([&](SheetDialog* frame) {
      shown = true;
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      ASSERT_NE(frame->findChild<QWidget*>("schedule-pick-3"), nullptr);
      ASSERT_NE(frame->findChild<QWidget*>("schedule-random"), nullptr);
      auto* body = frame->findChild<QScrollArea*>("schedule-body");
      auto* time = frame->findChild<QWidget*>("schedule-time");
      auto* zone = frame->findChild<QWidget*>("schedule-zone");
      ASSERT_TRUE(body && time && zone);
      const QRect seen = body->viewport()->rect();
      const auto placed = [&](QWidget* w) {
        return QRect(w->mapTo(body->viewport(), QPoint(0, 0)), w->size());
      };
      EXPECT_LE(frame->height(), c.height) << "the dialog keeps within its window";
      EXPECT_TRUE(seen.contains(placed(time))) << "the time row is under the fold";
      EXPECT_TRUE(seen.contains(placed(zone)));
      if (c.whole) {
        EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
      }
      testing_support::saveScreenshot(frame->grab().toImage(),
                                      QString("schedule-fold-%1x%2").arg(c.width).arg(c.height),
                                      {false, c.width, 1.0});
      frame->findChild<QPushButton*>("schedule-cancel")->click();
    });
    showScheduleSheet(f.screen, setup, clock.env());
    EXPECT_TRUE(shown);
  }
}

// The tallest ink of one calendar cell's day number, in pixels of `shot` (the view's viewport):
// rows of the cell holding a pixel far from the cell's own ground.
int dayInkHeight(const QImage& shot, const QRect& cell) {
  const QRect px = QTransform::fromScale(shot.devicePixelRatio(), shot.devicePixelRatio())
                       .mapRect(cell)
                       .intersected(shot.rect());
  if (px.isEmpty()) return 0;
  const QColor ground = shot.pixelColor(px.left() + 1, px.top() + 1);
  int top = -1, bottom = -1;
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x) {
      const QColor p = shot.pixelColor(x, y);
      if (std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
              std::abs(p.blue() - ground.blue()) >
          90) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  return top < 0 ? 0 : bottom - top + 1;
}

// Every week of the month shows whole in the sheet's calendar, the sheet's own and a network's:
// the last row of days lies inside what the calendar's view shows, and its numbers stand as tall
// as the first row's. In both themes, at the dialog's widths.
TEST(ScheduleSheetScreens, TheCalendarShowsEveryWeekWhole) {
  struct Case {
    const char* name;
    int width, height;
    bool each;  // a network's own day, opened from its row
  };
  const Case cases[] = {{"sheet, wide window", 1180, 900, false},
                        {"sheet, small window", 720, 560, false},
                        {"a network's day", 1180, 900, true}};
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
      testing_support::applyLightOrDark(dark);
      ComposeFixture f({}, c.width, c.height);
      // June 2026 begins on a Monday and spans five weeks; the grid's sixth row is July's first.
      SheetClock clock{at(2026, 6, 10, 10, 0)};
      ScheduleSheetSetup setup;
      if (c.each) setup.rows = threeRows();
      setup.initial = at(2026, 6, 11, 9, 0);
      bool shown = false;
      testing_support::whenModal<SheetDialog>([&](SheetDialog* frame) {
        shown = true;
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        if (c.each) {
          frame->findChild<QAbstractButton*>("schedule-each-target")->click();
          for (int i = 0; i < 4; ++i) QApplication::processEvents();
          frame->findChild<QPushButton*>("schedule-time-b")->click();
          for (int i = 0; i < 4; ++i) QApplication::processEvents();
        }
        auto* calendar = frame->findChild<QCalendarWidget*>(c.each ? "schedule-calendar-b"
                                                                   : "schedule-calendar");
        ASSERT_NE(calendar, nullptr);
        auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
        ASSERT_NE(days, nullptr);
        const QAbstractItemModel* model = days->model();
        const int last = model->rowCount() - 1;
        ASSERT_EQ(last, 6) << "a row of day names and six weeks";
        const QRect seen = days->viewport()->rect();
        const QImage shot = days->viewport()->grab().toImage();
        int firstWeekInk = 0;
        for (int col = 0; col < model->columnCount(); ++col)
          firstWeekInk =
              std::max(firstWeekInk, dayInkHeight(shot, days->visualRect(model->index(1, col))));
        ASSERT_GT(firstWeekInk, 4) << "the first week's numbers are drawn";
        for (int col = 0; col < model->columnCount(); ++col) {
          const QRect cell = days->visualRect(model->index(last, col));
          EXPECT_TRUE(seen.contains(cell))
              << "day " << col + 1 << " of the last week: cell " << cell.y() << "+" << cell.height()
              << " in a view " << seen.height() << " high";
          EXPECT_GE(dayInkHeight(shot, cell), firstWeekInk)
              << "day " << col + 1 << " of the last week is cut";
        }
        testing_support::saveScreenshot(frame->grab().toImage(),
                                        QString("schedule-calendar-weeks-%1x%2%3")
                                            .arg(c.width)
                                            .arg(c.height)
                                            .arg(c.each ? "-each" : ""),
                                        {dark, c.width, 1.0});
        frame->findChild<QPushButton*>("schedule-cancel")->click();
      });
      showScheduleSheet(f.screen, setup, clock.env());
      EXPECT_TRUE(shown);
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// The sheet as a person sees it: quick picks and calendar, per-network times, the random panel.
TEST(ScheduleSheetWidget, TheNotificationLineSitsUnderTheActions) {
  SheetClock clock{at(2026, 6, 10, 10, 0)};
  ScheduleSheetSetup setup;
  setup.rows = threeRows();
  setup.notificationHint = [](QWidget* parent) -> QWidget* {
    auto* line = new QLabel("A notification can tell you how this goes.", parent);
    line->setObjectName("hint-probe");
    return line;
  };
  ScheduleSheet sheet(setup, clock.env());
  sheet.resize(560, 760);
  sheet.show();
  QApplication::processEvents();
  auto* line = sheet.findChild<QLabel*>("hint-probe");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_GT(line->mapTo(&sheet, QPoint(0, 0)).y(),
            sheet.confirmButton()->mapTo(&sheet, QPoint(0, 0)).y());
  // Without one, the sheet ends with its actions.
  ScheduleSheet plain(ScheduleSheetSetup{}, clock.env());
  EXPECT_EQ(plain.findChild<QLabel*>("hint-probe"), nullptr);
}

// The wheel over the calendar scrolls the sheet (it would turn the month under a passing
// pointer), and the calendar offers no day that has already gone.
TEST(ScheduleSheetWidget, TheCalendarScrollsWithTheSheetAndStartsToday) {
  SheetClock clock{at(2026, 6, 10, 10, 0)};
  ScheduleSheetSetup setup;
  setup.initial = at(2026, 6, 11, 9, 0);
  ScheduleSheet sheet(setup, clock.env());
  sheet.resize(560, 420);
  sheet.show();
  QApplication::processEvents();
  auto* calendar = sheet.findChild<QCalendarWidget*>("schedule-calendar");
  auto* body = sheet.findChild<QScrollArea*>("schedule-body");
  ASSERT_TRUE(calendar && body);
  ASSERT_GT(body->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(calendar->minimumDate(), QDate(2026, 6, 10));

  auto* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  QWidget* target = days->viewport();
  const QPointF inside(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent down(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &down);
  QApplication::processEvents();
  EXPECT_EQ(calendar->monthShown(), 6);
  EXPECT_GT(body->verticalScrollBar()->value(), 0);
}

// Opened as the composer opens it, in one theme, and switched to the other while open (both
// ways): each of the sheet's views reads in the theme now in force and keeps its width; pictures
// of each after the switch.
TEST(ScheduleSheetScreens, FollowsASwitchBetweenLightAndDarkWhileOpen) {
  ComposeFixture f({}, 1180, 900);
  const ScheduleSheetSetup setup = setupForFirstThreeAccounts(f);
  const std::vector<std::pair<const char*, std::function<void(QWidget&)>>> views{
      {"calendar", [](QWidget&) {}},
      {"each", [](QWidget& s) { s.findChild<QAbstractButton*>("schedule-each-target")->click(); }},
      {"random",
       [](QWidget& s) {
         QTest::mouseClick(s.findChild<QWidget*>("schedule-random"), Qt::LeftButton);
       }},
  };
  for (const bool startDark : {false, true}) {
    for (const auto& [view, open] : views) {
      SCOPED_TRACE(view);
      testing_support::applyLightOrDark(startDark);
      bool shown = false;
      testing_support::whenModal<SheetDialog>([&, view = view, open = open](SheetDialog* frame) {
        shown = true;
        auto* sheet = frame->findChild<ScheduleSheet*>();
        ASSERT_NE(sheet, nullptr);
        open(*sheet);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        const int width = frame->width();
        testing_support::expectReadableInTheme(frame,
                                               startDark ? "opened in dark" : "opened in light");
        testing_support::applyLightOrDark(!startDark);
        testing_support::expectReadableInTheme(frame, "after the switch");
        EXPECT_EQ(frame->width(), width) << "the switch keeps the sheet's width";
        testing_support::expectNothingPastTheRightEdge(frame);
        testing_support::saveScreenshot(frame->grab().toImage(),
                                        QStringLiteral("schedule-switched-") + QLatin1String(view),
                                        {!startDark, 1180, 1.0});
        frame->findChild<QPushButton*>("schedule-cancel")->click();
      });
      showScheduleSheet(f.screen, setup);
      EXPECT_TRUE(shown);
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(ScheduleSheetScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
      ComposeFixture f({}, width, 900);
      const ScheduleSheetSetup setup = setupForFirstThreeAccounts(f);
      const auto env = ScheduleSheetEnvironment::system();
      const auto shoot = [&](const char* kind, const std::function<void(ScheduleSheet&)>& set) {
        SheetDialog frame(f.screen, false);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* sheet = new ScheduleSheet(setup, env, {}, false, &frame);
        sheet->setWindowFlags(Qt::Widget);
        layout->addWidget(sheet);
        sheet->show();
        set(*sheet);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        frame.resize(width >= 1180 ? 640 : 600, 820);
        frame.show();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        const QString name = QString("%1/schedule-%2-%3-%4.png")
                                 .arg(folder, kind, dark ? "dark" : "light")
                                 .arg(width);
        EXPECT_TRUE(frame.grab().save(name)) << name.toStdString();
      };
      shoot("calendar", [](ScheduleSheet&) {});
      shoot("each", [](ScheduleSheet& s) {
        s.findChild<QAbstractButton*>("schedule-each-target")->click();
      });
      shoot("random", [](ScheduleSheet& s) {
        QTest::mouseClick(s.findChild<QWidget*>("schedule-random"), Qt::LeftButton);
      });
    }
    // The time being typed in the sheet, its field focused.
    ScheduleSheet sheet(ScheduleSheetSetup{}, ScheduleSheetEnvironment::system());
    sheet.resize(640, 820);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* field = sheet.findChild<ClockTimeField*>("schedule-time");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "17:3");
    QApplication::processEvents();
    const QString name =
        QString("%1/schedule-time-typed-%2.png").arg(folder, dark ? "dark" : "light");
    EXPECT_TRUE(sheet.grab().save(name)) << name.toStdString();
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
