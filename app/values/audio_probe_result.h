// What a sound file is, as the media's reader tells it: its canonical type, codec, length, sample
// rate and channels. A plain value, so the media library below the media can hold one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvara {

struct AudioProbe {
  std::string mimeType{};              // the container's audio MIME type, empty when unknown
  std::optional<std::string> codec{};  // "pcm", "mp3", "flac", "opus", "vorbis", "aac", "alac",
                                       // "other"
  std::optional<std::int64_t> durationMs{};
  std::optional<std::int64_t> sampleRate{};
  std::optional<std::int64_t> channels{};

  bool operator==(const AudioProbe&) const = default;

  // "AudioProbe(audio/wav, pcm, 2500ms, 44100Hz, 2ch)", absent values as "null".
  [[nodiscard]] std::string toString() const;
};

using AudioProbeResult = AudioProbe;

}  // namespace tolvara
