// Sound and video files as users pick them: the tag reader over every container it knows and
// the video sound check. Neither may fail; every text read is valid UTF-8 (it is stored in
// JSON and shown), a cover comes with its MIME type, and a second read gives the same result.
#include <cstdint>

#include "audio/tag_reader.h"
#include "audio/video_sound_check.h"
#include "fuzz_check.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvara::ByteSpan file(data, size);

  const tolvara::AudioTagExtraction read = tolvara::readAudioTags(file);
  FUZZ_CHECK(read.cover.has_value() == read.coverMimeType.has_value());
  FUZZ_CHECK(!read.tags.coverPath && !read.tags.coverMimeType);
  try {
    // dump() refuses text that is not valid UTF-8.
    (void)read.tags.toJson().dump();
    if (read.coverMimeType) (void)tolvara::Json(*read.coverMimeType).dump();
  } catch (const tolvara::Json::type_error& error) {
    std::fprintf(stderr, "tag text is not UTF-8: %s\n", error.what());
    std::abort();
  }
  FUZZ_CHECK(tolvara::readAudioTags(file) == read);

  const std::optional<bool> sound = tolvara::videoHasSound(file);
  FUZZ_CHECK(tolvara::videoHasSound(file) == sound);
  return 0;
}
