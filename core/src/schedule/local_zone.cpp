#include "schedule/local_zone.h"

#include <date/tz.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tolvara {

namespace {

using namespace std::chrono;

// Days since the epoch of a calendar date whose month and day may overflow or underflow.
date::sys_days normalisedDays(int year, int month, int day) {
  const int monthIndex = month - 1;
  const int yearShift = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
  const int normalMonth = monthIndex - yearShift * 12 + 1;
  const date::sys_days first{date::year{year + yearShift} /
                             date::month{static_cast<unsigned>(normalMonth)} / date::day{1}};
  return first + date::days{day - 1};
}

WallClock wallClockOf(date::local_seconds local) {
  const auto day = floor<date::days>(local);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<seconds> time{local - day};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

}  // namespace

Timestamp utcMidnight(int year, int month, int day) {
  return Timestamp{normalisedDays(year, month, day)};
}

WallClock utcWallClock(Timestamp instant) {
  return wallClockOf(date::local_seconds{floor<seconds>(instant).time_since_epoch()});
}

LocalZone LocalZone::system() {
  // The TZ variable first, as the C library does; date's own lookup reads only /etc/localtime.
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    try {
      return LocalZone(date::locate_zone(name));
    } catch (const std::runtime_error&) {
      // A POSIX rule string or an unknown name: fall through to the system setting.
    }
  }
  try {
    return LocalZone(date::current_zone());
  } catch (const std::runtime_error&) {
    return LocalZone(date::locate_zone("Etc/UTC"));
  }
}

LocalZone LocalZone::named(std::string_view name) {
  return LocalZone(date::locate_zone(name));
}

std::string_view LocalZone::name() const {
  return zone_->name();
}

WallClock LocalZone::wallClock(Timestamp instant) const {
  return wallClockOf(zone_->to_local(floor<seconds>(instant)));
}

Timestamp LocalZone::moment(int year, int month, int day, int hour, int minute) const {
  const date::local_seconds local{normalisedDays(year, month, day).time_since_epoch() +
                                  hours{hour} + std::chrono::minutes{minute}};
  const auto info = zone_->get_info(local);
  // For a skipped time the offset before the change moves it forward by the skip; for a time
  // shown twice the first (earlier) offset gives the earlier instant.
  const auto offset = info.first.offset;
  return Timestamp{local.time_since_epoch() - offset};
}

std::chrono::seconds LocalZone::offsetAt(Timestamp instant) const {
  return zone_->get_info(floor<seconds>(instant)).offset;
}

}  // namespace tolvara
