#include "http/retry_after.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "util/whitespace.h"

namespace tolvara {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

std::optional<int> number(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> monthNumber(std::string_view text) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == text) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& names, std::string_view text) {
  for (auto name : names) {
    if (name == text) return true;
  }
  return false;
}

// "08:49:37"
bool readTime(std::string_view text, int& h, int& m, int& s) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  const auto hh = number(text.substr(0, 2), 2, 2);
  const auto mm = number(text.substr(3, 2), 2, 2);
  const auto ss = number(text.substr(6, 2), 2, 2);
  if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return false;
  h = *hh;
  m = *mm;
  s = *ss;
  return true;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<Timestamp> build(int y, int mo, int d, int h, int mi, int s) {
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return Timestamp{sys_days{date}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

std::optional<Timestamp> parseHttpDate(std::string_view text) {
  const auto parts = words(text);
  int h = 0, mi = 0, s = 0;
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
  if (parts.size() == 6 && parts[0].size() == 4 && parts[0].back() == ',' &&
      oneOf(kDays, parts[0].substr(0, 3)) && parts[5] == "GMT") {
    const auto d = number(parts[1], 2, 2);
    const auto mo = monthNumber(parts[2]);
    const auto y = number(parts[3], 4, 4);
    if (d && mo && y && readTime(parts[4], h, mi, s)) return build(*y, *mo, *d, h, mi, s);
    return std::nullopt;
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
  if (parts.size() == 4 && parts[0].size() > 1 && parts[0].back() == ',' &&
      oneOf(kLongDays, parts[0].substr(0, parts[0].size() - 1)) && parts[3] == "GMT") {
    const auto date = parts[1];
    if (date.size() != 9 || date[2] != '-' || date[6] != '-') return std::nullopt;
    const auto d = number(date.substr(0, 2), 2, 2);
    const auto mo = monthNumber(date.substr(3, 3));
    auto y = number(date.substr(7, 2), 2, 2);
    if (!d || !mo || !y || !readTime(parts[2], h, mi, s)) return std::nullopt;
    // Two-digit years: the nearer century, as RFC 7231 asks for dates that look far ahead.
    *y += *y < 70 ? 2000 : 1900;
    return build(*y, *mo, *d, h, mi, s);
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  if (parts.size() == 5 && oneOf(kDays, parts[0])) {
    const auto mo = monthNumber(parts[1]);
    const auto d = number(parts[2], 1, 2);
    const auto y = number(parts[4], 4, 4);
    if (mo && d && y && readTime(parts[3], h, mi, s)) return build(*y, *mo, *d, h, mi, s);
  }
  return std::nullopt;
}

std::optional<microseconds> parseRetryAfter(const std::optional<std::string>& header,
                                            Timestamp now) {
  if (!header) return std::nullopt;
  const std::string text = trimSpace(*header);
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (!digits.empty() && digits.size() <= 12 &&
      digits.find_first_not_of("0123456789") == std::string_view::npos) {
    long long seconds = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (negative && seconds != 0) return std::nullopt;
    if (seconds > kLongestRetryAfter.count()) return std::nullopt;
    return duration_cast<microseconds>(std::chrono::seconds(seconds));
  }
  const auto date = parseHttpDate(text);
  if (!date) return std::nullopt;
  if (*date <= now) return microseconds::zero();
  const auto wait = duration_cast<microseconds>(*date - now);
  if (wait > kLongestRetryAfter) return std::nullopt;
  return wait;
}

}  // namespace tolvara
