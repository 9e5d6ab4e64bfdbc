#include "sync/account_merge.h"

#include <tuple>
#include <vector>

#include "sync/account_identity.h"
#include "sync/sync_hash.h"

namespace tolvara {
namespace {

const std::string kAccount(sync_prefix::kAccount);
const std::string kSecrets(sync_prefix::kSecrets);
const std::string kAlias(sync_prefix::kAlias);

const Json* liveObject(const std::map<std::string, SyncRecord>& records, const std::string& key) {
  auto found = records.find(key);
  if (found == records.end() || found->second.deleted()) return nullptr;
  const Json* value = found->second.value();
  return value && value->is_object() ? value : nullptr;
}

bool hasLive(const std::map<std::string, SyncRecord>& records, const std::string& key) {
  auto found = records.find(key);
  return found != records.end() && !found->second.deleted();
}

// Where the chain from `from` ends, at most kSyncLinkSteps steps; `from` itself for a loop.
std::string followLinks(const SyncAccountLinks& links, const std::string& from) {
  std::string current = from;
  for (int step = 0; step < kSyncLinkSteps; ++step) {
    auto next = links.find(current);
    if (next == links.end()) break;
    current = next->second;
    if (current == from) break;
  }
  return current;
}

bool reaches(const SyncAccountLinks& links, const std::string& from, const std::string& to) {
  std::string current = from;
  for (int step = 0; step < kSyncLinkSteps; ++step) {
    auto next = links.find(current);
    if (next == links.end()) return false;
    current = next->second;
    if (current == to) return true;
    if (current == from) return false;
  }
  return false;
}

bool isHandoff(const Json& account) {
  auto tier = account.find("tier");
  return tier != account.end() && tier->is_string() &&
         tier->get_ref<const std::string&>() == "handoff";
}

}  // namespace

std::optional<std::string> syncLinkIn(const std::string& key, const SyncRecord& record) {
  const std::string prefix = syncKeyPrefix(key);
  if (prefix == kAlias && !record.deleted()) {
    const Json* value = record.value();
    if (!value || !value->is_object()) return std::nullopt;
    auto into = value->find("into");
    if (into == value->end() || !into->is_string()) return std::nullopt;
    return syncKeyId(key);
  }
  if (prefix == kAccount && record.deleted() && record.mergedInto()) return syncKeyId(key);
  return std::nullopt;
}

namespace {
std::string linkTarget(const SyncRecord& record) {
  if (record.deleted()) return *record.mergedInto();
  return record.value()->at("into").get<std::string>();
}
}  // namespace

SyncAccountLinks recordedSyncLinks(const SyncDocument& document,
                                   const SyncAccountLinks& remembered) {
  SyncAccountLinks links = remembered;
  for (const auto& [key, record] : document.records) {
    if (auto retired = syncLinkIn(key, record)) links[*retired] = linkTarget(record);
  }
  return links;
}

SyncAccountLinks pairSyncTwins(const std::map<std::string, Json>& accounts,
                               const SyncAccountLinks& links, bool joining,
                               const std::function<bool(const std::string&)>& isNew,
                               const std::function<bool(const std::string&)>& inFileBefore,
                               const std::set<std::string>& localIds) {
  SyncAccountLinks twins;
  // std::map keeps the ids in plain string order.
  for (auto first = accounts.begin(); first != accounts.end(); ++first) {
    for (auto second = std::next(first); second != accounts.end(); ++second) {
      const std::string& a = first->first;
      const std::string& b = second->first;
      if (twins.contains(a) || twins.contains(b)) continue;
      if (!isSameConnectedAccount(first->second, second->second)) continue;
      if (reaches(links, a, b)) {
        twins[a] = b;
        continue;
      }
      if (reaches(links, b, a)) {
        twins[b] = a;
        continue;
      }
      if (isHandoff(first->second)) {
        if (!joining) continue;
        auto handedHere = [&](const std::string& id) {
          return !inFileBefore(id) && localIds.contains(id);
        };
        std::optional<std::string> candidate;
        if (handedHere(a)) {
          candidate = a;
        } else if (handedHere(b)) {
          candidate = b;
        }
        if (!candidate) continue;
        const std::string& other = *candidate == a ? b : a;
        // The file's hand-off account survives.
        if (!inFileBefore(other) || localIds.contains(other)) continue;
        twins[*candidate] = other;
        continue;
      }
      if ((!naturalAccountKey(first->second) || !naturalAccountKey(second->second)) && !isNew(a) &&
          !isNew(b)) {
        continue;
      }
      const bool aBefore = inFileBefore(a);
      const bool bBefore = inFileBefore(b);
      const bool aMade = isDeviceMadeAccountId(a);
      const bool bMade = isDeviceMadeAccountId(b);
      if (aBefore != bBefore) {
        if (aBefore) {
          twins[b] = a;
        } else {
          twins[a] = b;
        }
      } else if (aMade != bMade) {
        if (aMade) {
          twins[a] = b;
        } else {
          twins[b] = a;
        }
      } else {
        twins[b] = a;
      }
    }
  }
  return twins;
}

SyncDuplicateMerge mergeSyncDuplicates(SyncDocument& document, const SyncDuplicateMergeInput& input,
                                       std::set<std::string>& sentKeys) {
  static const std::map<std::string, SyncRecord> kNoRecords;
  const auto& pulled = input.pulled ? *input.pulled : kNoRecords;
  SyncDuplicateMerge result;

  std::map<std::string, Json> accounts;
  for (const auto& [key, record] : document.records) {
    if (syncKeyPrefix(key) != kAccount || record.deleted()) continue;
    if (record.value() && record.value()->is_object()) accounts[syncKeyId(key)] = *record.value();
  }
  const SyncAccountLinks links = recordedSyncLinks(document, input.rememberedLinks);
  auto inFileBefore = [&](const std::string& id) { return hasLive(pulled, syncKey(kAccount, id)); };
  auto isNew = [&](const std::string& id) {
    return !inFileBefore(id) || input.newAccountIds.contains(id);
  };
  const SyncAccountLinks twins =
      pairSyncTwins(accounts, links, input.joining, isNew, inFileBefore, input.localAccountIds);

  auto put = [&](const std::string& key, const Json& value, std::optional<Timestamp> at) {
    auto existing = document.records.find(key);
    if (existing != document.records.end() && !existing->second.deleted() &&
        existing->second.hash() == syncHash(value)) {
      return;
    }
    document.records.insert_or_assign(
        key, SyncRecord::of(value, at.value_or(input.now), input.deviceId));
    sentKeys.insert(key);
    result.writes[key] = value;
  };
  auto drop = [&](const std::string& key, const std::optional<std::string>& target) {
    auto before = pulled.find(key);
    if (before == pulled.end()) {
      document.records.erase(key);
      sentKeys.erase(key);
    } else if (before->second.deleted()) {
      document.records.insert_or_assign(key, before->second);
      sentKeys.erase(key);
    } else {
      document.records.insert_or_assign(key,
                                        SyncRecord::tombstone(input.now, input.deviceId, target));
      sentKeys.insert(key);
      if (target) {
        const std::string alias = syncKey(kAlias, syncKeyId(key));
        document.records.insert_or_assign(
            alias, SyncRecord::of(Json{{"into", *target}}, input.now, input.deviceId));
        sentKeys.insert(alias);
      }
    }
    result.writes[key] = std::nullopt;
  };
  auto secretsOf = [&](const std::string& id) -> std::optional<Json> {
    if (const Json* value = liveObject(document.records, syncKey(kSecrets, id))) return *value;
    return std::nullopt;
  };

  for (const auto& [retired, into] : twins) {
    std::string survivor = into;
    for (int step = 0; step < kSyncLinkSteps && twins.contains(survivor); ++step) {
      survivor = twins.at(survivor);
    }
    if (!accounts.contains(retired) || !accounts.contains(survivor)) continue;
    const Json& retiredAccount = accounts.at(retired);
    const Json& survivorAccount = accounts.at(survivor);
    const std::optional<Json> retiredSecrets = secretsOf(retired);
    const std::optional<Json> survivorSecrets = secretsOf(survivor);
    const bool newer =
        holdsNewerSignIn(retiredAccount, retiredSecrets ? &*retiredSecrets : nullptr,
                         survivorAccount, survivorSecrets ? &*survivorSecrets : nullptr);
    Json merged = newer ? retiredAccount : survivorAccount;
    merged["id"] = survivor;
    // Secrets are never dropped while either side has some.
    const std::optional<Json>& mergedSecrets =
        newer ? (retiredSecrets ? retiredSecrets : survivorSecrets)
              : (survivorSecrets ? survivorSecrets : retiredSecrets);
    accounts[survivor] = merged;
    put(syncKey(kAccount, survivor), merged, std::nullopt);
    if (mergedSecrets) put(syncKey(kSecrets, survivor), *mergedSecrets, std::nullopt);
    if (!hasLive(pulled, syncKey(kAccount, retired))) result.localLinks[retired] = survivor;
    drop(syncKey(kAccount, retired), survivor);
    const std::string secretsKey = syncKey(kSecrets, retired);
    if (document.records.contains(secretsKey) || pulled.contains(secretsKey)) {
      drop(secretsKey, std::nullopt);
    }
  }

  SyncAccountLinks allLinks = input.rememberedLinks;
  for (const auto& [retired, into] : twins) allLinks[retired] = into;
  for (const auto& [key, record] : document.records) {
    auto retired = syncLinkIn(key, record);
    if (!retired) continue;
    const std::string target = linkTarget(record);
    allLinks[*retired] = target;
    result.recordedLinks[*retired] = {record.at(), target};
  }

  SyncAccountLinks resolved;
  for (const auto& [id, into] : allLinks) {
    if (hasLive(document.records, syncKey(kAccount, id))) continue;
    const std::string end = followLinks(allLinks, id);
    if (end != id && hasLive(document.records, syncKey(kAccount, end))) resolved[id] = end;
  }

  if (!resolved.empty() && input.remapAccountIds) {
    // Collected first: put changes the map being walked.
    std::vector<std::tuple<std::string, Json, Timestamp>> rewritten;
    for (const auto& [key, record] : document.records) {
      const std::string prefix = syncKeyPrefix(key);
      if (prefix == kAccount || prefix == kSecrets || record.deleted() || !record.value()) continue;
      auto changed = input.remapAccountIds(key, *record.value(), resolved);
      if (changed && *changed != *record.value())
        rewritten.emplace_back(key, *changed, record.at());
    }
    for (const auto& [key, value, at] : rewritten) put(key, value, at);
  }

  for (const auto& [retired, into] : twins) {
    auto end = resolved.find(retired);
    result.merges[retired] = end != resolved.end() ? end->second : followLinks(twins, retired);
  }
  return result;
}

std::optional<bool> preferSyncCopy(const std::string& key, const SyncDocument& mine,
                                   const SyncDocument& theirs) {
  const std::string prefix = syncKeyPrefix(key);
  if (prefix != kAccount && prefix != kSecrets) return std::nullopt;
  const std::string id = syncKeyId(key);
  const Json* myAccount = liveObject(mine.records, syncKey(kAccount, id));
  const Json* theirAccount = liveObject(theirs.records, syncKey(kAccount, id));
  if (!myAccount || !theirAccount) return std::nullopt;
  const Json* mySecrets = liveObject(mine.records, syncKey(kSecrets, id));
  const Json* theirSecrets = liveObject(theirs.records, syncKey(kSecrets, id));
  if (holdsNewerSignIn(*theirAccount, theirSecrets, *myAccount, mySecrets)) return true;
  if (holdsNewerSignIn(*myAccount, mySecrets, *theirAccount, theirSecrets)) return false;
  return std::nullopt;
}

void mergeSyncAccountEdits(SyncDocument& document, const SyncDocument& before,
                           const SyncDocument& theirs) {
  for (const auto& [key, theirRecord] : theirs.records) {
    if (syncKeyPrefix(key) != kAccount) continue;
    const Json* theirValue = liveObject(theirs.records, key);
    const Json* beforeValue = liveObject(before.records, key);
    if (!theirValue || !beforeValue || *theirValue == *beforeValue) continue;
    auto prefer = preferSyncCopy(key, before, theirs);
    if (!prefer) continue;
    const SyncRecord& beforeRecord = before.records.at(key);
    const SyncRecord& edit = theirRecord.at() > beforeRecord.at() ? theirRecord : beforeRecord;
    const SyncRecord& signIn = *prefer ? theirRecord : beforeRecord;
    Json value = *signIn.value();
    for (const char* member : {"enabled", "displayName", "quotaOverrides"}) {
      auto edited = edit.value()->find(member);
      if (edited != edit.value()->end()) value[member] = *edited;
    }
    document.records.insert_or_assign(key, SyncRecord::of(value, edit.at(), signIn.by()));
  }
}

}  // namespace tolvara
