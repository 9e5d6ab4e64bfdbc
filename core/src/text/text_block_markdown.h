// A post's text written as Markdown for the blogs whose body is Markdown: the blocks that the
// post's block styles name become headings and lists, and every other line is kept from being
// read as Markdown structure it never had.
#pragma once

#include <string>
#include <string_view>

#include "model/text_block_style.h"

namespace tolvara {

// Without styles the text is returned unchanged: it is then the user's own Markdown. With
// styles, a heading block becomes "#" to "######" and its words, a list block "- " items or
// numbered items counted from the list's first number, with the reader's markers removed; in
// every other block a line that Markdown would start a heading, list, quote, rule or code
// fence with is escaped, and blank lines stay as they were.
[[nodiscard]] std::string textBlocksToMarkdown(std::string_view text,
                                               const TextBlockStyles& styles);

}  // namespace tolvara
