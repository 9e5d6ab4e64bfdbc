// Fitting a variant's title to a network's title limit: cutting between grapheme clusters to a
// number of UTF-16 code units, and numbering the titles of a series of posts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/text_rules.h"

namespace tolvara {

// Longest prefix of at most `limit` UTF-16 units that ends between grapheme clusters.
[[nodiscard]] std::string cutToUtf16Units(std::string_view text, std::ptrdiff_t limit);

// The first sentence of a line (the whole line when it holds one), trimmed: a title made from a
// paragraph that opens a text is its opening sentence, not the paragraph.
[[nodiscard]] std::string firstSentence(std::string_view line);

// The text when it has at most `limit` UTF-16 units; otherwise cut so that it and a closing "…"
// fit, at the last space within that room (between grapheme clusters when a single word is
// longer), trailing spaces removed.
[[nodiscard]] std::string cutTitleAtWord(std::string_view text, std::ptrdiff_t limit);

// The title followed by " (index + 1/total)"; when that is longer than the rules' title limit,
// the title is cut, trimmed at its end and followed by "…" so that it and the label fit.
[[nodiscard]] std::string numberedTitle(std::string_view title, size_t index, size_t total,
                                        const TextRules& rules);

}  // namespace tolvara
