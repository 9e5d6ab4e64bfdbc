// The display font ships with the application and is registered at start: "Bricolage" must
// resolve to Bricolage Grotesque itself, never to a font that quietly stands in for it.
#include "theme/display_font.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include "theme/theme.h"

namespace tolvara {
namespace {

TEST(DisplayFont, RegisteredFromTheInstalledFolder) {
  const auto missing = registerDisplayFont(installedDisplayFontFolder());
  ASSERT_EQ(missing, std::nullopt) << missing->toStdString();
  installThemeFonts();  // what the application does at start must keep the name on the font
  for (const int weight : {700, 800}) {
    QFont font(QString::fromUtf8(kDisplayFontName));
    font.setPixelSize(30);
    font.setWeight(static_cast<QFont::Weight>(weight));
    EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(kDisplayFontFamily));
    EXPECT_EQ(QFontInfo(font).weight(), weight) << "the cut of that weight ships";
    EXPECT_EQ(QRawFont::fromFont(font).familyName().toLower(),
              QString::fromUtf8(kDisplayFontFamily).toLower());
  }
  EXPECT_TRUE(std::filesystem::exists(installedDisplayFontFolder() / "OFL.txt"))
      << "the licence ships with the font";
}

TEST(DisplayFont, AMissingFolderIsReported) {
  const auto missing = registerDisplayFont("/nonexistent/tolvara-fonts");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->startsWith(QStringLiteral("No display font files in ")));
}

}  // namespace
}  // namespace tolvara
