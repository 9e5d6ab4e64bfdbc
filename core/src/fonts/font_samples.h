// What the draw check draws and how it reads the result: up to eight visible characters a font
// claims to support, and the count of grid cells that received ink.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvara {

// The grid of the draw check: 128-pixel cells, four to a row, at most eight samples.
inline constexpr int kFontSampleCell = 128;
inline constexpr int kFontSampleColumns = 4;
inline constexpr std::size_t kMaxFontSamples = 8;
// Faint anti-aliasing below this alpha is not ink.
inline constexpr int kInkAlpha = 32;

// Characters that draw no ink in any font (spaces, controls, joiners, fillers, private use).
bool isInvisibleCharacter(char32_t c);

// "A" and "g" first when the font has them, the rest spread evenly over its repertoire.
std::vector<char32_t> fontSampleCodePoints(std::string_view fontBytes);

// The number of distinct cells below `samples` holding a pixel with alpha of at least 32, in
// straight RGBA rows of `width` pixels (`stride` bytes apart).
int inkedFontSampleCells(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                         std::size_t samples);

// At least half of the samples show ink.
inline bool fontSamplesDraw(int inkedCells, std::size_t samples) {
  return samples > 0 && std::size_t(inkedCells) * 2 >= samples;
}

}  // namespace tolvara
