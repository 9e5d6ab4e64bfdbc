#include "audio/video_sound_check.h"

#include <cstdint>
#include <string>

namespace tolvara {
namespace {

struct Box {
  std::string type;
  std::int64_t contentStart = 0;
  std::int64_t end = 0;
};

// Walks the boxes of [from, to) and calls `visit` for each until it returns true; answers
// whether a visit did. Sizes of 4 GiB and more end the walk.
template <typename Visit>
bool forEachBox(ByteReader bytes, std::int64_t from, std::int64_t to, Visit&& visit) {
  std::int64_t pos = from;
  while (to - pos >= 8) {
    std::int64_t size = bytes.u32be(pos);
    std::int64_t header = 8;
    if (size == 1) {
      if (to - pos < 16) return false;
      const std::uint64_t large = bytes.u64be(pos + 8);
      if (large >> 32) return false;
      size = static_cast<std::int64_t>(large);
      header = 16;
    } else if (size == 0) {
      size = to - pos;
    }
    if (size < header || pos + size > to) return false;
    if (visit(Box{bytes.ascii(pos + 4, 4), pos + header, pos + size})) return true;
    pos += size;
  }
  return false;
}

std::optional<bool> mp4HasSound(ByteReader bytes) {
  std::optional<Box> moov;
  forEachBox(bytes, 0, bytes.size(), [&](const Box& box) {
    if (box.type != "moov") return false;
    moov = box;
    return true;
  });
  if (!moov) return std::nullopt;
  const auto isSoundHandler = [&](const Box& hdlr) {
    return hdlr.type == "hdlr" && hdlr.end - hdlr.contentStart >= 12 &&
           bytes.ascii(hdlr.contentStart + 8, 4) == "soun";
  };
  const auto mdiaHasSound = [&](const Box& mdia) {
    return mdia.type == "mdia" && forEachBox(bytes, mdia.contentStart, mdia.end, isSoundHandler);
  };
  const auto trakHasSound = [&](const Box& trak) {
    return trak.type == "trak" && forEachBox(bytes, trak.contentStart, trak.end, mdiaHasSound);
  };
  return forEachBox(bytes, moov->contentStart, moov->end, trakHasSound);
}

struct VarInt {
  std::uint64_t value = 0;
  int length = 0;
};

// An EBML variable-length integer at `pos`, or none when it is invalid or runs past the data.
std::optional<VarInt> readVarInt(ByteReader bytes, std::int64_t pos) {
  if (pos < 0 || pos >= bytes.size()) return std::nullopt;
  const std::uint8_t first = bytes.at(pos);
  if (first == 0) return std::nullopt;
  int length = 1;
  while (!(first & (0x80 >> (length - 1)))) ++length;
  if (pos + length > bytes.size()) return std::nullopt;
  VarInt result{static_cast<std::uint64_t>(first & (0xFF >> length)), length};
  for (int i = 1; i < length; ++i) result.value = (result.value << 8) | bytes.at(pos + i);
  return result;
}

std::optional<bool> webmHasSound(ByteReader bytes) {
  std::int64_t id = -1;
  for (std::int64_t i = 0; i + 4 < bytes.size(); ++i) {
    if (bytes.at(i) == 0x16 && bytes.at(i + 1) == 0x54 && bytes.at(i + 2) == 0xAE &&
        bytes.at(i + 3) == 0x6B) {
      // The seek index names the track list by its id (a SeekID element, 53 AB 84): that is
      // a reference to the track list, not the track list itself.
      if (i >= 3 && bytes.at(i - 3) == 0x53 && bytes.at(i - 2) == 0xAB && bytes.at(i - 1) == 0x84) {
        continue;
      }
      id = i;
      break;
    }
  }
  if (id < 0) return std::nullopt;
  const std::optional<VarInt> size = readVarInt(bytes, id + 4);
  if (!size) return std::nullopt;
  const std::int64_t start = id + 4 + size->length;
  if (size->value > static_cast<std::uint64_t>(bytes.size() - start)) return std::nullopt;
  const std::int64_t end = start + static_cast<std::int64_t>(size->value);
  for (std::int64_t p = start; end - p >= 3; ++p) {
    if (bytes.at(p) == 0x83 && bytes.at(p + 1) == 0x81 && bytes.at(p + 2) == 0x02) return true;
    if (bytes.at(p) == 0x86 && end - p >= 4) {
      const std::optional<VarInt> codecSize = readVarInt(bytes, p + 1);
      if (codecSize && bytes.ascii(p + 1 + codecSize->length, 2) == "A_") return true;
    }
  }
  return false;
}

}  // namespace

std::optional<bool> videoHasSound(ByteSpan file) noexcept {
  const ByteReader bytes(file);
  if (bytes.size() >= 8 && bytes.hasAt(4, "ftyp")) return mp4HasSound(bytes);
  if (bytes.size() >= 4 && bytes.at(0) == 0x1A && bytes.at(1) == 0x45 && bytes.at(2) == 0xDF &&
      bytes.at(3) == 0xA3) {
    return webmHasSound(bytes);
  }
  return std::nullopt;
}

}  // namespace tolvara
