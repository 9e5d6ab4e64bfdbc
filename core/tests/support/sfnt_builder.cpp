#include "support/sfnt_builder.h"

#include <fstream>
#include <iterator>

#include "support/test_fixtures.h"
#include "util/utf8.h"

namespace tolvara::testing {

std::string fontFixture(const std::string& name) {
  std::ifstream in(testFixtures() / "fonts" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string be16(std::uint32_t value) {
  return {char((value >> 8) & 0xFF), char(value & 0xFF)};
}

std::string be32(std::uint32_t value) {
  return {char((value >> 24) & 0xFF), char((value >> 16) & 0xFF), char((value >> 8) & 0xFF),
          char(value & 0xFF)};
}

std::string utf16be(std::string_view utf8) {
  std::string out;
  for (const char16_t unit : toUtf16(utf8)) out += be16(unit);
  return out;
}

std::string nameTable(const std::vector<NameRecord>& records) {
  const std::size_t storage = 6 + 12 * records.size();
  std::string head = be16(0) + be16(std::uint32_t(records.size())) + be16(std::uint32_t(storage));
  std::string strings;
  for (const NameRecord& record : records) {
    head += be16(record.platform) + be16(record.encoding) + be16(record.language) +
            be16(record.nameId) + be16(std::uint32_t(record.raw.size())) +
            be16(std::uint32_t(strings.size()));
    strings += record.raw;
  }
  return head + strings;
}

std::string simpleNameTable(std::string_view family, std::string_view style) {
  return nameTable({{3, 1, 0x409, 1, utf16be(family)}, {3, 1, 0x409, 2, utf16be(style)}});
}

std::string os2Table(int weightClass, int fsSelection) {
  std::string table(78, '\0');
  table.replace(4, 2, be16(std::uint32_t(weightClass)));
  table.replace(62, 2, be16(std::uint32_t(fsSelection)));
  return table;
}

std::string cmapTable(const std::vector<std::pair<std::pair<int, int>, std::string>>& subtables) {
  std::string head = be16(0) + be16(std::uint32_t(subtables.size()));
  std::string body;
  const std::size_t first = 4 + 8 * subtables.size();
  for (const auto& [ids, bytes] : subtables) {
    head += be16(ids.first) + be16(ids.second) + be32(std::uint32_t(first + body.size()));
    body += bytes;
  }
  return head + body;
}

std::string cmapFormat4(const std::vector<CmapSegment>& segments,
                        const std::vector<int>& glyphIds) {
  const std::uint32_t segX2 = std::uint32_t(segments.size() * 2);
  std::string ends, starts, deltas, ranges;
  for (const CmapSegment& segment : segments) {
    ends += be16(segment.end);
    starts += be16(segment.start);
    deltas += be16(std::uint32_t(segment.delta) & 0xFFFF);
    ranges += be16(segment.rangeOffset);
  }
  std::string glyphs;
  for (const int glyph : glyphIds) glyphs += be16(glyph);
  std::string body = ends + be16(0) + starts + deltas + ranges + glyphs;
  return be16(4) + be16(std::uint32_t(14 + body.size())) + be16(0) + be16(segX2) + be16(0) +
         be16(0) + be16(0) + body;
}

std::string cmapFormat12(const std::vector<CmapGroup>& groups) {
  std::string body;
  for (const CmapGroup& group : groups)
    body += be32(group.start) + be32(group.end) + be32(group.glyph);
  return be16(12) + be16(0) + be32(std::uint32_t(16 + body.size())) + be32(0) +
         be32(std::uint32_t(groups.size())) + body;
}

namespace {

// Writes one face's directory at `at` in `out` and its tables at the end of `out`.
void writeFace(std::string& out, std::size_t at, const std::vector<SfntTable>& tables) {
  std::string directory =
      be32(0x00010000) + be16(std::uint32_t(tables.size())) + be16(0) + be16(0) + be16(0);
  for (const SfntTable& table : tables) {
    while (out.size() % 4 != 0) out.push_back('\0');
    directory += table.tag.substr(0, 4) + be32(0) + be32(std::uint32_t(out.size())) +
                 be32(std::uint32_t(table.bytes.size()));
    out += table.bytes;
  }
  while (out.size() % 4 != 0) out.push_back('\0');
  out.replace(at, directory.size(), directory);
}

}  // namespace

std::string sfnt(const std::vector<SfntTable>& tables) {
  std::string out(12 + 16 * tables.size(), '\0');
  writeFace(out, 0, tables);
  return out;
}

std::string collection(const std::vector<std::vector<SfntTable>>& faces) {
  std::string out = "ttcf" + be32(0x00010000) + be32(std::uint32_t(faces.size()));
  std::vector<std::size_t> starts;
  std::size_t next = 12 + 4 * faces.size();
  for (const auto& face : faces) {
    starts.push_back(next);
    next += 12 + 16 * face.size();
  }
  for (const std::size_t start : starts) out += be32(std::uint32_t(start));
  out.resize(next, '\0');
  for (std::size_t i = 0; i < faces.size(); ++i) writeFace(out, starts[i], faces[i]);
  return out;
}

std::vector<SfntTable> basicFace(std::string_view family, std::string_view style, int weight,
                                 int fsSelection) {
  return {{"cmap",
           cmapTable({{{3, 1}, cmapFormat4({{'A', 'Z', 1 - 'A', 0}, {0xFFFF, 0xFFFF, 1, 0}})}})},
          {"name", simpleNameTable(family, style)},
          {"OS/2", os2Table(weight, fsSelection)}};
}

}  // namespace tolvara::testing
