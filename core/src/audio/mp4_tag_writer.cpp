#include "audio/mp4_tag_writer.h"

#include <limits>
#include <string>
#include <vector>

#include "audio/audio_cover_mime_type.h"
#include "audio/audio_format_error.h"
#include "audio/byte_joiner.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

struct BoxSpan {
  std::string type;
  std::int64_t start = 0;
  std::int64_t contentStart = 0;
  std::int64_t end = 0;
};

// The boxes in [start, end); refuses a box that is cut off or does not fit.
std::vector<BoxSpan> children(ByteReader bytes, std::int64_t start, std::int64_t end) {
  std::vector<BoxSpan> boxes;
  std::int64_t pos = start;
  while (end - pos >= 8) {
    std::uint64_t size = bytes.u32be(pos);
    std::int64_t header = 8;
    if (size == 1) {
      if (end - pos < 16) throw AudioFormatError("Cut-off box");
      size = bytes.u64be(pos + 8);
      header = 16;
    } else if (size == 0) {
      size = static_cast<std::uint64_t>(end - pos);
    }
    if (size < static_cast<std::uint64_t>(header) || size > static_cast<std::uint64_t>(end - pos)) {
      throw AudioFormatError("Bad box size");
    }
    const std::int64_t boxEnd = pos + static_cast<std::int64_t>(size);
    boxes.push_back({bytes.ascii(pos + 4, 4), pos, pos + header, boxEnd});
    pos = boxEnd;
  }
  return boxes;
}

void appendU32(Bytes& out, std::uint64_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

// Copies a box unchanged, except that a size of 0 ("up to the end of the parent") is written out:
// a box placed after it would otherwise be swallowed by it.
void appendBox(Bytes& out, ByteReader bytes, const BoxSpan& span) {
  const ByteSpan whole = bytes.slice(span.start, span.end).data();
  const std::size_t at = out.size();
  out.insert(out.end(), whole.begin(), whole.end());
  if (bytes.u32be(span.start) != 0) return;
  const std::uint64_t size = whole.size();
  if (size > std::numeric_limits<std::uint32_t>::max()) throw AudioFormatError("Bad box size");
  for (std::size_t i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>((size >> (24 - 8 * i)) & 0xFF);
  }
}

void appendU16(Bytes& out, std::int64_t value) {
  // The atom has 16 bits: out-of-range track/disc numbers wrap rather than fail.
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Bytes box(std::string_view type, ByteSpan content) {
  const std::uint64_t size = content.size() + 8;
  if (size > std::numeric_limits<std::uint32_t>::max()) throw AudioFormatError("Bad box size");
  Bytes out;
  out.reserve(static_cast<std::size_t>(size));
  appendU32(out, size);
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes item(std::string_view type, std::uint32_t typeCode, ByteSpan value) {
  Bytes data{0x00,
             static_cast<std::uint8_t>(typeCode >> 16),
             static_cast<std::uint8_t>(typeCode >> 8),
             static_cast<std::uint8_t>(typeCode),
             0,
             0,
             0,
             0};
  data.insert(data.end(), value.begin(), value.end());
  return box(type, box("data", data));
}

void appendTextItem(Bytes& list, std::string_view type, const std::optional<std::string>& value) {
  if (!value) return;
  const std::string trimmed = trimSpace(*value);
  if (trimmed.empty()) return;
  const Bytes entry = item(
      type, 1, ByteSpan(reinterpret_cast<const std::uint8_t*>(trimmed.data()), trimmed.size()));
  list.insert(list.end(), entry.begin(), entry.end());
}

Bytes metaBox(const AudioTags& tags, std::optional<ByteSpan> picture,
              std::optional<std::string_view> pictureMime) {
  Bytes list;
  appendTextItem(list, "\xA9nam", tags.title);
  appendTextItem(list,
                 "\xA9"
                 "ART",
                 tags.artist);
  appendTextItem(list,
                 "\xA9"
                 "alb",
                 tags.album);
  appendTextItem(list, "aART", tags.albumArtist);
  std::optional<std::string> day = tags.date;
  if (!day || trimSpace(*day).empty()) {
    day = tags.year ? std::optional<std::string>(std::to_string(*tags.year)) : std::nullopt;
  }
  appendTextItem(list,
                 "\xA9"
                 "day",
                 day);
  appendTextItem(list, "\xA9gen", tags.genre);
  if (tags.trackNumber) {
    Bytes value{0, 0};
    appendU16(value, *tags.trackNumber);
    appendU16(value, tags.trackTotal.value_or(0));
    value.insert(value.end(), {0, 0});
    const Bytes entry = item("trkn", 0, value);
    list.insert(list.end(), entry.begin(), entry.end());
  }
  if (tags.discNumber) {
    Bytes value{0, 0};
    appendU16(value, *tags.discNumber);
    value.insert(value.end(), {0, 0});
    const Bytes entry = item("disk", 0, value);
    list.insert(list.end(), entry.begin(), entry.end());
  }
  appendTextItem(list, "\xA9wrt", tags.composer);
  appendTextItem(list,
                 "\xA9"
                 "cmt",
                 tags.comment);
  appendTextItem(list, "\xA9lyr", tags.lyrics);
  if (picture && !picture->empty()) {
    std::optional<std::string_view> mime = audioCoverMimeTypeOf(*picture);
    if (!mime) mime = pictureMime;
    std::uint32_t code = 0;
    if (mime == "image/png") code = 14;
    if (mime == "image/jpeg") code = 13;
    if (mime == "image/bmp") code = 27;
    if (code != 0) {
      const Bytes entry = item("covr", code, *picture);
      list.insert(list.end(), entry.begin(), entry.end());
    }
  }
  Bytes hdlr(8, 0);
  hdlr.insert(hdlr.end(), {'m', 'd', 'i', 'r', 'a', 'p', 'p', 'l'});
  hdlr.insert(hdlr.end(), 9, 0);
  const Bytes hdlrBox = box("hdlr", hdlr);
  const Bytes ilstBox = box("ilst", list);
  const Bytes versionAndFlags(4, 0);
  return box("meta", joinBytes({versionAndFlags, hdlrBox, ilstBox}));
}

void shiftOffsets(Bytes& moov, std::int64_t from, std::int64_t to, std::int64_t threshold,
                  std::int64_t delta, int depth) {
  ByteReader reader(moov);
  for (const BoxSpan& child : children(reader, from, to)) {
    if (child.type == "trak" || child.type == "mdia" || child.type == "minf" ||
        child.type == "stbl") {
      if (depth < 6) shiftOffsets(moov, child.contentStart, child.end, threshold, delta, depth + 1);
      continue;
    }
    const bool wide = child.type == "co64";
    if (child.type != "stco" && !wide) continue;
    const std::int64_t entrySize = wide ? 8 : 4;
    const std::uint32_t count = reader.u32be(child.contentStart + 4);
    std::int64_t p = child.contentStart + 8;
    for (std::uint32_t i = 0; i < count && child.end - p >= entrySize; ++i, p += entrySize) {
      const std::uint64_t value = wide ? reader.u64be(p) : reader.u32be(p);
      if (value < static_cast<std::uint64_t>(threshold)) continue;
      // An offset that would leave its field's range is refused in both widths.
      const std::uint64_t limit = wide ? std::numeric_limits<std::uint64_t>::max()
                                       : std::numeric_limits<std::uint32_t>::max();
      if ((delta < 0 && value < static_cast<std::uint64_t>(-delta)) ||
          (delta > 0 && value > limit - static_cast<std::uint64_t>(delta))) {
        throw AudioFormatError("Chunk offset out of range");
      }
      const std::uint64_t shifted = value + static_cast<std::uint64_t>(delta);
      for (std::int64_t b = 0; b < entrySize; ++b) {
        moov[static_cast<std::size_t>(p + b)] =
            static_cast<std::uint8_t>(shifted >> (8 * (entrySize - 1 - b)));
      }
    }
  }
}

}  // namespace

Bytes embedMp4Metadata(ByteSpan file, const AudioTags& tags, std::optional<ByteSpan> picture,
                       std::optional<std::string_view> pictureMime) {
  const ByteReader bytes(file);
  const std::vector<BoxSpan> top = children(bytes, 0, bytes.size());
  // The reader takes a file as MP4 only by its leading "ftyp"; tags written into anything else
  // would never be read back.
  if (top.empty() || top.front().type != "ftyp") throw AudioFormatError("No ftyp box");
  const BoxSpan* moov = nullptr;
  for (const BoxSpan& b : top) {
    if (b.type == "moof") throw AudioFormatError("Fragmented MP4");
  }
  for (const BoxSpan& b : top) {
    if (b.type == "moov") {
      moov = &b;
      break;
    }
  }
  if (!moov) throw AudioFormatError("No moov box");

  const Bytes meta = metaBox(tags, picture, pictureMime);
  Bytes content;
  bool hadUdta = false;
  for (const BoxSpan& child : children(bytes, moov->contentStart, moov->end)) {
    if (child.type != "udta") {
      appendBox(content, bytes, child);
      continue;
    }
    hadUdta = true;
    Bytes udta;
    for (const BoxSpan& inner : children(bytes, child.contentStart, child.end)) {
      if (inner.type == "meta") continue;
      appendBox(udta, bytes, inner);
    }
    udta.insert(udta.end(), meta.begin(), meta.end());
    const Bytes udtaBox = box("udta", udta);
    content.insert(content.end(), udtaBox.begin(), udtaBox.end());
  }
  if (!hadUdta) {
    const Bytes udtaBox = box("udta", meta);
    content.insert(content.end(), udtaBox.begin(), udtaBox.end());
  }
  Bytes newMoov = box("moov", content);
  const std::int64_t delta = static_cast<std::int64_t>(newMoov.size()) - (moov->end - moov->start);
  if (delta != 0) {
    shiftOffsets(newMoov, 8, static_cast<std::int64_t>(newMoov.size()), moov->start, delta, 1);
  }
  return joinBytes(
      {bytes.slice(0, moov->start).data(), newMoov, bytes.slice(moov->end, bytes.size()).data()});
}

}  // namespace tolvara
