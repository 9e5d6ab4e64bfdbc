// Retry-After as delay-seconds or as an HTTP date in any of the three forms servers still
// send (IMF-fixdate, RFC 850, asctime).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "util/timestamp.h"

namespace tolvara {

// The longest wait a Retry-After may ask for. Servers ask for seconds or minutes; a daily quota
// resets within a day. Anything longer is a mistake or hostile, and obeying it would hold a post
// for years, so it is ignored like an unreadable header.
inline constexpr std::chrono::seconds kLongestRetryAfter{24 * 60 * 60};

// nullopt for a missing or unreadable header, negative seconds, and a wait (seconds or date)
// beyond kLongestRetryAfter. A past date gives 0.
std::optional<std::chrono::microseconds> parseRetryAfter(const std::optional<std::string>& header,
                                                         Timestamp now);

// The three HTTP/1.1 date forms, always UTC.
std::optional<Timestamp> parseHttpDate(std::string_view text);

}  // namespace tolvara
