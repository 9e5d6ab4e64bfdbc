// The structure of a GIF file read without decoding a pixel: the logical screen, and per frame
// its rectangle and stored delay. It bounds what a decode would cost before one starts.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/byte_reader.h"

namespace tolvara {

// The readers' view of a Qt byte array, valid while the array lives unchanged.
[[nodiscard]] inline ByteSpan byteSpanOf(const QByteArray& bytes) {
  return ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size()));
}

struct GifFrameRecord {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int delayHundredths = 0;  // from the graphic control block before the frame; 0 without one
};

struct GifStructure {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<GifFrameRecord> frames{};
  bool complete = false;  // the trailer was reached; false when the file ends early

  [[nodiscard]] std::int64_t screenPixels() const {
    return static_cast<std::int64_t>(screenWidth) * screenHeight;
  }
  // The screen grown to every frame's rectangle: what a decoder may allocate per frame.
  [[nodiscard]] std::int64_t canvasPixels() const;
};

// Either GIF signature at the start.
[[nodiscard]] bool isGifBytes(ByteSpan bytes);

// Nothing when the bytes are not a GIF or end before the screen descriptor. A file cut short
// keeps the frames whose image data was complete.
[[nodiscard]] std::optional<GifStructure> readGifStructure(ByteSpan bytes);

// Decoding composites every frame on the full screen, up to the last one wanted, so its cost is
// the screen's pixels times the frames decoded. Above these a GIF is refused before decoding.
// A frame is held twice while it is framed (the decoder's screen and an opaque copy), 4 bytes a
// pixel: 4096 x 4096 pixels stay near 130 MB.
inline constexpr std::int64_t kGifScreenPixelBudget = 4096 * 4096;
inline constexpr std::int64_t kGifDecodePixelBudget = 2'000'000'000;

// Whether decoding `framesToDecode` frames of this GIF stays within both budgets.
[[nodiscard]] bool gifDecodeWithinBudget(const GifStructure& gif, std::int64_t framesToDecode);

}  // namespace tolvara
