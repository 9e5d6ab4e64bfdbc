#include "util/number_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tolvara {

std::string shortestDoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form: d[.ddd]e±x.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point after the first n digits

  std::string out = value < 0 ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? "+" : "-";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string fixedDecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return shortestDoubleText(value);
  // Correctly rounded digits with ties to even; only an exact tie needs to go the other way. A
  // tie shows as a 5 followed by nothing but zeros in the expansion a little further out.
  std::string rounded = fmt::format("{:.{}f}", value, decimals);
  const std::string longer = fmt::format("{:.{}f}", value, decimals + 30);
  const auto point = longer.find('.');
  const std::string_view tail =
      std::string_view(longer).substr(point + 1 + static_cast<std::size_t>(decimals));
  const bool tie = tail.front() == '5' && tail.find_first_not_of('0', 1) == std::string_view::npos;
  if (!tie) return rounded;
  // Away from zero: truncate, then add one unit in the last place.
  std::string digits = longer.substr(0, point + 1 + static_cast<std::size_t>(decimals));
  if (decimals == 0) digits.pop_back();  // the point
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    char& c = digits[static_cast<std::size_t>(i)];
    if (c == '.') continue;
    if (c == '-') break;
    if (c == '9') {
      c = '0';
      continue;
    }
    ++c;
    return digits;
  }
  digits.insert(static_cast<std::size_t>(i + 1), 1, '1');
  return digits;
}

}  // namespace tolvara
