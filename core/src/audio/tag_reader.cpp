#include "audio/tag_reader.h"

#include "audio/flac_tag_reader.h"
#include "audio/id3_reader.h"
#include "audio/mp4_tag_reader.h"
#include "audio/ogg_tag_reader.h"
#include "audio/riff_tag_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {
namespace {

void readContainer(ByteReader file, TagAccumulator& tags) {
  if (file.hasAt(0, "RIFF") && file.hasAt(8, "WAVE")) {
    readWavTags(file, tags);
  } else if (file.hasAt(0, "FORM") && (file.hasAt(8, "AIFF") || file.hasAt(8, "AIFC"))) {
    readAiffTags(file, tags);
  } else if (file.hasAt(4, "ftyp")) {
    readMp4Tags(file, tags);
  } else if (file.hasAt(0, "OggS")) {
    readOggTags(file, tags);
  } else {
    // MPEG audio, FLAC, or unknown data: a leading ID3v2 tag, then FLAC metadata or an ID3v1
    // trailer.
    TagAccumulator id3;
    std::int64_t audioStart = 0;
    if (file.hasAt(0, "ID3")) {
      audioStart = id3TagLength(file);
      guarded([&] { readId3v2(file, 0, id3); });
    }
    if (file.hasAt(audioStart, "fLaC")) {
      guarded([&] { readFlacMetadata(file, audioStart + 4, tags); });
      tags.fillFrom(std::move(id3));
      return;
    }
    tags.fillFrom(std::move(id3));
    guarded([&] { readId3v1(file, tags); });
  }
}

}  // namespace

AudioTagExtraction readAudioTags(ByteSpan file) noexcept {
  TagAccumulator tags;
  guarded([&] { readContainer(ByteReader(file), tags); });
  try {
    return std::move(tags).build();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace tolvara
