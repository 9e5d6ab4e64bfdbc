#include "state/portable_sync_sources.h"

#include <utility>

#include "storage/secret_store.h"

namespace tolvara {
namespace {

constexpr const char* kMediaHostsItem = "all";

}  // namespace

std::shared_ptr<SyncSource> makeSettingsSyncSource(SyncedSettingsAccess settings) {
  auto snapshot = [settings] {
    std::map<std::string, SyncItem> items;
    const Json values = syncedSettings(settings.current());
    for (const auto& [key, value] : values.items()) {
      items.emplace(key, SyncItem{.value = value, .at = std::nullopt});
    }
    return items;
  };
  auto apply = [settings](const std::string& key, const std::optional<Json>& value) {
    // A deleted record leaves the setting as it is here.
    if (!value || !isPortableSettingsKey(key)) return;
    Json one = Json::object();
    one[key] = *value;
    settings.save(withImportedSettings(settings.current(), one), false);
  };
  auto handles = [](const std::string& key) { return isPortableSettingsKey(key); };
  auto remap = [](const std::string& key, const Json& value,
                  const SyncAccountIdMap& accountIds) -> std::optional<Json> {
    Json remapped = remapSettingAccountIds(key, value, accountIds);
    if (remapped == value) return std::nullopt;
    return remapped;
  };
  return std::make_shared<CallbackSyncSource>("setting", false, std::move(snapshot),
                                              std::move(apply), std::move(handles),
                                              CallbackSyncSource::JoinMerge{}, std::move(remap));
}

std::shared_ptr<SyncSource> makeMediaHostSyncSource(SyncedSettingsAccess settings,
                                                    std::shared_ptr<SecretStore> secrets) {
  auto snapshot = [settings, secrets] {
    std::map<std::string, SyncItem> items;
    const AppSettings current = settings.current();
    if (!current.mediaHostId && !current.fallbackMediaHostId) return items;
    items.emplace(kMediaHostsItem,
                  SyncItem{.value = collectMediaHosts(current, *secrets), .at = std::nullopt});
    return items;
  };
  auto apply = [settings, secrets](const std::string& id, const std::optional<Json>& value) {
    if (id != kMediaHostsItem) return;
    (void)applyMediaHostRecord(settings.current(), *secrets, value,
                               [&settings](const AppSettings& next) { settings.save(next, true); });
  };
  auto handles = [](const std::string& id) { return id == kMediaHostsItem; };
  auto joinMerge = [](const std::string& /*id*/, const Json& here, const Json& there,
                      bool hereWins) -> std::optional<Json> {
    return mergeMediaHostsOnJoin(here, there, hereWins);
  };
  return std::make_shared<CallbackSyncSource>("mediaHosts", true, std::move(snapshot),
                                              std::move(apply), std::move(handles),
                                              std::move(joinMerge));
}

}  // namespace tolvara
