// Every trim in the core uses this set, so "blank" means the same everywhere (U+0009–000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000–200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF).
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

bool isTrimmedSpace(char32_t c);
// ECMAScript's \s: the trim set without U+0085.
bool isEcmaScriptSpace(char32_t c);

// UTF-8 in, UTF-8 out; only whole code points at either end are removed.
std::string trimSpace(std::string_view text);
std::string trimSpaceStart(std::string_view text);
std::string trimSpaceEnd(std::string_view text);

// True when the text is empty after trimming.
bool isBlank(std::string_view text);

}  // namespace tolvara
