#include "backup/backup_import.h"

#include <algorithm>

namespace tolvara {
namespace {

std::string networkName(const std::string& platformId) {
  if (platformId == "x") return "X";
  if (platformId == "tumblr") return "Tumblr";
  return platformId;
}

// Whether `path` names a file inside `folder` once both are resolved (symbolic links and "..").
bool isInside(const std::string& path, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (path.empty() || folder.empty()) return false;
  const fs::path candidate(path);
  if (!candidate.is_absolute()) return false;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(candidate, error);
  if (error) return false;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error) return false;
  auto [rootEnd, inside] =
      std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return rootEnd == root.end() && inside != resolved.end();
}

}  // namespace

ImportChoice ImportCandidate::defaultChoice() const {
  if (!match) return ImportChoice::add;
  return match->id == backupAccount.account.id ? ImportChoice::replace : ImportChoice::keep;
}

std::vector<ImportCandidate> previewImport(const BackupPayload& payload,
                                           const std::vector<ConnectedAccount>& existing,
                                           const AdapterRegistry& registry) {
  std::vector<ImportCandidate> candidates;
  for (const BackupAccount& entry : payload.accounts) {
    const ConnectedAccount& account = entry.account;
    ImportCandidate candidate{entry, std::nullopt, false};
    auto sameId = std::find_if(existing.begin(), existing.end(),
                               [&](const ConnectedAccount& a) { return a.id == account.id; });
    if (sameId != existing.end()) {
      candidate.match = *sameId;
    } else if (account.tier == PlatformTier::handoff) {
      auto sameHandoff = std::find_if(existing.begin(), existing.end(), [&](const auto& a) {
        return a.platformId == account.platformId && a.tier == account.tier &&
               a.displayName == account.displayName;
      });
      if (sameHandoff != existing.end()) candidate.match = *sameHandoff;
    }
    if (account.tier != PlatformTier::handoff && !entry.secrets.empty()) {
      if (const auto adapter = registry.lookup(account.platformId)) {
        candidate.singleDevice = adapter->rotatesRefreshTokensFor(account) == true;
      }
    }
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

Post arrivingPost(const Post& post, const std::filesystem::path& mediaFolder) {
  Post arriving = post;
  arriving.media.clear();
  std::erase_if(arriving.targets,
                [](const PostTarget& t) { return t.status == TargetStatus::heldByPlatform; });
  for (PostTarget& target : arriving.targets) target.overrides.mediaIds.reset();
  if (arriving.status == PostStatus::scheduled) arriving.status = PostStatus::draft;
  // A path from the other machine would let a received file make this one read and publish
  // any local file.
  for (auto& [mediaId, tags] : arriving.audioDetails) {
    if (tags.coverPath && !isInside(*tags.coverPath, mediaFolder)) {
      tags = tags.withCover(std::nullopt, std::nullopt);
    }
  }
  return arriving;
}

ImportReport applyBackup(const BackupPayload& payload, const ImportSelection& selection,
                         AccountRepository& accounts, PostRepository& posts, SecretStore& secrets) {
  ImportReport report;
  std::vector<std::string> singleDeviceNetworks;
  for (const ImportCandidate& candidate : selection.candidates) {
    const ConnectedAccount& incoming = candidate.backupAccount.account;
    if (!selection.selected.contains(incoming.id)) continue;
    auto chosen = selection.choices.find(incoming.id);
    const ImportChoice choice =
        chosen != selection.choices.end() ? chosen->second : candidate.defaultChoice();
    if (choice == ImportChoice::keep) continue;

    ConnectedAccount stored = incoming.copyWith({.enabled = true});
    if (candidate.match) stored.id = candidate.match->id;  // a replaced account keeps its id
    accounts.upsert(stored);
    if (!candidate.backupAccount.secrets.empty()) {
      secrets.write(stored.id, candidate.backupAccount.secrets);
    }
    if (candidate.match) {
      ++report.replaced;
    } else {
      ++report.added;
    }
    if (candidate.singleDevice && payload.mode == BackupMode::copy) {
      const std::string name = networkName(incoming.platformId);
      if (std::find(singleDeviceNetworks.begin(), singleDeviceNetworks.end(), name) ==
          singleDeviceNetworks.end()) {
        singleDeviceNetworks.push_back(name);
      }
    }
  }
  for (const std::string& name : singleDeviceNetworks) {
    report.warnings.push_back(
        name +
        " stays connected on only one device: reconnect it on the device that should "
        "keep it.");
  }
  if (selection.importPosts) {
    for (const Post& post : payload.posts) {
      if (posts.get(post.id)) continue;
      posts.upsert(arrivingPost(post, selection.mediaFolder));
      ++report.postsImported;
    }
  }
  return report;
}

}  // namespace tolvara
