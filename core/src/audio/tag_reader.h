// Reads a sound file's own tags (ID3v1, ID3v2.2 to 2.4, Vorbis comments in FLAC and Ogg, MP4
// items, RIFF INFO, AIFF) and its embedded cover from the file's bytes. Every file is taken as
// hostile: damaged or cut-off data gives fewer fields, never a failure.
#pragma once

#include "audio/audio_tag_extraction.h"
#include "audio/byte_reader.h"

namespace tolvara {

// Pure and stateless: may run on any worker thread.
[[nodiscard]] AudioTagExtraction readAudioTags(ByteSpan file) noexcept;

}  // namespace tolvara
