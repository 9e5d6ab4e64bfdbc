#include "audio/riff_tag_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "audio/id3_reader.h"
#include "audio/tag_text.h"

namespace tolvara {
namespace {

// A RIFF text: cut at its first 0 byte, UTF-8 when well-formed, else Latin-1.
std::optional<std::string> riffText(ByteReader data) {
  std::int64_t end = 0;
  while (end < data.size() && data.at(end) != 0) ++end;
  const ByteReader text = data.slice(0, end);
  std::optional<std::string> decoded = utf8Strict(text);
  return cleanTagText(decoded ? *decoded : latin1ToUtf8(text));
}

std::int64_t nextChunk(std::int64_t pos, std::int64_t size) {
  return pos + 8 + size + (size & 1);
}

}  // namespace

void readRiffInfo(ByteReader list, TagAccumulator& tags) {
  std::int64_t pos = 0;
  while (list.size() - pos >= 8) {
    const std::string id = list.ascii(pos, 4);
    const std::int64_t size = list.u32le(pos + 4);
    const ByteReader data = list.slice(pos + 8, pos + 8 + size);
    if (id == "INAM") {
      fillIfAbsent(tags.title, riffText(data));
    } else if (id == "IART") {
      fillIfAbsent(tags.artist, riffText(data));
    } else if (id == "IPRD") {
      fillIfAbsent(tags.album, riffText(data));
    } else if (id == "ICRD") {
      const std::optional<std::string> text = riffText(data);
      if (text && !tags.year) tags.setDate(*text);
    } else if (id == "IGNR") {
      fillIfAbsent(tags.genre, riffText(data));
    } else if (id == "ICMT") {
      fillIfAbsent(tags.comment, riffText(data));
    } else if (id == "IMUS") {
      fillIfAbsent(tags.composer, riffText(data));
    } else if (id == "ITRK" || id == "IPRT") {
      if (!tags.trackNumber) {
        const std::optional<std::string> text = riffText(data);
        tags.trackNumber =
            numberPair(text ? std::optional<std::string_view>(*text) : std::nullopt).first;
      }
    }
    pos = nextChunk(pos, size);
  }
}

void readWavTags(ByteReader file, TagAccumulator& tags) {
  TagAccumulator info;
  std::int64_t pos = 12;
  while (file.remaining(pos) >= 8) {
    const std::string id = file.ascii(pos, 4);
    const std::int64_t size = file.u32le(pos + 4);
    const std::int64_t dataEnd = std::min(pos + 8 + size, file.size());
    if (id == "id3 " || id == "ID3 ") {
      guarded([&] { readId3v2(file, pos + 8, tags); });
    } else if (id == "LIST" && size >= 4 && file.hasAt(pos + 8, "INFO")) {
      guarded([&] { readRiffInfo(file.slice(pos + 12, dataEnd), info); });
    }
    pos = nextChunk(pos, size);
  }
  tags.fillFrom(std::move(info));
}

void readAiffTags(ByteReader file, TagAccumulator& tags) {
  TagAccumulator native;
  std::int64_t pos = 12;
  while (file.remaining(pos) >= 8) {
    const std::string id = file.ascii(pos, 4);
    const std::int64_t size = file.u32be(pos + 4);
    const ByteReader data = file.slice(pos + 8, pos + 8 + size);
    if (id == "ID3 " || id == "id3 ") {
      guarded([&] { readId3v2(file, pos + 8, tags); });
    } else if (id == "NAME") {
      fillIfAbsent(native.title, cleanTagText(latin1ToUtf8(data)));
    } else if (id == "AUTH") {
      fillIfAbsent(native.artist, cleanTagText(latin1ToUtf8(data)));
    } else if (id == "ANNO") {
      fillIfAbsent(native.comment, cleanTagText(latin1ToUtf8(data)));
    }
    pos = nextChunk(pos, size);
  }
  tags.fillFrom(std::move(native));
}

}  // namespace tolvara
