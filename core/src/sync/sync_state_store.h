// What this device remembers between sync passes ("sync-state.json"): the hashes both sides
// last agreed on, whether it has joined, and what the last pass saw of claims, devices and
// merged accounts. The store keeps the JSON; SyncState reads and writes it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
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
  // The keys of `receiving` this device held nothing for when the note was made: a value found
  // here later that differs from the note can only be an edit made here since it arrived.
  std::set<std::string> arriving;
  // The keys of `receiving` whose value was stored here, each noted as it lands: an item that
  // landed and is gone now was deleted here since, whatever a crash left unfinished.
  std::set<std::string> landed;
  // Record key to the hash of a value a pass is writing to the file and holds here, with the
  // time that write gives this device in "devices", saved just before the file: when that pass
  // never saves its state, a file that shows the write (this device seen at that time or later,
  // or the very value) shows the value agreed, so that a change made here afterwards, or
  // another device's change since, is not mistaken for the other side's news or this side's.
  std::map<std::string, std::string> sending;
  std::optional<Timestamp> sendingAt;

  Json toJson() const;
  // Tolerant: members of the wrong shape are left out; nothing gives the empty state.
  static SyncState fromJson(const std::optional<Json>& json);
  bool operator==(const SyncState&) const = default;
};

}  // namespace tolvara
