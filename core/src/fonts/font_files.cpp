#include "fonts/font_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::uint32_t tag(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) |
         (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kCff = tag("OTTO");
constexpr std::uint32_t kAppleTrue = tag("true");
constexpr std::uint32_t kType1 = tag("typ1");
constexpr std::uint32_t kCollection = tag("ttcf");
constexpr std::uint32_t kName = tag("name");
constexpr std::uint32_t kOs2 = tag("OS/2");
constexpr std::uint32_t kCmap = tag("cmap");

constexpr std::int64_t kMaxFaces = 256;
constexpr std::int64_t kMaxTables = 512;
constexpr std::int64_t kMaxNameTable = 4 * 1024 * 1024;
constexpr std::size_t kMaxMapEntries = 200000;
// Overlapping segments or groups can revisit the same codes without growing the map; no
// well-formed table visits more codes than Unicode has plus the BMP once more.
constexpr std::int64_t kMaxCodesVisited = 0x110000 + 0x10000;

bool isSfntVersion(std::uint32_t version) {
  return version == kTrueType || version == kCff || version == kAppleTrue || version == kType1;
}

std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return std::uint16_t((std::uint8_t(bytes[at]) << 8) | std::uint8_t(bytes[at + 1]));
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
         (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
         std::uint32_t(std::uint8_t(bytes[at + 3]));
}

void put16(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = char((value >> 8) & 0xFF);
  out[at + 1] = char(value & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = char((value >> 24) & 0xFF);
  out[at + 1] = char((value >> 16) & 0xFF);
  out[at + 2] = char((value >> 8) & 0xFF);
  out[at + 3] = char(value & 0xFF);
}

// A read beyond the data inside a table: ends the reading with what was collected.
struct OutOfData {};

// Bounds-checked big-endian reads over bytes in memory.
struct Bytes {
  std::string_view data;
  std::uint16_t at16(std::int64_t at) const {
    if (at < 0 || at + 2 > std::int64_t(data.size())) throw OutOfData{};
    return u16(data, std::size_t(at));
  }
  std::uint32_t at32(std::int64_t at) const {
    if (at < 0 || at + 4 > std::int64_t(data.size())) throw OutOfData{};
    return u32(data, std::size_t(at));
  }
};

struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

struct Directory {
  std::string offsetTable;  // the 12 bytes as they stand
  std::vector<TableRecord> records;

  // A tag that occurs twice keeps its last entry.
  const TableRecord* find(std::uint32_t wanted) const {
    const TableRecord* found = nullptr;
    for (const TableRecord& record : records)
      if (record.tag == wanted) found = &record;
    return found;
  }
};

std::vector<std::int64_t> faceOffsets(const FontRangeReader& read) {
  const auto head = read(0, 12);
  if (!head) return {};
  const std::uint32_t start = u32(*head, 0);
  if (isSfntVersion(start)) return {0};
  if (start != kCollection) return {};
  const std::int64_t count = u32(*head, 8);
  if (count < 1 || count > kMaxFaces) return {};
  const auto table = read(12, count * 4);
  if (!table) return {};
  std::vector<std::int64_t> offsets;
  for (std::int64_t i = 0; i < count; ++i) offsets.push_back(u32(*table, std::size_t(i * 4)));
  return offsets;
}

std::optional<Directory> readDirectory(const FontRangeReader& read, std::int64_t faceOffset) {
  const auto head = read(faceOffset, 12);
  if (!head) return std::nullopt;
  Directory directory;
  directory.offsetTable = std::string(*head);
  const std::int64_t count = u16(*head, 4);
  if (!isSfntVersion(u32(*head, 0)) || count < 1 || count > kMaxTables) return std::nullopt;
  const auto records = read(faceOffset + 12, count * 16);
  if (!records) return std::nullopt;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::size_t at = std::size_t(i * 16);
    directory.records.push_back(
        {u32(*records, at), u32(*records, at + 4), u32(*records, at + 8), u32(*records, at + 12)});
  }
  return directory;
}

bool withinBytes(const TableRecord& record, std::size_t size) {
  return record.offset + record.length <= std::int64_t(size);
}

void appendCodePoint(std::string& out, char32_t c) {
  const bool removed = c <= 0x1F || c == 0x7F || c == 0xFFFD || c == 0xFEFF;
  if (!removed) appendUtf8(out, c);
}

std::string decodeName(std::string_view raw, int platform) {
  std::string text;
  if (platform == 1) {
    for (const char byte : raw) appendCodePoint(text, char32_t(std::uint8_t(byte)));
    return trimSpace(text);
  }
  const std::size_t units = raw.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = u16(raw, i * 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = u16(raw, (i + 1) * 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // a lone surrogate
    appendCodePoint(text, unit);
  }
  return trimSpace(text);
}

int nameScore(int platform, int encoding, int language) {
  if (platform == 3 && language == 0x409) return 5;
  if (platform == 3 && (language & 0xFF) == 9) return 4;
  if (platform == 3 || platform == 0) return 3;
  if (platform == 1 && encoding == 0) return language == 0 ? 2 : 1;
  return 0;
}

std::optional<std::string> bestName(std::string_view table, int nameId) {
  const std::size_t count = u16(table, 2);
  const std::size_t storage = u16(table, 4);
  int best = 0;
  std::optional<std::string> found;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 12;
    if (at + 12 > table.size()) break;
    if (u16(table, at + 6) != nameId) continue;
    const std::size_t length = u16(table, at + 8);
    const std::size_t start = storage + u16(table, at + 10);
    if (length == 0 || start + length > table.size()) continue;
    const int platform = u16(table, at);
    const int score = nameScore(platform, u16(table, at + 2), u16(table, at + 4));
    if (score <= best) continue;
    std::string text = decodeName(table.substr(start, length), platform);
    if (text.empty()) continue;
    best = score;
    found = std::move(text);
  }
  return found;
}

std::optional<FontFace> readFace(const FontRangeReader& read, std::int64_t offset, int index) {
  const auto directory = readDirectory(read, offset);
  if (!directory) return std::nullopt;
  const TableRecord* name = directory->find(kName);
  if (!name || name->length < 6 || name->length > kMaxNameTable) return std::nullopt;
  const auto nameView = read(name->offset, name->length);
  if (!nameView || nameView->size() < 6) return std::nullopt;
  const std::string table(*nameView);  // the next read may reuse the view's buffer

  FontFace face;
  face.index = index;
  auto family = bestName(table, 16);
  if (!family) family = bestName(table, 1);
  if (!family || family->starts_with(".")) return std::nullopt;
  face.family = *family;
  auto subfamily = bestName(table, 17);
  if (!subfamily) subfamily = bestName(table, 2);
  face.subfamily = subfamily.value_or("Regular");

  const TableRecord* os2 = directory->find(kOs2);
  if (os2 && os2->length >= 64) {
    if (const auto head = read(os2->offset, 64)) {
      const int weightClass = u16(*head, 4);
      if (weightClass >= 1 && weightClass <= 9) {
        face.weight = weightClass * 100;
      } else if (weightClass >= 1 && weightClass <= 1000) {
        face.weight = weightClass;
      }
      face.italic = (u16(*head, 62) & 1) != 0;
    }
  }
  const std::string style = asciiLower(face.subfamily);
  if (style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos)
    face.italic = true;
  return face;
}

// The face's tables packed one after another behind its directory, each at a multiple of 4,
// with `replace` standing in for the table of its tag. Refuses a directory whose tags repeat or
// whose ranges overlap: each table is copied once, so the output never outgrows the input.
std::optional<std::string> packFace(std::string_view bytes, const Directory& directory,
                                    const std::map<std::uint32_t, std::string>& replace = {}) {
  std::set<std::uint32_t> tags;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const TableRecord& record : directory.records) {
    if (!withinBytes(record, bytes.size()) || !tags.insert(record.tag).second) return std::nullopt;
    if (record.length > 0 && !replace.contains(record.tag))
      ranges.emplace_back(record.offset, record.offset + record.length);
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return std::nullopt;

  auto tableOf = [&](const TableRecord& record) {
    const auto replaced = replace.find(record.tag);
    if (replaced != replace.end()) return std::string_view(replaced->second);
    return bytes.substr(std::size_t(record.offset), std::size_t(record.length));
  };
  const std::size_t count = directory.records.size();
  std::size_t size = 12 + 16 * count;
  std::size_t replacedBytes = 0;
  for (const TableRecord& record : directory.records) {
    const std::size_t length = tableOf(record).size();
    size += (length + 3) & ~std::size_t(3);
    if (replace.contains(record.tag)) replacedBytes += length + 3;
  }
  if (size > bytes.size() + 12 + 16 * count + 3 * count + replacedBytes) return std::nullopt;

  std::string out(size, '\0');
  std::memcpy(out.data(), directory.offsetTable.data(), 12);
  std::size_t at = 12 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const TableRecord& record = directory.records[i];
    const std::string_view table = tableOf(record);
    const std::size_t entry = 12 + 16 * i;
    put32(out, entry, record.tag);
    put32(out, entry + 4, record.checksum);
    put32(out, entry + 8, std::uint32_t(at));
    put32(out, entry + 12, std::uint32_t(table.size()));
    if (!table.empty()) std::memcpy(out.data() + at, table.data(), table.size());
    at += (table.size() + 3) & ~std::size_t(3);
  }
  return out;
}

std::uint32_t tableChecksum(std::string_view table) {
  std::uint32_t sum = 0;
  std::string padded(table);
  padded.resize((padded.size() + 3) & ~std::size_t(3), '\0');
  for (std::size_t i = 0; i < padded.size(); i += 4) sum += u32(padded, i);
  return sum;
}

std::string utf16Be(std::string_view utf8) {
  std::string out;
  for (const char16_t unit : toUtf16(utf8)) {
    out.push_back(char(unit >> 8));
    out.push_back(char(unit & 0xFF));
  }
  return out;
}

// PostScript names are printable ASCII without spaces or the delimiters of the language.
std::string postScriptName(std::string_view family, std::string_view style) {
  std::string name;
  const std::string joined = std::string(family) + "-" + std::string(style);
  for (const char c : joined) {
    if (c <= 32 || c >= 127 || std::strchr("[](){}<>/%", c)) continue;
    name.push_back(c);
  }
  if (name.size() > 63) name.resize(63);
  return name.empty() ? std::string("Font") : name;
}

std::string buildNameTable(std::string_view family, std::string_view style) {
  const std::vector<std::pair<int, std::string>> names = {
      {1, std::string(family)},
      {2, std::string(style)},
      {4, std::string(family) + " " + std::string(style)},
      {6, postScriptName(family, style)},
      {16, std::string(family)},
      {17, std::string(style)},
  };
  const std::size_t storage = 6 + 12 * names.size();
  std::string strings;
  std::string table(storage, '\0');
  put16(table, 2, std::uint32_t(names.size()));
  put16(table, 4, std::uint32_t(storage));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string encoded = utf16Be(names[i].second);
    const std::size_t at = 6 + 12 * i;
    put16(table, at, 3);
    put16(table, at + 2, 1);
    put16(table, at + 4, 0x409);
    put16(table, at + 6, std::uint32_t(names[i].first));
    put16(table, at + 8, std::uint32_t(std::min<std::size_t>(encoded.size(), 0xFFFF)));
    put16(table, at + 10, std::uint32_t(strings.size()));
    strings += encoded;
  }
  return table + strings;
}

void addGlyph(std::map<char32_t, std::uint32_t>& map, char32_t code, std::uint32_t glyph) {
  if (glyph != 0) map.emplace(code, glyph);
}

void readFormat12(const Bytes& data, std::int64_t at, std::map<char32_t, std::uint32_t>& map) {
  const std::int64_t groups = data.at32(at + 12);
  std::int64_t visited = 0;
  for (std::int64_t g = 0; g < groups; ++g) {
    const std::int64_t group = at + 16 + g * 12;
    const std::int64_t start = data.at32(group);
    const std::int64_t end = data.at32(group + 4);
    const std::int64_t glyph = data.at32(group + 8);
    if (end < start || end > 0x10FFFF) continue;
    for (std::int64_t c = start; c <= end; ++c) {
      if (map.size() >= kMaxMapEntries || ++visited > kMaxCodesVisited) return;
      addGlyph(map, char32_t(c), std::uint32_t(glyph + (c - start)));
    }
  }
}

void readFormat4(const Bytes& data, std::int64_t at, std::map<char32_t, std::uint32_t>& map) {
  const std::int64_t segX2 = data.at16(at + 6);
  const std::int64_t segments = segX2 / 2;
  std::int64_t visited = 0;
  for (std::int64_t s = 0; s < segments; ++s) {
    const std::int64_t end = data.at16(at + 14 + 2 * s);
    const std::int64_t start = data.at16(at + 16 + segX2 + 2 * s);
    const std::int64_t delta = data.at16(at + 16 + 2 * segX2 + 2 * s);
    const std::int64_t rangePos = at + 16 + 3 * segX2 + 2 * s;
    const std::int64_t rangeOffset = data.at16(rangePos);
    for (std::int64_t c = start; c <= end && c < 0xFFFF; ++c) {
      if (map.size() >= kMaxMapEntries || ++visited > kMaxCodesVisited) return;
      if (rangeOffset == 0) {
        addGlyph(map, char32_t(c), std::uint32_t((c + delta) % 65536));
      } else {
        const std::int64_t value = data.at16(rangePos + rangeOffset + 2 * (c - start));
        if (value != 0) addGlyph(map, char32_t(c), std::uint32_t((value + delta) % 65536));
      }
    }
  }
}

int subtableScore(int format, int platform, int encoding) {
  if (format == 12) return (platform == 3 && encoding == 10) || platform == 0 ? 4 : 0;
  if (format == 4) {
    if (platform == 3 && encoding == 1) return 3;
    if (platform == 0) return 2;
    if (platform == 3 && encoding == 0) return 1;
  }
  return 0;
}

}  // namespace

std::string FontFace::text() const {
  return "FontFace(" + family + " " + subfamily + " " + std::to_string(weight) +
         (italic ? " italic" : "") + " #" + std::to_string(index) + ")";
}

Json FontFace::toJson() const {
  Json json = Json::object();
  json["family"] = family;
  json["subfamily"] = subfamily;
  json["weight"] = weight;
  json["italic"] = italic;
  json["index"] = index;
  return json;
}

std::optional<FontFace> FontFace::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto family = value.find("family");
  if (family == value.end() || !family->is_string() || family->get<std::string>().empty())
    return std::nullopt;
  FontFace face;
  face.family = family->get<std::string>();
  if (const auto it = value.find("subfamily"); it != value.end() && it->is_string())
    face.subfamily = it->get<std::string>();
  auto intOf = [&](const char* key, int fallback) {
    const auto it = value.find(key);
    if (it == value.end() || !json::isInteger(*it)) return fallback;
    const auto number = it->get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
      return fallback;
    return int(number);
  };
  face.weight = intOf("weight", 400);
  face.index = intOf("index", 0);
  const auto italic = value.find("italic");
  face.italic = italic != value.end() && italic->is_boolean() && italic->get<bool>();
  return face;
}

FontRangeReader bytesFontReader(std::string_view bytes) {
  return [bytes](std::int64_t offset, std::int64_t length) -> std::optional<std::string_view> {
    if (offset < 0 || length < 0 || offset > std::int64_t(bytes.size()) ||
        length > std::int64_t(bytes.size()) - offset)
      return std::nullopt;
    return bytes.substr(std::size_t(offset), std::size_t(length));
  };
}

std::vector<FontFace> readFontFaces(const FontRangeReader& read) {
  std::vector<FontFace> faces;
  try {
    const std::vector<std::int64_t> offsets = faceOffsets(read);
    for (std::size_t i = 0; i < offsets.size(); ++i)
      if (auto face = readFace(read, offsets[i], int(i))) faces.push_back(std::move(*face));
  } catch (...) {
    // A reader that fails (a file gone while listing it) ends the listing.
  }
  return faces;
}

std::vector<FontFace> readFontFacesFromBytes(std::string_view bytes) {
  return readFontFaces(bytesFontReader(bytes));
}

std::optional<std::string> extractFontFace(std::string_view bytes, int index) {
  try {
    const FontRangeReader read = bytesFontReader(bytes);
    const std::vector<std::int64_t> offsets = faceOffsets(read);
    if (index < 0 || std::size_t(index) >= offsets.size()) return std::nullopt;
    if (index == 0 && offsets.size() == 1 && isSfntVersion(u32(bytes, 0)))
      return std::string(bytes);
    const auto directory = readDirectory(read, offsets[std::size_t(index)]);
    if (!directory) return std::nullopt;
    return packFace(bytes, *directory);
  } catch (...) {
    return std::nullopt;
  }
}

bool isWholeFontFile(std::string_view bytes) {
  if (bytes.size() < 12 || !isSfntVersion(u32(bytes, 0))) return false;
  const auto directory = readDirectory(bytesFontReader(bytes), 0);
  if (!directory) return false;
  for (const TableRecord& record : directory->records)
    if (!withinBytes(record, bytes.size())) return false;
  return !readFontFacesFromBytes(bytes).empty() && !readCharacterMap(bytes).empty();
}

std::map<char32_t, std::uint32_t> readCharacterMap(std::string_view bytes) {
  std::map<char32_t, std::uint32_t> map;
  if (bytes.size() < 12 || !isSfntVersion(u32(bytes, 0))) return map;
  const auto directory = readDirectory(bytesFontReader(bytes), 0);
  if (!directory) return map;
  const TableRecord* cmap = directory->find(kCmap);
  if (!cmap || cmap->length < 4 || !withinBytes(*cmap, bytes.size())) return map;
  const Bytes data{bytes};
  try {
    const std::int64_t base = cmap->offset;
    const std::int64_t count = data.at16(base + 2);
    int best = 0;
    std::int64_t chosen = -1;
    int chosenFormat = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t record = base + 4 + i * 8;
      const int platform = data.at16(record);
      const int encoding = data.at16(record + 2);
      const std::int64_t subtable = base + data.at32(record + 4);
      const int format = data.at16(subtable);
      const int score = subtableScore(format, platform, encoding);
      if (score > best) {
        best = score;
        chosen = subtable;
        chosenFormat = format;
      }
    }
    if (chosen < 0) return map;
    if (chosenFormat == 12) {
      readFormat12(data, chosen, map);
    } else {
      readFormat4(data, chosen, map);
    }
  } catch (const OutOfData&) {
    // What was read before the data ran out stands.
  }
  return map;
}

std::optional<FontFace> regularFaceOf(const std::vector<FontFace>& faces) {
  std::optional<FontFace> best;
  int bestScore = 0;
  for (const FontFace& face : faces) {
    const int score = std::abs(face.weight - 400) + (face.italic ? 10000 : 0);
    if (!best || score < bestScore) {
      best = face;
      bestScore = score;
    }
  }
  return best;
}

std::optional<FontFace> boldFaceOf(const std::vector<FontFace>& faces) {
  std::optional<FontFace> best;
  int bestScore = 0;
  for (const FontFace& face : faces) {
    if (face.italic || face.weight < 600) continue;
    const int score = std::abs(face.weight - 700);
    if (!best || score < bestScore) {
      best = face;
      bestScore = score;
    }
  }
  return best;
}

bool isFontFilePath(std::string_view nameOrPath) {
  const std::size_t dot = nameOrPath.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = asciiLower(nameOrPath.substr(dot + 1));
  return extension == "ttf" || extension == "otf" || extension == "ttc" || extension == "otc";
}

std::optional<std::string> renameFontFamily(std::string_view bytes, std::string_view family) {
  if (family.empty() || !isWholeFontFile(bytes)) return std::nullopt;
  const std::vector<FontFace> faces = readFontFacesFromBytes(bytes);
  const auto directory = readDirectory(bytesFontReader(bytes), 0);
  if (faces.empty() || !directory || !directory->find(kName)) return std::nullopt;
  const std::string table = buildNameTable(family, faces.front().subfamily);
  auto packed = packFace(bytes, *directory, {{kName, table}});
  if (!packed) return std::nullopt;
  // The rewritten name table gets its own checksum; the others are unchanged.
  for (std::size_t i = 0; i < directory->records.size(); ++i)
    if (u32(*packed, 12 + 16 * i) == kName) put32(*packed, 12 + 16 * i + 4, tableChecksum(table));
  // What the engine gets must pass the same check as the input: a table that reached into its
  // neighbours reads differently once the tables are packed anew.
  if (!isWholeFontFile(*packed)) return std::nullopt;
  return packed;
}

}  // namespace tolvara
