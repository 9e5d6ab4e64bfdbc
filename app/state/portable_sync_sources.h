// The two kinds of local state cloud sync carries besides accounts, secrets and posts: one
// record per portable setting, and the media-host record with its keychain secrets.
#pragma once

#include <functional>
#include <memory>

#include "state/app_settings.h"
#include "state/portable_settings.h"
#include "sync/sync_source.h"

namespace tolvara {

class SecretStore;

// How a source reaches the workspace's settings: the current record, and a blocking save that
// writes "settings.json" and throws when it could not. `hostKeys`: the save follows media-host
// keys written to the keychain, which the record does not show.
struct SyncedSettingsAccess {
  std::function<AppSettings()> current;
  std::function<void(const AppSettings&, bool hostKeys)> save;
};

// Items "setting:<key>", one per portable key; other keys are never sent nor taken.
[[nodiscard]] std::shared_ptr<SyncSource> makeSettingsSyncSource(SyncedSettingsAccess settings);

// The single item "mediaHosts:all"; nothing while this device has no media host.
[[nodiscard]] std::shared_ptr<SyncSource> makeMediaHostSyncSource(
    SyncedSettingsAccess settings, std::shared_ptr<SecretStore> secrets);

}  // namespace tolvara
