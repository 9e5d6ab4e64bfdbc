// The Markdown people type into chat posts (fences, code, links, bold, strike, italic, quotes)
// as the small HTML subset Matrix and Telegram show. Kaomoji and web addresses keep their
// asterisks and underscores; unmatched markers stay as typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// The HTML, or nothing when the text holds no formatting at all (then send it as plain text).
// Control characters other than tab and line breaks are left out of the HTML. With `brLineBreaks`
// lines are joined by "<br>" (Matrix), else by line feeds (Telegram).
[[nodiscard]] std::optional<std::string> chatMarkdownToHtml(std::string_view text,
                                                            bool brLineBreaks = false);

}  // namespace tolvara
