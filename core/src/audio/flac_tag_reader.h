// Reads the metadata blocks of a FLAC stream (Vorbis comments and pictures) and the FLAC
// picture structure, which Vorbis comments also carry in Base64.
#pragma once

#include <cstdint>

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

// At most this many metadata blocks are looked at.
inline constexpr int kFlacMaxBlocks = 512;

// Walks the metadata blocks from `start` (just after "fLaC").
void readFlacMetadata(ByteReader file, std::int64_t start, TagAccumulator& tags);

// Offers the picture of one picture structure in [start, end) as a cover.
void readFlacPicture(ByteReader bytes, std::int64_t start, std::int64_t end, TagAccumulator& tags);

}  // namespace tolvara
