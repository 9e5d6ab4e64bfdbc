// Builds small TrueType structures byte by byte, so a test can hand the font reader exactly the
// names, weights, character maps and table layouts a case needs (including broken ones).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvara::testing {

struct NameRecord {
  int platform = 3;
  int encoding = 1;
  int language = 0x409;
  int nameId = 1;
  std::string raw;  // the stored bytes (see utf16be)
};

struct SfntTable {
  std::string tag;  // four characters
  std::string bytes;
};

struct CmapSegment {
  int start = 0;
  int end = 0;
  int delta = 0;
  int rangeOffset = 0;
};

struct CmapGroup {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t glyph = 0;
};

// The bytes of a committed font fixture (tests/fixtures/fonts, made by
// scripts/make_font_fixtures.py).
std::string fontFixture(const std::string& name);

// Big-endian numbers.
std::string be16(std::uint32_t value);
std::string be32(std::uint32_t value);
// UTF-16 big-endian bytes of ASCII or UTF-8 text.
std::string utf16be(std::string_view utf8);

std::string nameTable(const std::vector<NameRecord>& records);
// The family (ids 1 and 2) on the Windows platform in US English.
std::string simpleNameTable(std::string_view family, std::string_view style = "Regular");
std::string os2Table(int weightClass, int fsSelection = 0);
// One encoding record per subtable, in order: (platform, encoding, subtable bytes).
std::string cmapTable(const std::vector<std::pair<std::pair<int, int>, std::string>>& subtables);
// A format 4 subtable; `glyphIds` follow the idRangeOffset array.
std::string cmapFormat4(const std::vector<CmapSegment>& segments,
                        const std::vector<int>& glyphIds = {});
std::string cmapFormat12(const std::vector<CmapGroup>& groups);

// A single font with the tables in the given order, each at a multiple of 4.
std::string sfnt(const std::vector<SfntTable>& tables);
// A collection whose faces each have their own tables.
std::string collection(const std::vector<std::vector<SfntTable>>& faces);
// A usable face: name, OS/2 and a character map of "A" to "Z".
std::vector<SfntTable> basicFace(std::string_view family, std::string_view style = "Regular",
                                 int weight = 400, int fsSelection = 0);

}  // namespace tolvara::testing
