// A count with its noun in the right number: "1 post", "3 posts", "0 posts".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvara {

[[nodiscard]] std::string countedNoun(std::int64_t count, std::string_view one,
                                      std::string_view many);

}  // namespace tolvara
