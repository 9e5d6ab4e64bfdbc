// Reads the comment header of the first logical stream of an Ogg file (Vorbis, Opus or
// Ogg FLAC) into a tag accumulator; audio pages are never read.
#pragma once

#include <vector>

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

void readOggTags(ByteReader file, TagAccumulator& tags);

// The header and comment packets of the first stream, glued back together from their pages. A packet truncated by the end of the data is returned partial, not dropped.
[[nodiscard]] std::vector<Bytes> oggFirstPackets(ByteReader file);

}  // namespace tolvara
