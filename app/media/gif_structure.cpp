#include "media/gif_structure.h"

#include <algorithm>

namespace tolvara {

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImageDescriptor = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;

// The size of a colour table announced by a packed field, in bytes (0 without a table).
std::int64_t colourTableBytes(std::uint8_t packed) {
  return (packed & 0x80) ? 3LL * (1LL << ((packed & 0x07) + 1)) : 0;
}

// Skips a chain of data sub-blocks; the position after its terminator, or -1 when the data
// ends first.
std::int64_t skipSubBlocks(const ByteReader& in, std::int64_t at) {
  while (at < in.size()) {
    const std::uint8_t length = in.at(at);
    ++at;
    if (length == 0) return at;
    at += length;
  }
  return -1;
}

}  // namespace

bool isGifBytes(ByteSpan bytes) {
  const ByteReader in(bytes);
  return in.size() >= 6 && (in.hasAt(0, "GIF87a") || in.hasAt(0, "GIF89a"));
}

std::optional<GifStructure> readGifStructure(ByteSpan bytes) {
  if (!isGifBytes(bytes)) return std::nullopt;
  const ByteReader in(bytes);
  if (in.size() < 13) return std::nullopt;
  GifStructure gif;
  gif.screenWidth = static_cast<int>(in.u16le(6));
  gif.screenHeight = static_cast<int>(in.u16le(8));
  std::int64_t at = 13 + colourTableBytes(in.at(10));
  int pendingDelay = 0;
  while (at < in.size()) {
    const std::uint8_t introducer = in.at(at);
    if (introducer == kTrailer) {
      gif.complete = true;
      break;
    }
    if (introducer == kExtension) {
      const std::uint8_t label = in.at(at + 1);
      // A graphic control block: size 4, packed fields, delay, transparent index.
      if (label == kGraphicControl && in.at(at + 2) >= 4 && at + 6 < in.size()) {
        pendingDelay = static_cast<int>(in.u16le(at + 4));
      }
      at = skipSubBlocks(in, at + 2);
      if (at < 0) break;
      continue;
    }
    if (introducer != kImageDescriptor) break;  // anything else is damage: keep what was read
    if (at + 10 > in.size()) break;
    GifFrameRecord frame;
    frame.left = static_cast<int>(in.u16le(at + 1));
    frame.top = static_cast<int>(in.u16le(at + 3));
    frame.width = static_cast<int>(in.u16le(at + 5));
    frame.height = static_cast<int>(in.u16le(at + 7));
    frame.delayHundredths = pendingDelay;
    pendingDelay = 0;
    at += 10 + colourTableBytes(in.at(at + 9));
    at += 1;  // the LZW minimum code size
    if (at >= in.size()) break;
    at = skipSubBlocks(in, at);
    if (at < 0) break;
    gif.frames.push_back(frame);
  }
  return gif;
}

std::int64_t GifStructure::canvasPixels() const {
  std::int64_t width = screenWidth;
  std::int64_t height = screenHeight;
  for (const auto& frame : frames) {
    width = std::max<std::int64_t>(width, static_cast<std::int64_t>(frame.left) + frame.width);
    height = std::max<std::int64_t>(height, static_cast<std::int64_t>(frame.top) + frame.height);
  }
  return width * height;
}

bool gifDecodeWithinBudget(const GifStructure& gif, std::int64_t framesToDecode) {
  const std::int64_t pixels = gif.canvasPixels();
  if (pixels <= 0 || pixels > kGifScreenPixelBudget) return false;
  return framesToDecode <= kGifDecodePixelBudget / pixels;
}

}  // namespace tolvara
