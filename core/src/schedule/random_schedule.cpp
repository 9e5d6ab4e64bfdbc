#include "schedule/random_schedule.h"

#include <algorithm>
#include <stdexcept>

#include "util/secure_random.h"

namespace tolvara {

namespace {

using namespace std::chrono;

// Whole minutes since the epoch, rounded down (also before 1970).
std::int64_t floorMinutes(Timestamp t) {
  return floor<minutes>(t).time_since_epoch().count();
}

std::int64_t ceilMinutes(Timestamp t) {
  return ceil<minutes>(t).time_since_epoch().count();
}

Timestamp atMinute(std::int64_t minute) {
  return Timestamp{minutes{minute}};
}

int dateKey(int year, int month, int day) {
  return year * 10'000 + month * 100 + day;
}

}  // namespace

std::optional<seconds> presetSpan(RandomSchedulePreset preset) {
  switch (preset) {
    case RandomSchedulePreset::next24Hours:
      return hours{24};
    case RandomSchedulePreset::next7Days:
      return days{7};
    case RandomSchedulePreset::next30Days:
      return days{30};
    case RandomSchedulePreset::next90Days:
      return days{90};
    case RandomSchedulePreset::next365Days:
      return days{365};
    case RandomSchedulePreset::custom:
      return std::nullopt;
  }
  return std::nullopt;
}

// Computed on the full microsecond instant, so that a start with a sub-millisecond part is never
// rounded down to a minute before it.
std::int64_t RandomScheduleRange::firstMinute() const {
  return ceilMinutes(start);
}

std::int64_t RandomScheduleRange::lastMinute() const {
  return floorMinutes(end - microseconds{1});
}

std::int64_t RandomScheduleRange::minutes() const {
  return std::max<std::int64_t>(0, lastMinute() - firstMinute() + 1);
}

Timestamp RandomScheduleRange::firstMoment() const {
  return atMinute(firstMinute());
}

Timestamp RandomScheduleRange::lastMoment() const {
  return atMinute(lastMinute());
}

UniformDraw secureUniformDraw() {
  return [](std::uint64_t n) { return secureRandomBelow(n); };
}

RandomScheduleRange randomScheduleRange(seconds span, Timestamp now) {
  const seconds capped = std::min<seconds>(span, kRandomScheduleHorizon);
  return {now + kRandomScheduleLead, now + capped};
}

std::optional<RandomScheduleRange> customRandomScheduleRange(const WallClock& firstDay,
                                                             const WallClock& lastDay,
                                                             Timestamp now, const LocalZone& zone) {
  const Timestamp dayStart = localDayStart(firstDay.year, firstDay.month, firstDay.day, zone);
  const Timestamp dayEnd = localDayStart(lastDay.year, lastDay.month, lastDay.day + 1, zone);
  const Timestamp earliest = now + kRandomScheduleLead;
  const Timestamp latest = now + kRandomScheduleHorizon;
  const RandomScheduleRange range{std::max(dayStart, earliest), std::min(dayEnd, latest)};
  if (range.minutes() == 0) return std::nullopt;
  return range;
}

std::optional<std::int64_t> randomMomentMs(const RandomScheduleRange& range,
                                           const UniformDraw& draw) {
  const auto moment = randomMoment(range, draw);
  if (!moment) return std::nullopt;
  return floor<milliseconds>(*moment).time_since_epoch().count();
}

std::optional<Timestamp> randomMoment(const RandomScheduleRange& range, const UniformDraw& draw) {
  const std::int64_t count = range.minutes();
  if (count == 0) return std::nullopt;
  const std::uint64_t k = draw(static_cast<std::uint64_t>(count));
  // A draw outside 0..n-1 is the source's fault; it must not place the post outside the range.
  if (k >= static_cast<std::uint64_t>(count)) {
    throw std::out_of_range("the random source drew a value outside the range");
  }
  return atMinute(range.firstMinute() + static_cast<std::int64_t>(k));
}

Timestamp localDayStart(int year, int month, int day, const LocalZone& zone) {
  // The date is normalised on the UTC calendar; then the first minute within 15 hours either side
  // of its UTC midnight whose local date is that day or later is the day's start.
  const Timestamp midnight = utcMidnight(year, month, day);
  const WallClock target = utcWallClock(midnight);
  const int targetKey = dateKey(target.year, target.month, target.day);
  const std::int64_t midnightMinute = floorMinutes(midnight);
  constexpr std::int64_t kWindow = 900;
  for (std::int64_t m = midnightMinute - kWindow; m <= midnightMinute + kWindow; ++m) {
    const WallClock local = zone.wallClock(atMinute(m));
    if (dateKey(local.year, local.month, local.day) >= targetKey) return atMinute(m);
  }
  return midnight;
}

std::optional<Timestamp> otherMomentWithSameWallClock(Timestamp moment, const LocalZone& zone) {
  const seconds here = zone.offsetAt(moment);
  const seconds dayBefore = zone.offsetAt(moment - days{1});
  const seconds dayAfter = zone.offsetAt(moment + days{1});
  for (const seconds other : {dayBefore, dayAfter}) {
    if (other == here) continue;
    const Timestamp candidate = moment + here - other;
    if (zone.offsetAt(candidate) == other) return candidate;
  }
  return std::nullopt;
}

bool scheduleTimeAccepted(Timestamp when, Timestamp now) {
  return when >= now + seconds{60};
}

}  // namespace tolvara
