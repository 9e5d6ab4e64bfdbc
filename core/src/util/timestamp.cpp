#include "util/timestamp.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

namespace tolvara {

namespace {

using namespace std::chrono;

struct Cursor {
  std::string_view text;
  size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // Reads exactly `count` digits.
  std::optional<int> digits(size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
  }
  bool digitNext() const { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }
};

}  // namespace

std::string formatTimestamp(Timestamp time) {
  const auto day = floor<days>(time);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<microseconds> tod{time - day};
  const int year = static_cast<int>(ymd.year());
  const auto micros = tod.subseconds().count();
  std::string out;
  if (year >= 0 && year <= 9999) {
    out = fmt::format("{:04d}", year);
  } else {
    out = fmt::format("{}{:06d}", year < 0 ? '-' : '+', year < 0 ? -year : year);
  }
  out +=
      fmt::format("-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), tod.hours().count(), tod.minutes().count(),
                  tod.seconds().count(), micros / 1000);
  if (micros % 1000 != 0) out += fmt::format("{:03d}", micros % 1000);
  out += 'Z';
  return out;
}

Timestamp fromLocalCivil(int year, unsigned month, unsigned day, int hour, int minute, int second,
                         microseconds fraction) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_mday = static_cast<int>(day);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  return Timestamp{duration_cast<microseconds>(std::chrono::seconds{seconds})} + fraction;
}

std::optional<Timestamp> parseTimestamp(std::string_view text) {
  Cursor in{text};
  // Year: four digits, or a sign and six digits.
  int year = 0;
  if (in.peek() == '+' || in.peek() == '-') {
    const bool negative = in.peek() == '-';
    ++in.pos;
    auto y = in.digits(6);
    if (!y) return std::nullopt;
    year = negative ? -*y : *y;
  } else {
    auto y = in.digits(4);
    if (!y) return std::nullopt;
    year = *y;
  }
  const bool extended = in.take('-');
  auto month = in.digits(2);
  if (!month) return std::nullopt;
  if (extended && !in.take('-')) return std::nullopt;
  auto day = in.digits(2);
  if (!day) return std::nullopt;
  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(*month)},
                                 date::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok()) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  microseconds fraction{0};
  bool hasOffset = false;
  minutes offset{0};
  if (!in.atEnd()) {
    if (!(in.take('T') || in.take('t') || in.take(' '))) return std::nullopt;
    auto h = in.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    const bool colon = in.take(':');
    if (colon || in.digitNext()) {
      auto m = in.digits(2);
      if (!m) return std::nullopt;
      minute = *m;
      const bool colon2 = in.take(':');
      if (colon2 || in.digitNext()) {
        auto s = in.digits(2);
        if (!s) return std::nullopt;
        second = *s;
        if (in.take('.') || in.take(',')) {
          if (!in.digitNext()) return std::nullopt;
          long long micro = 0;
          int count = 0;
          while (in.digitNext()) {
            if (count < 6) micro = micro * 10 + (in.peek() - '0');
            ++count;
            ++in.pos;
          }
          for (int i = count; i < 6; ++i) micro *= 10;
          fraction = microseconds{micro};
        }
      }
    }
    if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
    if (in.take('Z') || in.take('z')) {
      hasOffset = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int sign = in.peek() == '-' ? -1 : 1;
      ++in.pos;
      auto oh = in.digits(2);
      if (!oh) return std::nullopt;
      int om = 0;
      if (!in.atEnd()) {
        in.take(':');
        auto m = in.digits(2);
        if (!m) return std::nullopt;
        om = *m;
      }
      hasOffset = true;
      offset = minutes{sign * (*oh * 60 + om)};
    }
    if (!in.atEnd()) return std::nullopt;
  }

  if (!hasOffset) {
    return fromLocalCivil(year, static_cast<unsigned>(*month), static_cast<unsigned>(*day), hour,
                          minute, second, fraction);
  }
  const Timestamp utc =
      Timestamp{date::sys_days{ymd}} + hours{hour} + minutes{minute} + seconds{second} + fraction;
  return utc - offset;
}

namespace {

// Years 1 to 9999: every instant a date text can show. A server's count is held inside them.
constexpr std::int64_t kEarliestSecond = -62135596800;
constexpr std::int64_t kLatestSecond = 253402300799;
constexpr std::int64_t kLongestSpan = kLatestSecond - kEarliestSecond;

}  // namespace

std::chrono::microseconds clampedMilliseconds(std::int64_t milliseconds) {
  return std::chrono::microseconds(
      std::clamp(milliseconds, -kLongestSpan * 1000, kLongestSpan * 1000) * 1000);
}

std::chrono::microseconds clampedSeconds(std::int64_t seconds) {
  return std::chrono::microseconds(std::clamp(seconds, -kLongestSpan, kLongestSpan) * 1000000);
}

Timestamp clampedLater(Timestamp from, std::chrono::microseconds duration) {
  const std::int64_t start = from.time_since_epoch().count();
  const std::int64_t step = duration.count();
  std::int64_t sum = 0;
  if (__builtin_add_overflow(start, step, &sum)) {
    sum = step > 0 ? std::numeric_limits<std::int64_t>::max()
                   : std::numeric_limits<std::int64_t>::min();
  }
  return Timestamp(std::chrono::microseconds(
      std::clamp(sum, kEarliestSecond * 1000000, kLatestSecond * 1000000)));
}

Timestamp fromEpochSeconds(std::int64_t seconds) {
  return Timestamp(
      std::chrono::microseconds(std::clamp(seconds, kEarliestSecond, kLatestSecond) * 1000000));
}

}  // namespace tolvara
