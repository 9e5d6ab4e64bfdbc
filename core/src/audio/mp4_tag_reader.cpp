#include "audio/mp4_tag_reader.h"

#include <algorithm>

#include "audio/genre_list.h"
#include "audio/tag_text.h"

namespace tolvara {
namespace {

std::optional<std::string> itemText(ByteReader value, std::uint32_t typeCode) {
  return cleanTagText(typeCode == 2 ? utf16ToUtf8(value, true) : utf8Lenient(value));
}

void handleItemValue(std::string_view item, std::uint32_t typeCode, ByteReader value,
                     TagAccumulator& tags) {
  if (item == "\xA9nam") {
    if (!tags.title) tags.title = itemText(value, typeCode);
  } else if (item ==
             "\xA9"
             "ART") {
    if (!tags.artist) tags.artist = itemText(value, typeCode);
  } else if (item ==
             "\xA9"
             "alb") {
    if (!tags.album) tags.album = itemText(value, typeCode);
  } else if (item == "aART") {
    if (!tags.albumArtist) tags.albumArtist = itemText(value, typeCode);
  } else if (item == "\xA9gen") {
    if (!tags.genre) tags.genre = itemText(value, typeCode);
  } else if (item == "\xA9wrt") {
    if (!tags.composer) tags.composer = itemText(value, typeCode);
  } else if (item ==
             "\xA9"
             "cmt") {
    if (!tags.comment) tags.comment = itemText(value, typeCode);
  } else if (item == "\xA9lyr") {
    if (!tags.lyrics) tags.lyrics = itemText(value, typeCode);
  } else if (item ==
             "\xA9"
             "day") {
    const std::optional<std::string> text = itemText(value, typeCode);
    if (text && !tags.year) tags.setDate(*text);
  } else if (item == "gnre") {
    if (value.size() < 2) return;
    const std::uint32_t g = value.u16be(0);
    if (g >= 1 && g <= 192 && !tags.genre) tags.genre = std::string(kId3Genres[g - 1]);
  } else if (item == "trkn") {
    if (value.size() < 6) return;
    const std::int64_t number = value.u16be(2);
    const std::int64_t total = value.u16be(4);
    if (number > 0) fillIfAbsent(tags.trackNumber, number);
    if (total > 0) fillIfAbsent(tags.trackTotal, total);
  } else if (item == "disk") {
    if (value.size() < 4) return;
    const std::int64_t number = value.u16be(2);
    if (number > 0) fillIfAbsent(tags.discNumber, number);
  } else if (item == "covr") {
    std::string_view declared;
    if (typeCode == 13) declared = "image/jpeg";
    if (typeCode == 14) declared = "image/png";
    if (typeCode == 27) declared = "image/bmp";
    // Every cover picture of an item list counts as a front cover: the first usable one wins.
    tags.offerCover(value, declared, 3);
  }
}

void readItem(ByteReader file, const Mp4Box& item, TagAccumulator& tags) {
  std::int64_t p = item.contentStart;
  while (item.end - p >= 16) {
    const std::optional<Mp4Box> child = mp4BoxAt(file, p, item.end);
    if (!child) return;
    p = child->end;
    if (child->type != "data") continue;
    const std::uint32_t typeCode = file.u24be(child->contentStart + 1);
    const std::int64_t valueStart = child->contentStart + 8;
    if (valueStart > child->end) return;
    handleItemValue(item.type, typeCode, file.slice(valueStart, child->end), tags);
    if (item.type != "covr") return;
  }
}

}  // namespace

std::optional<Mp4Box> mp4BoxAt(ByteReader bytes, std::int64_t pos, std::int64_t parentEnd) {
  std::uint64_t size = bytes.u32be(pos);
  std::int64_t header = 8;
  if (size == 1) {
    size = bytes.u64be(pos + 8);
    header = 16;
  } else if (size == 0) {
    size = static_cast<std::uint64_t>(std::max<std::int64_t>(parentEnd - pos, 0));
  }
  if (size < static_cast<std::uint64_t>(header)) return std::nullopt;
  const std::int64_t end = std::min(addOffset(pos, size), parentEnd);
  return Mp4Box{bytes.ascii(pos + 4, 4), std::min(pos + header, end), end};
}

std::optional<Mp4Box> findMp4Box(ByteReader bytes, std::int64_t start, std::int64_t end,
                                 std::string_view type) {
  std::int64_t p = start;
  while (end - p >= 8) {
    std::optional<Mp4Box> box = mp4BoxAt(bytes, p, end);
    if (!box) return std::nullopt;
    if (box->type == type) return box;
    p = box->end;
  }
  return std::nullopt;
}

void readMp4Tags(ByteReader file, TagAccumulator& tags) {
  const std::optional<Mp4Box> moov = findMp4Box(file, 0, file.size(), "moov");
  if (!moov) return;
  std::optional<Mp4Box> meta;
  if (const auto udta = findMp4Box(file, moov->contentStart, moov->end, "udta")) {
    meta = findMp4Box(file, udta->contentStart, udta->end, "meta");
  }
  if (!meta) meta = findMp4Box(file, moov->contentStart, moov->end, "meta");
  if (!meta) return;
  // QuickTime writes "meta" without the version and flags that ISO files put before "hdlr".
  const std::int64_t searchFrom =
      file.hasAt(meta->contentStart + 4, "hdlr") ? meta->contentStart : meta->contentStart + 4;
  const std::optional<Mp4Box> ilst = findMp4Box(file, searchFrom, meta->end, "ilst");
  if (!ilst) return;
  std::int64_t p = ilst->contentStart;
  while (ilst->end - p >= 8) {
    const std::optional<Mp4Box> item = mp4BoxAt(file, p, ilst->end);
    if (!item) return;
    guarded([&] { readItem(file, *item, tags); });
    p = item->end;
  }
}

}  // namespace tolvara
