// Retry-After as delay-seconds or as an HTTP date in any of the three forms servers still
// send (IMF-fixdate, RFC 850, asctime).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "util/timestamp.h"

namespace tolvara {

// nullopt for a missing or unreadable header. A past date gives 0, but negative seconds are
// passed through as they are: clamping is the caller's decision.
std::optional<std::chrono::microseconds> parseRetryAfter(const std::optional<std::string>& header,
                                                         Timestamp now);

// The three HTTP/1.1 date forms, always UTC.
std::optional<Timestamp> parseHttpDate(std::string_view text);

}  // namespace tolvara
