// What this device remembers between sync passes ("sync-state.json"): the hashes both sides
// last agreed on, whether it has joined, and what the last pass saw of claims, devices and
// merged accounts. The store keeps the JSON; SyncState reads and writes it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "sync/account_identity.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class SyncStateStore {
 public:
  virtual ~SyncStateStore() = default;
  // Nothing when no state was stored yet.
  virtual std::optional<Json> read() = 0;
  virtual void write(const Json& state) = 0;
};

class MemorySyncStateStore : public SyncStateStore {
 public:
  explicit MemorySyncStateStore(std::optional<Json> state = std::nullopt)
      : state_(std::move(state)) {}
  std::optional<Json> read() override {
    std::lock_guard guard(mutex_);
    return state_;
  }
  void write(const Json& state) override {
    std::lock_guard guard(mutex_);
    state_ = state;
  }

 private:
  std::mutex mutex_;
  std::optional<Json> state_;
};

struct SyncAlias {
  std::string into;
  Timestamp at{};
  bool operator==(const SyncAlias&) const = default;
};

struct SyncState {
  // Record key to the hash both sides agreed on.
  std::map<std::string, std::string> base;
  bool joined = false;
  std::optional<Timestamp> lastSyncAt;
  // Post id to the device that held its claim.
  std::map<std::string, std::string> claims;
  // Device id to its "seenAt".
  std::map<std::string, Timestamp> seen;
  // Only before the first join: which side seeds it.
  std::optional<SyncSeed> seed;
  // Retired account id to the id it was merged into.
  std::map<std::string, SyncAlias> aliases;
  // Record key to the hash of the file's value a pass is storing here, written before it
  // stores anything: when that pass never finishes (a crash, or another device wrote the file
  // first), a value found here with that hash is one both sides held, not an edit made here.
  std::map<std::string, std::string> receiving;

  Json toJson() const;
  // Tolerant: members of the wrong shape are left out; nothing gives the empty state.
  static SyncState fromJson(const std::optional<Json>& json);
  bool operator==(const SyncState&) const = default;
};

}  // namespace tolvara
