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

  // The instant a wall-clock time means. Month and day may overflow (day 32 of January is
  // 1 February). A time skipped by a change to summer time is moved forward by the length of the
  // skip (02:30 on a night that jumps from 02:00 to 03:00 gives 03:30); a time shown twice when
  // clocks go back gives the earlier of the two instants.
  [[nodiscard]] Timestamp moment(int year, int month, int day, int hour, int minute) const;

  // The zone's offset from UTC at the instant.
  [[nodiscard]] std::chrono::seconds offsetAt(Timestamp instant) const;

 private:
  explicit LocalZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_;
};

}  // namespace tolvara
