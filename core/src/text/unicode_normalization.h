// NFC normalisation (ICU), as the weighted count measures composed text.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] std::u16string normalizeNfc(std::u16string_view text);
// The same for a text the caller gives away: composed text (the usual case) is handed back
// without a copy.
[[nodiscard]] std::u16string normalizeNfc(std::u16string&& text);

// Whether the text is already composed (NFC).
[[nodiscard]] bool isNfc(std::u16string_view text);
// Whether no composition or reordering ever reaches back over `c`: any text followed by a text
// that starts with `c` normalises as the two apart.
[[nodiscard]] bool nfcBoundaryBefore(char32_t c);

}  // namespace tolvara
