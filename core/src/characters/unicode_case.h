// Full Unicode lower-casing (root locale), as search fields compare typed words.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] std::string lowerCase(std::string_view utf8);

}  // namespace tolvara
