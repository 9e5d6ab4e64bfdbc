#include "state/portable_settings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>

#include "media_hosts/media_host_registry.h"
#include "platform/app_log.h"
#include "storage/secret_store.h"
#include "sync/sync_hash.h"

namespace tolvara {
namespace {

constexpr std::array<MediaHostSlot, 2> kSlots{MediaHostSlot::main, MediaHostSlot::fallback};

// What a portable key the settings file leaves out stands for; any other omitted key is null.
Json omittedSyncValue(std::string_view key) {
  static const std::set<std::string_view> emptyObjects{"captionStyle", "textCardCustomFont",
                                                       "textCardDesign", "audioCardDesign",
                                                       "defaultPlacements"};
  static const std::set<std::string_view> emptyLists{"cardPresets", "characterFavourites"};
  if (emptyObjects.contains(key)) return Json::object();
  if (emptyLists.contains(key)) return Json::array();
  if (key == "navigationChromeOpacity" || key == "navigationChromeBlur") return 0.0;
  return nullptr;
}

const Json* slotHost(const Json& record, MediaHostSlot slot) {
  if (!record.is_object()) return nullptr;
  auto entry = record.find(mediaHostSlotName(slot));
  if (entry == record.end() || !entry->is_object()) return nullptr;
  return &*entry;
}

bool sameHost(const Json* a, const Json* b) {
  return a && b && syncHash(*a) == syncHash(*b);
}

// The slot of `record` holding the same host as `host`, if any, main first.
std::optional<MediaHostSlot> slotHolding(const Json& record, const Json* host) {
  for (MediaHostSlot slot : kSlots) {
    if (sameHost(slotHost(record, slot), host)) return slot;
  }
  return std::nullopt;
}

std::string hostId(const Json& host) {
  auto id = host.find("id");
  return id != host.end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::string asText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

void addAsText(const Json& entry, const char* key, MediaHostValues& values) {
  auto object = entry.find(key);
  if (object == entry.end() || !object->is_object()) return;
  for (const auto& [name, value] : object->items()) values[name] = asText(value);
}

// The keychain entries of both slots as they were, put back unless the change went through.
class SlotSecretsRollback {
 public:
  explicit SlotSecretsRollback(SecretStore& secrets) : secrets_(secrets) {
    for (MediaHostSlot slot : kSlots) before_.push_back(secrets.read(mediaHostSecretId(slot)));
  }
  SlotSecretsRollback(const SlotSecretsRollback&) = delete;
  SlotSecretsRollback& operator=(const SlotSecretsRollback&) = delete;
  ~SlotSecretsRollback() {
    if (committed_) return;
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
      const char* id = mediaHostSecretId(kSlots[i]);
      try {
        if (before_[i]) {
          secrets_.write(id, *before_[i]);
        } else {
          secrets_.delete_(id);
        }
      } catch (const std::exception& error) {
        appLogger("media-host")
            .warn(std::string("Could not restore the keychain entry ") + id, error);
      }
    }
  }
  void commit() { committed_ = true; }

 private:
  SecretStore& secrets_;
  std::vector<std::optional<SecretMap>> before_;
  bool committed_ = false;
};

}  // namespace

const char* mediaHostSlotName(MediaHostSlot slot) {
  return slot == MediaHostSlot::main ? "main" : "fallback";
}

const std::vector<std::string_view>& portableSettingsKeys() {
  static const std::vector<std::string_view> keys{
      "themeMode",
      "accent",
      "overflow",
      "threadNumbering",
      "appendHashtags",
      "appendLink",
      "fallbackToHandoff",
      "confirmBeforePosting",
      "defaultVisibility",
      "notifyOnPublish",
      "compactPreviews",
      "textCards",
      "textCardTheme",
      "textCardFont",
      "textCardPlainPlatforms",
      "delegateSchedules",
      "photoFit",
      "fillFramePlatforms",
      "captionPhotoPlatforms",
      "captionOnStory",
      "defaultTargetIds",
      "publishedPostRetention",
      "timestampDisplay",
      "clockFormat",
      "discordMentionEveryone",
      "textCardHandleHiddenPlatforms",
      "textCardAlignment",
      "captionStyle",
      "cornerStyle",
      "navigationChrome",
      "customAccentColor",
      "interfaceDensity",
      "seamlessSurfaces",
      "advanceHandoffOnReturn",
      "artworkMaturity",
      "artworkDisallowAiTraining",
      "shrinkOversizedVideos",
      "textCardEveryNetwork",
      "navigationChromeOpacity",
      "navigationChromeBlur",
      "textCardCustomFont",
      "textCardDesign",
      "audioCardDesign",
      "cardPresets",
      "audioTextTemplate",
      "browserQuickPost",
      "browserOpenInFirst",
      "characterFavourites",
      "textCardShape",
      "textCardLayout",
      "publishingOrder",
      "defaultPlacements",
      "navigationChromeColor",
      "navigationChromeTint",
      "threadMediaLayout",
  };
  return keys;
}

bool isPortableSettingsKey(std::string_view key) {
  const auto& keys = portableSettingsKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Json syncedSettings(const AppSettings& settings) {
  const Json file = settings.toJson();
  Json values = Json::object();
  for (std::string_view key : portableSettingsKeys()) {
    const std::string name(key);
    auto value = file.find(name);
    values[name] = value != file.end() ? *value : omittedSyncValue(key);
  }
  return values;
}

AppSettings withImportedSettings(const AppSettings& current, const Json& values) {
  Json file = current.toJson();
  if (values.is_object()) {
    for (const auto& [key, value] : values.items()) {
      if (isPortableSettingsKey(key)) file[key] = value;
    }
  }
  return AppSettings::fromJson(file);
}

Json remapSettingAccountIds(const std::string& key, const Json& value,
                            const SyncAccountIdMap& accountIds) {
  auto aliased = [&](const Json& id) {
    return id.is_string() && accountIds.contains(id.get<std::string>());
  };
  if (key == "defaultTargetIds" && value.is_array() &&
      std::any_of(value.begin(), value.end(), aliased)) {
    Json ids = Json::array();
    for (const Json& id : value) {
      const Json next = aliased(id) ? Json(accountIds.at(id.get<std::string>())) : id;
      if (std::find(ids.begin(), ids.end(), next) == ids.end()) ids.push_back(next);
    }
    return ids;
  }
  if (key == "defaultPlacements" && value.is_object()) {
    bool any = false;
    for (const auto& [id, placement] : value.items()) any = any || accountIds.contains(id);
    if (!any) return value;
    Json placements = Json::object();
    for (const auto& [id, placement] : value.items()) {
      if (!accountIds.contains(id)) placements[id] = placement;
    }
    for (const auto& [id, placement] : value.items()) {
      if (!accountIds.contains(id)) continue;
      const std::string& into = accountIds.at(id);
      // The surviving account's own choice wins over the retired one's.
      if (!value.contains(into)) placements[into] = placement;
    }
    return placements;
  }
  return value;
}

Json collectMediaHosts(const AppSettings& settings, SecretStore& secrets) {
  Json record = Json::object();
  for (MediaHostSlot slot : kSlots) {
    const bool main = slot == MediaHostSlot::main;
    const auto& id = main ? settings.mediaHostId : settings.fallbackMediaHostId;
    if (!id) {
      record[mediaHostSlotName(slot)] = nullptr;
      continue;
    }
    const auto& config = main ? settings.mediaHostConfig : settings.fallbackMediaHostConfig;
    Json secretValues = Json::object();
    if (auto stored = secrets.read(mediaHostSecretId(slot))) {
      for (const auto& [name, value] : *stored) secretValues[name] = value;
    }
    Json configValues = Json::object();
    for (const auto& [name, value] : config) configValues[name] = value;
    record[mediaHostSlotName(slot)] = {
        {"id", *id}, {"config", std::move(configValues)}, {"secrets", std::move(secretValues)}};
  }
  return record;
}

std::vector<MediaHostRef> mediaHostsIn(const std::optional<Json>& record) {
  std::vector<MediaHostRef> hosts;
  if (!record) return hosts;
  for (MediaHostSlot slot : kSlots) {
    const Json* host = slotHost(*record, slot);
    if (!host) continue;
    auto id = host->find("id");
    if (id == host->end() || !id->is_string()) continue;
    if (!mediaHostRegistry().contains(id->get<std::string>())) continue;
    hosts.push_back({slot, id->get<std::string>()});
  }
  return hosts;
}

AppSettings withImportedMediaHosts(const AppSettings& settings, SecretStore& secrets,
                                   const Json& record) {
  SlotSecretsRollback rollback(secrets);
  AppSettings next = settings;
  for (const MediaHostRef& host : mediaHostsIn(record)) {
    const Json& entry = *slotHost(record, host.slot);
    MediaHostValues values;
    addAsText(entry, "config", values);
    addAsText(entry, "secrets", values);
    next = storeMediaHost(next, secrets, host.id, values, host.slot);
  }
  rollback.commit();
  return next;
}

AppSettings applyMediaHostRecord(const AppSettings& current, SecretStore& secrets,
                                 const std::optional<Json>& record, const SettingsSaver& save) {
  AppSettings next = current.copyWith({.clearMediaHost = true, .clearFallbackMediaHost = true});
  {
    // Until the new settings are saved, the old ones still point at the old secrets.
    SlotSecretsRollback rollback(secrets);
    if (record && record->is_object()) next = withImportedMediaHosts(next, secrets, *record);
    save(next);
    rollback.commit();
  }
  for (MediaHostSlot slot : kSlots) {
    const auto& id = slot == MediaHostSlot::main ? next.mediaHostId : next.fallbackMediaHostId;
    if (!id) secrets.delete_(mediaHostSecretId(slot));
  }
  return next;
}

Json mergeMediaHostsOnJoin(const Json& here, const Json& there, bool hereWins) {
  const Json& winner = hereWins ? here : there;
  const Json& loser = hereWins ? there : here;
  Json merged = Json::object();
  for (MediaHostSlot slot : kSlots) {
    const Json* host = slotHost(winner, slot);
    merged[mediaHostSlotName(slot)] = host ? *host : Json(nullptr);
  }
  auto keptAlready = [&](const Json* host) { return slotHolding(merged, host).has_value(); };
  for (MediaHostSlot slot : kSlots) {
    const Json* host = slotHost(loser, slot);
    Json& place = merged[mediaHostSlotName(slot)];
    if (host && place.is_null() && !keptAlready(host)) place = *host;
  }
  for (MediaHostSlot slot : kSlots) {
    const Json* host = slotHost(loser, slot);
    if (!host || keptAlready(host)) continue;
    for (MediaHostSlot free : kSlots) {
      Json& place = merged[mediaHostSlotName(free)];
      if (place.is_null()) {
        place = *host;
        break;
      }
    }
  }
  return merged;
}

MediaHostChanges mediaHostChanges(const Json& current, const Json& incoming) {
  MediaHostChanges changes;
  for (MediaHostSlot slot : kSlots) {
    const Json* arriving = slotHost(incoming, slot);
    if (arriving && !slotHolding(current, arriving)) {
      changes.added.push_back({slot, hostId(*arriving)});
    }
    const Json* held = slotHost(current, slot);
    if (!held) continue;
    const MediaHostRef ref{slot, hostId(*held)};
    if (sameHost(arriving, held)) continue;
    if (auto other = slotHolding(incoming, held)) {
      changes.moved.push_back({ref, *other});
    } else {
      changes.replaced.push_back(
          {ref, arriving ? std::optional<std::string>(hostId(*arriving)) : std::nullopt});
    }
  }
  return changes;
}

}  // namespace tolvara
