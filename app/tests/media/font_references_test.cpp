#include "media/font_references.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QSignalSpy>

#include "fonts/font_storage.h"
#include "media/caption_style.h"
#include "media/font_folders.h"
#include "media/font_registration.h"
#include "media/render_warnings.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::fontFixture;
using testing::TempFolder;
using testing_support::waitUntil;

template <typename T>
T resultOf(QFuture<T> future) {
  EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
  return future.result();
}

class FontReferencesTest : public ::testing::Test {
 protected:
  FontReferencesTest() { CaptionFonts::instance().setInstalledFontDirectories({installed.path()}); }
  ~FontReferencesTest() override {
    for (const char* family : {"Fixture Mono", "Gone Font", "Local Only"})
      CaptionFonts::instance().forgetDownloadedFont(QString::fromLatin1(family));
  }

  void installDownloaded() {
    const std::string regular = fontFixture("fixture-regular.ttf");
    const std::string bold = fontFixture("fixture-bold.ttf");
    DownloadedFont font{
        "fixture-mono",
        "5.0.0",
        "Fixture Mono",
        "monospace",
        "ofl-1.1",
        systemClock(),
        {"latin", "greek"},
        {{"latin", 400, "latin-400-normal.ttf", std::int64_t(regular.size()), sha256Hex(regular)},
         {"latin", 700, "latin-700-normal.ttf", std::int64_t(bold.size()), sha256Hex(bold)},
         {"greek", 400, "greek-400-normal.ttf", std::int64_t(regular.size()), sha256Hex(regular)}}};
    saveCatalogFont(data.path(), font.folderName(),
                    {{"latin-400-normal.ttf", regular},
                     {"latin-700-normal.ttf", bold},
                     {"greek-400-normal.ttf", regular},
                     {"manifest.json", font.toJson().dump()}},
                    {}, systemClock());
  }

  TempFolder data;
  TempFolder installed;
  const CaptionFontReference downloaded{"Fixture Mono", std::nullopt, std::nullopt,
                                        CatalogFontSource{"fixture-mono", "5.0.0", std::nullopt}};
};

TEST_F(FontReferencesTest, RegistersADownloadedFontWithItsSubsetsOnce) {
  installDownloaded();
  CaptionFonts& fonts = CaptionFonts::instance();
  const int before = fonts.loadsStarted();
  QFuture<bool> first = fonts.prepare(data.path(), downloaded);
  QFuture<bool> second = fonts.prepare(data.path(), downloaded);
  EXPECT_TRUE(resultOf(first));
  EXPECT_TRUE(resultOf(second));
  EXPECT_EQ(fonts.loadsStarted(), before + 1);
  EXPECT_TRUE(fonts.prepare(data.path(), downloaded).isFinished());
  EXPECT_EQ(fonts.loadsStarted(), before + 1);

  EXPECT_EQ(fonts.registeredAlias(downloaded), QStringLiteral("TOLVARA font: Fixture Mono"));
  EXPECT_EQ(fonts.subsetAliases(downloaded),
            QStringList{QStringLiteral("TOLVARA font: Fixture Mono/greek")});
  EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("TOLVARA font: Fixture Mono"))
                  .contains(QStringLiteral("Bold")));
  EXPECT_FALSE(fonts.registeredAlias(std::nullopt));
}

// A caption style naming a registered custom font draws with it and its further subsets.
TEST_F(FontReferencesTest, CaptionStylesDrawWithTheirRegisteredCustomFont) {
  installDownloaded();
  installCaptionFontResolver();
  const CaptionStyle style = CaptionStyle{}.copyWith({.customFont = downloaded.toJson()});
  const auto familiesNow = [&] {
    return style.textStyle(TextCardFont::arial, 48, 1).text.families;
  };
  EXPECT_EQ(familiesNow().front(), "Arial") << "not registered yet";

  EXPECT_TRUE(resultOf(CaptionFonts::instance().prepare(data.path(), downloaded)));
  const auto families = familiesNow();
  setCaptionFontResolver({});
  ASSERT_GE(families.size(), 3);
  EXPECT_EQ(families[0], "TOLVARA font: Fixture Mono");
  EXPECT_EQ(families[1], "TOLVARA font: Fixture Mono/greek");
  EXPECT_EQ(families[2], "Arial");
}

TEST_F(FontReferencesTest, FindsInstalledFontsThroughTheScanAndKeepsItsCache) {
  installed.write("Family.ttc", fontFixture("fixture-collection.ttc"));
  CaptionFonts::instance().setInstalledFontDirectories({installed.path()});
  const CaptionFontReference local{"Fixture Mono", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_TRUE(resultOf(CaptionFonts::instance().prepare(data.path(), local)));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(data / "installed-fonts.json"); }));
  const Json cache = Json::parse(data.read("installed-fonts.json"));
  EXPECT_EQ(cache["version"], 1);
  EXPECT_EQ(cache["entries"][0]["faces"].size(), 3u);
  EXPECT_EQ(resultOf(CaptionFonts::instance().loadInstalledFonts(data.path()))
                .facesOf("Fixture Mono")
                .size(),
            3u);
}

TEST_F(FontReferencesTest, LoadsThatShareAScanOrALoadAllFinish) {
  // A new folder list starts a new scan; both loads wait for that one scan.
  CaptionFonts::instance().setInstalledFontDirectories({installed.path()});
  const CaptionFontReference first{"Nowhere One", std::nullopt, std::nullopt, std::nullopt};
  const CaptionFontReference second{"Nowhere Two", std::nullopt, std::nullopt, std::nullopt};
  QFuture<bool> one = CaptionFonts::instance().prepare(data.path(), first);
  QFuture<bool> two = CaptionFonts::instance().prepare(data.path(), second);
  EXPECT_FALSE(resultOf(one));
  EXPECT_FALSE(resultOf(two));

  // Two pictures waiting for the same font share its load; each hears the answer, not the
  // end of its wait.
  const CaptionFontReference shared{"Nowhere Three", std::nullopt, std::nullopt, std::nullopt};
  QFuture<bool> a = CaptionFonts::instance().prepareForRender(data.path(), shared);
  QFuture<bool> b = CaptionFonts::instance().prepareForRender(data.path(), shared);
  EXPECT_FALSE(resultOf(a));
  EXPECT_FALSE(resultOf(b));
}

TEST_F(FontReferencesTest, ReportsAMissingFontOncePerFamilyAndUse) {
  QSignalSpy offers(&MissingFontOffers::instance(), &MissingFontOffers::offered);
  QSignalSpy warnings(&RenderWarnings::instance(), &RenderWarnings::warned);
  CaptionFonts& fonts = CaptionFonts::instance();
  const CaptionFontReference gone{"Gone Font", std::nullopt, std::nullopt,
                                  CatalogFontSource{"gone-font", "1.0.0", 1000}};
  EXPECT_FALSE(
      resultOf(fonts.prepareForRender(data.path(), gone, QStringLiteral("the text card"))));
  EXPECT_FALSE(
      resultOf(fonts.prepareForRender(data.path(), gone, QStringLiteral("the text card"))));
  ASSERT_EQ(offers.size(), 1);
  const auto offer = offers.at(0).at(0).value<MissingFontOffer>();
  EXPECT_EQ(offer.usage, QStringLiteral("the text card"));
  // The offer carries the stored reference itself, the catalogue size included.
  EXPECT_EQ(offer.font, gone);
  EXPECT_EQ(offer.font.source->bytes, 1000);
  EXPECT_FALSE(
      resultOf(fonts.prepareForRender(data.path(), gone, QStringLiteral("the audio card"))));
  EXPECT_EQ(offers.size(), 2);
  fonts.forgetDownloadedFont(QStringLiteral("gone font"));
  EXPECT_FALSE(
      resultOf(fonts.prepareForRender(data.path(), gone, QStringLiteral("the text card"))));
  EXPECT_EQ(offers.size(), 3);

  const CaptionFontReference local{"Local Only", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_FALSE(resultOf(fonts.prepareForRender(data.path(), local)));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(
      warnings.at(0).at(0).toString(),
      QStringLiteral("The font Local Only is not on this device, so the caption on the photo uses "
                     "the default font. Install or import Local Only here to use it."));
  EXPECT_EQ(offers.size(), 3);
}

TEST_F(FontReferencesTest, ImportsPickedFontFiles) {
  const auto imported = importCaptionFont(data.path(), "Mono.OTF", fontFixture("fixture-bold.ttf"));
  EXPECT_EQ(imported.family, "Fixture Mono");
  ASSERT_TRUE(imported.fileId);
  EXPECT_TRUE(imported.fileId->ends_with(".otf"));
  EXPECT_EQ(imported.fileId->size(), 36u + 4u);
  importCaptionFont(data.path(), "Alpha.ttc", fontFixture("fixture-collection.ttc"));
  struct Bad {
    std::string name;
    std::string bytes;
    std::string message;
  };
  for (const Bad& bad :
       std::vector<Bad>{{"Font.woff2", fontFixture("fixture-regular.ttf"),
                         "Choose a TrueType or OpenType font file (.ttf or .otf)"},
                        {"Font", fontFixture("fixture-regular.ttf"),
                         "Choose a TrueType or OpenType font file (.ttf or .otf)"},
                        {"Font.ttf", "not a font", "That file has no font TOLVARA can read"}}) {
    try {
      importCaptionFont(data.path(), bad.name, bad.bytes);
      ADD_FAILURE() << bad.name;
    } catch (const FontImportException& failure) {
      EXPECT_EQ(failure.what(), bad.message);
    }
  }
  const auto fonts = loadImportedFonts(data.path());
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].font.family, "Fixture Mono");
  // The reference is stored as is: its JSON names the family and the imported file only, and
  // reads back to the same reference.
  const Json stored = imported.toJson();
  EXPECT_EQ(stored.dump(), R"({"family":"Fixture Mono","fileId":")" + *imported.fileId + R"("})");
  EXPECT_EQ(CaptionFontReference::tryParse(stored), imported);
}

TEST(FontFoldersTest, FontconfigNamesTheSystemFontFolders) {
  const auto folders = installedFontDirectories();
  EXPECT_NE(std::find(folders.begin(), folders.end(), std::filesystem::path("/usr/share/fonts")),
            folders.end());
}

}  // namespace
}  // namespace tolvara
