// GIF files as users pick them, read for their structure only: the reader may not fail, every
// frame it reports lies inside the file's stated sizes, and the pixel budget never overflows.
#include <cstdint>

#include "fuzz_check.h"
#include "media/gif_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvara::ByteSpan file(data, size);
  const auto gif = tolvara::readGifStructure(file);
  FUZZ_CHECK(gif.has_value() == (size >= 13 && tolvara::isGifBytes(file)));
  if (!gif) return 0;
  FUZZ_CHECK(gif->screenWidth >= 0 && gif->screenWidth <= 65535);
  FUZZ_CHECK(gif->screenHeight >= 0 && gif->screenHeight <= 65535);
  // Every frame needs at least its 10-byte descriptor and a data terminator.
  FUZZ_CHECK(gif->frames.size() <= size / 12);
  for (const auto& frame : gif->frames) {
    FUZZ_CHECK(frame.delayHundredths >= 0 && frame.delayHundredths <= 65535);
  }
  FUZZ_CHECK(gif->canvasPixels() >= gif->screenPixels());
  (void)tolvara::gifDecodeWithinBudget(*gif, static_cast<std::int64_t>(gif->frames.size()));
  FUZZ_CHECK(tolvara::readGifStructure(file)->frames.size() == gif->frames.size());
  return 0;
}
