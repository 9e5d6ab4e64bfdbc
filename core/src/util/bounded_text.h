// Texts from outside (server answers, error details) cut to a length that is safe to keep in a
// post's result, an account's warning or a log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvara {

// How much of an outside text is kept, in UTF-16 code units.
inline constexpr std::size_t kKeptTextUnits = 600;

// The first `count` UTF-16 code units of UTF-8 text, never splitting a surrogate pair; `cut`
// tells whether anything was left out.
std::string firstUtf16Units(std::string_view text, std::size_t count, bool* cut = nullptr);

// The first `count` UTF-16 code units, with "…" appended when anything was cut.
std::string boundedText(std::string_view text, std::size_t count = kKeptTextUnits);

}  // namespace tolvara
