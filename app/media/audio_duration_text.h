// A sound's length as the screens show it, clock style: "0:05", "3:07", "1:02:03".
#pragma once

#include <cstdint>
#include <string>

namespace tolvara {

// Whole seconds, halves rounded away from zero; hours only when there are any.
[[nodiscard]] std::string formatAudioDuration(std::int64_t milliseconds);

}  // namespace tolvara
