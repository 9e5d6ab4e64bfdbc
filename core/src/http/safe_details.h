// Cleans a system failure text before it is logged, stored or shown: web addresses keep only
// their scheme, host and port, and a text that still quotes what was sent is replaced whole.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

inline constexpr std::string_view kQuotedSystemMessage =
    "The system message was left out because it quoted what was sent.";

std::string safeDetails(std::string_view text);

}  // namespace tolvara
