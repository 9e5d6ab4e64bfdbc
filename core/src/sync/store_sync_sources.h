// The sync sources over this device's own stores: accounts, their secrets and posts. They keep
// no state: every snapshot reads the stores afresh and every apply writes through them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "sync/sync_source.h"

namespace tolvara {

// Account fields that stay on this device, with the reason.
const std::map<std::string, std::string>& localOnlyAccountFields();

// How far a post's target got, for choosing between two targets of one account.
int targetProgressRank(const Json& target);
// The remote ids a target's result still points at: "remoteId", then the thread, additional
// and series ids, without repeats and texts only.
std::vector<std::string> liveRemoteIds(const Json& result);

class AccountsSyncSource : public SyncSource {
 public:
  explicit AccountsSyncSource(std::shared_ptr<AccountRepository> accounts);

  std::string prefix() const override { return "account"; }
  std::map<std::string, SyncItem> snapshot() override;
  void apply(const std::string& id, const std::optional<Json>& value) override;
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override;

 private:
  std::shared_ptr<AccountRepository> accounts_;
};

// The secret store given here is the one that also keeps the sign-in dates, so that a
// synced sign-in counts as one on this device too. Secrets never reach a log.
class SecretsSyncSource : public SyncSource {
 public:
  SecretsSyncSource(std::shared_ptr<AccountRepository> accounts,
                    std::shared_ptr<SecretStore> secrets);

  std::string prefix() const override { return "secrets"; }
  std::map<std::string, SyncItem> snapshot() override;
  void apply(const std::string& id, const std::optional<Json>& value) override;
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override;

 private:
  std::shared_ptr<AccountRepository> accounts_;
  std::shared_ptr<SecretStore> secrets_;
};

// The repository given here is the one that also cancels a deleted post's notifications.
class PostsSyncSource : public SyncSource {
 public:
  explicit PostsSyncSource(std::shared_ptr<PostRepository> posts);

  std::string prefix() const override { return "post"; }
  std::map<std::string, SyncItem> snapshot() override;
  void apply(const std::string& id, const std::optional<Json>& value) override;
  // Compares and stores under the post store's own lock.
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override;
  // In one change of the post store.
  std::optional<std::vector<bool>> applyAllIf(const std::vector<PutIf>& puts) override;
  std::optional<Json> remapAccountIds(const std::string& id, const Json& value,
                                      const SyncAccountIdMap& accountIds) override;

  // Two targets of one account become one: the further one wins and keeps every remote id
  // the other one had.
  static Json mergeTargets(const Json& a, const Json& b);

 private:
  std::shared_ptr<PostRepository> posts_;
};

}  // namespace tolvara
