// Run every library or OS error text through this before it is logged, stored or shown: URLs
// are cut to scheme, host and port, and a text that echoes the request is replaced whole,
// because either may carry a token.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

inline constexpr std::string_view kQuotedSystemMessage =
    "The system message was left out because it quoted what was sent.";

std::string safeDetails(std::string_view text);

}  // namespace tolvara
