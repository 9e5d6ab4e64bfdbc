// A time zone seen as wall clocks: which local date and time an instant shows, and which instant
// a local date and time means. The schedule sheet works in the user's zone around daylight-saving
// changes with it.
#pragma once

#include <chrono>
#include <string_view>

#include "util/timestamp.h"

namespace date {
class time_zone;
}

namespace tolvara {

// Local calendar date and clock time.
struct WallClock {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const WallClock&) const = default;
};

// Midnight UTC of a calendar date whose month and day may overflow or underflow (day 32 of
// January is 1 February, month 13 is January of the next year).
[[nodiscard]] Timestamp utcMidnight(int year, int month, int day);
// The UTC calendar date and clock time of an instant.
[[nodiscard]] WallClock utcWallClock(Timestamp instant);

class LocalZone {
 public:
  // The operating system's zone: the TZ variable when it names a zone, else the system setting,
  // else UTC.
  static LocalZone system();
  // A zone of the time-zone database by name ("Europe/Berlin"); throws std::runtime_error for an
  // unknown name.
  static LocalZone named(std::string_view name);

  [[nodiscard]] std::string_view name() const;

  // The wall clock the instant shows (seconds and below of the instant dropped).
  [[nodiscard]] WallClock wallClock(Timestamp instant) const;

  // Local wall-clock time to instant; month and day may overflow (January 32 = February 1).
  // DST gaps shift forward by the gap (02:30 in a 02:00->03:00 jump is 03:30); in the repeated
  // hour of a fall-back the earlier instant wins.
  [[nodiscard]] Timestamp moment(int year, int month, int day, int hour, int minute) const;

  // The zone's offset from UTC at the instant.
  [[nodiscard]] std::chrono::seconds offsetAt(Timestamp instant) const;

 private:
  explicit LocalZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_;
};

}  // namespace tolvara
