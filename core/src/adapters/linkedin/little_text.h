// LinkedIn's commentary format ("little text"): characters it reads as markup get a backslash,
// hashtags stay hashtags so that LinkedIn still links them.
#pragma once

#include <string>
#include <string_view>

namespace tolvara {

struct LittleText {
  [[nodiscard]] static std::string escape(std::string_view text);
  [[nodiscard]] static bool isReserved(char c);
};

}  // namespace tolvara
