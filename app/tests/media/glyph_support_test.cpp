// Which symbols the device draws: drawn ones, ones it lacks (the same box as U+1FFFD) and ones
// that draw nothing at all.
#include "media/glyph_support.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(GlyphSupport, DrawnLackingAndEmptySymbols) {
  PictureTextStyle style;
  style.families = {QStringLiteral("Inter")};
  const QString lacking = QString::fromUcs4(U"\U000F0001", 1);  // private use: no font has it
  const QStringList symbols{QStringLiteral("A"), QStringLiteral("\u2192"), lacking,
                            QStringLiteral("\u200B"), QStringLiteral("A")};
  EXPECT_EQ(GlyphSupport::known(QStringLiteral("\u2192")), std::nullopt);
  const auto drawn = GlyphSupport::probe(symbols, style);
  ASSERT_EQ(drawn.size(), 4u) << "one answer per distinct symbol";
  EXPECT_TRUE(drawn.at(QStringLiteral("A")));
  EXPECT_TRUE(drawn.at(QStringLiteral("\u2192")));
  EXPECT_FALSE(drawn.at(lacking)) << "draws what the device draws for a missing character";
  EXPECT_FALSE(drawn.at(QStringLiteral("\u200B"))) << "draws nothing at all";
  EXPECT_EQ(GlyphSupport::known(lacking), false);
  EXPECT_EQ(GlyphSupport::known(QStringLiteral("A")), true);
}

}  // namespace
}  // namespace tolvara
