#include "media/audio_duration_text.h"

#include <cstdio>

namespace tolvara {

std::string formatAudioDuration(std::int64_t milliseconds) {
  // A negative length only comes from a broken probe; it reads as nothing played.
  const std::int64_t ms = milliseconds < 0 ? 0 : milliseconds;
  const std::int64_t total = (ms + 500) / 1000;
  const std::int64_t hours = total / 3600;
  const std::int64_t minutes = (total % 3600) / 60;
  const std::int64_t seconds = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds));
  }
  return text;
}

}  // namespace tolvara
