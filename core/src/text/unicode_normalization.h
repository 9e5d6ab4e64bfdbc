// NFC normalisation (ICU), as the weighted count measures composed text.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] std::u16string normalizeNfc(std::u16string_view text);

}  // namespace tolvara
