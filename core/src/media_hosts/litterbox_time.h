// How long the temporary file host keeps a file: the four retentions it offers.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class LitterboxTime { hour1, hours12, hours24, hours72 };

template <>
struct EnumTraits<LitterboxTime> {
  static constexpr std::array<std::string_view, 4> names{"hour1", "hours12", "hours24", "hours72"};
  // What the settings hold and the service is sent.
  static constexpr std::array<std::string_view, 4> labels{"1h", "12h", "24h", "72h"};
};

std::chrono::hours litterboxDuration(LitterboxTime time);
// Matches the labels ("1h", "12h", ...) ignoring case and surrounding blanks.
std::optional<LitterboxTime> parseLitterboxTime(std::optional<std::string_view> text);
// The first value lasting at least `duration`; hours72 when none does.
LitterboxTime litterboxTimeAtLeast(std::chrono::seconds duration);

}  // namespace tolvara
