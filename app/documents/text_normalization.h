// The text clean-up every document reader applies to the text it extracts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

class DocumentDeadline;

// U+FB00–U+FB06 written out ("ﬁ" → "fi").
[[nodiscard]] std::string expandLigatures(std::string_view text);

// Ligatures expanded; invisible characters (soft hyphen, U+200B, U+2060, U+FEFF, and the
// C0 controls that text never carries) removed; line ends made "\n"; every run of wide spaces
// one space; lines trimmed and empty lines dropped. U+200C and U+200D are removed too, except
// inside a word of the Arabic script or an Indic script, where they change how the word is
// written (Persian "می‌خواهم", Devanagari conjuncts). `deadline`, when given, is checked as
// the text is read.
[[nodiscard]] std::string normalizeParagraph(std::string_view text,
                                             const DocumentDeadline* deadline = nullptr);

// normalizeParagraph with its line breaks turned into spaces.
[[nodiscard]] std::string singleLine(std::string_view text,
                                     const DocumentDeadline* deadline = nullptr);

// Lines joined into one with the hard wraps undone: a word broken by a hyphen before a
// lower-case letter is joined again, a soft hyphen at a line end joins without a space, and
// other lines are joined by a space.
[[nodiscard]] std::string joinWrappedLines(const std::vector<std::string>& lines);

}  // namespace tolvara
