// What a sound file is, read from its container headers without decoding sound: its canonical
// type, codec, length, sample rate and channels. WAV, AIFF/AIFC, FLAC, Ogg (Opus, Vorbis,
// FLAC), MP4/M4A and MP3. The media library asks it before it looks at names and magic numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/byte_reader.h"
#include "values/audio_probe_result.h"

namespace tolvara {

// Nothing when the bytes are no sound file this reader recognises (a video is not a sound
// file). `name` is used only for its extension, `mimeHint` is what the picker reported. Pure
// and bounded: every read outside the bytes sees zeros and every search has a fixed window, so
// damaged files give what could be read and never fail.
[[nodiscard]] std::optional<AudioProbe> probeAudio(
    ByteSpan bytes, const std::string& name = {},
    const std::optional<std::string>& mimeHint = std::nullopt);

}  // namespace tolvara
