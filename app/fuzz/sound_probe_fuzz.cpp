// Sound files as users pick them, read from their container headers: the probe may not fail
// whatever the bytes and name say, its type is one of the six, and lengths are never negative.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "media/audio_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvara::ByteSpan file(data, size);
  for (const char* name : {"", "sound.mp3"}) {
    const auto probe = tolvara::probeAudio(file, name);
    if (!probe) continue;
    const std::string& mime = probe->mimeType;
    FUZZ_CHECK(mime == "audio/wav" || mime == "audio/aiff" || mime == "audio/flac" ||
               mime == "audio/ogg" || mime == "audio/mp4" || mime == "audio/mpeg");
    FUZZ_CHECK(!probe->durationMs || *probe->durationMs >= 0);
    FUZZ_CHECK(!probe->sampleRate || *probe->sampleRate >= 0);
    FUZZ_CHECK(!probe->channels || *probe->channels >= 0);
    FUZZ_CHECK(tolvara::probeAudio(file, name) == probe);
  }
  return 0;
}
