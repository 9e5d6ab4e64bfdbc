#include "media/font_draw_check.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>

#include "media/font_registration.h"
#include "support/sfnt_builder.h"

namespace tolvara {
namespace {

// A committed font fixture as the bytes the checks read.
QByteArray fontBytes(const std::string& name) {
  return QByteArray::fromStdString(testing::fontFixture(name));
}

TEST(FontDrawCheckTest, RealGlyphsDrawAndBlankOutlinesDoNot) {
  EXPECT_TRUE(fontFileDraws(fontBytes("fixture-regular.ttf")));
  EXPECT_TRUE(fontFileDraws(fontBytes("fixture-bold.ttf")));
  // Sound structure, empty outlines: only the font's own (absent) ink may count.
  EXPECT_FALSE(fontFileDraws(fontBytes("fixture-blank.ttf")));
}

TEST(FontDrawCheckTest, FilesThatAreNotWholeFontsNeverReachTheEngine) {
  const int before = QFontDatabase::families().size();
  EXPECT_FALSE(fontFileDraws(fontBytes("fixture-truncated.ttf")));
  EXPECT_FALSE(fontFileDraws(fontBytes("fixture-collection.ttc")));
  EXPECT_FALSE(fontFileDraws(QByteArray("not a font")));
  EXPECT_EQ(QFontDatabase::families().size(), before);
  EXPECT_THROW(addFontUnderFamily(fontBytes("fixture-truncated.ttf"), QStringLiteral("Cut")),
               FontLoadFailure);
}

TEST(FontDrawCheckTest, EveryCheckUsesItsOwnFamily) {
  const QString first = nextFontCheckFamily();
  const QString second = nextFontCheckFamily();
  EXPECT_TRUE(first.startsWith(QStringLiteral("TOLVARA font check ")));
  EXPECT_NE(first, second);
}

TEST(FontRegistryTest, RegistersRegularAndBoldUnderTheAlias) {
  FontRegistry& registry = FontRegistry::instance();
  const QString alias = captionFontAlias(QStringLiteral("Fixture Mono"));
  EXPECT_EQ(alias, QStringLiteral("TOLVARA font: Fixture Mono"));
  EXPECT_EQ(captionFontSubsetAlias(QStringLiteral("Inter"), QStringLiteral("latin-ext")),
            QStringLiteral("TOLVARA font: Inter/latin-ext"));
  QSignalSpy revisions(&registry, &FontRegistry::revisionChanged);
  const int before = registry.revision();

  registry.registerAlias(alias, {fontBytes("fixture-regular.ttf"), fontBytes("fixture-bold.ttf")});
  EXPECT_TRUE(registry.isRegistered(alias));
  EXPECT_EQ(registry.revision(), before + 1);
  EXPECT_EQ(revisions.size(), 1);
  QFont font(alias);
  font.setStyleStrategy(QFont::NoFontMerging);
  EXPECT_EQ(QFontInfo(font).family(), alias);
  const QStringList styles = QFontDatabase::styles(alias);
  EXPECT_TRUE(styles.contains(QStringLiteral("Regular"))) << styles.join(',').toStdString();
  EXPECT_TRUE(styles.contains(QStringLiteral("Bold"))) << styles.join(',').toStdString();

  // A refused file registers nothing.
  const QString broken = captionFontAlias(QStringLiteral("Broken"));
  EXPECT_THROW(registry.registerAlias(
                   broken, {fontBytes("fixture-regular.ttf"), fontBytes("fixture-truncated.ttf")}),
               FontLoadFailure);
  EXPECT_FALSE(registry.isRegistered(broken));
  EXPECT_EQ(registry.revision(), before + 1);

  // Forgetting drops the alias, its subsets and the family's missing reports.
  const QString subset =
      captionFontSubsetAlias(QStringLiteral("Fixture Mono"), QStringLiteral("greek"));
  registry.registerAlias(subset, {fontBytes("fixture-regular.ttf")});
  registry.setSubsetAliases(alias, {subset});
  EXPECT_TRUE(registry.markReportedMissing(QStringLiteral("Fixture Mono"),
                                           QStringLiteral("the text card")));
  EXPECT_FALSE(registry.markReportedMissing(QStringLiteral("fixture mono"),
                                            QStringLiteral("the text card")));
  EXPECT_TRUE(
      registry.markReportedMissing(QStringLiteral("Other"), QStringLiteral("the text card")));
  registry.forgetFamily(QStringLiteral("Fixture Mono"));
  EXPECT_FALSE(registry.isRegistered(alias));
  EXPECT_FALSE(registry.isRegistered(subset));
  EXPECT_TRUE(registry.subsetAliases(alias).isEmpty());
  EXPECT_TRUE(registry.markReportedMissing(QStringLiteral("Fixture Mono"),
                                           QStringLiteral("the text card")));
  EXPECT_FALSE(
      registry.markReportedMissing(QStringLiteral("Other"), QStringLiteral("the text card")));
  EXPECT_EQ(registry.revision(), before + 3);
}

}  // namespace
}  // namespace tolvara
