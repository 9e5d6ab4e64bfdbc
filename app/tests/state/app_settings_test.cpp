#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "platform/app_storage.h"
#include "state/app_services_core.h"
#include "state/app_settings.h"
#include "support/settings_samples.h"

namespace tolvara {
namespace {

TEST(AppSettings, EveryKeyRoundTripsInItsFixedOrder) {
  const AppSettings written = settingsWithEveryKeySet();
  const Json json = written.toJson();
  EXPECT_EQ(json.size(), 88u);
  EXPECT_EQ(json.begin().key(), "themeMode");
  EXPECT_EQ((--json.end()).key(), "threadMediaLayout");
  EXPECT_EQ(json["updateCheckedAt"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(json["navigationChromeColor"], 0xFF102030u);

  std::vector<AppSettings::ReadProblem> problems;
  const AppSettings read = AppSettings::fromJson(Json::parse(json.dump()), &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(read, written);
  EXPECT_EQ(read.toJson(), json);
}

TEST(AppSettings, EmptyObjectGivesTheDefaultsAndFiftyThreeKeys) {
  const AppSettings s = AppSettings::fromJson(Json::object());
  EXPECT_EQ(s, AppSettings{});
  EXPECT_FALSE(s.seamlessSurfaces);
  EXPECT_EQ(s.backgroundDim, 0.4);
  EXPECT_EQ(s.fillFramePlatforms, (std::vector<std::string>{"tiktok", "instagram"}));
  EXPECT_EQ(s.automaticHandoffExcludedPlatforms,
            (std::vector<std::string>{"x", "linkedin", "snapchat"}));
  EXPECT_EQ(s.audioTextTemplate, "{artist} \u2013 {title} ({album}, {year})");
  const Json json = s.toJson();
  EXPECT_EQ(json.size(), 53u);
  EXPECT_FALSE(json.contains("targetPickerFolded"));
  EXPECT_FALSE(json.contains("uiZoom"));
}

// One bad value costs only its own key: the rest of the record is read.
struct LenientCase {
  const char* name;
  Json value;     // the whole file
  bool reported;  // the key is listed as a problem
  std::function<void(const AppSettings&)> check;
};

// Test names and failure messages show the case's name, not the bytes of the record.
void PrintTo(const LenientCase& c, std::ostream* out) {
  *out << c.name;
}

class AppSettingsLenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P(AppSettingsLenient, WrongTypeFallsBackForThatKeyOnly) {
  const LenientCase& c = GetParam();
  Json file = c.value;
  file["notifyOnPublish"] = false;  // a good neighbour that must survive
  std::vector<AppSettings::ReadProblem> problems;
  const AppSettings s = AppSettings::fromJson(file, &problems);
  EXPECT_FALSE(s.notifyOnPublish);
  EXPECT_EQ(!problems.empty(), c.reported);
  c.check(s);
  if (c.reported) {
    EXPECT_THROW(AppSettings::fromJsonStrict(file), JsonReadError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppSettingsLenient,
    ::testing::Values(
        LenientCase{"flagAsText",
                    {{"startAtLogin", "true"}},
                    true,
                    [](const AppSettings& s) { EXPECT_FALSE(s.startAtLogin); }},
        LenientCase{"flagAsNumber",
                    {{"minimizeToTray", 0}},
                    true,
                    [](const AppSettings& s) { EXPECT_TRUE(s.minimizeToTray); }},
        LenientCase{"textAsNumber",
                    {{"mediaHostId", 5}},
                    true,
                    [](const AppSettings& s) { EXPECT_FALSE(s.mediaHostId); }},
        LenientCase{"templateAsList",
                    {{"audioTextTemplate", Json::array()}},
                    true,
                    [](const AppSettings& s) {
                      EXPECT_EQ(s.audioTextTemplate, AppSettings::kDefaultAudioTextTemplate);
                    }},
        LenientCase{"textMapWithNumber",
                    {{"mediaHostConfig", {{"a", "x"}, {"b", 2}}}},
                    true,
                    [](const AppSettings& s) { EXPECT_TRUE(s.mediaHostConfig.empty()); }},
        LenientCase{"objectAsText",
                    {{"captionStyle", "big"}},
                    true,
                    [](const AppSettings& s) { EXPECT_TRUE(s.captionStyle.empty()); }},
        LenientCase{
            "listAsText",
            {{"fillFramePlatforms", "tiktok"}},
            true,
            [](const AppSettings& s) {
              EXPECT_EQ(s.fillFramePlatforms, (std::vector<std::string>{"tiktok", "instagram"}));
            }},
        LenientCase{"skinToneAsText",
                    {{"emojiSkinTone", "2"}},
                    true,
                    [](const AppSettings& s) { EXPECT_EQ(s.emojiSkinTone, 0); }},
        LenientCase{"integerAsReal",
                    {{"customAccentColor", 1.5}},
                    true,
                    [](const AppSettings& s) { EXPECT_FALSE(s.customAccentColor); }},
        LenientCase{"choiceWrongCase",
                    {{"themeMode", "Dark"}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.themeMode, ThemeModeSetting::system); }},
        LenientCase{"choiceAsNumber",
                    {{"accent", 3}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.accent, AccentChoice::tolvara); }},
        LenientCase{"zoomClamped",
                    {{"uiZoom", 7}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.uiZoom, 3.0); }},
        LenientCase{"zoomAsText",
                    {{"uiZoom", "2"}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.uiZoom, 1.0); }},
        LenientCase{"rangesClamped",
                    {{"mobileTextScale", 2}, {"backgroundBlur", -3}, {"navigationChromeBlur", 30}},
                    false,
                    [](const AppSettings& s) {
                      EXPECT_EQ(s.mobileTextScale, 1.5);
                      EXPECT_EQ(s.backgroundBlur, 0.0);
                      EXPECT_EQ(s.navigationChromeBlur, 24.0);
                    }},
        LenientCase{"skinToneTruncatedAndClamped",
                    {{"emojiSkinTone", 2.7}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.emojiSkinTone, 2); }},
        LenientCase{"skinToneAboveRange",
                    {{"emojiSkinTone", 9}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.emojiSkinTone, 5); }},
        LenientCase{"colourMadeOpaque",
                    {{"navigationChromeColor", 1193046}},
                    false,
                    [](const AppSettings& s) {
                      EXPECT_EQ(s.navigationChromeColor, std::optional<std::uint32_t>(4279383126u));
                    }},
        LenientCase{"colourAsText",
                    {{"navigationChromeTint", "red"}},
                    false,
                    [](const AppSettings& s) { EXPECT_FALSE(s.navigationChromeTint); }},
        LenientCase{"placementsKeepStoryOnly",
                    {{"defaultPlacements", {{"a", "feed"}, {"b", "story"}, {"c", "other"}}}},
                    false,
                    [](const AppSettings& s) {
                      ASSERT_EQ(s.defaultPlacements.size(), 1u);
                      EXPECT_EQ(s.defaultPlacements[0].first, "b");
                    }},
        LenientCase{"favouritesDropEmptyAndNumbers",
                    {{"characterFavourites", {"", "\xE2\x98\x85", 4}}},
                    false,
                    [](const AppSettings& s) {
                      EXPECT_EQ(s.characterFavourites, (std::vector<std::string>{"\xE2\x98\x85"}));
                    }},
        LenientCase{"presetsKeepObjects",
                    {{"cardPresets", {Json{{"n", 1}}, "text"}}},
                    false,
                    [](const AppSettings& s) { EXPECT_EQ(s.cardPresets.size(), 1u); }},
        LenientCase{"dateNotADate",
                    {{"movedAt", "yesterday"}},
                    false,
                    [](const AppSettings& s) { EXPECT_FALSE(s.movedAt); }},
        LenientCase{"seamlessAsText",
                    {{"seamlessSurfaces", "true"}},
                    false,
                    [](const AppSettings& s) { EXPECT_FALSE(s.seamlessSurfaces); }}),
    [](const ::testing::TestParamInfo<LenientCase>& info) { return info.param.name; });

TEST(AppSettings, CopyWithClearFlagsWinAndOnboardedNeverChanges) {
  AppSettings s = settingsWithEveryKeySet();
  AppSettings::Changes changes;
  changes.mediaHostId = "webdav";
  changes.clearMediaHost = true;
  changes.clearSync = true;
  changes.clearNavigationChromeTint = true;
  changes.themeMode = ThemeModeSetting::light;
  const AppSettings next = s.copyWith(changes);
  EXPECT_FALSE(next.mediaHostId);
  EXPECT_TRUE(next.mediaHostConfig.empty());
  EXPECT_FALSE(next.syncProviderId);
  EXPECT_TRUE(next.syncConfig.empty());
  EXPECT_FALSE(next.navigationChromeTint);
  EXPECT_EQ(next.themeMode, ThemeModeSetting::light);
  EXPECT_TRUE(next.onboarded);
  EXPECT_EQ(next.fallbackMediaHostId, s.fallbackMediaHostId);
}

TEST(AppSettings, DerivedValues) {
  AppSettings s;
  s.automaticHandoffPosting = true;
  EXPECT_TRUE(s.postsHandoffAutomatically("bluesky"));
  EXPECT_FALSE(s.postsHandoffAutomatically("x"));         // excluded by default
  EXPECT_FALSE(s.postsHandoffAutomatically("mastodon"));  // not a hand-off network
  EXPECT_EQ(automaticHandoffPlatformIds().size(), 24u);
  EXPECT_TRUE(s.fillsFrame("tiktok"));
  EXPECT_TRUE(s.textCardBranded("x"));
  s.fallbackToHandoff = false;
  EXPECT_FALSE(s.publishOptions().fallbackToHandoff);
  EXPECT_EQ(s.publishOptions().maxAttempts, 3);
}

class SettingsFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  AppStorage storage{dir.path().toStdString()};
  std::filesystem::path file() const { return storage.root() / "settings.json"; }
  void write(const std::string& text) { std::ofstream(file()) << text; }
};

TEST_F(SettingsFile, UnreadableFileIsKeptAsBadCopyAndDefaultsAreUsed) {
  write("{\"themeMode\": \"dark\",");  // cut short
  std::vector<std::string> problems;
  const AppSettings s = readSettingsFile(storage, true, &problems);
  EXPECT_EQ(s, AppSettings{});
  ASSERT_TRUE(std::filesystem::exists(storage.root() / "settings.json.bad"));
  std::ifstream bad(storage.root() / "settings.json.bad");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), "{\"themeMode\": \"dark\",");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("settings.json.bad"), std::string::npos);
}

TEST_F(SettingsFile, MistypedValueCostsOnlyItsKeyAndMakesNoCopy) {
  write(R"({"themeMode": "dark", "startAtLogin": "yes"})");
  std::vector<std::string> problems;
  const AppSettings s = readSettingsFile(storage, true, &problems);
  EXPECT_EQ(s.themeMode, ThemeModeSetting::dark);
  EXPECT_FALSE(s.startAtLogin);
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(storage.root() / "settings.json.bad"));
}

TEST_F(SettingsFile, MissingFileIsNoProblem) {
  std::vector<std::string> problems;
  EXPECT_EQ(readSettingsFile(storage, true, &problems), AppSettings{});
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace tolvara
