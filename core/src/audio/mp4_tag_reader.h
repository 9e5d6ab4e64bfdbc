// Reads the iTunes-style item list ("moov"/"udta"/"meta"/"ilst") of an MP4 or M4A file into a
// tag accumulator. Box sizes are never trusted: every box is clamped to its parent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

struct Mp4Box {
  std::string type;
  std::int64_t contentStart = 0;
  std::int64_t end = 0;
};

// The box at `pos`, its end clamped to `parentEnd`; none when its size is below its header.
[[nodiscard]] std::optional<Mp4Box> mp4BoxAt(ByteReader bytes, std::int64_t pos,
                                             std::int64_t parentEnd);
// The first box of `type` among the boxes in [start, end).
[[nodiscard]] std::optional<Mp4Box> findMp4Box(ByteReader bytes, std::int64_t start,
                                               std::int64_t end, std::string_view type);

void readMp4Tags(ByteReader file, TagAccumulator& tags);

}  // namespace tolvara
