// Collecting a device backup's payload from the repositories and the secret store.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "backup/backup_payload.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"

namespace tolvara {

// What the user chose to include.
struct BackupSelection {
  std::optional<std::set<std::string>> accountIds;  // nothing: every account; empty: none
  BackupDevice device;
  bool includeHistory = false;  // posts that are neither drafts nor scheduled
  bool includePending = false;  // drafts and scheduled posts
  std::optional<Json> mediaHosts;
  BackupMode mode = BackupMode::copy;
  Timestamp now{};
  std::optional<Json> settings;
};

// The payload object, keys in the stored order. The secrets it holds are only ever written
// sealed (encryptBackup).
[[nodiscard]] Json collectBackup(const BackupSelection& selection, AccountRepository& accounts,
                                 PostRepository& posts, SecretStore& secrets);

}  // namespace tolvara
