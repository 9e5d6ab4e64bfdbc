// What this device remembers between sync passes ("sync-state.json"): the hashes both sides
// last agreed on, whether it has joined, and what the last pass saw of claims, devices and
// merged accounts. The store keeps the JSON; SyncState reads and writes it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/account_identity.h"
#include "sync/sync_document.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class SecretStore;
class SyncRecord;

// Records whose values carry a secret (an account's keys, the media hosts' passwords): the
// state file keeps their hashes keyed, never as plain SHA-256 of the value.
bool isSecretBearingSyncKey(std::string_view recordKey);

// The random key of this device's keyed state hashes; it lives in the keychain, never in a file.
class SyncStateKey {
 public:
  static constexpr std::size_t kSize = 32;
  static SyncStateKey generate();
  // Nothing unless `text` is the hex form of a key.
  static std::optional<SyncStateKey> fromText(std::string_view text);
  std::string text() const;
  // The keyed form of `hash`, the plain hash of `recordKey`'s value.
  std::string keyed(std::string_view recordKey, std::string_view hash) const;
  // Whether a keyed hash was made with this key.
  bool made(std::string_view stored) const;

 private:
  explicit SyncStateKey(std::string bytes);
  std::string bytes_;
  std::string id_;
};

// The keychain entry that holds the key.
inline constexpr const char* kSyncStateKeyEntry = "tolvara.sync.state";
// The key kept in the keychain, made and stored there when there is none (or it is unreadable).
SyncStateKey loadOrCreateSyncStateKey(SecretStore& keychain);

class SyncStateStore {
 public:
  virtual ~SyncStateStore() = default;
  // Nothing when no state was stored yet.
  virtual std::optional<Json> read() = 0;
  virtual void write(const Json& state) = 0;
  // Adds `recordKey` to the "landed" keys of the state last written, whose "receiving" holds it
  // with `hash`, as a write of that state with the key added would. A pass notes each item as
  // it lands, so a store that keeps much should add the key alone; this one writes it whole.
  virtual void noteLanded(const std::string& recordKey, const std::string& hash);
  // The key the stored hashes of secret-bearing records are keyed with; nothing when this
  // store keeps them as they are given.
  virtual const SyncStateKey* hashKey() const { return nullptr; }
};

// Keeps the hashes of secret-bearing records keyed in the store it wraps (plain hashes from an
// older file or from the engine are keyed at every write; keyed ones are kept as they are).
class KeyedSyncStateStore : public SyncStateStore {
 public:
  KeyedSyncStateStore(std::unique_ptr<SyncStateStore> inner, SyncStateKey key);
  std::optional<Json> read() override { return inner_->read(); }
  void write(const Json& state) override;
  void noteLanded(const std::string& recordKey, const std::string& hash) override;
  const SyncStateKey* hashKey() const override { return &key_; }

 private:
  std::unique_ptr<SyncStateStore> inner_;
  SyncStateKey key_;
};

// The state kept in a JSON file of the data folder ("sync-state.json"). Landed keys are added
// to a record beside it, one line each (its name with ".landed" appended), folded into the state
// when it is read and let go of at the next whole write: writing the state whole for each item
// a pass stores made a large join cost the square of its items. Each line names the receiving
// hash it belongs to, so a line left from an earlier state speaks for no later one.
class FileSyncStateStore : public SyncStateStore {
 public:
  explicit FileSyncStateStore(std::filesystem::path path);
  // Nothing when the file is missing, is not JSON or holds no object.
  std::optional<Json> read() override;
  void write(const Json& state) override;
  void noteLanded(const std::string& recordKey, const std::string& hash) override;

  const std::filesystem::path& landedPath() const { return landedPath_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path landedPath_;
};

class MemorySyncStateStore : public SyncStateStore {
 public:
  explicit MemorySyncStateStore(std::optional<Json> state = std::nullopt,
                                std::optional<SyncStateKey> key = std::nullopt)
      : state_(std::move(state)), key_(std::move(key)) {}
  std::optional<Json> read() override {
    std::lock_guard guard(mutex_);
    return state_;
  }
  void write(const Json& state) override {
    std::lock_guard guard(mutex_);
    state_ = state;
  }
  void noteLanded(const std::string& recordKey, const std::string& hash) override;
  // A copy of another store's state reads its keyed hashes with the same key.
  const SyncStateKey* hashKey() const override { return key_ ? &*key_ : nullptr; }

 private:
  std::mutex mutex_;
  std::optional<Json> state_;
  std::optional<SyncStateKey> key_;
};

struct SyncAlias {
  std::string into;
  Timestamp at{};
  bool operator==(const SyncAlias&) const = default;
};

// When this device's claim on a post, as written at `at`, first showed in its file here.
struct SyncClaimShown {
  Timestamp at{};
  Timestamp since{};
  bool operator==(const SyncClaimShown&) const = default;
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
  // The devices of `seen` that the note of an unfinished pass put there: a file without them
  // is older than one this device stored from, yet no pass has finished since they first
  // showed, so they still count as new to the next one.
  std::set<std::string> meeting;
  // Only before the first join: which side seeds it.
  std::optional<SyncSeed> seed;
  // Retired account id to the id it was merged into.
  std::map<std::string, SyncAlias> aliases;
  // Post id to this device's claim on it and since when it showed here, so that a restart does
  // not make a claim that has settled wait once more.
  std::map<std::string, SyncClaimShown> claimsShown;
  // The lineage of the file this device last agreed with, and those it left for a file made
  // anew since (newest last, a few only): a file of a lineage left is an older one.
  std::optional<SyncLineage> lineage;
  std::vector<std::string> formerLineages;
  // Record key to the hash of the file's value (or what the duplicate merge made of it) a pass
  // is storing here, written before it stores anything: when that pass never finishes (a crash,
  // or another device wrote the file first), a value found here with that hash is one both sides
  // held, not an edit made here.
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
  // Record key to the hash of a value an unfinished pass wrote for an item agreed before, which
  // the file did not show yet and which is deleted here since. Kept across passes that die,
  // until one finishes: the write may still turn up (a conflict copy, a late upload), and the
  // value it holds is then no news but what this device sent and deleted since.
  std::map<std::string, std::string> sentDeleted;
  // What the duplicate merge of an unfinished pass was about: the records of this device's own
  // connections it retires (never in the file) with the hash each had here, and, for the
  // surviving account and its keys, the hash of the file's value it merged over (the keys in
  // `mergedOverNothing` where the file held none). When the pass died after storing the
  // survivor, a restart finishes the merge here (see SyncEngine).
  std::map<std::string, std::string> retiring;
  std::map<std::string, std::string> mergedOver;
  std::set<std::string> mergedOverNothing;

  // Turns the keyed hashes read from the file back into the plain hashes they stand for, by
  // keying what is at hand: `local` answers the plain hash of this device's value of a record
  // (nothing when it holds none), `file` the file's record (null when there is none). A keyed
  // hash that matches neither stays as it is and so equals neither side, exactly as the value
  // it stands for would. One made with a key that is gone (the keychain was reset) is unknown:
  // it is taken as this device's value when the file holds a deletion, so that deletion is
  // honoured here and not undone; otherwise it equals neither side, so the usual conflict
  // rules decide, a value is taken from the file rather than deleted there, and nothing is
  // deleted on its account.
  void settleKeyedHashes(const SyncStateKey* key,
                         const std::function<std::optional<std::string>(const std::string&)>& local,
                         const std::function<const SyncRecord*(const std::string&)>& file);

  Json toJson() const;
  // Tolerant: members of the wrong shape are left out; nothing gives the empty state.
  static SyncState fromJson(const std::optional<Json>& json);
  bool operator==(const SyncState&) const = default;
};

}  // namespace tolvara
