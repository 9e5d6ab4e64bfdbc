// What a sound file is, read from its bytes with the FFmpeg libraries: its type, codec and
// length. The media library asks it before it looks at names and magic numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/byte_reader.h"

namespace tolvara {

struct AudioProbeResult {
  std::string mimeType{};  // canonical: "audio/mpeg", "audio/mp4", "audio/wav", ...
  std::optional<std::string> codec{};
  std::optional<std::int64_t> durationMs{};
};

// Nothing when the bytes are no sound format we handle (a video is not a sound file). Reads
// only what the demuxer needs from the span, so a mapped file stays mostly unread. Pure: may
// run on any worker thread.
[[nodiscard]] std::optional<AudioProbeResult> probeAudio(ByteSpan bytes);

}  // namespace tolvara
