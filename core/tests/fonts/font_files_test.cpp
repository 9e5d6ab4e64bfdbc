#include "fonts/font_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/sfnt_builder.h"

namespace tolvara {
namespace {

using testing::be16;
using testing::be32;
using testing::NameRecord;
using testing::SfntTable;
using testing::utf16be;

std::uint32_t read32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
         (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

FontFace face(std::string family, std::string subfamily, int weight, bool italic, int index) {
  return {std::move(family), std::move(subfamily), weight, italic, index};
}

TEST(FontFilesTest, ReadsTheFacesOfRealFontsAndCollections) {
  EXPECT_EQ(readFontFacesFromBytes(testing::fontFixture("fixture-regular.ttf")),
            std::vector<FontFace>{face("Fixture Mono", "Regular", 400, false, 0)});
  EXPECT_EQ(readFontFacesFromBytes(testing::fontFixture("fixture-bold.ttf")),
            std::vector<FontFace>{face("Fixture Mono", "Bold", 700, false, 0)});
  EXPECT_EQ(readFontFacesFromBytes(testing::fontFixture("fixture-collection.ttc")),
            (std::vector<FontFace>{face("Fixture Mono", "Regular", 400, false, 0),
                                   face("Fixture Mono", "Bold", 700, false, 1),
                                   face("Fixture Mono", "Italic", 400, true, 2)}));
  EXPECT_TRUE(readFontFacesFromBytes("").empty());
  EXPECT_TRUE(readFontFacesFromBytes("ttcf" + be32(0x10000) + be32(257)).empty());
}

TEST(FontFilesTest, LeavesOutUnreadableFacesAndKeepsThePositionsOfTheOthers) {
  auto noName = testing::basicFace("Gone");
  noName.erase(noName.begin() + 1);
  const std::string bytes =
      testing::collection({testing::basicFace("First"), noName, testing::basicFace(".Hidden"),
                           testing::basicFace("Fourth", "Bold Oblique", 7)});
  EXPECT_EQ(readFontFacesFromBytes(bytes),
            (std::vector<FontFace>{face("First", "Regular", 400, false, 0),
                                   face("Fourth", "Bold Oblique", 700, true, 3)}));
}

TEST(FontFilesTest, WeightComesFromTheWeightClassAndItalicFromBitZeroOrTheStyleName) {
  struct Case {
    int weightClass;
    int fsSelection;
    std::string style;
    int weight;
    bool italic;
  };
  for (const Case& c : std::vector<Case>{{7, 0, "Bold", 700, false},
                                         {0, 0, "Regular", 400, false},
                                         {1001, 0, "Regular", 400, false},
                                         {1000, 0, "Regular", 1000, false},
                                         {250, 1, "Light", 250, true},
                                         {700, 0, "Bold Oblique", 700, true},
                                         {400, 0, "ITALIC", 400, true}}) {
    const auto faces = readFontFacesFromBytes(
        testing::sfnt(testing::basicFace("F", c.style, c.weightClass, c.fsSelection)));
    ASSERT_EQ(faces.size(), 1u) << c.weightClass;
    EXPECT_EQ(faces[0].weight, c.weight) << c.weightClass;
    EXPECT_EQ(faces[0].italic, c.italic) << c.style;
  }
  // Without OS/2 (or a short one) the defaults stand; no style name gives "Regular".
  const auto bare = readFontFacesFromBytes(
      testing::sfnt({{"name", testing::nameTable({{3, 1, 0x409, 1, utf16be("Bare")}})},
                     {"OS/2", std::string(40, '\7')}}));
  EXPECT_EQ(bare, std::vector<FontFace>{face("Bare", "Regular", 400, false, 0)});
}

TEST(FontFilesTest, ChoosesTheBestNameRecord) {
  struct Case {
    std::vector<NameRecord> records;
    std::string family;
  };
  const std::string mac = "Mac Name";
  const std::vector<Case> cases = {
      // Windows US English beats Macintosh English, whatever the order.
      {{{1, 0, 0, 1, mac}, {3, 1, 0x409, 1, utf16be("Win US")}}, "Win US"},
      // Another Windows language (score 3) still beats Macintosh English (2).
      {{{1, 0, 0, 1, mac}, {3, 1, 0x407, 1, utf16be("Deutsch")}}, "Deutsch"},
      // British English (low byte 9) beats German; equal scores keep the first.
      {{{3, 1, 0x407, 1, utf16be("Deutsch")},
        {3, 1, 0x809, 1, utf16be("British")},
        {3, 1, 0xC09, 1, utf16be("Australian")}},
       "British"},
      // A typographic family wins over the legacy family.
      {{{3, 1, 0x409, 1, utf16be("Legacy")}, {1, 0, 0, 16, "Typographic"}}, "Typographic"},
      // Controls, BOM and replacement characters are no name: the next best record is used.
      {{{3, 1, 0x409, 1, utf16be("\x01\x02") + be16(0xFEFF) + be16(0xFFFD)}, {1, 0, 5, 1, mac}},
       "Mac Name"},
      // Macintosh bytes are code points of the same value; blanks are trimmed.
      {{{1, 0, 0, 1, std::string("  Caf\xE9\x7F  ")}}, "Caf\xC3\xA9"},
      // Unknown platforms are never considered.
      {{{2, 0, 0, 1, "ISO"}, {3, 1, 0x409, 1, utf16be("Windows")}}, "Windows"},
      // A string past the end of the table is skipped.
      {{{3, 1, 0x409, 1, utf16be("Fine")}}, "Fine"},
  };
  for (const Case& c : cases) {
    const auto faces =
        readFontFacesFromBytes(testing::sfnt({{"name", testing::nameTable(c.records)}}));
    ASSERT_EQ(faces.size(), 1u) << c.family;
    EXPECT_EQ(faces[0].family, c.family);
  }
  // A record whose string runs past the table is not a name.
  std::string broken = testing::nameTable({{3, 1, 0x409, 1, utf16be("Cut")}});
  broken.resize(broken.size() - 2);
  EXPECT_TRUE(readFontFacesFromBytes(testing::sfnt({{"name", broken}})).empty());
}

TEST(FontFilesTest, RegularAndBoldFaceChoice) {
  EXPECT_EQ(regularFaceOf({face("F", "", 300, false, 0), face("F", "", 500, false, 1)})->index, 0);
  EXPECT_EQ(regularFaceOf({face("F", "", 400, true, 0), face("F", "", 700, false, 1)})->index, 1);
  EXPECT_EQ(regularFaceOf({face("F", "", 400, true, 0)})->index, 0);
  EXPECT_FALSE(regularFaceOf({}));
  EXPECT_EQ(boldFaceOf({face("F", "", 600, false, 0), face("F", "", 800, false, 1)})->index, 0);
  EXPECT_FALSE(boldFaceOf({face("F", "", 700, true, 0)}));
  EXPECT_FALSE(boldFaceOf({face("F", "", 500, false, 0)}));
}

TEST(FontFilesTest, ExtractsOneFaceOfACollectionAsAStandaloneFont) {
  const std::string ttc = testing::fontFixture("fixture-collection.ttc");
  const std::string regular = testing::fontFixture("fixture-regular.ttf");
  EXPECT_EQ(extractFontFace(regular, 0), regular);
  EXPECT_FALSE(extractFontFace(regular, 1));
  EXPECT_FALSE(extractFontFace(ttc, 3));
  EXPECT_FALSE(extractFontFace(ttc, -1));

  const auto bold = extractFontFace(ttc, 1);
  ASSERT_TRUE(bold);
  EXPECT_TRUE(isWholeFontFile(*bold));
  EXPECT_EQ(readFontFacesFromBytes(*bold),
            std::vector<FontFace>{face("Fixture Mono", "Bold", 700, false, 0)});
  const std::size_t faceOffset = read32(ttc, 16);
  EXPECT_EQ(bold->substr(0, 12), ttc.substr(faceOffset, 12));
  const std::size_t tables = std::uint8_t((*bold)[4]) * 256u + std::uint8_t((*bold)[5]);
  std::size_t expected = 12 + 16 * tables;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t offset = read32(*bold, 12 + 16 * i + 8);
    EXPECT_EQ(offset, expected);
    EXPECT_EQ(offset % 4, 0u);
    // Tag, checksum and length are those of the collection's record.
    EXPECT_EQ(bold->substr(12 + 16 * i, 8), ttc.substr(faceOffset + 12 + 16 * i, 8));
    expected += (read32(*bold, 12 + 16 * i + 12) + 3) & ~3u;
  }
  EXPECT_EQ(bold->size(), expected);
  EXPECT_EQ(readCharacterMap(*bold), readCharacterMap(regular));
}

// Points every record of the second face at the given ranges.
std::string withRecords(std::string ttc,
                        const std::vector<std::pair<std::string, std::pair<int, int>>>& records) {
  const std::size_t face = read32(ttc, 16);
  std::string directory =
      be32(0x00010000) + be16(std::uint32_t(records.size())) + be16(0) + be16(0) + be16(0);
  for (const auto& [tag, range] : records)
    directory +=
        tag + be32(0) + be32(std::uint32_t(range.first)) + be32(std::uint32_t(range.second));
  ttc.resize(std::max(ttc.size(), face + directory.size()));
  ttc.replace(face, directory.size(), directory);
  return ttc;
}

TEST(FontFilesTest, ExtractionRefusesRepeatedOrOverlappingTables) {
  const std::string ttc =
      testing::collection({testing::basicFace("One"), testing::basicFace("Two")});
  const std::size_t size = ttc.size();
  // 512 records over the whole file would have asked for 512 times its size.
  std::vector<std::pair<std::string, std::pair<int, int>>> many;
  for (int i = 0; i < 512; ++i) {
    const std::string tag = {char('a' + i / 26 / 26 % 26), char('a' + i / 26 % 26),
                             char('a' + i % 26), 'x'};
    many.push_back({tag, {0, int(size)}});
  }
  EXPECT_FALSE(extractFontFace(withRecords(ttc, many), 1));
  EXPECT_FALSE(extractFontFace(withRecords(ttc, {{"name", {0, 40}}, {"name", {40, 40}}}), 1));
  EXPECT_FALSE(extractFontFace(withRecords(ttc, {{"name", {0, 40}}, {"OS/2", {39, 20}}}), 1));
  EXPECT_FALSE(extractFontFace(withRecords(ttc, {{"name", {0, int(size) + 1}}}), 1));
  // Ranges that only touch, and empty tables at the same place, are fine.
  const auto touching = extractFontFace(
      withRecords(ttc, {{"name", {0, 40}}, {"OS/2", {40, 20}}, {"post", {40, 0}}}), 1);
  ASSERT_TRUE(touching);
  EXPECT_EQ(touching->size(), 12u + 16 * 3 + 40 + 20);
}

TEST(FontFilesTest, WholeFontFileCheck) {
  EXPECT_TRUE(isWholeFontFile(testing::fontFixture("fixture-regular.ttf")));
  EXPECT_TRUE(isWholeFontFile(testing::fontFixture("fixture-blank.ttf")));
  EXPECT_FALSE(isWholeFontFile(testing::fontFixture("fixture-truncated.ttf")));
  EXPECT_FALSE(isWholeFontFile(testing::fontFixture("fixture-collection.ttc")));
  const std::string good = testing::sfnt(testing::basicFace("Whole"));
  EXPECT_TRUE(isWholeFontFile(good));
  // The last table ends one byte past the data.
  std::string lastTable = testing::sfnt(testing::basicFace("Whole"));
  const std::size_t lastRecord = 12 + 16 * 2;
  lastTable.replace(lastRecord + 12, 4,
                    be32(std::uint32_t(lastTable.size() - read32(lastTable, lastRecord + 8) + 1)));
  EXPECT_FALSE(isWholeFontFile(lastTable));
  // No character map, or no readable face.
  auto noMap = testing::basicFace("Whole");
  noMap.erase(noMap.begin());
  EXPECT_FALSE(isWholeFontFile(testing::sfnt(noMap)));
  auto noName = testing::basicFace("Whole");
  noName.erase(noName.begin() + 1);
  EXPECT_FALSE(isWholeFontFile(testing::sfnt(noName)));
  EXPECT_FALSE(isWholeFontFile(good.substr(0, 11)));
}

TEST(FontFilesTest, ReadsCharacterMaps) {
  using testing::cmapFormat12;
  using testing::cmapFormat4;
  using testing::cmapTable;
  using Map = std::map<char32_t, std::uint32_t>;
  auto mapOf = [](const std::string& cmap) {
    return readCharacterMap(
        testing::sfnt({{"name", testing::simpleNameTable("M")}, {"cmap", cmap}}));
  };
  // Deltas wrap modulo 65536; glyph 0 is never entered; 0xFFFF adds nothing.
  EXPECT_EQ(mapOf(cmapTable(
                {{{3, 1},
                  cmapFormat4({{0x41, 0x43, -0x40}, {0x61, 0x61, -0x61}, {0xFFFF, 0xFFFF, 1}})}})),
            (Map{{0x41, 1}, {0x42, 2}, {0x43, 3}}));
  // Glyph ids through idRangeOffset: the entry of segment 0 is followed by the other segment's
  // entry (2 bytes) and then the glyph array.
  EXPECT_EQ(mapOf(cmapTable(
                {{{3, 1}, cmapFormat4({{0x30, 0x32, 5, 4}, {0xFFFF, 0xFFFF, 1}}, {10, 0, 12})}})),
            (Map{{0x30, 15}, {0x32, 17}}));
  // Format 12: groups past U+10FFFF or reversed are skipped.
  EXPECT_EQ(
      mapOf(cmapTable(
          {{{3, 10}, cmapFormat12({{0x1F600, 0x1F601, 7}, {0x10FFFF, 0x110000, 3}, {5, 4, 1}})}})),
      (Map{{0x1F600, 7}, {0x1F601, 8}}));
  // Subtable choice: full Unicode format 12 beats BMP format 4, which beats symbol and
  // Unicode-platform format 4; unknown formats are not considered.
  const std::string bmp = cmapFormat4({{0x41, 0x41, -0x40}, {0xFFFF, 0xFFFF, 1}});
  const std::string full = cmapFormat12({{0x42, 0x42, 9}});
  const std::string other = be16(6) + std::string(20, '\0');
  EXPECT_EQ(mapOf(cmapTable({{{3, 1}, bmp}, {{3, 10}, full}})), (Map{{0x42, 9}}));
  EXPECT_EQ(mapOf(cmapTable({{{3, 0}, full}, {{0, 3}, bmp}})), (Map{{0x41, 1}}));
  EXPECT_EQ(mapOf(cmapTable({{{3, 1}, other}})), Map{});
  EXPECT_EQ(mapOf(cmapTable({{{0, 3}, cmapFormat4({{0x41, 0x41, -0x3F}})}, {{3, 1}, bmp}})),
            (Map{{0x41, 1}}));
  // A table cut short answers what it read before the end.
  std::string cut = cmapTable({{{3, 10}, cmapFormat12({{0x41, 0x41, 1}, {0x42, 0x42, 2}})}});
  cut.resize(cut.size() - 6);
  EXPECT_EQ(mapOf(cut), (Map{{0x41, 1}}));
  // The map stops at 200000 entries.
  EXPECT_EQ(mapOf(cmapTable({{{3, 10}, cmapFormat12({{0x100, 0x10FFFF, 1}})}})).size(), 200000u);
}

TEST(FontFilesTest, FontExtensions) {
  for (const auto& [name, expected] :
       std::vector<std::pair<std::string, bool>>{{"a.ttf", true},
                                                 {"/x/B.OTF", true},
                                                 {"c.TTC", true},
                                                 {"d.otc", true},
                                                 {"ttf", false},
                                                 {"e.woff2", false},
                                                 {"f.ttf.txt", false},
                                                 {"g.", false}}) {
    EXPECT_EQ(isFontFilePath(name), expected) << name;
  }
}

TEST(FontFilesTest, FaceJsonRoundTripsAndParsesTolerantly) {
  const FontFace bold = face("Inter", "Bold", 700, true, 2);
  EXPECT_EQ(bold.toJson().dump(),
            R"({"family":"Inter","subfamily":"Bold","weight":700,"italic":true,"index":2})");
  EXPECT_EQ(FontFace::tryParse(bold.toJson()), bold);
  EXPECT_EQ(bold.text(), "FontFace(Inter Bold 700 italic #2)");
  EXPECT_EQ(FontFace::tryParse(
                Json::parse(R"({"family":"A","subfamily":3,"weight":"7","italic":1,"index":1.5})")),
            face("A", "Regular", 400, false, 0));
  EXPECT_FALSE(FontFace::tryParse(Json::parse(R"({"family":""})")));
  EXPECT_FALSE(FontFace::tryParse(Json::parse(R"(["family"])")));
}

TEST(FontFilesTest, RenamesAFontForTheEngine) {
  const std::string bold = testing::fontFixture("fixture-bold.ttf");
  const auto renamed = renameFontFamily(bold, "TOLVARA font: Fixture Mono");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(isWholeFontFile(*renamed));
  EXPECT_EQ(readFontFacesFromBytes(*renamed),
            std::vector<FontFace>{face("TOLVARA font: Fixture Mono", "Bold", 700, false, 0)});
  EXPECT_EQ(readCharacterMap(*renamed), readCharacterMap(bold));
  EXPECT_FALSE(renameFontFamily(testing::fontFixture("fixture-truncated.ttf"), "X"));
  EXPECT_FALSE(renameFontFamily(testing::fontFixture("fixture-collection.ttc"), "X"));
  EXPECT_FALSE(renameFontFamily(bold, ""));
}

TEST(FontFilesTest, RangeReaderAnswersOnlyRangesWithinTheBytes) {
  const std::string bytes = "0123456789";
  const FontRangeReader read = bytesFontReader(bytes);
  EXPECT_EQ(read(2, 3), "234");
  EXPECT_EQ(read(10, 0), "");
  EXPECT_FALSE(read(8, 3));
  EXPECT_FALSE(read(-1, 2));
  EXPECT_FALSE(read(1, -1));
  EXPECT_FALSE(read(1, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace tolvara
