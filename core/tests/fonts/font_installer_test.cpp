#include "fonts/font_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>

#include "fonts/font_files.h"
#include "fonts/font_storage.h"
#include "support/fake_font_catalogue.h"
#include "support/manual_clock.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::FakeFontCatalogue;
using testing::FakeFontFamily;
using testing::fontFixture;
using testing::TempFolder;

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class FontInstallerTest : public ::testing::Test {
 protected:
  FontInstallerTest() : clock(*parseTimestamp("2026-02-01T10:00:00Z")) {
    client.allowLoopbackHttp = true;
    client.debugLog = [this](const std::string& line) { log.push_back(line); };
    FakeFontFamily family;
    family.id = "fixture-mono";
    family.family = "Fixture Mono";
    family.defSubset = "latin";
    family.files[400]["latin"] = regular;
    family.files[700]["latin"] = bold;
    family.files[400]["greek"] = fontFixture("fixture-regular.ttf");
    service.addFamily(family);
  }

  FontInstaller installer(FontDrawCheck check = [](const std::string&) { return true; }) {
    return FontInstaller(client, data.path(),
                         {service.apiBase(), service.filesBase(), service.packagesBase()},
                         clock.clock(), std::move(check));
  }
  fs::path fonts() const { return catalogFontsDirectory(data.path()); }

  const std::string regular = fontFixture("fixture-regular.ttf");
  const std::string bold = fontFixture("fixture-bold.ttf");
  FakeFontCatalogue service;
  FontHttpClient client;
  TempFolder data;
  testing::ManualClock clock;
  std::vector<std::string> log;
  FontInstallCancel cancel;
};

TEST_F(FontInstallerTest, InstallsAFontWithItsLicenceAndManifest) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  ASSERT_EQ(plan.files.size(), 3u);
  EXPECT_EQ(plan.files[0].fileName(), "latin-400-normal.ttf");
  EXPECT_EQ(plan.files[1].fileName(), "latin-700-normal.ttf");
  EXPECT_EQ(plan.files[2].fileName(), "greek-400-normal.ttf");
  EXPECT_FALSE(plan.isLarge());

  std::vector<std::pair<int, int>> progress;
  const DownloadedFont font = installer().install(
      plan, cancel, [&](FontInstallProgress p) { progress.emplace_back(p.done, p.total); });
  EXPECT_EQ(progress.front(), std::make_pair(0, 3));
  EXPECT_EQ(progress.back().second, 3);
  EXPECT_EQ(font.folderName(), "fixture-mono@5.0.0");
  EXPECT_EQ(font.subsets, (std::vector<std::string>{"latin", "greek"}));
  EXPECT_EQ(font.weights(), (std::vector<int>{400, 700}));
  EXPECT_EQ(font.installedAt, clock.now());
  EXPECT_EQ(font.totalBytes(), std::int64_t(2 * regular.size() + bold.size()));
  EXPECT_EQ(
      entriesOf(fonts()),
      (std::vector<std::string>{
          "fixture-mono@5.0.0", "fixture-mono@5.0.0/LICENSE",
          "fixture-mono@5.0.0/greek-400-normal.ttf", "fixture-mono@5.0.0/latin-400-normal.ttf",
          "fixture-mono@5.0.0/latin-700-normal.ttf", "fixture-mono@5.0.0/manifest.json"}));
  const Json manifest = Json::parse(data.read("catalog/fonts/fixture-mono@5.0.0/manifest.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : manifest.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"schema", "provider", "id", "version", "family", "category",
                                      "license", "installedAt", "subsets", "files"}));
  EXPECT_EQ(manifest["files"][1].dump(),
            R"({"subset":"latin","weight":700,"file":"latin-700-normal.ttf","bytes":)" +
                std::to_string(bold.size()) + R"(,"sha256":")" + sha256Hex(bold) + R"("})");
  EXPECT_EQ(listDownloadedFonts(data.path()), std::vector<DownloadedFont>{font});
  EXPECT_EQ(readCatalogFontFile(data.path(), font.folderName(), "latin-700-normal.ttf",
                                font.files[1].sha256),
            bold);
  EXPECT_EQ(font.source(), (CatalogFontSource{"fixture-mono", "5.0.0", std::nullopt}));
  EXPECT_EQ(log.back(), "Downloaded the font fixture-mono@5.0.0: 3 files, " +
                            std::to_string(font.totalBytes()) + " bytes, 2 subsets");
}

TEST_F(FontInstallerTest, ANewVersionReplacesTheOldOnlyOnceItIsInPlace) {
  installer().install(installer().plan("fixture-mono"), cancel, {});
  FakeFontFamily next;
  next.id = "fixture-mono";
  next.family = "Fixture Mono";
  next.version = "5.1.0";
  next.files[400]["latin"] = regular;
  FakeFontCatalogue newer;
  newer.addFamily(next);
  FontInstaller updater(client, data.path(),
                        {newer.apiBase(), newer.filesBase(), newer.packagesBase()}, clock.clock(),
                        [](const std::string&) { return true; });
  updater.install(updater.plan("fixture-mono"), cancel, {});
  EXPECT_EQ(entriesOf(fonts()).front(), "fixture-mono@5.1.0");
  EXPECT_FALSE(fs::exists(fonts() / "fixture-mono@5.0.0"));
  // Reinstalling the same version replaces it in place.
  updater.install(updater.plan("fixture-mono"), cancel, {});
  EXPECT_EQ(listDownloadedFonts(data.path()).size(), 1u);
}

TEST_F(FontInstallerTest, RefusesFilesThatAreNotWholeFontsAndWritesNothing) {
  FakeFontFamily broken;
  broken.id = "broken";
  broken.family = "Broken";
  broken.files[400]["latin"] = regular;
  broken.files[700]["latin"] = fontFixture("fixture-truncated.ttf");
  service.addFamily(broken);
  bool checked = false;
  try {
    installer([&](const std::string&) {
      return checked = true;
    }).install(installer().plan("broken"), cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(),
                 "TOLVARA could not use the file it got for Broken, so it was not installed.");
  }
  EXPECT_FALSE(checked);  // the draw check never sees a broken file
  EXPECT_TRUE(entriesOf(fonts()).empty());
  EXPECT_TRUE(log.back().starts_with(
      "Refused latin-700-normal.ttf of broken@5.0.0: not a whole font file ("));
}

TEST_F(FontInstallerTest, LeavesOutFilesThatDrawNothing) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  // Only the bold latin file draws.
  const DownloadedFont font =
      installer([&](const std::string& bytes) { return bytes == bold; }).install(plan, cancel, {});
  EXPECT_EQ(font.subsets, std::vector<std::string>{"latin"});
  ASSERT_EQ(font.files.size(), 1u);
  EXPECT_EQ(font.files[0].file, "latin-700-normal.ttf");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("Left out "); }),
            2);

  try {
    installer([](const std::string&) { return false; }).install(plan, cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(),
                 "This font cannot be drawn on this device, so it was not installed.");
  }
}

// A file the font engine refuses (a hostile head table, say) makes the draw check throw: it is
// left out like a file that draws nothing, and the user hears the installer's own sentence.
TEST_F(FontInstallerTest, AFileTheEngineRefusesIsLeftOutWithTheInstallersSentence) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  const auto refusing = [&](const std::string& bytes) -> bool {
    if (bytes == bold) return true;
    throw std::runtime_error("the font engine refused the file");
  };
  const DownloadedFont font = installer(refusing).install(plan, cancel, {});
  ASSERT_EQ(font.files.size(), 1u);
  EXPECT_EQ(font.files[0].file, "latin-700-normal.ttf");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Left out latin-400-normal.ttf of fixture-mono@5.0.0: the draw check "
                      "failed: the font engine refused the file"),
            log.end());
  try {
    installer([](const std::string&) -> bool {
      throw std::runtime_error("the font engine refused the file");
    }).install(plan, cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(),
                 "This font cannot be drawn on this device, so it was not installed.");
  }
}

// Each file keeps within its own limits (a byte now and then, well inside the download's ten
// minutes), but the install as a whole has a deadline, and says that it took too long.
TEST_F(FontInstallerTest, AnInstallOfDrippingFilesEndsAtItsOwnDeadlineAndSaysSo) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  client.installTimeout = std::chrono::milliseconds(1500);
  for (const char* file : {"latin-400-normal.ttf", "latin-700-normal.ttf", "greek-400-normal.ttf"})
    service.drip(std::string("/fontsource/fonts/fixture-mono@5.0.0/") + file,
                 std::chrono::milliseconds(50));
  auto install = std::async(std::launch::async, [&] {
    try {
      (void)installer().install(plan, cancel, {});
      return std::string("installed");
    } catch (const FontDownloadException& failure) {
      return std::string(failure.what());
    } catch (const FontInstallCancelled&) {
      return std::string("cancelled");
    }
  });
  // A guard against the hang itself: the files would take many minutes.
  if (install.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    cancel.cancelled = true;
  EXPECT_EQ(install.get(),
            "The font service took too long to send this font, so it was not downloaded.");
  EXPECT_TRUE(entriesOf(fonts()).empty());
}

TEST_F(FontInstallerTest, RefusesLicencesThatAreNoLicence) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  const std::string path = "/npm/@fontsource/fixture-mono@5.0.0/LICENSE";
  for (const std::string& body :
       {std::string("  \n<!DOCTYPE html><html>not found at all, sorry</html>"),
        std::string(31, 'x')}) {
    service.answerStatus(path, 200, body);
    try {
      installer().install(plan, cancel, {});
      ADD_FAILURE() << body;
    } catch (const FontDownloadException& failure) {
      EXPECT_STREQ(failure.what(),
                   "The licence of Fixture Mono could not be read, so it was not installed.");
    }
  }
  service.answerStatus(path, 200, "\n\n" + std::string(32, 'x'));
  EXPECT_NO_THROW(installer().install(plan, cancel, {}));
}

TEST_F(FontInstallerTest, CancellingBetweenFilesLeavesTheDataFolderAsItWas) {
  const FontInstallPlan plan = installer().plan("fixture-mono");
  EXPECT_THROW(installer().install(plan, cancel,
                                   [&](FontInstallProgress p) {
                                     if (p.done == 1) cancel.cancelled = true;
                                   }),
               FontInstallCancelled);
  EXPECT_EQ(service.count("GET /fontsource/fonts/fixture-mono@5.0.0/greek-400-normal.ttf"), 0);
  EXPECT_TRUE(entriesOf(fonts()).empty());
}

TEST_F(FontInstallerTest, KeepsEveryInstallWithinSixtyMebibytes) {
  FakeFontFamily big;
  big.id = "big";
  big.family = "Big";
  big.files[400]["latin"] = regular;
  service.addFamily(big);
  service.oversize("/fontsource/fonts/big@5.0.0/latin-700-normal.ttf", 2000);
  const FontFamilyDetail detail = installer().detail("big");
  // An installed font already holding 60 MiB less 1000 bytes has no room for 2000 more.
  DownloadedFont font{"big",
                      "5.0.0",
                      "Big",
                      "sans-serif",
                      "ofl-1.1",
                      clock.now(),
                      {"latin"},
                      {{"latin", 400, "latin-400-normal.ttf", std::int64_t(kFontInstallCap) - 1000,
                        std::string(64, 'a')}}};
  FontFamilyDetail withBold = detail;
  withBold.subsetsByWeight[700] = {"latin"};
  try {
    installer().addWeights(font, withBold, {700}, cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(), kFontTooLarge);
  }
  font.files[0].bytes =
      std::int64_t(kFontInstallCap) - 2000;  // exactly 60 MiB is fine, up to the font check
  try {
    installer().addWeights(font, withBold, {700}, cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(),
                 "TOLVARA could not use the file it got for Big, so it was not installed.");
  }
}

TEST_F(FontInstallerTest, AddsWeightsToAnInstalledFont) {
  FakeFontFamily family;
  family.id = "two-step";
  family.family = "Two Step";
  family.files[400]["latin"] = regular;
  service.addFamily(family);
  const DownloadedFont installed = installer().install(installer().plan("two-step"), cancel, {});
  FontFamilyDetail detail = installer().detail("two-step");
  detail.subsetsByWeight[700] = {"latin"};
  // The service has gained the bold file meanwhile.
  service.redirect("/fontsource/fonts/two-step@5.0.0/latin-700-normal.ttf",
                   "/fontsource/fonts/fixture-mono@5.0.0/latin-700-normal.ttf");
  const auto [updated, added] = installer().addWeights(installed, detail, {400, 700}, cancel, {});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].first.file, "latin-700-normal.ttf");
  EXPECT_EQ(added[0].second, bold);
  EXPECT_EQ(updated.files.size(), 2u);
  EXPECT_EQ(listDownloadedFonts(data.path()), std::vector<DownloadedFont>{updated});
  // Nothing more to add: unchanged, nothing fetched.
  const auto [same, none] = installer().addWeights(updated, detail, {700}, cancel, {});
  EXPECT_EQ(same, updated);
  EXPECT_TRUE(none.empty());

  DownloadedFont crowded = updated;
  crowded.files.assign(58, updated.files[0]);
  FontFamilyDetail many = detail;
  crowded.subsets = {"latin", "greek", "cyrillic"};
  for (const char* subset : {"latin", "greek", "cyrillic"})
    many.subsetsByWeight[900].insert(subset);
  try {
    installer().addWeights(crowded, many, {900}, cancel, {});
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(), "Two Step would be too many files for TOLVARA to use.");
  }
}

TEST_F(FontInstallerTest, PlansAskAboutLargeScripts) {
  FakeFontFamily japanese;
  japanese.id = "noto-sans-jp";
  japanese.family = "Noto Sans JP";
  japanese.files[400]["japanese"] = std::string(kLargeFontBytes - 1000, 'j');
  japanese.files[400]["latin"] = regular;
  service.addFamily(japanese);
  const std::string head = "/fontsource/fonts/noto-sans-jp@5.0.0/japanese-400-normal.ttf";
  FontInstallPlan plan = installer().plan("noto-sans-jp");
  EXPECT_EQ(plan.largeBytes, std::int64_t(kLargeFontBytes - 1000));
  EXPECT_FALSE(plan.isLarge());
  EXPECT_EQ(service.count("HEAD " + head), 1);
  EXPECT_EQ(service.count("HEAD /fontsource/fonts/noto-sans-jp@5.0.0/latin-400-normal.ttf"), 0);
  plan.largeBytes = kLargeFontBytes + 1;
  EXPECT_TRUE(plan.isLarge());
  service.answerStatus(head, 404);
  plan = installer().plan("noto-sans-jp");
  EXPECT_FALSE(plan.largeBytes);
  EXPECT_TRUE(plan.isLarge());
  EXPECT_FALSE((FontInstallPlan{{}, {{"latin", 400}}, std::nullopt}).isLarge());

  // Sixty files are accepted, sixty-one are not.
  auto withSubsets = [&](int count) {
    Json normal = Json::object();
    for (int i = 0; i < count; ++i) normal["s" + std::to_string(i)] = {{"url", {{"ttf", "x"}}}};
    return R"({"id":"wide","family":"Wide","npmVersion":"1.0.0","category":"serif","license":"mit","variants":{"400":{"normal":)" +
           normal.dump() + "}}}";
  };
  service.setDetailBody("wide", withSubsets(60));
  EXPECT_EQ(installer().plan("wide").files.size(), 60u);
  service.setDetailBody("wide", withSubsets(61));
  EXPECT_THROW(installer().plan("wide"), FontDownloadException);
  service.setDetailBody("wide", "{\"id\":");
  try {
    installer().plan("wide");
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(), kFontAnswerUnreadable);
  }
}

TEST(DownloadedFontTest, ReadsManifestsTolerantly) {
  const std::string sha(64, 'a');
  auto manifest = [&](const std::string& files, const std::string& extra = "") {
    return Json::parse(
        R"({"schema":1,"provider":"fontsource","id":"inter","version":"5.0.0","family":" Inter ",)"
        R"("category":"sans-serif","license":"ofl-1.1","installedAt":"2026-01-01T00:00:00.000Z",)"
        R"("subsets":["latin","greek"],"files":)" +
        files + extra + "}");
  };
  const std::string good =
      R"({"subset":"latin","weight":400,"file":"latin-400-normal.ttf","bytes":10,"sha256":")" +
      sha + R"("})";
  const std::string digit =
      R"({"subset":"latin","weight":700,"file":"1atin-700-normal.ttf","bytes":10,"sha256":")" +
      sha + R"("})";
  const std::string greek =
      R"({"subset":"greek","weight":400,"file":"greek-400-normal.ttf","bytes":10,"sha256":")" +
      sha + R"("})";

  const auto font = DownloadedFont::tryParse(manifest("[" + good + "," + digit + "]"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family, "Inter");
  EXPECT_EQ(font->files.size(), 1u);
  EXPECT_EQ(DownloadedFont::tryParse(font->toJson()), font);
  EXPECT_FALSE(DownloadedFont::tryParse(manifest("[" + digit + "]")));
  EXPECT_FALSE(DownloadedFont::tryParse(manifest("[" + greek + "]")));
  Json google = manifest("[" + good + "]");
  google["provider"] = "google";
  EXPECT_FALSE(DownloadedFont::tryParse(google));
  Json undated = manifest("[" + good + "]");
  undated["installedAt"] = "yesterday";
  EXPECT_EQ(DownloadedFont::tryParse(undated)->installedAt, fromLocalCivil(1970, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace tolvara
