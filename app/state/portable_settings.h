// What of this device's local state travels to the user's other devices, through cloud sync
// and device backups alike: the settings that make sense everywhere, and the two media-host
// slots together with their keychain secrets.
//
// Calls that take a secret store block on it: run them on a worker thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/app_settings.h"
#include "state/media_host_config.h"
#include "sync/sync_source.h"
#include "util/json.h"

namespace tolvara {

class SecretStore;

// The settings keys that travel, in the order they are sent. Every other key stays here.
[[nodiscard]] const std::vector<std::string_view>& portableSettingsKeys();
[[nodiscard]] bool isPortableSettingsKey(std::string_view key);

// Every portable key with its value as "settings.json" holds it. A key the file leaves out
// (absent, empty or default) gets an explicit value, so that a reset here reaches the other
// devices.
[[nodiscard]] Json syncedSettings(const AppSettings& settings);

// The current settings with each portable key of `values` (a JSON object) taken over; other
// keys of `values` are ignored. Bad values fall back as "settings.json" reading does.
[[nodiscard]] AppSettings withImportedSettings(const AppSettings& current, const Json& values);

// The value of a settings key with retired account ids replaced by the ids that took them over.
// Keys that hold no account ids, and values of an unexpected shape, come back unchanged.
[[nodiscard]] Json remapSettingAccountIds(const std::string& key, const Json& value,
                                          const SyncAccountIdMap& accountIds);

// The media-host record: {"main": host or null, "fallback": host or null}, a host being
// {"id", "config", "secrets"}. It holds keychain secrets: keep it inside encrypted files only.
[[nodiscard]] Json collectMediaHosts(const AppSettings& settings, SecretStore& secrets);

struct MediaHostRef {
  MediaHostSlot slot{MediaHostSlot::main};
  std::string id{};
  bool operator==(const MediaHostRef&) const = default;
};

// The hosts of a record that this device can use, main first.
[[nodiscard]] std::vector<MediaHostRef> mediaHostsIn(const std::optional<Json>& record);

// The settings with every usable host of the record stored into its slot (secrets into the
// keychain). When a keychain write fails, the slots' earlier secrets are put back and the error
// is thrown; the caller's settings stay as they were.
[[nodiscard]] AppSettings withImportedMediaHosts(const AppSettings& settings, SecretStore& secrets,
                                                 const Json& record);

// Makes the record (nothing: no hosts) this device's media-host configuration and saves it.
// New secrets are written and the settings saved before the keychain entry of a slot left
// empty is deleted; a failure before the save puts the earlier secrets back and throws, so the
// old configuration keeps working. A failed deletion throws too, the new configuration saved;
// applying the record again finishes the clean-up.
using SettingsSaver = std::function<void(const AppSettings&)>;
AppSettings applyMediaHostRecord(const AppSettings& current, SecretStore& secrets,
                                 const std::optional<Json>& record, const SettingsSaver& save);

// Both devices' hosts in one record when a device joins a sync file: the winner's hosts keep
// their slots, the loser's fill the slots left free, and a host both hold is kept once.
[[nodiscard]] Json mergeMediaHostsOnJoin(const Json& here, const Json& there, bool hereWins);

struct MediaHostMove {
  MediaHostRef host{};
  MediaHostSlot to{MediaHostSlot::main};
  bool operator==(const MediaHostMove&) const = default;
};

struct MediaHostReplacement {
  MediaHostRef host{};
  std::optional<std::string> byId{};  // the incoming host in the same slot, if any
  bool operator==(const MediaHostReplacement&) const = default;
};

struct MediaHostChanges {
  std::vector<MediaHostRef> added{};
  std::vector<MediaHostMove> moved{};
  std::vector<MediaHostReplacement> replaced{};
  bool operator==(const MediaHostChanges&) const = default;
};

// What taking over `incoming` would do to the hosts of `current`.
[[nodiscard]] MediaHostChanges mediaHostChanges(const Json& current, const Json& incoming);

// "main" or "fallback".
[[nodiscard]] const char* mediaHostSlotName(MediaHostSlot slot);

}  // namespace tolvara
