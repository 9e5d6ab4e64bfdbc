#include "media_hosts/litterbox_time.h"

#include <string>

#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {

std::chrono::hours litterboxDuration(LitterboxTime time) {
  static constexpr std::array<int, 4> kHours{1, 12, 24, 72};
  return std::chrono::hours(kHours[static_cast<std::size_t>(time)]);
}

std::optional<LitterboxTime> parseLitterboxTime(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string wanted = asciiLower(trimSpace(*text));
  const auto& labels = EnumTraits<LitterboxTime>::labels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == wanted) return static_cast<LitterboxTime>(i);
  }
  return std::nullopt;
}

LitterboxTime litterboxTimeAtLeast(std::chrono::seconds duration) {
  for (const auto time : {LitterboxTime::hour1, LitterboxTime::hours12, LitterboxTime::hours24,
                          LitterboxTime::hours72}) {
    if (litterboxDuration(time) >= duration) return time;
  }
  return LitterboxTime::hours72;
}

}  // namespace tolvara
