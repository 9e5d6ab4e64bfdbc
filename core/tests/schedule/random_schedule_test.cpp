#include "schedule/random_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/scoped_time_zone.h"

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, long long us = 0) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{us};
}

const LocalZone& berlin() {
  static const LocalZone zone = LocalZone::named("Europe/Berlin");
  return zone;
}

// A draw that answers a fixed pick, remembering the n it was asked for.
struct FixedDraw {
  std::uint64_t pick;
  std::uint64_t* askedFor;
  std::uint64_t operator()(std::uint64_t n) const {
    *askedFor = n;
    return pick;
  }
};

TEST(RandomScheduleRange, Next24HoursFromHalfAMinute) {
  const Timestamp now = utc(2026, 5, 4, 10, 0, 30);
  const auto range = randomScheduleRange(*presetSpan(RandomSchedulePreset::next24Hours), now);
  EXPECT_EQ(range.start, utc(2026, 5, 4, 10, 15, 30));
  EXPECT_EQ(range.end, utc(2026, 5, 5, 10, 0, 30));
  EXPECT_EQ(range.firstMoment(), utc(2026, 5, 4, 10, 16));
  EXPECT_EQ(range.lastMoment(), utc(2026, 5, 5, 10, 0));
  EXPECT_EQ(range.minutes(), 1425);
}

TEST(RandomScheduleRange, PresetSpansAndTheCap) {
  const Timestamp now = utc(2026, 5, 4, 10, 0);
  struct Case {
    RandomSchedulePreset preset;
    std::optional<seconds> span;
  };
  const Case cases[] = {{RandomSchedulePreset::next24Hours, seconds{86'400}},
                        {RandomSchedulePreset::next7Days, seconds{604'800}},
                        {RandomSchedulePreset::next30Days, seconds{2'592'000}},
                        {RandomSchedulePreset::next90Days, seconds{7'776'000}},
                        {RandomSchedulePreset::next365Days, seconds{31'536'000}},
                        {RandomSchedulePreset::custom, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(presetSpan(c.preset), c.span) << enumName(c.preset);
  EXPECT_EQ(randomScheduleRange(days{400}, now).end, now + days{365});
}

TEST(RandomScheduleRange, WholeMinuteBoundsAndSubMinuteRanges) {
  struct Case {
    const char* name;
    RandomScheduleRange range;
    std::int64_t minutes;
  };
  const Case cases[] = {
      {"start on a minute is included", {utc(2026, 1, 1, 0, 0), utc(2026, 1, 1, 0, 1, 1)}, 2},
      {"end on a minute is excluded", {utc(2026, 1, 1, 0, 0, 1), utc(2026, 1, 1, 0, 2)}, 1},
      {"both on minutes", {utc(2026, 1, 1, 0, 0), utc(2026, 1, 1, 0, 2)}, 2},
      {"no whole minute inside", {utc(2026, 1, 1, 0, 0, 10), utc(2026, 1, 1, 0, 0, 50)}, 0},
      {"empty at a minute", {utc(2026, 1, 1, 0, 0), utc(2026, 1, 1, 0, 0)}, 0},
      {"end before start", {utc(2026, 1, 1, 0, 5), utc(2026, 1, 1, 0, 0)}, 0},
      // A microsecond past a minute is past it: the draw may not fall before the start.
      {"sub-millisecond start", {utc(2026, 1, 1, 0, 0, 0, 1), utc(2026, 1, 1, 0, 1, 1)}, 1},
      {"before 1970", {utc(1969, 12, 31, 23, 58, 30), utc(1970, 1, 1, 0, 0, 30)}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.range.minutes(), c.minutes) << c.name;
    const auto moment = randomMoment(c.range);
    EXPECT_EQ(moment.has_value(), c.minutes > 0) << c.name;
    if (moment) {
      EXPECT_GE(*moment, c.range.start) << c.name;
      EXPECT_LT(*moment, c.range.end) << c.name;
    }
  }
}

TEST(RandomMoment, MapsTheDrawOntoWholeMinutes) {
  const RandomScheduleRange range{utc(2026, 5, 4, 10, 15, 30), utc(2026, 5, 5, 10, 0, 30)};
  std::uint64_t asked = 0;
  EXPECT_EQ(randomMoment(range, FixedDraw{0, &asked}), utc(2026, 5, 4, 10, 16));
  EXPECT_EQ(asked, 1425u);
  EXPECT_EQ(randomMoment(range, FixedDraw{1424, &asked}), utc(2026, 5, 5, 10, 0));
  EXPECT_EQ(randomMomentMs(range, FixedDraw{1, &asked}),
            duration_cast<milliseconds>(utc(2026, 5, 4, 10, 17).time_since_epoch()).count());
  EXPECT_THROW((void)randomMoment(range, FixedDraw{1425, &asked}), std::out_of_range);
}

TEST(RandomMoment, SecureDrawsStayInsideAndSpread) {
  const RandomScheduleRange range{utc(2026, 5, 4, 10, 0, 1), utc(2026, 5, 4, 10, 4, 0)};
  std::set<Timestamp> seen;
  for (int i = 0; i < 400; ++i) {
    const auto moment = randomMoment(range);
    ASSERT_TRUE(moment);
    EXPECT_EQ(*moment, floor<minutes>(*moment));
    EXPECT_GE(*moment, range.start);
    EXPECT_LT(*moment, range.end);
    seen.insert(*moment);
  }
  // Three minutes offered; 400 uniform draws miss one with probability about 3 * (2/3)^400.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(LocalZone, MomentsInGapsAndOverlaps) {
  struct Case {
    const char* name;
    int y, mo, d, h, mi;
    Timestamp expected;
  };
  const Case cases[] = {
      {"winter", 2026, 1, 15, 9, 30, utc(2026, 1, 15, 8, 30)},
      {"summer", 2026, 7, 15, 9, 30, utc(2026, 7, 15, 7, 30)},
      {"skipped 02:30 moves forward by the gap", 2026, 3, 29, 2, 30, utc(2026, 3, 29, 1, 30)},
      {"doubled 02:30 is the earlier instant", 2026, 10, 25, 2, 30, utc(2026, 10, 25, 0, 30)},
      {"overflowing day", 2026, 1, 32, 0, 0, utc(2026, 1, 31, 23, 0)},
      {"overflowing month", 2026, 13, 1, 0, 0, utc(2026, 12, 31, 23, 0)},
      {"day zero", 2026, 3, 0, 12, 0, utc(2026, 2, 28, 11, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(berlin().moment(c.y, c.mo, c.d, c.h, c.mi), c.expected) << c.name;
  }
  EXPECT_EQ(berlin().wallClock(utc(2026, 3, 29, 1, 30)), (WallClock{2026, 3, 29, 3, 30, 0}));
  EXPECT_EQ(berlin().offsetAt(utc(2026, 7, 1, 0, 0)), hours{2});
}

TEST(LocalZone, SystemZoneFollowsTz) {
  {
    const testing::ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(LocalZone::system().name(), "America/New_York");
  }
  {
    const testing::ScopedTimeZone zone(":Asia/Tokyo");
    EXPECT_EQ(LocalZone::system().name(), "Asia/Tokyo");
  }
  {
    const testing::ScopedTimeZone zone("Not/AZone");
    EXPECT_NO_THROW((void)LocalZone::system().name());  // falls back to the system setting
  }
  EXPECT_THROW((void)LocalZone::named("Not/AZone"), std::runtime_error);
}

TEST(LocalDayStart, MidnightOrTheFirstMinuteShown) {
  EXPECT_EQ(localDayStart(2026, 1, 32, berlin()), utc(2026, 1, 31, 23, 0));
  EXPECT_EQ(localDayStart(2026, 12, 32, berlin()), utc(2026, 12, 31, 23, 0));
  EXPECT_EQ(localDayStart(2026, 3, 29, berlin()), utc(2026, 3, 28, 23, 0));
  EXPECT_EQ(localDayStart(2026, 3, 30, berlin()), utc(2026, 3, 29, 22, 0));
  EXPECT_EQ(localDayStart(2026, 6, 1, LocalZone::named("Pacific/Kiritimati")),
            utc(2026, 5, 31, 10, 0));  // UTC+14
  EXPECT_EQ(localDayStart(2026, 6, 1, LocalZone::named("Pacific/Pago_Pago")),
            utc(2026, 6, 1, 11, 0));  // UTC-11

  // Chile moves its clocks forward at midnight: that day starts at 01:00.
  const auto santiago = LocalZone::named("America/Santiago");
  const Timestamp start = localDayStart(2026, 9, 6, santiago);
  EXPECT_EQ(santiago.wallClock(start), (WallClock{2026, 9, 6, 1, 0, 0}));
  EXPECT_EQ(santiago.wallClock(start - minutes{1}).day, 5);
}

TEST(OtherMomentWithSameWallClock, OnlyOnFallBackNights) {
  // 25 October 2026: Berlin shows 02:00-02:59 twice (CEST, then CET).
  EXPECT_EQ(otherMomentWithSameWallClock(utc(2026, 10, 25, 0, 30), berlin()),
            utc(2026, 10, 25, 1, 30));
  EXPECT_EQ(otherMomentWithSameWallClock(utc(2026, 10, 25, 1, 30), berlin()),
            utc(2026, 10, 25, 0, 30));
  EXPECT_EQ(otherMomentWithSameWallClock(utc(2026, 10, 25, 2, 30), berlin()), std::nullopt);
  EXPECT_EQ(otherMomentWithSameWallClock(utc(2026, 6, 10, 12, 0), berlin()), std::nullopt);
  // Spring forward: 03:30 CEST exists once.
  EXPECT_EQ(otherMomentWithSameWallClock(utc(2026, 3, 29, 1, 30), berlin()), std::nullopt);
}

TEST(CustomRandomScheduleRange, DayBoundsAndClipping) {
  const auto& zone = berlin();
  const Timestamp midday = zone.moment(2026, 5, 4, 12, 0);
  const WallClock today{2026, 5, 4};

  const auto sameDay = customRandomScheduleRange(today, today, midday, zone);
  ASSERT_TRUE(sameDay);
  EXPECT_EQ(sameDay->start, midday + minutes{15});
  EXPECT_EQ(sameDay->end, zone.moment(2026, 5, 5, 0, 0));

  const auto farAhead = customRandomScheduleRange(today, WallClock{2027, 12, 31}, midday, zone);
  ASSERT_TRUE(farAhead);
  EXPECT_EQ(farAhead->end, midday + days{365});

  // Dates of the day arguments count, not their times; 31 December is followed by 1 January.
  const auto newYear = customRandomScheduleRange(WallClock{2026, 12, 31, 18, 0},
                                                 WallClock{2026, 12, 31, 9, 0}, midday, zone);
  ASSERT_TRUE(newYear);
  EXPECT_EQ(newYear->start, zone.moment(2026, 12, 31, 0, 0));
  EXPECT_EQ(newYear->end, zone.moment(2027, 1, 1, 0, 0));

  EXPECT_FALSE(
      customRandomScheduleRange(WallClock{2026, 5, 6}, WallClock{2026, 5, 5}, midday, zone));
  EXPECT_FALSE(
      customRandomScheduleRange(WallClock{2026, 5, 1}, WallClock{2026, 5, 3}, midday, zone));
  EXPECT_FALSE(
      customRandomScheduleRange(WallClock{2027, 6, 1}, WallClock{2027, 6, 2}, midday, zone));
  // Ten seconds left of today after the 15-minute lead: no whole minute, no range.
  const Timestamp late = zone.moment(2026, 5, 4, 23, 44) + seconds{50};
  EXPECT_FALSE(customRandomScheduleRange(today, today, late, zone));
}

TEST(CustomRandomScheduleRange, AcrossDaylightSavingChanges) {
  const auto& zone = berlin();
  const Timestamp now = utc(2026, 3, 1, 12, 0);
  struct Case {
    const char* name;
    WallClock day;
    Timestamp start;
    std::int64_t minutes;
  };
  const Case cases[] = {
      {"23-hour spring day", {2026, 3, 29}, utc(2026, 3, 28, 23, 0), 23 * 60},
      {"25-hour autumn day", {2026, 10, 25}, utc(2026, 10, 24, 22, 0), 25 * 60},
      {"ordinary summer day", {2026, 7, 1}, utc(2026, 6, 30, 22, 0), 24 * 60},
  };
  for (const auto& c : cases) {
    const auto range = customRandomScheduleRange(c.day, c.day, now, zone);
    ASSERT_TRUE(range) << c.name;
    EXPECT_EQ(range->start, c.start) << c.name;
    EXPECT_EQ(range->minutes(), c.minutes) << c.name;
    std::uint64_t asked = 0;
    const auto last =
        randomMoment(*range, FixedDraw{static_cast<std::uint64_t>(c.minutes - 1), &asked});
    EXPECT_EQ(zone.wallClock(*last), (WallClock{c.day.year, c.day.month, c.day.day, 23, 59, 0}))
        << c.name;
    for (int i = 0; i < 50; ++i) {
      const auto moment = randomMoment(*range);
      ASSERT_TRUE(moment);
      const WallClock shown = zone.wallClock(*moment);
      EXPECT_EQ(shown.day, c.day.day) << c.name;
      EXPECT_EQ(shown.second, 0) << c.name;
    }
  }
}

TEST(ScheduleTimeAccepted, AtLeastOneMinuteAhead) {
  const Timestamp now = utc(2026, 5, 4, 10, 0, 0, 500);
  EXPECT_TRUE(scheduleTimeAccepted(now + seconds{60}, now));
  EXPECT_FALSE(scheduleTimeAccepted(now + milliseconds{59'999}, now));
  EXPECT_TRUE(scheduleTimeAccepted(now + days{1}, now));
  EXPECT_FALSE(scheduleTimeAccepted(now - seconds{1}, now));
}

}  // namespace
}  // namespace tolvara
