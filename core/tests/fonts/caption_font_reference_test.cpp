#include "fonts/caption_font_reference.h"

#include <gtest/gtest.h>

#include "fonts/font_storage.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::fontFixture;
using testing::TempFolder;

TEST(CaptionFontReferenceTest, ParsesTolerantlyAndWritesItsKeysInOrder) {
  const auto inter =
      CaptionFontReference::tryParse(Json::parse(R"({"family":"  Inter  ","path":""})"));
  ASSERT_TRUE(inter);
  EXPECT_EQ(*inter, (CaptionFontReference{"Inter", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(inter->toJson().dump(), R"({"family":"Inter"})");
  for (const std::string bad :
       {R"({"family":"   "})", R"({"family":7})", R"(["Inter"])", R"("Inter")"})
    EXPECT_FALSE(CaptionFontReference::tryParse(Json::parse(bad))) << bad;

  const auto full = CaptionFontReference::tryParse(Json::parse(
      R"({"source":{"provider":"fontsource","id":"inter","version":"5.0.18","bytes":0},"fileId":"a.ttf","path":"/f/Inter.ttf","family":"Inter"})"));
  ASSERT_TRUE(full && full->source);
  EXPECT_FALSE(full->source->bytes);
  EXPECT_EQ(
      full->toJson().dump(),
      R"({"family":"Inter","path":"/f/Inter.ttf","fileId":"a.ttf","source":{"provider":"fontsource","id":"inter","version":"5.0.18"}})");
  EXPECT_EQ(full->loadKey(), "TOLVARA font: Inter|/f/Inter.ttf|a.ttf|inter");
  EXPECT_EQ(inter->loadKey(), "TOLVARA font: Inter|null|null|null");
  for (const std::string source :
       {R"({"provider":"google","id":"inter","version":"5.0.18"})",
        R"({"provider":"fontsource","id":"inter","version":"5.0"})",
        R"({"provider":"fontsource","id":"Inter","version":"5.0.18"})"}) {
    const auto font = CaptionFontReference::tryParse(
        Json::parse(R"({"family":"Inter","source":)" + source + "}"));
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->source) << source;
  }
}

// What is stored reads back to the same reference and is written again byte for byte, so
// designs, caption styles and settings keep their font keys as they are.
TEST(CaptionFontReferenceTest, StoredReferencesAreWrittenBackUnchanged) {
  for (
      const std::string stored : {
          R"({"family":"Inter"})",
          R"({"family":"Inter","path":"/usr/share/fonts/Inter.ttf"})",
          R"({"family":"Fixture Mono","fileId":"0190a3c2-7d1e-7abc-8def-0123456789ab.otf"})",
          R"({"family":"Inter","source":{"provider":"fontsource","id":"inter","version":"5.0.18","bytes":120000}})",
          R"({"family":"Noto Sans JP","path":"/f/a.otf","fileId":"b.ttf","source":{"provider":"fontsource","id":"noto-sans-jp","version":"5.1.0"}})",
      }) {
    const auto font = CaptionFontReference::tryParse(Json::parse(stored));
    ASSERT_TRUE(font) << stored;
    EXPECT_EQ(font->toJson().dump(), stored);
    EXPECT_EQ(CaptionFontReference::tryParse(font->toJson()), font) << stored;
  }
  // Sources equal in id and version are one source whatever size they record.
  const auto sized = CaptionFontReference::tryParse(Json::parse(
      R"({"family":"Inter","source":{"provider":"fontsource","id":"inter","version":"5.0.18","bytes":1}})"));
  const auto unsized = CaptionFontReference::tryParse(Json::parse(
      R"({"family":"Inter","source":{"provider":"fontsource","id":"inter","version":"5.0.18"}})"));
  EXPECT_EQ(sized, unsized);
}

TEST(CaptionFontReferenceTest, ScansFontFoldersAndReusesUnchangedEntries) {
  TempFolder fonts;
  const std::string regular = fontFixture("fixture-regular.ttf");
  fs::create_directories(fonts / "sub");
  fonts.write("sub/Regular.ttf", regular);
  fonts.write("Family.TTC", fontFixture("fixture-collection.ttc"));
  fonts.write("readme.txt", regular);
  fonts.write("broken.otf", "nope");
  fs::create_symlink(fonts / "sub" / "Regular.ttf", fonts / "link.ttf");

  const std::vector<Json> entries =
      scanFontDirectories({{fonts.path(), fonts / "sub", fonts / "missing"}, {}});
  std::map<std::string, Json> byName;
  for (const Json& entry : entries)
    byName[fs::path(entry["path"].get<std::string>()).filename()] = entry;
  ASSERT_EQ(entries.size(), 3u);  // the folder seen twice, the link and the text file are left out
  EXPECT_EQ(byName["Regular.ttf"]["size"], regular.size());
  EXPECT_EQ(byName["Regular.ttf"]["faces"].size(), 1u);
  EXPECT_EQ(byName["Family.TTC"]["faces"].size(), 3u);
  EXPECT_TRUE(byName["broken.otf"]["faces"].empty());

  // An unchanged file keeps its cached entry; a changed or failed one is read again.
  Json cached = byName["Regular.ttf"];
  cached["faces"] = Json::array({FontFace{"Cached", "Regular", 400, false, 0}.toJson()});
  Json failed = byName["Family.TTC"];
  failed["size"] = -1;
  failed["modified"] = -1;
  failed["faces"] = Json::array();
  const auto previous = cachedFontEntries(installedFontsCache({cached, failed}));
  const auto again = scanFontDirectories({{fonts.path()}, previous});
  const InstalledFontCatalog catalog = InstalledFontCatalog::fromEntries(again);
  std::vector<std::string> families;
  for (const auto& [family, sources] : catalog.families()) families.push_back(family);
  EXPECT_EQ(families, (std::vector<std::string>{"Cached", "Fixture Mono"}));
  EXPECT_EQ(catalog.facesOf("fixture mono").size(), 3u);
  EXPECT_TRUE(catalog.facesOf("Other").empty());
  EXPECT_TRUE(cachedFontEntries(Json::parse(R"({"version":1,"entries":{}})")).empty());
  EXPECT_EQ(installedFontsCache({}).dump(), R"({"version":1,"entries":[]})");
}

class FindCaptionFontTest : public ::testing::Test {
 protected:
  void installDownloaded(const std::string& latinBytes, const std::string& greekBytes) {
    DownloadedFont font{
        "fixture-mono",
        "5.0.0",
        "Fixture Mono",
        "monospace",
        "ofl-1.1",
        systemClock(),
        {"latin", "greek"},
        {{"latin", 400, "latin-400-normal.ttf", std::int64_t(regular.size()), sha256Hex(regular)},
         {"greek", 400, "greek-400-normal.ttf", std::int64_t(regular.size()), sha256Hex(regular)}}};
    saveCatalogFont(data.path(), font.folderName(),
                    {{"latin-400-normal.ttf", latinBytes},
                     {"greek-400-normal.ttf", greekBytes},
                     {"manifest.json", font.toJson().dump()}},
                    {}, systemClock());
  }

  TempFolder data;
  TempFolder elsewhere;
  const std::string regular = fontFixture("fixture-regular.ttf");
  const std::string collection = fontFixture("fixture-collection.ttc");
  const CatalogFontSource source{"fixture-mono", "5.0.0", std::nullopt};
};

TEST_F(FindCaptionFontTest, DownloadedFontsComeFirstWithTheirSubsets) {
  installDownloaded(regular, regular);
  const auto files =
      findCaptionFontFiles(data.path(), {"Fixture Mono", std::nullopt, std::nullopt, source}, {});
  ASSERT_TRUE(files);
  EXPECT_EQ(files->mainFiles, std::vector<std::string>{regular});
  EXPECT_EQ(files->subsetOrder, std::vector<std::string>{"greek"});
  ASSERT_EQ(files->subsets.size(), 1u);
  // Found by family too when the reference has no source.
  EXPECT_TRUE(findCaptionFontFiles(data.path(),
                                   {"fixture MONO", std::nullopt, std::nullopt, std::nullopt}, {}));
}

TEST_F(FindCaptionFontTest, AnAlteredFirstSubsetIsNotUsedButTheFileAtThePathIs) {
  std::string altered = regular;
  altered[200] ^= 1;
  installDownloaded(altered, regular);
  EXPECT_FALSE(
      findCaptionFontFiles(data.path(), {"Fixture Mono", std::nullopt, std::nullopt, source}, {}));
  elsewhere.write("Mono.ttc", collection);
  const auto files = findCaptionFontFiles(
      data.path(), {"Fixture Mono", (elsewhere / "Mono.ttc").string(), std::nullopt, source}, {});
  ASSERT_TRUE(files);
  // Regular and bold cut out of the collection.
  ASSERT_EQ(files->mainFiles.size(), 2u);
  EXPECT_EQ(readFontFacesFromBytes(files->mainFiles[0]).at(0).weight, 400);
  EXPECT_EQ(readFontFacesFromBytes(files->mainFiles[1]).at(0).weight, 700);
}

TEST_F(FindCaptionFontTest, OwnFilesImportedFilesAndInstalledFaces) {
  // A file of another family is still used as the font's own file.
  elsewhere.write("Other.ttf", regular);
  const auto own = findCaptionFontFiles(
      data.path(), {"Chosen", (elsewhere / "Other.ttf").string(), std::nullopt, std::nullopt}, {});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->mainFiles, std::vector<std::string>{regular});

  saveImportedFont(data.path(), "0190.ttf", regular);
  EXPECT_TRUE(findCaptionFontFiles(data.path(),
                                   {"Fixture Mono", std::nullopt, "0190.ttf", std::nullopt}, {}));
  EXPECT_FALSE(findCaptionFontFiles(
      data.path(), {"Fixture Mono", std::nullopt, "../fonts/0190.ttf", std::nullopt}, {}));

  elsewhere.write("Family.ttc", collection);
  const InstalledFontCatalog installed =
      InstalledFontCatalog::fromEntries(scanFontDirectories({{elsewhere.path()}, {}}));
  const auto fromInstalled = findCaptionFontFiles(
      data.path(), {"Fixture Mono", std::nullopt, std::nullopt, std::nullopt}, installed);
  ASSERT_TRUE(fromInstalled);
  EXPECT_EQ(fromInstalled->mainFiles.size(), 2u);
  EXPECT_FALSE(findCaptionFontFiles(
      data.path(), {"Nowhere", std::nullopt, std::nullopt, std::nullopt}, installed));
  // A stored path that is not a font file is never opened.
  elsewhere.write("notes.txt", regular);
  EXPECT_FALSE(findCaptionFontFiles(
      data.path(), {"Nowhere", (elsewhere / "notes.txt").string(), std::nullopt, std::nullopt},
      {}));
}

}  // namespace
}  // namespace tolvara
