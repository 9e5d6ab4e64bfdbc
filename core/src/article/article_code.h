// Code blocks in every article output: the backtick fence that cannot close early, and the
// language name cleaned down to the characters a class name or fence info may hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// A fence the code cannot close early: ``` unless the code holds a run of three or more
// backticks, then one backtick longer than its longest run.
[[nodiscard]] std::string codeFence(std::string_view code);

// Keeps only [A-Za-z0-9_+#.-] of the trimmed language, so it is safe after a fence and in a
// class attribute. Empty when nothing survives.
[[nodiscard]] std::string cleanCodeLanguage(const std::optional<std::string>& language);

}  // namespace tolvara
