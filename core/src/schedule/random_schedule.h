// Scheduling a post at a random whole minute: the span it is drawn from (a preset span or a range
// of calendar days), the secure draw, and the local-time helpers the schedule sheet needs around
// daylight-saving changes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "schedule/local_zone.h"
#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {

enum class RandomSchedulePreset {
  next24Hours,
  next7Days,
  next30Days,
  next90Days,
  next365Days,
  custom
};

template <>
struct EnumTraits<RandomSchedulePreset> {
  static constexpr std::array<std::string_view, 6> names{"next24Hours", "next7Days",   "next30Days",
                                                         "next90Days",  "next365Days", "custom"};
};

// nullopt for custom: there the user picks the first and last day.
std::optional<std::chrono::seconds> presetSpan(RandomSchedulePreset preset);

// Earliest moment a random schedule may draw, after now.
inline constexpr std::chrono::minutes kRandomScheduleLead{15};
// A random schedule never reaches further ahead than this.
inline constexpr std::chrono::days kRandomScheduleHorizon{365};

// Instants from start (inclusive) to end (exclusive); drawn moments are whole minutes inside.
struct RandomScheduleRange {
  Timestamp start{};
  Timestamp end{};

  bool operator==(const RandomScheduleRange&) const = default;

  // Whole minutes since the epoch: the first at or after start, the last strictly before end.
  [[nodiscard]] std::int64_t firstMinute() const;
  [[nodiscard]] std::int64_t lastMinute() const;
  // How many whole minutes the range offers (0 when none).
  [[nodiscard]] std::int64_t minutes() const;
  [[nodiscard]] Timestamp firstMoment() const;
  [[nodiscard]] Timestamp lastMoment() const;
};

// Uniform in [0, n), n > 0. Injected so tests can replay draws.
using UniformDraw = std::function<std::uint64_t(std::uint64_t n)>;
// The cryptographically secure draw the application uses.
UniformDraw secureUniformDraw();

// From 15 minutes after now to now + span, the span capped at 365 days.
[[nodiscard]] RandomScheduleRange randomScheduleRange(std::chrono::seconds span, Timestamp now);

// From the start of firstDay to the end of lastDay in the zone (only their dates count), clipped
// to 15 minutes after now and 365 days after now; nothing when no whole minute is left.
[[nodiscard]] std::optional<RandomScheduleRange> customRandomScheduleRange(
    const WallClock& firstDay, const WallClock& lastDay, Timestamp now,
    const LocalZone& zone = LocalZone::system());

// Epoch milliseconds of a uniformly drawn whole minute in the range; nullopt if the range holds
// no whole minute.
[[nodiscard]] std::optional<std::int64_t> randomMomentMs(
    const RandomScheduleRange& range, const UniformDraw& draw = secureUniformDraw());
// The same draw as an instant.
[[nodiscard]] std::optional<Timestamp> randomMoment(const RandomScheduleRange& range,
                                                    const UniformDraw& draw = secureUniformDraw());

// The first minute of a local calendar day: midnight, or the first minute the clock shows on
// that day when midnight is skipped. Month and day may overflow.
[[nodiscard]] Timestamp localDayStart(int year, int month, int day,
                                      const LocalZone& zone = LocalZone::system());

// On a night when clocks go back, the other instant showing the same wall-clock time as this one;
// nothing when the time occurs only once.
[[nodiscard]] std::optional<Timestamp> otherMomentWithSameWallClock(
    Timestamp moment, const LocalZone& zone = LocalZone::system());

// A chosen time must lie at least one minute after now.
[[nodiscard]] bool scheduleTimeAccepted(Timestamp when, Timestamp now);

}  // namespace tolvara
