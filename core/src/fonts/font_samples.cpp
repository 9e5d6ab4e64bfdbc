#include "fonts/font_samples.h"

#include <algorithm>
#include <set>

#include "fonts/font_files.h"

namespace tolvara {

bool isInvisibleCharacter(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kRanges[] = {
      {0x0000, 0x0020}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
      {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},
      {0x2028, 0x202F}, {0x205F, 0x206F}, {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},
      {0xD800, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFF},
  };
  if (c >= 0xE0000) return true;
  for (const Range& range : kRanges)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

std::vector<char32_t> fontSampleCodePoints(std::string_view fontBytes) {
  std::vector<char32_t> candidates;
  for (const auto& [code, glyph] : readCharacterMap(fontBytes))
    if (!isInvisibleCharacter(code)) candidates.push_back(code);  // the map is ordered
  std::vector<char32_t> samples;
  if (candidates.empty()) return samples;
  auto has = [&](char32_t c) {
    return std::binary_search(candidates.begin(), candidates.end(), c);
  };
  if (has(U'A')) samples.push_back(U'A');
  if (has(U'g')) samples.push_back(U'g');
  const std::size_t n = kMaxFontSamples - samples.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = candidates[i * candidates.size() / n];
    if (std::find(samples.begin(), samples.end(), c) == samples.end()) samples.push_back(c);
  }
  return samples;
}

int inkedFontSampleCells(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                         std::size_t samples) {
  std::set<std::size_t> cells;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      if (row[std::size_t(x) * 4 + 3] < kInkAlpha) continue;
      const std::size_t cell =
          std::size_t(y / kFontSampleCell) * kFontSampleColumns + std::size_t(x / kFontSampleCell);
      if (cell < samples) cells.insert(cell);
    }
  }
  return int(cells.size());
}

}  // namespace tolvara
