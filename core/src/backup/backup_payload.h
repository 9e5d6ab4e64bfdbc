// Backup contents (accounts with secrets, media hosts, settings, posts) as JSON and parsed.
// Holds secrets in clear: only ever serialise it into the encrypted envelope.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "storage/secret_store.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

inline constexpr std::string_view kBackupApp = "TOLVARA";
inline constexpr std::int64_t kBackupPayloadVersion = 1;

enum class BackupMode { copy, move };

template <>
struct EnumTraits<BackupMode> {
  static constexpr std::array<std::string_view, 2> names{"copy", "move"};
};

// The installation a backup was made on.
struct BackupDevice {
  std::string platform;
  std::string appVersion;
  std::optional<std::string> label;

  bool operator==(const BackupDevice&) const = default;
  [[nodiscard]] Json toJson() const;
};

struct BackupAccount {
  ConnectedAccount account;
  SecretMap secrets;

  bool operator==(const BackupAccount&) const = default;
};

struct BackupPayload {
  BackupMode mode = BackupMode::copy;
  std::optional<Timestamp> exportedAt;
  std::optional<BackupDevice> fromDevice;
  std::vector<BackupAccount> accounts;
  std::optional<Json> settings;    // a JSON object, applied by the settings subsystem
  std::optional<Json> mediaHosts;  // a JSON object with "main" and "fallback"
  std::vector<Post> posts;
  int skipped = 0;  // account and post entries that could not be read

  // Checks "app" and "payloadVersion" (BackupException), then reads every entry on its own:
  // unreadable ones are counted in `skipped`, never fail the whole.
  static BackupPayload parse(const Json& object);
};

}  // namespace tolvara
