#include "fonts/font_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "util/clock.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::TempFolder;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void age(const fs::path& path, std::chrono::minutes by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

class FontStorageTest : public ::testing::Test {
 protected:
  TempFolder data;
  const fs::path fonts = catalogFontsDirectory(data.path());
};

TEST_F(FontStorageTest, NamesThatAreNotPlainAreRefusedEverywhere) {
  for (const std::string name : {"", "a/b", ".hidden", ".staging-1", "..", "../x"}) {
    EXPECT_FALSE(isPlainFontName(name)) << name;
    try {
      saveCatalogFont(data.path(), name, {{"LICENSE", "x"}}, {}, systemClock());
      ADD_FAILURE() << name;
    } catch (const FontStorageFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "No place for the font " + name);
    }
    EXPECT_THROW(addCatalogFontFiles(data.path(), name, {}, "{}"), FontStorageFailure);
    EXPECT_FALSE(readCatalogFontFile(data.path(), name, "a.ttf", sha256Hex("")));
    EXPECT_FALSE(readCatalogFontFile(data.path(), "inter@5.0.0", name, sha256Hex("")));
    EXPECT_FALSE(readCatalogFontLicense(data.path(), name));
    EXPECT_FALSE(importedFontPath(data.path(), name));
    EXPECT_FALSE(saveImportedFont(data.path(), name, "bytes"));
  }
  // Deleting "." or ".." of the catalogue folder would take every font with it.
  saveCatalogFont(data.path(), "inter@5.0.0", {{"LICENSE", "x"}}, {}, systemClock());
  deleteCatalogFont(data.path(), "..");
  deleteCatalogFont(data.path(), ".");
  EXPECT_TRUE(fs::exists(fonts / "inter@5.0.0" / "LICENSE"));
  EXPECT_TRUE(isPlainFontName("inter@5.0.0"));
}

TEST_F(FontStorageTest, SavesAFontWholeAndReplacesOlderVersionsAfterwards) {
  saveCatalogFont(data.path(), "inter@5.0.0", {{"latin-400-normal.ttf", "old"}, {"LICENSE", "L"}},
                  {}, systemClock());
  saveCatalogFont(data.path(), "inter@5.1.0",
                  {{"latin-400-normal.ttf", "new"}, {"LICENSE", "L2"}, {"manifest.json", "{}"}},
                  {"inter@5.0.0", "inter@5.1.0"}, systemClock());
  EXPECT_EQ(namesIn(fonts), std::vector<std::string>{"inter@5.1.0"});
  EXPECT_EQ(readFile(fonts / "inter@5.1.0" / "latin-400-normal.ttf"), "new");
  // Saving the same version again replaces it in place.
  saveCatalogFont(data.path(), "inter@5.1.0", {{"latin-700-normal.ttf", "bold"}}, {"inter@5.1.0"},
                  systemClock());
  EXPECT_EQ(namesIn(fonts / "inter@5.1.0"), std::vector<std::string>{"latin-700-normal.ttf"});
}

TEST_F(FontStorageTest, AFailedSaveLeavesNoStagingAndKeepsThePreviousCopy) {
  saveCatalogFont(data.path(), "inter@5.0.0", {{"latin-400-normal.ttf", "kept"}}, {},
                  systemClock());
  try {
    saveCatalogFont(data.path(), "inter@5.0.0", {{"latin-700-normal.ttf", "x"}, {"../escape", "x"}},
                    {}, systemClock());
    ADD_FAILURE();
  } catch (const FontStorageFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Not a file name: ../escape");
  }
  EXPECT_EQ(namesIn(fonts), std::vector<std::string>{"inter@5.0.0"});
  EXPECT_EQ(readFile(fonts / "inter@5.0.0" / "latin-400-normal.ttf"), "kept");
  EXPECT_FALSE(fs::exists(fonts / "escape"));
}

TEST_F(FontStorageTest, ClearsStagingFoldersOlderThanAnHour) {
  fs::create_directories(fonts / ".staging-1");
  fs::create_directories(fonts / ".staging-2");
  age(fonts / ".staging-1", std::chrono::minutes(59));
  age(fonts / ".staging-2", std::chrono::minutes(61));
  saveCatalogFont(data.path(), "inter@5.0.0", {{"LICENSE", "x"}}, {}, systemClock());
  EXPECT_EQ(namesIn(fonts), (std::vector<std::string>{".staging-1", "inter@5.0.0"}));
}

TEST_F(FontStorageTest, AddsFilesAndThenReplacesTheManifest) {
  saveCatalogFont(data.path(), "inter@5.0.0",
                  {{"latin-400-normal.ttf", "r"}, {"manifest.json", "1"}}, {}, systemClock());
  addCatalogFontFiles(data.path(), "inter@5.0.0", {{"latin-700-normal.ttf", "b"}}, "2");
  EXPECT_EQ(
      namesIn(fonts / "inter@5.0.0"),
      (std::vector<std::string>{"latin-400-normal.ttf", "latin-700-normal.ttf", "manifest.json"}));
  EXPECT_EQ(readFile(fonts / "inter@5.0.0" / "manifest.json"), "2");
  EXPECT_THROW(addCatalogFontFiles(data.path(), "inter@5.0.0", {{"a/b.ttf", "b"}}, "3"),
               FontStorageFailure);
  EXPECT_EQ(readFile(fonts / "inter@5.0.0" / "manifest.json"), "2");
}

TEST_F(FontStorageTest, ReadsCatalogFilesOnlyWhileTheirDigestHolds) {
  const std::string font = testing::fontFixture("fixture-regular.ttf");
  saveCatalogFont(data.path(), "fixture@1.0.0", {{"latin-400-normal.ttf", font}}, {},
                  systemClock());
  EXPECT_EQ(
      readCatalogFontFile(data.path(), "fixture@1.0.0", "latin-400-normal.ttf", sha256Hex(font)),
      font);
  EXPECT_FALSE(
      readCatalogFontFile(data.path(), "fixture@1.0.0", "latin-700-normal.ttf", sha256Hex(font)));
  std::string altered = font;
  altered[100] ^= 1;
  std::ofstream(fonts / "fixture@1.0.0" / "latin-400-normal.ttf", std::ios::binary) << altered;
  EXPECT_FALSE(
      readCatalogFontFile(data.path(), "fixture@1.0.0", "latin-400-normal.ttf", sha256Hex(font)));
}

TEST_F(FontStorageTest, ListsManifestsAndLicences) {
  saveCatalogFont(data.path(), "a@1.0.0",
                  {{"manifest.json", R"({"id":"a"})"}, {"LICENSE", "Caf\xE9 OFL"}}, {},
                  systemClock());
  saveCatalogFont(data.path(), "b@1.0.0", {{"LICENSE", "x"}}, {}, systemClock());
  saveCatalogFont(data.path(), "c@1.0.0", {{"manifest.json", "not json"}}, {}, systemClock());
  fs::create_directories(fonts / ".staging-9");
  std::ofstream(fonts / ".staging-9" / "manifest.json") << R"({"id":"staging"})";
  const auto manifests = readCatalogManifests(data.path());
  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0]["id"], "a");
  EXPECT_EQ(readCatalogFontLicense(data.path(), "a@1.0.0"), "Caf\xEF\xBF\xBD OFL");
  EXPECT_FALSE(readCatalogFontLicense(data.path(), "c@1.0.0"));
  EXPECT_TRUE(readCatalogManifests(TempFolder().path()).empty());
}

TEST_F(FontStorageTest, PreviewCacheEvictsTheLeastRecentlyUsed) {
  const std::string mib(1024 * 1024, 'x');
  auto repeat = [&](int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += mib;
    return bytes;
  };
  saveFontPreview(data.path(), "oldest", repeat(6));
  saveFontPreview(data.path(), "middle", repeat(6));
  saveFontPreview(data.path(), "newest", repeat(6));
  const fs::path previews = fontPreviewsDirectory(data.path());
  age(previews / "oldest.ttf", std::chrono::minutes(30));
  age(previews / "middle.ttf", std::chrono::minutes(20));
  age(previews / "newest.ttf", std::chrono::minutes(10));
  // Reading the oldest makes it the most recently used.
  EXPECT_EQ(readFontPreview(data.path(), "oldest")->size(), mib.size() * 6);
  saveFontPreview(data.path(), "arrived", repeat(5));  // 23 MiB: one file must go
  EXPECT_EQ(namesIn(previews),
            (std::vector<std::string>{"arrived.ttf", "newest.ttf", "oldest.ttf"}));
  // A preview larger than the whole cache is kept alone.
  saveFontPreview(data.path(), "huge", repeat(21));
  EXPECT_EQ(namesIn(previews), std::vector<std::string>{"huge.ttf"});
  EXPECT_FALSE(readFontPreview(data.path(), "gone"));
  saveFontPreview(data.path(), "../x", "y");
  EXPECT_FALSE(fs::exists(data.path() / "x.ttf"));
}

TEST_F(FontStorageTest, ImportedFontsAndDeletingDownloadData) {
  EXPECT_TRUE(listImportedFonts(data.path()).empty());
  const auto path = saveImportedFont(data.path(), "0190.ttf", "font");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, importedFontsDirectory(data.path()) / "0190.ttf");
  saveImportedFont(data.path(), "0191.OTF", "font");
  saveImportedFont(data.path(), "notes.txt", "text");
  fs::create_directories(importedFontsDirectory(data.path()) / "folder.ttf");
  auto listed = listImportedFonts(data.path());
  std::sort(listed.begin(), listed.end());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].first, "0190.ttf");
  EXPECT_EQ(listed[1].first, "0191.OTF");

  saveCatalogFont(data.path(), "a@1.0.0", {{"LICENSE", "x"}}, {}, systemClock());
  saveFontPreview(data.path(), "a", "p");
  data.write("font-catalog.json", "{}");
  data.write("installed-fonts.json", "{}");
  deleteFontDownloadData(data.path());
  EXPECT_EQ(namesIn(data.path()),
            (std::vector<std::string>{"catalog", "fonts", "installed-fonts.json"}));
}

TEST_F(FontStorageTest, StoredPathsOpenOnlyRegularFontFiles) {
  const std::string font = testing::fontFixture("fixture-collection.ttc");
  data.write("family.ttc", font);
  data.write("secret.txt", font);
  fs::create_symlink(data.path() / "family.ttc", data.path() / "link.ttc");
  fs::create_symlink("/dev/zero", data.path() / "zero.ttf");
  ASSERT_EQ(::mkfifo((data.path() / "pipe.ttf").c_str(), 0600), 0);
  fs::create_directories(data.path() / "folder.otf");

  EXPECT_EQ(readFontFacesOfFile(data.path() / "family.ttc").size(), 3u);
  EXPECT_EQ(readFontFacesOfFile(data.path() / "link.ttc").size(), 3u);
  EXPECT_EQ(readFontFaceBytes(data.path() / "family.ttc", 1), extractFontFace(font, 1));
  for (const std::string name :
       {"secret.txt", "zero.ttf", "pipe.ttf", "folder.otf", "missing.ttf"}) {
    EXPECT_FALSE(isOpenableFontFile(data.path() / name)) << name;
    EXPECT_TRUE(readFontFacesOfFile(data.path() / name).empty()) << name;
    EXPECT_FALSE(readFontFaceBytes(data.path() / name, 0)) << name;
  }
  EXPECT_TRUE(fontFileExists(data.path() / "family.ttc"));
  EXPECT_FALSE(fontFileExists(data.path() / "missing.ttf"));
}

}  // namespace
}  // namespace tolvara
