// Joining a list of texts with a separator between neighbours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvara {

// The parts in order with `separator` between each two; empty for no parts.
[[nodiscard]] std::string joined(const std::vector<std::string>& parts, std::string_view separator);
// The parts as a sentence lists them: "a", "a and b", "a, b and c"; empty for no parts.
[[nodiscard]] std::string joinedWithAnd(const std::vector<std::string>& parts);

}  // namespace tolvara
