// Reads the tags of chunked sound files: WAV (an "id3 " chunk and a "LIST"/"INFO" list) and
// AIFF (an "ID3 " chunk and the NAME, AUTH and ANNO chunks). The ID3 chunk wins over the
// native chunks whatever their order.
#pragma once

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

void readWavTags(ByteReader file, TagAccumulator& tags);
void readAiffTags(ByteReader file, TagAccumulator& tags);

// Reads the sub-chunks of a RIFF "INFO" list (the bytes after "INFO").
void readRiffInfo(ByteReader list, TagAccumulator& tags);

}  // namespace tolvara
