// The character panel offers only symbols this device draws: a glyph of the font's own is not
// enough when it draws nothing, or the same box as a character no font here has.
#include <gtest/gtest.h>

#include "ui/characters/character_cells.h"
#include "ui/characters/symbol_support.h"

namespace tolvara {
namespace {

TEST(SymbolSupport, OnlySymbolsThatDrawInkOfTheirOwnAreOffered) {
  struct Case {
    QString symbol;
    bool drawn;
    const char* why;
  } cases[] = {
      {QStringLiteral("\u2605"), true, "a star the fonts here draw"},
      {QStringLiteral("\u2192"), true, "an arrow"},
      {QString::fromUcs4(U"\U0010FFFD", 1), false, "no font has it"},
      {QStringLiteral("\u2062"), false, "invisible times: a glyph without ink"},
      {QStringLiteral("\u200B"), false, "a zero-width space"},
  };
  QStringList all;
  for (const auto& c : cases) all.append(c.symbol);
  const std::map<QString, bool> drawn = symbolsDrawn(all, 22);
  for (const auto& c : cases) {
    EXPECT_EQ(drawn.at(c.symbol), c.drawn) << c.why;
    EXPECT_EQ(symbolDraws(c.symbol, 22), c.drawn) << c.why << " (asked alone)";
  }
  // The glyph check alone takes a glyph without ink for a drawn symbol.
  EXPECT_TRUE(characterDraws(QStringLiteral("\u2062"), 22) ||
              characterDraws(QStringLiteral("\u200B"), 22))
      << "this machine's fonts have no inkless glyph to tell the checks apart";
}

}  // namespace
}  // namespace tolvara
