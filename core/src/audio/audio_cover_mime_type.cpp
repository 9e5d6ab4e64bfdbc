#include "audio/audio_cover_mime_type.h"

#include <algorithm>
#include <array>

namespace tolvara {

std::optional<std::string_view> audioCoverMimeTypeOf(ByteSpan bytes) {
  static constexpr std::array<std::uint8_t, 8> kPng{137, 80, 78, 71, 13, 10, 26, 10};
  static constexpr std::array<std::uint8_t, 3> kJpeg{255, 216, 255};
  if (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin())) {
    return "image/png";
  }
  if (bytes.size() >= kJpeg.size() && std::equal(kJpeg.begin(), kJpeg.end(), bytes.begin())) {
    return "image/jpeg";
  }
  return std::nullopt;
}

}  // namespace tolvara
