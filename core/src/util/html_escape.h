// HTML escaping for every text and address the core writes into markup: blog bodies, article
// renderers and hand-off HTML all escape through this one function.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

// Replaces "&", "<", ">", the double quote and the apostrophe by "&amp;", "&lt;", "&gt;",
// "&quot;" and "&#39;"; everything else, line feeds included, passes unchanged.
[[nodiscard]] std::string escapeHtml(std::string_view text);

}  // namespace tolvara
