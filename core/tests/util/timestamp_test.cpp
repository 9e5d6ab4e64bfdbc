#include "util/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/scoped_time_zone.h"

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long long us = 0) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{us};
}

TEST(TimestampFormat, MillisecondsAlwaysMicrosecondsOnlyWhenSet) {
  struct Case {
    Timestamp time;
    const char* text;
  };
  const Case cases[] = {
      {utc(2026, 3, 1, 9, 30, 0), "2026-03-01T09:30:00.000Z"},
      {utc(2026, 3, 1, 9, 30, 0, 120000), "2026-03-01T09:30:00.120Z"},
      {utc(2026, 3, 1, 9, 30, 0, 120005), "2026-03-01T09:30:00.120005Z"},
      {utc(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTimestamp(c.time), c.text);
}

TEST(TimestampParse, ReadsTheIsoFormsWithOffsets) {
  struct Case {
    const char* text;
    Timestamp expected;
  };
  const Case cases[] = {
      {"2026-03-01T09:30:00.000Z", utc(2026, 3, 1, 9, 30, 0)},
      {"2026-03-01T10:30:00+01:00", utc(2026, 3, 1, 9, 30, 0)},
      {"2026-03-01T04:30:00-0500", utc(2026, 3, 1, 9, 30, 0)},
      {"2026-03-01 09:30:00.5z", utc(2026, 3, 1, 9, 30, 0, 500000)},
      {"20260301T093000Z", utc(2026, 3, 1, 9, 30, 0)},
      {"2026-03-01T09:30:00,123456789Z", utc(2026, 3, 1, 9, 30, 0, 123456)},
      {"2026-03-01T09:30Z", utc(2026, 3, 1, 9, 30, 0)},
  };
  for (const auto& c : cases) {
    auto parsed = parseTimestamp(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(TimestampParse, RejectsWhatIsNotIso) {
  for (const char* text : {"", "yesterday", "2026-13-01", "2026-02-30T00:00:00Z",
                           "2026-03-01T25:00", "2026-03-01T09:30:00Zjunk", "2026/03/01"}) {
    EXPECT_FALSE(parseTimestamp(text)) << text;
  }
}

TEST(TimestampParse, NoOffsetMeansLocalTime) {
  // Berlin: UTC+1 in winter, UTC+2 in summer.
  const testing::ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(parseTimestamp("2026-01-15T10:00:00"), utc(2026, 1, 15, 9, 0, 0));
  EXPECT_EQ(parseTimestamp("2026-07-15T10:00:00"), utc(2026, 7, 15, 8, 0, 0));
  EXPECT_EQ(parseTimestamp("2026-07-15"), utc(2026, 7, 14, 22, 0, 0));
}

TEST(TimestampRoundTrip, WrittenTimeReadsBackAsTheSameInstant) {
  const Timestamp t = utc(2030, 10, 27, 0, 59, 59, 1);
  EXPECT_EQ(parseTimestamp(formatTimestamp(t)), t);
}

// Counts from a server are hostile input: any of them gives a date a text can show, never an
// overflow (the sanitizer build checks that) or a date that wrapped into the past.
TEST(TimestampClamped, AnyCountGivesAShowableDate) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const std::int64_t least = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t count;
    std::string later;  // now + count seconds
    std::string epoch;  // count seconds after 1970
  };
  const std::vector<Case> cases = {
      {3600, "2026-03-05T11:00:00.000Z", "1970-01-01T01:00:00.000Z"},
      {-3600, "2026-03-05T09:00:00.000Z", "1969-12-31T23:00:00.000Z"},
      {most, "9999-12-31T23:59:59.000Z", "9999-12-31T23:59:59.000Z"},
      {least, "0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z"},
      {most / 1000, "9999-12-31T23:59:59.000Z", "9999-12-31T23:59:59.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(formatTimestamp(clampedLater(now, clampedSeconds(c.count))), c.later);
    EXPECT_EQ(formatTimestamp(fromEpochSeconds(c.count)), c.epoch);
    EXPECT_NO_THROW((void)formatTimestamp(clampedLater(now, clampedMilliseconds(c.count))));
  }
  EXPECT_EQ(clampedLater(now, clampedMilliseconds(1500)), now + std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace tolvara
