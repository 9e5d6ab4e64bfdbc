// Duplicate accounts: the same network account connected on two devices before they synced
// ends up under two ids. One id survives; the other is retired with a tombstone and an alias
// record, every reference to it is rewritten, and the link is kept so late arrivals still find
// their way. Also the rules that settle account records between a file and its conflict copy.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "sync/sync_document.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// Retired account id to the id it was merged into.
using SyncAccountLinks = std::map<std::string, std::string>;

inline constexpr int kSyncLinkSteps = 16;

// The retired id a record links from: a live "alias:" record whose value has a text "into", or
// an "account:" tombstone with "mergedInto".
[[nodiscard]] std::optional<std::string> syncLinkIn(const std::string& key,
                                                    const SyncRecord& record);

// The remembered links plus every link the document's records hold.
[[nodiscard]] SyncAccountLinks recordedSyncLinks(const SyncDocument& document,
                                                 const SyncAccountLinks& remembered);

// Duplicate id to the id that survives it.
[[nodiscard]] SyncAccountLinks pairSyncTwins(
    const std::map<std::string, Json>& accounts, const SyncAccountLinks& links, bool joining,
    const std::function<bool(const std::string&)>& isNew,
    const std::function<bool(const std::string&)>& inFileBefore,
    const std::set<std::string>& localIds);

struct SyncDuplicateMergeInput {
  Timestamp now{};
  std::string deviceId;
  bool joining = false;
  // The file's records as this pass pulled them.
  const std::map<std::string, SyncRecord>* pulled = nullptr;
  std::set<std::string> newAccountIds;
  std::set<std::string> localAccountIds;
  SyncAccountLinks rememberedLinks;
  // The owning source's rewrite of a record value whose account ids resolved elsewhere:
  // nothing when the source does not handle the key or nothing changed.
  std::function<std::optional<Json>(const std::string& key, const Json& value,
                                    const SyncAccountLinks& resolved)>
      remapAccountIds;
};

struct SyncDuplicateMerge {
  // Record key to the value this device must store (nothing: delete it here).
  std::map<std::string, std::optional<Json>> writes;
  // Retired id to the link record's "at" and the surviving id.
  std::map<std::string, std::pair<Timestamp, std::string>> recordedLinks;
  // Links of retired ids that never reached the file, kept by this device alone.
  SyncAccountLinks localLinks;
  // Each merged duplicate to its final surviving id.
  SyncAccountLinks merges;
};

// Changes the document in place and adds or withdraws the keys this pass sends.
SyncDuplicateMerge mergeSyncDuplicates(SyncDocument& document, const SyncDuplicateMergeInput& input,
                                       std::set<std::string>& sentKeys);

// For an "account" or "secrets" key of a conflict copy: true when their sign-in is newer,
// false when mine is, nothing otherwise.
[[nodiscard]] std::optional<bool> preferSyncCopy(const std::string& key, const SyncDocument& mine,
                                                 const SyncDocument& theirs);

// After a conflict copy was absorbed: accounts edited on both sides keep the newer sign-in and
// the later user edits.
void mergeSyncAccountEdits(SyncDocument& document, const SyncDocument& before,
                           const SyncDocument& theirs);

}  // namespace tolvara
