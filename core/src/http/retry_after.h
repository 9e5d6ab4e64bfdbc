// Reads a Retry-After header: a whole number of seconds, or an HTTP date (IMF-fixdate, the
// obsolete RFC 850 form or the asctime form) measured from now.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "util/timestamp.h"

namespace tolvara {

// Nothing for an absent or unreadable header; a date in the past gives zero; a negative number
// of seconds gives a negative wait.
std::optional<std::chrono::microseconds> parseRetryAfter(const std::optional<std::string>& header,
                                                         Timestamp now);

// The three HTTP/1.1 date forms, always UTC.
std::optional<Timestamp> parseHttpDate(std::string_view text);

}  // namespace tolvara
