// Wording of moments: relative times and day labels around midnight, a DST change and the turn
// of the year, in a fixed zone so the table does not depend on the machine.
#include <gtest/gtest.h>

#include "widgets/time_formatting.h"

namespace tolvara {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kBerlin);
}

struct WordingCase {
  const char* name;
  QDateTime now;
  QDateTime moment;
  bool use24;
  QString relative;
  QString day;  // dayLabel with the time
};

TEST(TimeFormatting, RelativeTimesAndDayLabels) {
  const QDateTime noon = at(2026, 6, 10, 12, 0);  // a Wednesday
  const std::vector<WordingCase> cases = {
      {"59 s ago", noon, noon.addSecs(-59), true, "now", "Today, 11:59"},
      {"61 s ago", noon, noon.addSecs(-61), true, "1 min ago", "Today, 11:58"},
      {"59 min ago", noon, noon.addSecs(-59 * 60), true, "59 min ago", "Today, 11:01"},
      {"3 h ago same day", noon, noon.addSecs(-3 * 3600), true, "3 h ago", "Today, 09:00"},
      {"3 h ago across midnight", at(2026, 6, 10, 0, 30), at(2026, 6, 9, 21, 30), true,
       "Yesterday, 21:30", "Yesterday, 21:30"},
      {"two days ago", noon, at(2026, 6, 8, 8, 5), false, "Monday, 8:05 AM", "Mon 8 Jun, 8:05 AM"},
      {"ten days ago", noon, at(2026, 5, 31, 8, 5), true, "Sun 31 May", "Sun 31 May, 08:05"},
      {"last year", noon, at(2025, 12, 24, 8, 5), true, "24 Dec 2025", "24 Dec 2025, 08:05"},
      {"30 s ahead", noon, noon.addSecs(30), true, "any moment", "Today, 12:00"},
      {"45 min ahead", noon, noon.addSecs(45 * 60), true, "in 45 min", "Today, 12:45"},
      {"tomorrow 9, 24 h", noon, at(2026, 6, 11, 9, 0), true, "Tomorrow, 09:00", "Tomorrow, 09:00"},
      {"tomorrow 9, 12 h", noon, at(2026, 6, 11, 9, 0), false, "Tomorrow, 9:00 AM",
       "Tomorrow, 9:00 AM"},
      {"three days ahead", noon, at(2026, 6, 13, 18, 0), true, "Saturday, 18:00",
       "Saturday, 18:00"},
      {"eight days ahead", noon, at(2026, 6, 18, 18, 0), true, "Thu 18 Jun, 18:00",
       "Thu 18 Jun, 18:00"},
      {"next year", at(2026, 12, 30, 12, 0), at(2027, 1, 12, 7, 0), true, "12 Jan 2027, 07:00",
       "12 Jan 2027, 07:00"},
      // Clocks go forward at 02:00 on 29 March 2026: the night is 23 hours long.
      {"tomorrow across DST", at(2026, 3, 28, 22, 0), at(2026, 3, 29, 9, 0), true,
       "Tomorrow, 09:00", "Tomorrow, 09:00"},
      {"yesterday across DST", at(2026, 3, 30, 0, 30), at(2026, 3, 29, 1, 30), true,
       "Yesterday, 01:30", "Yesterday, 01:30"},
      // Clocks go back at 03:00 on 25 October 2026: 24 h earlier is still the day before.
      {"23 h ago across DST end", at(2026, 10, 25, 22, 0), at(2026, 10, 24, 23, 30), true,
       "Yesterday, 23:30", "Yesterday, 23:30"},
  };
  for (const auto& c : cases) {
    const TimeWordingOptions options{c.use24, c.now, kBerlin};
    EXPECT_EQ(relativeTime(c.moment, options), c.relative) << c.name;
    EXPECT_EQ(dayLabel(c.moment, true, options), c.day) << c.name;
  }
}

TEST(TimeFormatting, DayLabelWithoutTimeAndDayOf) {
  const QDateTime now = at(2026, 6, 10, 23, 59);
  const TimeWordingOptions options{true, now, kBerlin};
  EXPECT_EQ(dayLabel(at(2026, 6, 11, 0, 1), false, options), "Tomorrow");
  EXPECT_EQ(dayLabel(at(2026, 6, 9, 0, 1), false, options), "Yesterday");
  // The weekday name is only for the coming days.
  EXPECT_EQ(dayLabel(at(2026, 6, 8, 10, 0), false, options), "Mon 8 Jun");
  // A UTC moment late in the evening is already tomorrow in Berlin.
  EXPECT_EQ(dayOf(QDateTime(QDate(2026, 6, 10), QTime(22, 30), Qt::UTC), kBerlin),
            QDate(2026, 6, 11));
}

TEST(TimeFormatting, ExactAndScheduledForms) {
  const QDateTime now = at(2026, 6, 10, 12, 0);
  const QDateTime t = at(2026, 6, 11, 9, 0);
  const TimeFormatting exact24(true, true, kBerlin);
  EXPECT_EQ(exact24.moment(t, now), "Thursday, 11 June 2026, 09:00");
  EXPECT_EQ(exact24.scheduled(t, now), "Thursday, 11 June 2026, 09:00");
  const TimeFormatting relative12(false, false, kBerlin);
  EXPECT_EQ(relative12.exactTime(t), "Thursday, 11 June 2026, 9:00 AM");
  EXPECT_EQ(relative12.scheduled(t, now), "Tomorrow, 9:00 AM");
  EXPECT_EQ(relative12.moment(now.addSecs(-120), now), "2 min ago");

  AppSettings settings;
  settings.timestampDisplay = TimestampDisplay::exact;
  settings.clockFormat = ClockFormat::twentyFourHour;
  const auto fromSettings = TimeFormatting::from(settings);
  EXPECT_TRUE(fromSettings.exact());
  EXPECT_TRUE(fromSettings.use24Hour());
  settings.clockFormat = ClockFormat::twelveHour;
  EXPECT_FALSE(TimeFormatting::from(settings).use24Hour());
}

}  // namespace
}  // namespace tolvara
