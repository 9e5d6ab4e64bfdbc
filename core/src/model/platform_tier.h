// How an account reaches its network: by open API, by the user's own developer keys, by hand-off,
// or through a web session.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class PlatformTier { openApi, byokApi, handoff, webSession };

template <>
struct EnumTraits<PlatformTier> {
  static constexpr std::array<std::string_view, 4> names{"openApi", "byokApi", "handoff",
                                                         "webSession"};
  static constexpr std::array<std::string_view, 4> labels{
      "Open API", "Your own API keys", "Hand-off (share sheet)", "Web session (experimental)"};
};

// Every tier but hand-off posts without the user finishing the post by hand.
constexpr bool isAutomatic(PlatformTier tier) {
  return tier != PlatformTier::handoff;
}

}  // namespace tolvara
