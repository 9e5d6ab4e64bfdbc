#include "fonts/font_samples.h"

#include <gtest/gtest.h>

#include "support/sfnt_builder.h"

namespace tolvara {
namespace {

using testing::CmapGroup;

std::string fontWith(const std::vector<CmapGroup>& groups) {
  auto face = testing::basicFace("Samples");
  face[0].bytes = testing::cmapTable({{{3, 10}, testing::cmapFormat12(groups)}});
  return testing::sfnt(face);
}

TEST(FontSamplesTest, InvisibleCharactersAreNeverSamples) {
  for (const char32_t c : {0x0u, 0x20u, 0x7Fu, 0xA0u, 0xADu, 0x200Bu, 0x202Fu, 0x2800u, 0x3000u,
                           0xE000u, 0xF8FFu, 0xFE0Fu, 0xFEFFu, 0xFFFCu, 0xE0001u, 0x10FFFDu})
    EXPECT_TRUE(isInvisibleCharacter(c)) << std::hex << std::uint32_t(c);
  for (const char32_t c :
       {0x21u, 0x41u, 0xA1u, 0xAEu, 0x2010u, 0x2030u, 0x3001u, 0xF900u, 0x1F600u})
    EXPECT_FALSE(isInvisibleCharacter(c)) << std::hex << std::uint32_t(c);
  // Only spaces and controls: nothing to draw.
  EXPECT_TRUE(fontSampleCodePoints(fontWith({{0x0, 0x20, 1}, {0x2000, 0x200F, 40}})).empty());
  EXPECT_TRUE(fontSampleCodePoints("not a font").empty());
}

TEST(FontSamplesTest, SpreadsSamplesOverTheRepertoireAfterAAndG) {
  // "A", "g" and 1000 other characters from U+4E00: the rest sit at positions (i × 1002) div 6
  // of the sorted candidates, "A" (position 0) being dropped as a repeat.
  const auto spread =
      fontSampleCodePoints(fontWith({{'A', 'A', 1}, {'g', 'g', 2}, {0x4E00, 0x4E00 + 999, 3}}));
  std::vector<char32_t> sorted = {U'A', U'g'};
  for (char32_t c = 0x4E00; c < 0x4E00 + 1000; ++c) sorted.push_back(c);
  std::vector<char32_t> expected = {U'A', U'g'};
  for (std::size_t i = 1; i < 6; ++i) expected.push_back(sorted[i * 1002 / 6]);
  EXPECT_EQ(spread, expected);
  // Without "A" or "g", eight evenly spaced characters starting with the lowest.
  const auto plain = fontSampleCodePoints(fontWith({{0x30, 0x30 + 15, 1}}));
  EXPECT_EQ(plain, (std::vector<char32_t>{0x30, 0x32, 0x34, 0x36, 0x38, 0x3A, 0x3C, 0x3E}));
  // Fewer characters than samples: repeats are dropped.
  EXPECT_EQ(fontSampleCodePoints(fontWith({{'A', 'B', 1}})), (std::vector<char32_t>{U'A', U'B'}));
}

TEST(FontSamplesTest, CountsInkedCells) {
  constexpr int width = 512;
  constexpr int height = 256;
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
  auto ink = [&](int x, int y, std::uint8_t alpha) {
    pixels[(std::size_t(y) * width + x) * 4 + 3] = alpha;
  };
  ink(10, 10, 255);    // cell 0
  ink(130, 5, 31);     // cell 1, too faint
  ink(129, 127, 32);   // cell 1: a glyph of cell 0 spilling over counts for cell 1
  ink(500, 200, 255);  // cell 7
  ink(20, 140, 255);   // cell 4
  EXPECT_EQ(inkedFontSampleCells(pixels.data(), width, height, width * 4, 8), 4);
  // Cells at or beyond the number of samples are not counted.
  EXPECT_EQ(inkedFontSampleCells(pixels.data(), width, height, width * 4, 3), 2);
  EXPECT_TRUE(fontSamplesDraw(4, 8));
  EXPECT_FALSE(fontSamplesDraw(1, 3));
  EXPECT_FALSE(fontSamplesDraw(0, 0));
}

}  // namespace
}  // namespace tolvara
