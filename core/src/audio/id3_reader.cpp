#include "audio/id3_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/genre_list.h"
#include "audio/tag_text.h"
#include "util/ascii.h"
#include "util/whitespace.h"
#include "util/zlib_inflate.h"

namespace tolvara {
namespace {

std::uint32_t syncsafe(std::uint32_t raw) {
  return ((raw >> 24) & 0x7F) << 21 | ((raw >> 16) & 0x7F) << 14 | ((raw >> 8) & 0x7F) << 7 |
         (raw & 0x7F);
}

bool isFrameId(std::string_view id) {
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool isAllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string mapV22Id(const std::string& id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kMap{{
      {"TT2", "TIT2"},
      {"TP1", "TPE1"},
      {"TAL", "TALB"},
      {"TP2", "TPE2"},
      {"TYE", "TYER"},
      {"TDA", "TDAT"},
      {"TOR", "TORY"},
      {"TCO", "TCON"},
      {"TRK", "TRCK"},
      {"TPA", "TPOS"},
      {"TCM", "TCOM"},
      {"COM", "COMM"},
      {"ULT", "USLT"},
      {"PIC", "APIC"},
  }};
  for (const auto& [from, to] : kMap) {
    if (id == from) return std::string(to);
  }
  return id;
}

// Removes every 0x00 that directly follows 0xFF.
Bytes deunsynchronise(ByteReader data) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(data.size()));
  std::uint8_t previous = 0;
  for (const std::uint8_t b : data.data()) {
    if (!(previous == 0xFF && b == 0x00)) out.push_back(b);
    previous = b;
  }
  return out;
}

bool isWide(std::uint8_t encoding) {
  return encoding == 1 || encoding == 2;
}

struct Terminated {
  std::string text;
  std::int64_t next = 0;
  bool bigEndian = false;
};

// One string of a frame from `start`: to its terminator, or to the payload's end.
Terminated readTerminated(ByteReader payload, std::int64_t start, std::uint8_t encoding,
                          bool bigEndian, bool untilEnd) {
  const std::int64_t length = payload.size();
  if (start >= length) return {"", length, bigEndian};
  std::int64_t end = length;
  const int terminator = isWide(encoding) ? 2 : 1;
  if (!untilEnd) {
    if (isWide(encoding)) {
      for (std::int64_t i = start; i + 1 < length; i += 2) {
        if (payload.at(i) == 0 && payload.at(i + 1) == 0) {
          end = i;
          break;
        }
      }
    } else {
      for (std::int64_t i = start; i < length; ++i) {
        if (payload.at(i) == 0) {
          end = i;
          break;
        }
      }
    }
  }
  const std::int64_t next = end == length ? length : end + terminator;
  ByteReader bytes = payload.slice(start, end);
  switch (encoding) {
    case 1: {
      if (bytes.size() >= 2 && bytes.at(0) == 0xFE && bytes.at(1) == 0xFF) {
        bigEndian = true;
        bytes = bytes.slice(2, bytes.size());
      } else if (bytes.size() >= 2 && bytes.at(0) == 0xFF && bytes.at(1) == 0xFE) {
        bigEndian = false;
        bytes = bytes.slice(2, bytes.size());
      }
      return {utf16ToUtf8(bytes, bigEndian), next, bigEndian};
    }
    case 2:
      return {utf16ToUtf8(bytes, true), next, bigEndian};
    case 3:
      return {utf8Lenient(bytes), next, bigEndian};
    default:
      return {latin1ToUtf8(bytes), next, bigEndian};
  }
}

std::vector<std::string> id3Values(ByteReader payload) {
  std::vector<std::string> values;
  if (payload.empty()) return values;
  const std::uint8_t encoding = payload.at(0);
  std::int64_t pos = 1;
  bool bigEndian = false;
  while (pos < payload.size()) {
    Terminated s = readTerminated(payload, pos, encoding, bigEndian, false);
    bigEndian = s.bigEndian;
    if (auto value = cleanTagText(s.text)) values.push_back(std::move(*value));
    if (s.next <= pos) break;
    pos = s.next;
  }
  return values;
}

std::optional<std::string> id3Text(ByteReader payload) {
  const std::vector<std::string> values = id3Values(payload);
  if (values.empty()) return std::nullopt;
  std::string joined = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) joined += "; " + values[i];
  return joined;
}

struct Comment {
  std::string description;
  std::string text;
};

std::optional<Comment> id3Comment(ByteReader payload) {
  if (payload.size() < 4) return std::nullopt;
  const std::uint8_t encoding = payload.at(0);
  const Terminated description = readTerminated(payload, 4, encoding, false, false);
  const Terminated text =
      readTerminated(payload, description.next, encoding, description.bigEndian, true);
  std::optional<std::string> cleaned = cleanTagText(text.text);
  if (!cleaned) return std::nullopt;
  return Comment{trimSpace(description.text), std::move(*cleaned)};
}

void id3Picture(ByteReader payload, bool isPic, TagAccumulator& tags) {
  if (payload.size() < 4) return;
  const std::uint8_t encoding = payload.at(0);
  std::string mime;
  std::int64_t pos = 0;
  if (isPic) {
    std::string format = payload.ascii(1, 3);
    for (char& c : format) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (format == "JPG") {
      mime = "image/jpeg";
    } else if (format == "PNG") {
      mime = "image/png";
    } else if (format == "GIF") {
      mime = "image/gif";
    } else if (format == "BMP") {
      mime = "image/bmp";
    }
    pos = 4;
  } else {
    std::int64_t zero = 1;
    while (zero < payload.size() && payload.at(zero) != 0) ++zero;
    mime = asciiLower(trimSpace(latin1ToUtf8(payload.slice(1, zero))));
    pos = zero + 1;
  }
  if (pos >= payload.size()) return;
  const int pictureType = payload.at(pos);
  const Terminated description = readTerminated(payload, pos + 1, encoding, false, false);
  const std::int64_t start = description.next;
  if (start >= payload.size() || mime == "-->") return;
  tags.offerCover(payload.slice(start, payload.size()), mime, pictureType);
}

std::optional<std::string> id3Genre(const std::vector<std::string>& values) {
  std::vector<std::string> names;
  const auto add = [&](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  };
  for (const std::string& value : values) {
    std::vector<std::string> references;
    std::string_view rest = value;
    while (rest.starts_with("(") && !rest.starts_with("((")) {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) break;
      references.emplace_back(rest.substr(1, close - 1));
      rest = rest.substr(close + 1);
    }
    if (rest.starts_with("((")) rest = rest.substr(1);
    const std::string remaining = trimSpace(rest);
    if (!remaining.empty() && !isAllDigits(remaining)) {
      add(remaining);
      continue;
    }
    if (!remaining.empty()) references.push_back(remaining);
    for (const std::string& reference : references) {
      if (reference == "RX") {
        add("Remix");
      } else if (reference == "CR") {
        add("Cover");
      } else if (isAllDigits(reference)) {
        const std::size_t digits = reference.find_first_not_of('0');
        const std::string_view significant =
            digits == std::string::npos ? "0" : std::string_view(reference).substr(digits);
        if (significant.size() <= 3) {
          int number = 0;
          for (const char c : significant) number = number * 10 + (c - '0');
          if (auto name = id3GenreName(number)) add(std::string(*name));
        }
      }
    }
  }
  if (names.empty()) return std::nullopt;
  std::string joined = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) joined += "; " + names[i];
  return joined;
}

// What the frames of one tag leave for the steps after the walk.
struct FrameState {
  std::optional<std::string> tyer, tdat, tdrc, firstRelease;
  std::vector<Comment> comments;
  std::int64_t inflateBudget = kId3MaxInflatedPerTag;
};

void handleFrame(const std::string& id, bool isPic, ByteReader payload, TagAccumulator& tags,
                 FrameState& state) {
  if (id == "TIT2") {
    if (!tags.title) tags.title = id3Text(payload);
  } else if (id == "TPE1") {
    if (!tags.artist) tags.artist = id3Text(payload);
  } else if (id == "TALB") {
    if (!tags.album) tags.album = id3Text(payload);
  } else if (id == "TPE2") {
    if (!tags.albumArtist) tags.albumArtist = id3Text(payload);
  } else if (id == "TCOM") {
    if (!tags.composer) tags.composer = id3Text(payload);
  } else if (id == "TCON") {
    if (!tags.genre) tags.genre = id3Genre(id3Values(payload));
  } else if (id == "TRCK") {
    const std::optional<std::string> text = id3Text(payload);
    const auto [number, total] =
        numberPair(text ? std::optional<std::string_view>(*text) : std::nullopt);
    fillIfAbsent(tags.trackNumber, number);
    fillIfAbsent(tags.trackTotal, total);
  } else if (id == "TPOS") {
    const std::optional<std::string> text = id3Text(payload);
    if (!tags.discNumber) {
      tags.discNumber =
          numberPair(text ? std::optional<std::string_view>(*text) : std::nullopt).first;
    }
  } else if (id == "TYER") {
    if (!state.tyer) state.tyer = id3Text(payload);
  } else if (id == "TDAT") {
    if (!state.tdat) state.tdat = id3Text(payload);
  } else if (id == "TDRC") {
    if (!state.tdrc) state.tdrc = id3Text(payload);
  } else if (id == "TDOR" || id == "TORY") {
    if (!state.firstRelease) state.firstRelease = id3Text(payload);
  } else if (id == "COMM") {
    if (auto comment = id3Comment(payload)) state.comments.push_back(std::move(*comment));
  } else if (id == "USLT") {
    if (!tags.lyrics) {
      if (auto lyrics = id3Comment(payload)) tags.lyrics = std::move(lyrics->text);
    }
  } else if (id == "APIC") {
    id3Picture(payload, isPic, tags);
  }
}

// Turns a frame's stored data into its payload and hands it on; dropped frames are skipped.
// Decoded bytes (de-unsynchronised or inflated) live only while the frame is handled.
void decodeAndHandleFrame(const std::string& fileId, ByteReader data, int version,
                          std::uint8_t formatFlags, bool tagUnsynchronised, TagAccumulator& tags,
                          FrameState& state) {
  bool compressed = false;
  std::int64_t statedSize = 0;
  ByteReader payload = data;
  Bytes unsynced;
  if (version == 3) {
    if (formatFlags & 0x80) {
      if (payload.size() < 4) return;
      compressed = true;
      statedSize = payload.u32be(0);
      payload = payload.slice(4, payload.size());
    }
    if (formatFlags & 0x40) return;
    if (formatFlags & 0x20) payload = payload.slice(1, payload.size());
  } else if (version == 4) {
    if (formatFlags & 0x40) payload = payload.slice(1, payload.size());
    if (formatFlags & 0x04) return;
    if (formatFlags & 0x01) {
      if (payload.size() < 4) return;
      statedSize = syncsafe(payload.u32be(0));
      payload = payload.slice(4, payload.size());
    }
    compressed = (formatFlags & 0x08) != 0;
    if ((formatFlags & 0x02) || tagUnsynchronised) {
      unsynced = deunsynchronise(payload);
      payload = ByteReader(unsynced);
    }
  }
  Bytes inflated;
  if (compressed) {
    if (statedSize > kId3MaxInflatedFrame) return;
    const std::int64_t limit = std::min(kId3MaxInflatedFrame, state.inflateBudget);
    const InflateResult result =
        inflateBounded(payload.data(), InflateFormat::zlib, limit, inflated);
    // Work done on a refused stream counts too, so a tag of many bombs stops early.
    state.inflateBudget -= std::min(result.produced, state.inflateBudget);
    if (result.status != InflateStatus::complete) return;
    unsynced = Bytes();
    payload = ByteReader(inflated);
  }
  try {
    const std::string id = version == 2 ? mapV22Id(fileId) : fileId;
    handleFrame(id, fileId == "PIC", payload, tags, state);
  } catch (const std::exception&) {
    // A frame that cannot be handled loses only itself.
  }
}

void finishTag(FrameState& state, TagAccumulator& tags) {
  const std::optional<std::string>& dateText = state.tdrc ? state.tdrc : state.tyer;
  if (dateText) tags.setDate(*dateText);
  if (!state.tdrc && state.tdat && state.tdat->size() == 4 && isAllDigits(*state.tdat) &&
      tags.year && !tags.date) {
    tags.date = std::to_string(*tags.year) + "-" + state.tdat->substr(2, 2) + "-" +
                state.tdat->substr(0, 2);
  }
  if (!tags.year && state.firstRelease) tags.year = yearOf(*state.firstRelease);
  if (!tags.comment) {
    const Comment* chosen = nullptr;
    for (const Comment& c : state.comments) {
      if (c.description.empty()) {
        chosen = &c;
        break;
      }
    }
    if (!chosen) {
      for (const Comment& c : state.comments) {
        if (!c.description.starts_with("iTun") && !c.description.starts_with("Songs-DB")) {
          chosen = &c;
          break;
        }
      }
    }
    if (chosen) tags.comment = cleanTagText(chosen->text);
  }
}

// The frame size of a 2.4 frame: syncsafe as the standard says, but many writers stored
// plain sizes; the reading that lands on the next frame (or the body's end) wins.
std::int64_t v24FrameSize(ByteReader body, std::int64_t pos) {
  const std::uint32_t raw = body.u32be(pos + 4);
  const std::int64_t safe = syncsafe(raw);
  const std::int64_t plain = raw;
  if (safe == plain) return safe;
  const auto lands = [&](std::int64_t size) {
    const std::int64_t end = pos + 10 + size;
    if (end == body.size()) return true;
    return end < body.size() && (body.at(end) == 0 || isFrameId(body.ascii(end, 4)));
  };
  if (lands(safe)) return safe;
  if (lands(plain)) return plain;
  return safe;
}

}  // namespace

std::int64_t id3TagLength(ByteReader file) {
  if (file.size() < 10 || !file.hasAt(0, "ID3")) return 0;
  std::int64_t length = 10 + static_cast<std::int64_t>(syncsafe(file.u32be(6)));
  if (file.at(3) >= 4 && (file.at(5) & 0x10)) length += 10;
  return length;
}

void readId3v2(ByteReader file, std::int64_t start, TagAccumulator& tags) {
  if (!file.hasAt(start, "ID3")) return;
  const int version = file.at(start + 3);
  if (version < 2 || version > 4) return;
  const std::uint8_t flags = file.at(start + 5);
  const std::int64_t end = std::min(
      start + 10 + static_cast<std::int64_t>(syncsafe(file.u32be(start + 6))), file.size());
  if (end <= start + 10) return;
  if (version == 2 && (flags & 0x40)) return;

  ByteReader body = file.slice(start + 10, end);
  Bytes unsynced;
  if ((flags & 0x80) && version <= 3) {
    unsynced = deunsynchronise(body);
    body = ByteReader(unsynced);
  }
  std::int64_t pos = 0;
  if (version >= 3 && (flags & 0x40)) {
    const std::uint32_t raw = body.u32be(0);
    pos = version == 3 ? static_cast<std::int64_t>(raw) + 4 : syncsafe(raw);
  }
  const int headerLength = version == 2 ? 6 : 10;
  const int idLength = version == 2 ? 3 : 4;
  FrameState state;
  while (pos + headerLength <= body.size()) {
    const std::string id = body.ascii(pos, idLength);
    if (!isFrameId(id)) break;
    std::int64_t size = 0;
    std::uint8_t formatFlags = 0;
    if (version == 2) {
      size = body.u24be(pos + 3);
    } else if (version == 3) {
      size = body.u32be(pos + 4);
      formatFlags = body.at(pos + 9);
    } else {
      size = v24FrameSize(body, pos);
      formatFlags = body.at(pos + 9);
    }
    if (size <= 0) {
      pos += headerLength;
      continue;
    }
    const std::int64_t dataStart = pos + headerLength;
    decodeAndHandleFrame(id, body.slice(dataStart, dataStart + size), version, formatFlags,
                         (flags & 0x80) != 0, tags, state);
    pos = dataStart + size;
  }
  finishTag(state, tags);
}

void readId3v1(ByteReader file, TagAccumulator& tags) {
  if (file.size() < 128 || !file.hasAt(file.size() - 128, "TAG")) return;
  const std::int64_t o = file.size() - 128;
  const auto field = [&](std::int64_t offset, std::int64_t length) {
    std::int64_t end = o + offset;
    while (end < o + offset + length && file.at(end) != 0) ++end;
    return cleanTagText(latin1ToUtf8(file.slice(o + offset, end)));
  };
  fillIfAbsent(tags.title, field(3, 30));
  fillIfAbsent(tags.artist, field(33, 30));
  fillIfAbsent(tags.album, field(63, 30));
  if (!tags.year) tags.year = yearOf(field(93, 4).value_or(""));
  const bool v11 = file.at(o + 125) == 0 && file.at(o + 126) != 0;
  fillIfAbsent(tags.comment, field(97, v11 ? 28 : 30));
  if (v11 && !tags.trackNumber) tags.trackNumber = file.at(o + 126);
  const int genre = file.at(o + 127);
  if (genre < 192 && !tags.genre) {
    if (auto name = id3GenreName(genre)) tags.genre = std::string(*name);
  }
}

}  // namespace tolvara
