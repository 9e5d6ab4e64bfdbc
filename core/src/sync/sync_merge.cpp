#include "sync/sync_merge.h"

#include <iterator>
#include <string_view>

#include "sync/account_identity.h"
#include "sync/sync_hash.h"

namespace tolvara {
namespace {

const Json* objectOrNull(const Json* value) {
  return value && value->is_object() ? value : nullptr;
}

SyncRecord localRecord(const SyncItem& item, const SyncKeyContext& context) {
  return SyncRecord::of(item.value, item.at.value_or(context.now), context.deviceId);
}

}  // namespace

// A post's record that is older than the post here and would take its status back (published
// to scheduled, say) is a file from before: taking it would make the post due again.
bool olderLowerStatus(const std::string& key, const SyncItem* local, const SyncRecord& record) {
  if (!local || record.deleted() || !local->at || syncKeyPrefix(key) != sync_prefix::kPost) {
    return false;
  }
  return record.at() < *local->at &&
         syncPostStatusRank(*record.value()) < syncPostStatusRank(local->value);
}

int syncPostStatusRank(const Json& post) {
  if (!post.is_object()) return 0;
  auto status = post.find("status");
  if (status == post.end() || !status->is_string()) return 0;
  const std::string& text = status->get_ref<const std::string&>();
  if (text == "published") return 3;
  if (text == "partial" || text == "failed" || text == "cancelled") return 2;
  if (text == "publishing") return 1;
  return 0;
}

std::optional<std::string> syncPostStatus(const SyncRecord& record) {
  const Json* value = objectOrNull(record.value());
  if (!value) return std::nullopt;
  auto status = value->find("status");
  if (status == value->end() || !status->is_string()) return std::nullopt;
  return status->get<std::string>();
}

bool syncRemoteWins(const std::string& key, const SyncItem* local, const SyncRecord& record,
                    const SyncKeyContext& context) {
  if (record.deleted()) return local == nullptr;
  if (!local) return true;
  const std::string prefix = syncKeyPrefix(key);
  if (prefix == sync_prefix::kPost) {
    const int fileRank = syncPostStatusRank(*record.value());
    const int localRank = syncPostStatusRank(local->value);
    if (fileRank != localRank) return fileRank > localRank;
    return !local->at || record.at() > *local->at;
  }
  if (prefix == sync_prefix::kSecrets) {
    const Json* fileSecrets = objectOrNull(record.value());
    const Json* localSecrets = objectOrNull(&local->value);
    const Json* fileAccount = objectOrNull(context.fileAccount);
    const Json* localAccount = objectOrNull(context.localAccount);
    if (fileAccount && localAccount) {
      if (holdsNewerSignIn(*fileAccount, fileSecrets, *localAccount, localSecrets)) return true;
      if (holdsNewerSignIn(*localAccount, localSecrets, *fileAccount, fileSecrets)) return false;
    } else {
      auto fileExpiry = signInExpiry(fileSecrets);
      auto localExpiry = signInExpiry(localSecrets);
      if (fileExpiry && localExpiry && *fileExpiry != *localExpiry) {
        return *fileExpiry > *localExpiry;
      }
    }
  }
  if (context.joining) return !context.hereSeeds;
  return record.at() > local->at.value_or(context.now);
}

std::optional<Json> splitSyncAccount(const Json& localAccount, const Json& fileAccount,
                                     const Json* localSecrets, const SyncRecord* fileSecrets,
                                     bool fileWonEdits) {
  if (!localAccount.is_object() || !fileAccount.is_object()) return std::nullopt;
  const Json* theirSecrets =
      fileSecrets && !fileSecrets->deleted() ? objectOrNull(fileSecrets->value()) : nullptr;
  const Json* mySecrets = objectOrNull(localSecrets);
  const Json* signIn = nullptr;
  if (holdsNewerSignIn(localAccount, mySecrets, fileAccount, theirSecrets)) {
    signIn = &localAccount;
  } else if (holdsNewerSignIn(fileAccount, theirSecrets, localAccount, mySecrets)) {
    signIn = &fileAccount;
  } else {
    return std::nullopt;
  }
  Json merged = *signIn;
  const Json& edits = fileWonEdits ? fileAccount : localAccount;
  for (const char* member : {"enabled", "displayName", "quotaOverrides"}) {
    auto found = edits.find(member);
    if (found != edits.end()) merged[member] = *found;
  }
  return merged;
}

SyncKeyDecision decideSyncKey(const std::string& key, const SyncItem* local,
                              const SyncRecord* record, const std::optional<std::string>& base,
                              const SyncKeyContext& context) {
  SyncKeyDecision decision;
  const std::optional<std::string> localHash =
      local ? std::optional<std::string>(syncHash(local->value)) : std::nullopt;
  const bool tombstone = record && record->deleted();
  const std::optional<std::string> fileHash =
      record && !tombstone ? std::optional<std::string>(record->hash()) : std::nullopt;

  // Neither side holds the item, yet this device held it at the last agreement and the file has
  // no record of it at all (a file put back to before it, or a write of it that went astray):
  // the deletion made here is written, so that the write turning up later is no news.
  const bool deletedHereUnrecorded = !local && !record && base;
  if (localHash == fileHash && !deletedHereUnrecorded) {
    decision.newBase = localHash;
    return decision;
  }

  // A source whose items cannot be deleted keeps its value under a tombstone.
  if (tombstone && local && !context.appliesDeletions) {
    if (localHash == base) {
      if (context.newDevice) {
        decision.fileRecord = localRecord(*local, context);
        decision.sent = true;
      }
      decision.newBase = localHash;
      return decision;
    }
    if (context.joining && !context.hereSeeds) {
      decision.newBase = localHash;
      return decision;
    }
  }

  bool fileWins = false;
  if (!record) {
    fileWins = false;
  } else if (localHash == base) {
    fileWins = !olderLowerStatus(key, local, *record);
  } else if (fileHash == base) {
    fileWins = false;
  } else {
    decision.conflict = true;
    fileWins = syncRemoteWins(key, local, *record, context);
  }

  if (decision.conflict && local && fileHash) {
    std::optional<Json> merged;
    if (context.joining && context.joinMerge) {
      merged = context.joinMerge(local->value, *record->value(), context.hereSeeds);
    }
    if (!merged && syncKeyPrefix(key) == sync_prefix::kAccount) {
      merged = splitSyncAccount(local->value, *record->value(), context.localSecrets,
                                context.fileSecrets, fileWins);
    }
    if (merged) {
      const std::string mergedHash = syncHash(*merged);
      if (mergedHash != *fileHash) {
        decision.fileRecord = SyncRecord::of(*merged, context.now, context.deviceId);
        decision.sent = true;
      }
      if (mergedHash != *localHash) decision.apply = std::optional<Json>(*merged);
      decision.newBase = mergedHash;
      return decision;
    }
  }

  if (fileWins) {
    decision.apply = tombstone ? std::optional<Json>() : std::optional<Json>(*record->value());
    decision.newBase = fileHash;
  } else {
    decision.sent = true;
    decision.fileRecord =
        local ? localRecord(*local, context) : SyncRecord::tombstone(context.now, context.deviceId);
    decision.newBase = localHash;
  }
  return decision;
}

void pruneSyncDocument(SyncDocument& document, Timestamp now, const std::string& deviceId,
                       const std::set<std::string>& renewing) {
  const Timestamp cutoff = now - kSyncTombstoneLifetime;
  std::erase_if(document.records, [&](const auto& entry) {
    const auto& [key, record] = entry;
    const bool expires = record.deleted() || syncKeyPrefix(key) == sync_prefix::kAlias;
    return expires && record.at() < cutoff;
  });
  std::erase_if(document.leases, [&](const auto& entry) {
    const auto& [accountId, lease] = entry;
    return !lease.liveAt(now) || (lease.by == deviceId && !renewing.contains(accountId));
  });
  std::erase_if(document.claims, [&](const auto& entry) {
    auto post = document.records.find(syncKey(sync_prefix::kPost, entry.first));
    return post == document.records.end() || syncPostStatus(post->second) != "scheduled";
  });
}

void addDefaultSyncClaims(SyncDocument& document, Timestamp now) {
  for (const auto& [key, record] : document.records) {
    if (syncKeyPrefix(key) != sync_prefix::kPost || syncPostStatus(record) != "scheduled") continue;
    document.claims.emplace(syncKeyId(key), SyncClaim{record.by(), now, false});
  }
}

}  // namespace tolvara
