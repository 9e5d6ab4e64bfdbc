// NFC normalisation (ICU), as the weighted count measures composed text.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] std::u16string normalizeNfc(std::u16string_view text);
// The same for a text the caller gives away: composed text (the usual case) is handed back
// without a copy.
[[nodiscard]] std::u16string normalizeNfc(std::u16string&& text);

}  // namespace tolvara
