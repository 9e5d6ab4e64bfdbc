// The three-way merge of one sync pass, key by key: given this device's item, the file's
// record and the hash both sides agreed on last time, who wins, what this device stores, what
// the file gets and what the new agreed hash is. Also the pruning of expired tombstones,
// leases and claims, and the default publish claims.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "sync/sync_document.h"
#include "sync/sync_item.h"
#include "util/json.h"

namespace tolvara {

// How long tombstones, alias records and remembered id links are kept.
inline constexpr std::chrono::hours kSyncTombstoneLifetime{24 * 90};

// "published" 3; "partial", "failed", "cancelled" 2; "publishing" 1; anything else 0: a post
// published anywhere never goes back to scheduled or publishing elsewhere.
int syncPostStatusRank(const Json& post);
// Whether the file's record of a post is older than the post here and of a lower status: such
// a record never replaces the post, even where this device did not change it since.
bool olderLowerStatus(const std::string& key, const SyncItem* local, const SyncRecord& record);
// The "status" text of a live record whose value is an object.
std::optional<std::string> syncPostStatus(const SyncRecord& record);

// Everything around one key that the decision reads besides the item, the record and the base.
struct SyncKeyContext {
  Timestamp now{};
  std::string deviceId;
  bool joining = false;
  bool hereSeeds = false;
  // Joined, and the file lists a device that the last pass had not seen.
  bool newDevice = false;
  // False for a source whose items cannot be deleted here (settings).
  bool appliesDeletions = true;
  // For "secrets:" and "account:" keys: the other half of the same account on each side.
  // Each may be null.
  const Json* localAccount = nullptr;
  const Json* fileAccount = nullptr;
  const Json* localSecrets = nullptr;
  const SyncRecord* fileSecrets = nullptr;
  // The source's merge while joining (here value, file value, hereWins); nothing: no merge.
  std::function<std::optional<Json>(const Json& here, const Json& there, bool hereWins)> joinMerge;
};

struct SyncKeyDecision {
  // The file's record under the key is replaced by this one.
  std::optional<SyncRecord> fileRecord;
  // This device stores this value (nothing inside: deletes the item).
  std::optional<std::optional<Json>> apply;
  // The hash both sides now agree on; nothing: no base for the key.
  std::optional<std::string> newBase;
  bool sent = false;
  bool conflict = false;
};

// `local` and `record` are null when that side has no item / no record at all.
[[nodiscard]] SyncKeyDecision decideSyncKey(const std::string& key, const SyncItem* local,
                                            const SyncRecord* record,
                                            const std::optional<std::string>& base,
                                            const SyncKeyContext& context);

// True when the file's side wins a key that both sides changed.
[[nodiscard]] bool syncRemoteWins(const std::string& key, const SyncItem* local,
                                  const SyncRecord& record, const SyncKeyContext& context);

// An account changed on both sides: the connection from the side with the newer sign-in, the
// user's edits ("enabled", "displayName", "quotaOverrides") from the edit winner. Nothing when
// neither sign-in is newer.
[[nodiscard]] std::optional<Json> splitSyncAccount(const Json& localAccount,
                                                   const Json& fileAccount,
                                                   const Json* localSecrets,
                                                   const SyncRecord* fileSecrets,
                                                   bool fileWonEdits);

// Removes tombstones and alias records older than kSyncTombstoneLifetime, leases that are no
// longer live or are this device's own for keys it is not renewing, and claims of posts that
// are not live and scheduled.
void pruneSyncDocument(SyncDocument& document, Timestamp now, const std::string& deviceId,
                       const std::set<std::string>& renewing);

// A scheduled post without a claim is claimed for the device that wrote it last.
void addDefaultSyncClaims(SyncDocument& document, Timestamp now);

}  // namespace tolvara
