// One kind of data the sync file carries, as the sync engine sees it: a prefix under which its
// items are filed, a snapshot of what this device holds and a way to store what arrives.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/sync_item.h"
#include "util/json.h"

namespace tolvara {

// Retired account id to the account id that replaced it.
using SyncAccountIdMap = std::map<std::string, std::string>;

// Blocking, like every core service; the engine calls it from its own thread.
class SyncSource {
 public:
  virtual ~SyncSource() = default;

  virtual std::string prefix() const = 0;
  // Whether the id belongs to this source.
  virtual bool handles(const std::string& id) const {
    (void)id;
    return true;
  }
  // Whether a record deleted in the sync file is deleted here.
  virtual bool appliesDeletions() const { return true; }
  virtual std::map<std::string, SyncItem> snapshot() = 0;
  // Stores the value, or deletes the item when given nothing. Throws on failure.
  virtual void apply(const std::string& id, const std::optional<Json>& value) = 0;
  // The same, only while the stored item still hashes to `expected` (nothing: while there is
  // no item): answers false and stores nothing when it changed here since. A source whose store
  // can compare and store in one step overrides this; the fallback checks just before storing.
  virtual bool applyIf(const std::string& id, const std::optional<Json>& value,
                       const std::optional<std::string>& expected);
  // Values to store as applyIf would store each. A source whose store saves many at once (one
  // write for all, none on failure) answers for each whether it was stored; nothing (the
  // fallback) means the source stores one at a time, and each is given to applyIf.
  struct PutIf {
    std::string id;
    const Json* value;  // never null
    std::optional<std::string> expected;
  };
  virtual std::optional<std::vector<bool>> applyAllIf(const std::vector<PutIf>& puts) {
    (void)puts;
    return std::nullopt;
  }
  // The syncHash of what is stored now under each of `ids` that is here. The fallback hashes a
  // snapshot; a source that holds its items itself answers without copying every one of them.
  virtual std::map<std::string, std::string> storedHashes(const std::vector<std::string>& ids);
  // While joining, an item that differs on both sides may be merged; nothing: no merge.
  virtual std::optional<Json> joinMerge(const std::string& id, const Json& here, const Json& there,
                                        bool hereWins) {
    (void)id, (void)here, (void)there, (void)hereWins;
    return std::nullopt;
  }
  // Rewrites account references after duplicate accounts were merged; nothing when nothing
  // changed, so that the engine sends nothing.
  virtual std::optional<Json> remapAccountIds(const std::string& id, const Json& value,
                                              const SyncAccountIdMap& accountIds) {
    (void)id, (void)value, (void)accountIds;
    return std::nullopt;
  }
};

// A source made of callbacks, for kinds of data the application layer adds itself.
class CallbackSyncSource : public SyncSource {
 public:
  using Snapshot = std::function<std::map<std::string, SyncItem>()>;
  using Apply = std::function<void(const std::string& id, const std::optional<Json>& value)>;
  using Handles = std::function<bool(const std::string& id)>;
  using JoinMerge = std::function<std::optional<Json>(const std::string& id, const Json& here,
                                                      const Json& there, bool hereWins)>;
  using Remap = std::function<std::optional<Json>(const std::string& id, const Json& value,
                                                  const SyncAccountIdMap& accountIds)>;

  CallbackSyncSource(std::string prefix, bool appliesDeletions, Snapshot snapshot, Apply apply,
                     Handles handles, JoinMerge joinMerge = {}, Remap remap = {})
      : prefix_(std::move(prefix)),
        appliesDeletions_(appliesDeletions),
        snapshot_(std::move(snapshot)),
        apply_(std::move(apply)),
        handles_(std::move(handles)),
        joinMerge_(std::move(joinMerge)),
        remap_(std::move(remap)) {}

  std::string prefix() const override { return prefix_; }
  bool handles(const std::string& id) const override { return handles_(id); }
  bool appliesDeletions() const override { return appliesDeletions_; }
  std::map<std::string, SyncItem> snapshot() override { return snapshot_(); }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    apply_(id, value);
  }
  std::optional<Json> joinMerge(const std::string& id, const Json& here, const Json& there,
                                bool hereWins) override {
    return joinMerge_ ? joinMerge_(id, here, there, hereWins) : std::nullopt;
  }
  std::optional<Json> remapAccountIds(const std::string& id, const Json& value,
                                      const SyncAccountIdMap& accountIds) override {
    return remap_ ? remap_(id, value, accountIds) : std::nullopt;
  }

 private:
  std::string prefix_;
  bool appliesDeletions_;
  Snapshot snapshot_;
  Apply apply_;
  Handles handles_;
  JoinMerge joinMerge_;
  Remap remap_;
};

}  // namespace tolvara
