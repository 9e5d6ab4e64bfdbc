// A post's text written as Markdown for the blogs whose body is Markdown: the blocks that the
// post's block styles name become headings and lists, and every word is kept from being read as
// Markdown it never was.
#pragma once

#include <string>
#include <string_view>

#include "model/text_block_style.h"

namespace tolvara {

// Every text is escaped, styled or not: a document with no heading and no list is words as much
// as one with them. A heading block becomes "#" to "######" and its words, a list block "- " items
// or numbered items counted from the list's first number, with the reader's markers removed, and
// every other block a paragraph. Everywhere, what CommonMark or its GitHub extensions would read
// as structure or formatting is escaped (block markers, definitions, HTML, tables, code,
// emphasis, links, pictures, entities, bare "www." addresses), so a blog shows the words as
// written; an http(s) address stays a link to exactly itself. A paragraph's leading blanks are
// dropped (they would make code); blank lines stay as they were.
[[nodiscard]] std::string textBlocksToMarkdown(std::string_view text,
                                               const TextBlockStyles& styles);

}  // namespace tolvara
