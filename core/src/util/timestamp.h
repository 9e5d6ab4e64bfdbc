// Points in time as the core holds them (microsecond instants) and their one text form.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// UTC ISO-8601 with a trailing "Z": milliseconds always, microseconds only when not zero,
// e.g. "2026-03-01T09:30:00.000Z".
std::string formatTimestamp(Timestamp time);

// Reads any ISO-8601 date or date-time (extended or basic form, "T", "t" or a space between
// date and time, "," or "." before the fraction, "Z" or a numeric offset). A text without an
// offset is a local time. Answers nothing for anything else.
std::optional<Timestamp> parseTimestamp(std::string_view text);

// A civil date-time read as local time in the process's zone (the TZ variable honoured).
Timestamp fromLocalCivil(int year, unsigned month, unsigned day, int hour, int minute, int second,
                         std::chrono::microseconds fraction = {});

// Counts a server gave (a lifetime, a wait, an epoch time), turned into time without overflow:
// instants are held within the years 1 to 9999 (all a date text shows) and spans within their
// width, so a hostile number can make a date far away but never wraps around into the past.
[[nodiscard]] std::chrono::microseconds clampedSeconds(std::int64_t seconds);
[[nodiscard]] std::chrono::microseconds clampedMilliseconds(std::int64_t milliseconds);
// `from` plus `duration`, held within the years 1 to 9999.
[[nodiscard]] Timestamp clampedLater(Timestamp from, std::chrono::microseconds duration);
// The instant `seconds` after 1970-01-01 UTC, clamped the same way.
[[nodiscard]] Timestamp fromEpochSeconds(std::int64_t seconds);

}  // namespace tolvara
