// Reads ID3v2 tags (versions 2.2 to 2.4) and ID3v1/ID3v1.1 trailers into a tag accumulator.
#pragma once

#include <cstdint>

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

// Most a compressed frame may inflate to, and most all compressed frames of one tag may
// inflate to together; frames past either limit are skipped.
inline constexpr std::int64_t kId3MaxInflatedFrame = 16'777'216;
inline constexpr std::int64_t kId3MaxInflatedPerTag = 2 * kId3MaxInflatedFrame;

// The length of a leading ID3v2 tag (header, body and 2.4 footer), not clamped to the file;
// 0 without one.
[[nodiscard]] std::int64_t id3TagLength(ByteReader file);

// Reads the ID3v2 tag at `start`; fills only absent fields. Frames are handled one at a time
// as the walk meets them, so at most one decoded frame is held at once.
void readId3v2(ByteReader file, std::int64_t start, TagAccumulator& tags);

// Reads an ID3v1 trailer in the last 128 bytes; fills only absent fields.
void readId3v1(ByteReader file, TagAccumulator& tags);

}  // namespace tolvara
