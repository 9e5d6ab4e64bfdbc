#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/portable_settings.h"
#include "state/portable_sync_sources.h"
#include "storage/in_memory_secret_store.h"
#include "support/settings_samples.h"

namespace tolvara {
namespace {

// Keys that describe this device only.
const std::vector<std::string> kLocalKeys{
    "startAtLogin",
    "minimizeToTray",
    "mediaHostId",
    "mediaHostConfig",
    "fallbackMediaHostId",
    "fallbackMediaHostConfig",
    "onboarded",
    "browserExtension",
    "movedAccountIds",
    "movedAt",
    "syncProviderId",
    "syncConfig",
    "uiZoom",
    "mobileTextScale",
    "collapsedSettingsSections",
    "targetPickerFolded",
    "automaticHandoffPosting",
    "automaticHandoffExcludedPlatforms",
    "backgroundImagePath",
    "backgroundBlur",
    "backgroundDim",
    "updateCheck",
    "updateCheckedAt",
    "updateLatestRelease",
    "updateDismissedVersion",
    "fontDownloads",
    "emojiRecents",
    "emojiSkinTone",
    "notificationPromptAt",
    "notificationOsAskedAt",
    "notificationHintShownAt",
    "notificationBannerClosedAt",
    "syncOfferAnsweredAt",
};

bool isLocal(const std::string& key) {
  return std::find(kLocalKeys.begin(), kLocalKeys.end(), key) != kLocalKeys.end();
}

// A device's settings as the sync sources see them: read and saved in memory, every save kept
// with whether it said the media host's keys changed.
struct DeviceSettings {
  AppSettings settings;
  std::vector<AppSettings> saves{};
  std::vector<bool> hostKeys{};
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();

  SyncedSettingsAccess access() {
    return {.current = [this] { return settings; },
            .save =
                [this](const AppSettings& next, bool keys) {
                  saves.push_back(next);
                  hostKeys.push_back(keys);
                  settings = next;
                }};
  }
};

TEST(PortableSettings, EveryKeyIsEitherPortableOrLocalAndOnlyPortableKeysTravel) {
  const AppSettings there = settingsWithEveryKeySet();
  const Json thereFile = there.toJson();
  const Json sent = syncedSettings(there);
  const Json hereFile = AppSettings{}.toJson();
  const AppSettings taken = withImportedSettings(AppSettings{}, thereFile);
  const Json takenFile = taken.toJson();

  EXPECT_EQ(portableSettingsKeys().size(), 55u);
  EXPECT_EQ(sent.size(), portableSettingsKeys().size());
  std::size_t i = 0;
  for (const auto& [key, value] : sent.items()) {
    EXPECT_EQ(key, portableSettingsKeys()[i++]) << "keys are sent in their fixed order";
  }
  for (const auto& [key, value] : thereFile.items()) {
    SCOPED_TRACE(key);
    const bool portable = isPortableSettingsKey(key);
    EXPECT_NE(portable, isLocal(key)) << "each key is portable or local, never both or neither";
    EXPECT_EQ(sent.contains(key), portable);
    if (portable) {
      EXPECT_EQ(sent[key], value);
      EXPECT_EQ(takenFile[key], value);
    } else {
      EXPECT_EQ(takenFile.contains(key), hereFile.contains(key));
      if (hereFile.contains(key)) {
        EXPECT_EQ(takenFile[key], hereFile[key]);
      }
    }
  }
}

TEST(PortableSettings, OmittedKeysAreSentWithExplicitValues) {
  const Json sent = syncedSettings(AppSettings{});
  const std::vector<std::pair<std::string, Json>> cases{
      {"captionStyle", Json::object()},       {"customAccentColor", nullptr},
      {"navigationChromeOpacity", 0.0},       {"navigationChromeBlur", 0.0},
      {"textCardCustomFont", Json::object()}, {"textCardDesign", Json::object()},
      {"audioCardDesign", Json::object()},    {"cardPresets", Json::array()},
      {"characterFavourites", Json::array()}, {"defaultPlacements", Json::object()},
      {"navigationChromeColor", nullptr},     {"navigationChromeTint", nullptr},
  };
  for (const auto& [key, expected] : cases) {
    ASSERT_TRUE(sent.contains(key)) << key;
    EXPECT_EQ(sent[key], expected) << key;
  }
}

// A reset on one device must undo the customised values on the other.
TEST(PortableSettings, ResetOnOneDeviceReachesTheOther) {
  DeviceSettings there{.settings = AppSettings{}};
  DeviceSettings here{.settings = settingsWithEveryKeySet()};
  auto sendingSource = makeSettingsSyncSource(there.access());
  auto receivingSource = makeSettingsSyncSource(here.access());
  EXPECT_EQ(sendingSource->prefix(), "setting");
  EXPECT_FALSE(sendingSource->appliesDeletions());

  const auto items = sendingSource->snapshot();
  ASSERT_EQ(items.size(), portableSettingsKeys().size());
  for (const auto& [key, item] : items) {
    EXPECT_TRUE(receivingSource->handles(key)) << key;
    receivingSource->apply(key, item.value);
  }
  EXPECT_EQ(here.saves.size(), items.size()) << "each record is saved on its own";
  EXPECT_EQ(here.hostKeys, std::vector<bool>(items.size(), false))
      << "a setting record leaves the media host's keys alone";

  const Json hereFile = here.settings.toJson();
  const Json resetFile = AppSettings{}.toJson();
  const Json customFile = settingsWithEveryKeySet().toJson();
  for (const auto& [key, value] : customFile.items()) {
    SCOPED_TRACE(key);
    if (isPortableSettingsKey(key)) {
      EXPECT_EQ(hereFile.contains(key), resetFile.contains(key));
      if (resetFile.contains(key)) {
        EXPECT_EQ(hereFile[key], resetFile[key]);
      }
    } else {
      EXPECT_EQ(hereFile[key], value);
    }
  }
  EXPECT_EQ(here.settings.captionStyle, Json::object());
}

TEST(PortableSettings, LocalOrDeletedRecordsAreIgnored) {
  DeviceSettings here{.settings = settingsWithEveryKeySet()};
  auto source = makeSettingsSyncSource(here.access());
  for (const std::string& key : kLocalKeys) {
    EXPECT_FALSE(source->handles(key)) << key;
    source->apply(key, Json(2.0));
  }
  source->apply("themeMode", std::nullopt);
  EXPECT_TRUE(here.saves.empty());
  EXPECT_EQ(here.settings, settingsWithEveryKeySet());
}

TEST(PortableSettings, AccountIdsAreRewrittenAfterAMerge) {
  const SyncAccountIdMap aliases{{"a", "a2"}, {"c", "c2"}};
  struct Case {
    std::string key;
    Json value;
    Json expected;
  };
  const std::vector<Case> cases{
      {"defaultTargetIds", Json::parse(R"(["a","b","a2"])"), Json::parse(R"(["a2","b"])")},
      {"defaultTargetIds", Json::parse(R"(["b","c","a"])"), Json::parse(R"(["b","c2","a2"])")},
      {"defaultTargetIds", Json::parse(R"(["b","d"])"), Json::parse(R"(["b","d"])")},
      {"defaultTargetIds", Json("a"), Json("a")},
      {"defaultPlacements", Json::parse(R"({"a":"story","a2":"feedAndStory"})"),
       Json::parse(R"({"a2":"feedAndStory"})")},
      {"defaultPlacements", Json::parse(R"({"a":"story"})"), Json::parse(R"({"a2":"story"})")},
      {"defaultPlacements", Json::parse(R"({"c":"story","b":"feed"})"),
       Json::parse(R"({"b":"feed","c2":"story"})")},
      {"defaultPlacements", Json::parse(R"(["a"])"), Json::parse(R"(["a"])")},
      {"publishingOrder", Json::parse(R"(["a","b"])"), Json::parse(R"(["a","b"])")},
  };
  auto source = makeSettingsSyncSource(
      {.current = [] { return AppSettings{}; }, .save = [](const AppSettings&, bool) {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value.dump());
    const Json remapped = remapSettingAccountIds(c.key, c.value, aliases);
    EXPECT_EQ(remapped, c.expected);
    EXPECT_EQ(remapped.dump(), c.expected.dump()) << "order kept";
    const auto viaSource = source->remapAccountIds(c.key, c.value, aliases);
    if (c.expected == c.value) {
      EXPECT_FALSE(viaSource) << "nothing changed: nothing to send";
    } else {
      EXPECT_EQ(viaSource, c.expected);
    }
  }
}

Json host(const std::string& id, Json config, Json secrets = Json::object()) {
  return Json{{"id", id}, {"config", std::move(config)}, {"secrets", std::move(secrets)}};
}

Json record(Json main, Json fallback) {
  return Json{{"main", std::move(main)}, {"fallback", std::move(fallback)}};
}

const Json kS3 = host("s3", {{"bucket", "b"}, {"endpoint", "https://s3.test"}},
                      {{"secretAccessKey", "s3-secret"}});
const Json kWebdav = host("webdav", {{"username", "u"}, {"webdavUrl", "https://dav.test"}},
                          {{"password", "dav-secret"}});
const Json kCatbox = host("catbox", Json::object(), {{"userhash", "cat-secret"}});
const Json kLitterbox = host("litterbox", {{"time", "24h"}});

TEST(MediaHostRecords, JoinMergeKeepsTheWinnersHostsAndFillsFreeSlots) {
  struct Case {
    const char* name;
    Json here;
    Json there;
    bool hereWins;
    Json merged;
    MediaHostChanges changesHere;  // what taking the merge over does to this device
  };
  const std::vector<Case> cases{
      {"different main hosts, no fall-back",
       record(kS3, nullptr),
       record(kWebdav, nullptr),
       true,
       record(kS3, kWebdav),
       {.added = {{MediaHostSlot::fallback, "webdav"}}}},
      {"the other side wins",
       record(kS3, nullptr),
       record(kWebdav, nullptr),
       false,
       record(kWebdav, kS3),
       {.added = {{MediaHostSlot::main, "webdav"}},
        .moved = {{{MediaHostSlot::main, "s3"}, MediaHostSlot::fallback}}}},
      {"two different hosts each: the loser's are dropped",
       record(kS3, kWebdav),
       record(kCatbox, kLitterbox),
       false,
       record(kCatbox, kLitterbox),
       {.added = {{MediaHostSlot::main, "catbox"}, {MediaHostSlot::fallback, "litterbox"}},
        .replaced = {{{MediaHostSlot::main, "s3"}, "catbox"},
                     {{MediaHostSlot::fallback, "webdav"}, "litterbox"}}}},
      {"the same host in other slots stays once",
       record(kS3, kWebdav),
       record(kWebdav, nullptr),
       false,
       record(kWebdav, kS3),
       {.moved = {{{MediaHostSlot::main, "s3"}, MediaHostSlot::fallback},
                  {{MediaHostSlot::fallback, "webdav"}, MediaHostSlot::main}}}},
      {"a loser's host fills its own free slot",
       record(kS3, nullptr),
       record(nullptr, kCatbox),
       true,
       record(kS3, kCatbox),
       {.added = {{MediaHostSlot::fallback, "catbox"}}}},
      {"a winner without hosts takes the loser's",
       Json(nullptr),
       record(kS3, kWebdav),
       true,
       record(kS3, kWebdav),
       {.added = {{MediaHostSlot::main, "s3"}, {MediaHostSlot::fallback, "webdav"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json merged = mergeMediaHostsOnJoin(c.here, c.there, c.hereWins);
    EXPECT_EQ(merged, c.merged);
    const MediaHostChanges changes = mediaHostChanges(c.here, merged);
    EXPECT_EQ(changes.added, c.changesHere.added);
    EXPECT_EQ(changes.moved, c.changesHere.moved);
    EXPECT_EQ(changes.replaced, c.changesHere.replaced);
  }
}

TEST(MediaHostRecords, HostsDifferingOnlyInSecretsAreDifferentHosts) {
  Json changed = kS3;
  changed["secrets"]["secretAccessKey"] = "rotated";
  EXPECT_EQ(mergeMediaHostsOnJoin(record(kS3, nullptr), record(changed, nullptr), true),
            record(kS3, changed));
  const MediaHostChanges changes = mediaHostChanges(record(kS3, nullptr), record(changed, nullptr));
  EXPECT_EQ(changes.added, (std::vector<MediaHostRef>{{MediaHostSlot::main, "s3"}}));
  EXPECT_EQ(changes.replaced,
            (std::vector<MediaHostReplacement>{{{MediaHostSlot::main, "s3"}, "s3"}}));
}

TEST(MediaHostRecords, OnlyKnownHostsWithTextIdsAreUsed) {
  const Json unknown = host("nowhere", Json::object());
  Json numericId = kS3;
  numericId["id"] = 3;
  EXPECT_EQ(mediaHostsIn(record(unknown, kWebdav)),
            (std::vector<MediaHostRef>{{MediaHostSlot::fallback, "webdav"}}));
  EXPECT_TRUE(mediaHostsIn(record(numericId, "webdav")).empty());
  EXPECT_TRUE(mediaHostsIn(Json::array()).empty());
  EXPECT_TRUE(mediaHostsIn(std::nullopt).empty());

  InMemorySecretStore secrets;
  const AppSettings imported =
      withImportedMediaHosts(AppSettings{}, secrets, record(unknown, nullptr));
  EXPECT_FALSE(imported.mediaHostId);
}

TEST(MediaHostRecords, OneDevicesHostsArriveOnTheOther) {
  DeviceSettings there;
  there.settings = withImportedMediaHosts(AppSettings{}, *there.secrets, record(kS3, kCatbox));
  EXPECT_EQ(there.settings.mediaHostConfig,
            (AppSettings::TextMap{{"bucket", "b"}, {"endpoint", "https://s3.test"}}))
      << "secrets stay out of the settings file";
  auto sending = makeMediaHostSyncSource(there.access(), there.secrets);
  const auto items = sending->snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.at("all").value, record(kS3, kCatbox));

  DeviceSettings here;
  here.settings.uiZoom = 1.5;
  auto receiving = makeMediaHostSyncSource(here.access(), here.secrets);
  EXPECT_TRUE(receiving->snapshot().empty()) << "no hosts: nothing to send";
  EXPECT_TRUE(receiving->handles("all"));
  EXPECT_TRUE(receiving->appliesDeletions());
  receiving->apply("all", items.at("all").value);
  ASSERT_EQ(here.saves.size(), 1u);
  EXPECT_EQ(here.hostKeys, std::vector<bool>{true}) << "the record's keys are in the keychain";
  EXPECT_EQ(here.settings.mediaHostId, "s3");
  EXPECT_EQ(here.settings.fallbackMediaHostId, "catbox");
  EXPECT_EQ(here.settings.uiZoom, 1.5);
  EXPECT_EQ(here.secrets->read("tolvara.mediahost"), (SecretMap{{"secretAccessKey", "s3-secret"}}));
  EXPECT_EQ(collectMediaHosts(here.settings, *here.secrets), record(kS3, kCatbox));

  // The other device removed its fall-back: the slot and its keychain entry go here too.
  receiving->apply("all", record(kS3, nullptr));
  EXPECT_FALSE(here.settings.fallbackMediaHostId);
  EXPECT_FALSE(here.secrets->read("tolvara.mediahost.fallback"));
  EXPECT_EQ(here.secrets->read("tolvara.mediahost"), (SecretMap{{"secretAccessKey", "s3-secret"}}));

  receiving->apply("all", std::nullopt);
  EXPECT_FALSE(here.settings.mediaHostId);
  EXPECT_FALSE(here.secrets->read("tolvara.mediahost"));
}

TEST(MediaHostRecords, NonTextValuesAreImportedAsText) {
  InMemorySecretStore secrets;
  const Json odd = host("litterbox", {{"time", 24}, {"note", nullptr}}, {{"time", "72h"}});
  const AppSettings imported = withImportedMediaHosts(AppSettings{}, secrets, record(odd, nullptr));
  EXPECT_EQ(imported.mediaHostConfig, (AppSettings::TextMap{{"note", "null"}, {"time", "72h"}}))
      << "a secret entry overrides a configuration entry of the same key";
}

// A keychain that refuses writes to one entry.
class FailingSecretStore : public InMemorySecretStore {
 public:
  std::string failWritesTo;

  void write(const std::string& id, const SecretMap& values) override {
    if (id == failWritesTo) throw std::runtime_error("keychain locked");
    InMemorySecretStore::write(id, values);
  }
};

struct OldConfiguration {
  AppSettings settings;
  std::shared_ptr<FailingSecretStore> secrets = std::make_shared<FailingSecretStore>();

  OldConfiguration() {
    settings = withImportedMediaHosts(AppSettings{}, *secrets, record(kS3, kWebdav));
  }
  void expectIntact(const AppSettings& now) {
    EXPECT_EQ(now.mediaHostId, "s3");
    EXPECT_EQ(now.fallbackMediaHostId, "webdav");
    EXPECT_EQ(secrets->read("tolvara.mediahost"), (SecretMap{{"secretAccessKey", "s3-secret"}}));
    EXPECT_EQ(secrets->read("tolvara.mediahost.fallback"), (SecretMap{{"password", "dav-secret"}}));
    EXPECT_EQ(collectMediaHosts(now, *secrets), record(kS3, kWebdav));
  }
};

TEST(MediaHostRecords, AFailedApplyKeepsTheOldConfigurationWorking) {
  Json newS3 = kS3;
  newS3["secrets"]["secretAccessKey"] = "new-s3-secret";

  {
    SCOPED_TRACE("a keychain write fails half way");
    OldConfiguration old;
    old.secrets->failWritesTo = "tolvara.mediahost.fallback";
    int saves = 0;
    EXPECT_THROW((void)applyMediaHostRecord(old.settings, *old.secrets, record(newS3, kCatbox),
                                            [&](const AppSettings&) { ++saves; }),
                 std::runtime_error);
    EXPECT_EQ(saves, 0);
    old.expectIntact(old.settings);
  }
  {
    SCOPED_TRACE("the settings cannot be saved");
    OldConfiguration old;
    EXPECT_THROW((void)applyMediaHostRecord(
                     old.settings, *old.secrets, record(newS3, nullptr),
                     [](const AppSettings&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    old.expectIntact(old.settings);
  }
  {
    SCOPED_TRACE("through the sync source, the first keychain write fails");
    OldConfiguration old;
    DeviceSettings here{.settings = old.settings};
    old.secrets->failWritesTo = "tolvara.mediahost";
    auto source = makeMediaHostSyncSource(here.access(), old.secrets);
    EXPECT_THROW(source->apply("all", record(newS3, kCatbox)), std::runtime_error);
    EXPECT_TRUE(here.saves.empty());
    old.expectIntact(here.settings);
  }
}

}  // namespace
}  // namespace tolvara
