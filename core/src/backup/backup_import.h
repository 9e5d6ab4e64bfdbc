// Restoring a backup: match its accounts to local ones, apply what the user picked plus the
// posts, and report what happened.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_registry.h"
#include "backup/backup_payload.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "util/enum_names.h"

namespace tolvara {

enum class ImportChoice { add, replace, keep };

template <>
struct EnumTraits<ImportChoice> {
  static constexpr std::array<std::string_view, 3> names{"add", "replace", "keep"};
};

// One backup account as offered for import.
struct ImportCandidate {
  BackupAccount backupAccount;
  std::optional<ConnectedAccount> match;  // the local account it corresponds to
  // The network keeps the sign-in on one device only: a copy ends the other device's.
  bool singleDevice = false;

  // What the import screen preselects: add without a match, replace a match with the same
  // id, keep a hand-off account recognised by its name.
  [[nodiscard]] ImportChoice defaultChoice() const;
};

struct ImportReport {
  int added = 0;
  int replaced = 0;
  int postsImported = 0;
  std::vector<std::string> warnings;

  bool operator==(const ImportReport&) const = default;
};

// One candidate per backup account, in backup order.
[[nodiscard]] std::vector<ImportCandidate> previewImport(
    const BackupPayload& payload, const std::vector<ConnectedAccount>& existing,
    const AdapterRegistry& registry);

struct ImportSelection {
  std::vector<ImportCandidate> candidates;
  std::map<std::string, ImportChoice> choices;  // by backup account id; default when absent
  std::set<std::string> selected;               // backup account ids to import
  bool importPosts = false;
  // This installation's media folder: the only place an arriving post may point a file at.
  std::filesystem::path mediaFolder;
};

// Stores the chosen accounts (secrets through `secrets`, the sign-in noting wrapper) and the
// posts not already present, in their arriving form. A repository or secret-store failure is
// passed on; what was stored before it stays stored.
ImportReport applyBackup(const BackupPayload& payload, const ImportSelection& selection,
                         AccountRepository& accounts, PostRepository& posts, SecretStore& secrets);

// A post as it arrives from another installation: no media, no held targets or media-id
// overrides, drafts and scheduled posts as drafts, and no file path outside `mediaFolder`.
[[nodiscard]] Post arrivingPost(const Post& post, const std::filesystem::path& mediaFolder);

}  // namespace tolvara
