// What reading a sound file's own tags gives: its track details and its embedded cover.
#pragma once

#include <optional>
#include <string>

#include "audio/byte_reader.h"
#include "model/audio_tags.h"

namespace tolvara {

struct AudioTagExtraction {
  AudioTags tags;  // cover path and cover type are never set by a read
  std::optional<Bytes> cover;
  std::optional<std::string> coverMimeType;  // present exactly when `cover` is

  [[nodiscard]] bool isEmpty() const;
  bool operator==(const AudioTagExtraction&) const = default;
};

}  // namespace tolvara
