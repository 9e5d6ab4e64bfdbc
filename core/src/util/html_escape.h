// HTML escaping for every text and address the core writes into markup: blog bodies, article
// renderers and hand-off HTML all escape through this one function.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

// Escapes & < > " ' so the result is safe in text and in quoted attributes alike; line feeds
// pass through.
[[nodiscard]] std::string escapeHtml(std::string_view text);

}  // namespace tolvara
