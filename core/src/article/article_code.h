// Code blocks in every article output: the backtick fence that cannot close early, and the
// language name cleaned down to the characters a class name or fence info may hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// Three backticks, or one more than the longest run of backticks in the code when that run
// has three or more.
[[nodiscard]] std::string codeFence(std::string_view code);

// The trimmed language without any character other than A-Z, a-z, 0-9, "_", "+", "#", "."
// and "-"; empty when the language is absent or nothing is left.
[[nodiscard]] std::string cleanCodeLanguage(const std::optional<std::string>& language);

}  // namespace tolvara
