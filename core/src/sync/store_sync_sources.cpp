#include "sync/store_sync_sources.h"

#include <algorithm>
#include <utility>

#include "model/connected_account.h"
#include "model/post.h"
#include "sync/sync_hash.h"

namespace tolvara {

const std::map<std::string, std::string>& localOnlyAccountFields() {
  static const std::map<std::string, std::string> fields = {
      {"lastError",
       "What went wrong the last time this device used the account: another device may have "
       "no problem at all."},
  };
  return fields;
}

int targetProgressRank(const Json& target) {
  if (!target.is_object()) return 0;
  const auto status = target.find("status");
  if (status != target.end() && status->is_string()) {
    const auto& s = status->get_ref<const std::string&>();
    if (s == "published") return 6;
    if (s == "heldByPlatform" || s == "handedOff") return 5;
    if (s == "publishing") return 4;
    if (s == "awaitingHandoff") return 3;
    if (s == "pending") return 2;
  }
  const auto result = target.find("result");
  if (result != target.end() && result->is_object()) {
    const auto resumable = result->find("resumable");
    if (resumable != result->end() && resumable->is_boolean() && resumable->get<bool>()) return 1;
  }
  return 0;
}

std::vector<std::string> liveRemoteIds(const Json& result) {
  std::vector<std::string> ids;
  if (!result.is_object()) return ids;
  const auto add = [&ids](const Json& id) {
    if (!id.is_string()) return;
    const auto& text = id.get_ref<const std::string&>();
    if (std::find(ids.begin(), ids.end(), text) == ids.end()) ids.push_back(text);
  };
  if (const auto remote = result.find("remoteId"); remote != result.end()) add(*remote);
  for (const char* key : {"threadRemoteIds", "additionalRemoteIds", "seriesRemoteIds"}) {
    const auto list = result.find(key);
    if (list == result.end() || !list->is_array()) continue;
    for (const Json& id : *list) add(id);
  }
  return ids;
}

AccountsSyncSource::AccountsSyncSource(std::shared_ptr<AccountRepository> accounts)
    : accounts_(std::move(accounts)) {}

namespace {

Json syncedAccount(const ConnectedAccount& account) {
  Json value = account.toJson();
  for (const auto& [field, reason] : localOnlyAccountFields()) value.erase(field);
  return value;
}

std::optional<Json> syncedSecrets(SecretStore& secrets, const std::string& accountId) {
  const auto values = secrets.read(accountId);
  if (!values || values->empty()) return std::nullopt;
  Json value = Json::object();
  for (const auto& [key, secret] : *values) value[key] = secret;
  return value;
}

std::optional<std::string> hashOf(const std::optional<Json>& value) {
  return value ? std::optional<std::string>(syncHash(*value)) : std::nullopt;
}

}  // namespace

std::map<std::string, SyncItem> AccountsSyncSource::snapshot() {
  std::map<std::string, SyncItem> items;
  for (const ConnectedAccount& account : accounts_->all()) {
    items[account.id] = SyncItem{syncedAccount(account), std::nullopt};
  }
  return items;
}

// Only this account is read, not every one.
bool AccountsSyncSource::applyIf(const std::string& id, const std::optional<Json>& value,
                                 const std::optional<std::string>& expected) {
  const auto stored = accounts_->get(id);
  const std::optional<std::string> current =
      stored ? std::optional<std::string>(syncHash(syncedAccount(*stored))) : std::nullopt;
  if (current != expected) return false;
  apply(id, value);
  return true;
}

void AccountsSyncSource::apply(const std::string& id, const std::optional<Json>& value) {
  if (!value) {
    accounts_->delete_(id);
    return;
  }
  ConnectedAccount account = ConnectedAccount::fromJson(*value);
  // This device's last error is about this device; another device's copy never clears it.
  if (const auto stored = accounts_->get(account.id); stored && stored->lastError) {
    account.lastError = stored->lastError;
  }
  accounts_->upsert(account);
}

SecretsSyncSource::SecretsSyncSource(std::shared_ptr<AccountRepository> accounts,
                                     std::shared_ptr<SecretStore> secrets)
    : accounts_(std::move(accounts)), secrets_(std::move(secrets)) {}

std::map<std::string, SyncItem> SecretsSyncSource::snapshot() {
  std::map<std::string, SyncItem> items;
  // Only accounts that exist here: leftovers of removed accounts never travel.
  for (const ConnectedAccount& account : accounts_->all()) {
    if (auto value = syncedSecrets(*secrets_, account.id)) {
      items[account.id] = SyncItem{std::move(*value), std::nullopt};
    }
  }
  return items;
}

// Only this account's keys are read from the keychain, not every account's.
bool SecretsSyncSource::applyIf(const std::string& id, const std::optional<Json>& value,
                                const std::optional<std::string>& expected) {
  const std::optional<Json> held = accounts_->get(id) ? syncedSecrets(*secrets_, id) : std::nullopt;
  if (hashOf(held) != expected) return false;
  apply(id, value);
  return true;
}

void SecretsSyncSource::apply(const std::string& id, const std::optional<Json>& value) {
  if (!value) {
    secrets_->delete_(id);
    return;
  }
  if (!value->is_object()) throw JsonReadError("secrets: expected an object");
  SecretMap values;
  for (const auto& [key, secret] : value->items()) {
    values[key] = secret.is_string() ? secret.get<std::string>() : secret.dump();
  }
  secrets_->write(id, values);
}

PostsSyncSource::PostsSyncSource(std::shared_ptr<PostRepository> posts)
    : posts_(std::move(posts)) {}

std::map<std::string, SyncItem> PostsSyncSource::snapshot() {
  std::map<std::string, SyncItem> items;
  for (const Post& post : posts_->all()) items[post.id] = SyncItem{post.toJson(), post.updatedAt};
  return items;
}

void PostsSyncSource::apply(const std::string& id, const std::optional<Json>& value) {
  if (!value) {
    posts_->delete_(id);
    return;
  }
  posts_->upsert(Post::fromJson(*value));
}

bool PostsSyncSource::applyIf(const std::string& id, const std::optional<Json>& value,
                              const std::optional<std::string>& expected) {
  const std::optional<Post> post =
      value ? std::optional<Post>(Post::fromJson(*value)) : std::nullopt;
  return posts_->replaceIf(
      id,
      [&](const std::optional<Post>& stored) {
        const std::optional<std::string> now =
            stored ? std::optional<std::string>(syncHash(stored->toJson())) : std::nullopt;
        return now == expected;
      },
      post);
}

std::optional<std::vector<bool>> PostsSyncSource::applyAllIf(const std::vector<PutIf>& puts) {
  std::vector<PostRepository::PutIf> posts;
  posts.reserve(puts.size());
  for (const PutIf& put : puts) {
    const std::optional<std::string>* expected = &put.expected;
    posts.push_back(PostRepository::PutIf{
        put.id,
        [expected](const std::optional<Post>& stored) {
          const std::optional<std::string> now =
              stored ? std::optional<std::string>(syncHash(stored->toJson())) : std::nullopt;
          return now == *expected;
        },
        Post::fromJson(*put.value)});
  }
  return posts_->putAllIf(posts);
}

namespace {

const Json* accountIdOf(const Json& target) {
  if (!target.is_object()) return nullptr;
  const auto found = target.find("accountId");
  return found == target.end() ? nullptr : &*found;
}

}  // namespace

std::optional<Json> PostsSyncSource::remapAccountIds(const std::string& id, const Json& value,
                                                     const SyncAccountIdMap& accountIds) {
  (void)id;
  if (!value.is_object()) return std::nullopt;
  const auto targets = value.find("targets");
  if (targets == value.end() || !targets->is_array()) return std::nullopt;
  const bool touched = std::any_of(targets->begin(), targets->end(), [&](const Json& target) {
    const Json* account = accountIdOf(target);
    return account && account->is_string() &&
           accountIds.contains(account->get_ref<const std::string&>());
  });
  if (!touched) return std::nullopt;

  Json merged = Json::array();
  for (const Json& target : *targets) {
    if (!target.is_object()) {
      merged.push_back(target);
      continue;
    }
    Json copy = target;
    if (const Json* account = accountIdOf(target); account && account->is_string()) {
      const auto renamed = accountIds.find(account->get_ref<const std::string&>());
      if (renamed != accountIds.end()) copy["accountId"] = renamed->second;
    }
    const Json* newAccount = accountIdOf(copy);
    const auto earlier = std::find_if(merged.begin(), merged.end(), [&](const Json& kept) {
      const Json* keptAccount = accountIdOf(kept);
      return keptAccount && newAccount && *keptAccount == *newAccount;
    });
    if (earlier == merged.end()) {
      merged.push_back(std::move(copy));
    } else {
      *earlier = mergeTargets(*earlier, copy);
    }
  }
  Json out = value;
  out["targets"] = std::move(merged);
  return out;
}

Json PostsSyncSource::mergeTargets(const Json& a, const Json& b) {
  const bool aWins = targetProgressRank(a) >= targetProgressRank(b);
  const Json& winner = aWins ? a : b;
  const Json& loser = aWins ? b : a;
  const auto resultOf = [](const Json& target) -> const Json* {
    if (!target.is_object()) return nullptr;
    const auto found = target.find("result");
    return found != target.end() && found->is_object() ? &*found : nullptr;
  };
  const Json* winnerResult = resultOf(winner);
  const Json* loserResult = resultOf(loser);
  if (loserResult && !winnerResult) {
    Json out = winner;
    out["result"] = *loserResult;
    return out;
  }
  if (!loserResult || !winnerResult) return winner;
  const std::vector<std::string> loserIds = liveRemoteIds(*loserResult);
  const std::vector<std::string> winnerIds = liveRemoteIds(*winnerResult);
  std::vector<std::string> extra;
  for (const std::string& remote : loserIds) {
    if (std::find(winnerIds.begin(), winnerIds.end(), remote) == winnerIds.end()) {
      extra.push_back(remote);
    }
  }
  if (extra.empty()) return winner;
  Json result = *winnerResult;
  Json additional = Json::array();
  if (const auto earlier = result.find("additionalRemoteIds");
      earlier != result.end() && earlier->is_array()) {
    additional = *earlier;
  }
  for (std::string& remote : extra) additional.push_back(std::move(remote));
  result["additionalRemoteIds"] = std::move(additional);
  Json out = winner;
  out["result"] = std::move(result);
  return out;
}

}  // namespace tolvara
