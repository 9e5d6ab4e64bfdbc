// The hashes of secret-bearing records in sync-state.json: keyed with a key of the keychain,
// upgraded from older plain files without any item looking changed, and read safely when the
// key is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backup/backup_cipher.h"
#include "storage/in_memory_secret_store.h"
#include "support/fast_backup_key.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_engine.h"
#include "sync/sync_file.h"
#include "sync/sync_hash.h"
#include "sync/sync_state_store.h"

namespace tolvara {
namespace {
namespace state_keys_test {

using testing::TempFolder;

const Timestamp kStart = *parseTimestamp("2026-06-01T12:00:00Z");

class ItemsSource : public SyncSource {
 public:
  explicit ItemsSource(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string prefix() const override { return prefix_; }
  std::map<std::string, SyncItem> snapshot() override { return items; }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    if (value) {
      items[id] = SyncItem{*value, std::nullopt};
    } else {
      items.erase(id);
    }
  }
  std::map<std::string, SyncItem> items;

 private:
  std::string prefix_;
};

// Hands the engine whatever store the test puts in place (plain before an update, keyed after).
class SwitchableStore : public SyncStateStore {
 public:
  // Nothing stored before the test puts a store in place (the engine reads at start).
  std::optional<Json> read() override { return current ? current->read() : std::nullopt; }
  void write(const Json& state) override { current->write(state); }
  const SyncStateKey* hashKey() const override { return current ? current->hashKey() : nullptr; }
  SyncStateStore* current = nullptr;
};

// A store that shares its JSON with the test, so it outlives the keyed stores put over it.
class SharedJsonStore : public SyncStateStore {
 public:
  explicit SharedJsonStore(std::shared_ptr<std::optional<Json>> json) : json_(std::move(json)) {}
  std::optional<Json> read() override { return *json_; }
  void write(const Json& state) override { *json_ = state; }

 private:
  std::shared_ptr<std::optional<Json>> json_;
};

const Json kToken = Json{{"access_token", "hunter2"}};
const Json kNewToken = Json{{"access_token", "correct horse"}};
const Json kMediaHosts = Json{{"slot1", Json{{"password", "letmein"}}}};

struct Device {
  Device(const std::filesystem::path& folder, const std::string& id)
      : backend(folder),
        cipher("pw", testing::fastBackupKey),
        accounts(std::make_shared<ItemsSource>("account")),
        keys(std::make_shared<ItemsSource>("secrets")),
        hosts(std::make_shared<ItemsSource>("mediaHosts")),
        json(std::make_shared<std::optional<Json>>()),
        engine(backend, cipher, SyncDeviceInfo{id, "linux", "1.0", {}}, id, {accounts, keys, hosts},
               store, options()) {
    useKey(keychain);
  }

  SyncEngineOptions options() {
    SyncEngineOptions options;
    options.clock = [this] { return now; };
    options.pause = [](std::chrono::milliseconds) {};
    return options;
  }

  // What the application does at start: the key from the keychain over the state file.
  void useKey(SecretStore& from) {
    keyed = std::make_unique<KeyedSyncStateStore>(std::make_unique<SharedJsonStore>(json),
                                                  loadOrCreateSyncStateKey(from));
    store.current = keyed.get();
  }
  // As an older version that kept plain hashes.
  void usePlainState() {
    plain = std::make_unique<SharedJsonStore>(json);
    store.current = plain.get();
  }
  std::string stored() const { return json->value_or(Json()).dump(); }

  Timestamp now = kStart;
  FolderSyncBackend backend;
  BackupCipher cipher;
  std::shared_ptr<ItemsSource> accounts;
  std::shared_ptr<ItemsSource> keys;
  std::shared_ptr<ItemsSource> hosts;
  std::shared_ptr<std::optional<Json>> json;
  InMemorySecretStore keychain;
  std::unique_ptr<SyncStateStore> keyed;
  std::unique_ptr<SyncStateStore> plain;
  SwitchableStore store;
  SyncEngine engine;
};

class SyncStateKeysTest : public ::testing::Test {
 protected:
  SyncStateKeysTest() {
    a.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"platformId", "mastodon"}}, kStart};
    a.keys->items["a1"] = SyncItem{kToken, std::nullopt};
    a.hosts->items["all"] = SyncItem{kMediaHosts, std::nullopt};
  }
  // Both devices hold the same account and keys, and the file says so.
  void settle() {
    a.engine.sync();
    b.engine.sync();
    a.now += std::chrono::minutes(1);
    b.now += std::chrono::minutes(1);
  }
  const SyncRecord* fileRecord(const std::string& key) {
    BackupCipher cipher("pw", testing::fastBackupKey);
    file_ = openSyncFile(cipher, FolderSyncBackend(folder.path()).read()->bytes);
    auto found = file_.records.find(key);
    return found == file_.records.end() ? nullptr : &found->second;
  }
  static void expectNoPlainSecretHash(const Device& device) {
    const std::string stored = device.stored();
    EXPECT_EQ(stored.find(syncHash(kToken)), std::string::npos) << stored;
    EXPECT_EQ(stored.find(syncHash(kNewToken)), std::string::npos) << stored;
    EXPECT_EQ(stored.find(syncHash(kMediaHosts)), std::string::npos) << stored;
  }

  TempFolder folder;
  Device a{folder.path(), "dA"};
  Device b{folder.path(), "dB"};

 private:
  SyncDocument file_;
};

TEST_F(SyncStateKeysTest, TheStateHoldsNoPlainHashOfASecretAndStillTellsNewsFromEdits) {
  settle();
  for (const Device* device : {&a, &b}) {
    expectNoPlainSecretHash(*device);
    const Json base = Json::parse(device->stored())["base"];
    EXPECT_TRUE(isKeyedSyncHash(base["secrets:a1"].get<std::string>()));
    EXPECT_TRUE(isKeyedSyncHash(base["mediaHosts:all"].get<std::string>()));
    EXPECT_FALSE(isKeyedSyncHash(base["account:a1"].get<std::string>()));
  }
  EXPECT_NE(a.stored().find(syncHash(a.accounts->items["a1"].value)), std::string::npos)
      << "records without secrets keep their plain hash";

  // Unchanged: nothing moves. Renewed on one device: news for the other, not a conflict.
  const SyncReport quiet = a.engine.sync();
  EXPECT_EQ(quiet.received + quiet.sent + quiet.conflicts, 0);
  b.keys->items["a1"] = SyncItem{kNewToken, std::nullopt};
  EXPECT_EQ(b.engine.sync().sent, 1);
  const SyncReport news = a.engine.sync();
  EXPECT_EQ(news.received, 1);
  EXPECT_EQ(news.conflicts, 0);
  EXPECT_EQ(a.keys->items["a1"].value, kNewToken);
  expectNoPlainSecretHash(a);
  expectNoPlainSecretHash(b);
}

TEST_F(SyncStateKeysTest, AnOlderPlainStateIsUpgradedWithoutAnyItemLookingChanged) {
  a.usePlainState();
  b.usePlainState();
  settle();
  ASSERT_NE(a.stored().find(syncHash(kToken)), std::string::npos) << "the older format";

  // After the update: the first pass changes nothing, and leaves the state keyed.
  a.useKey(a.keychain);
  b.useKey(b.keychain);
  const SyncReport first = a.engine.sync();
  EXPECT_EQ(first.received + first.sent + first.conflicts, 0);
  expectNoPlainSecretHash(a);
  // Later edits on either side are still told apart from news.
  a.keys->items["a1"] = SyncItem{kNewToken, std::nullopt};
  const SyncReport sent = a.engine.sync();
  EXPECT_EQ(sent.sent, 1);
  EXPECT_EQ(sent.conflicts, 0);
  const SyncReport received = b.engine.sync();
  EXPECT_EQ(received.received, 1);
  EXPECT_EQ(received.conflicts, 0);
  EXPECT_EQ(b.keys->items["a1"].value, kNewToken);
  expectNoPlainSecretHash(b);
}

TEST_F(SyncStateKeysTest, WithItsKeyGoneTheStateNeitherUndoesADeletionNorDeletesAValue) {
  settle();
  // The keychain was reset here: a new key, and the account's keys are gone from it.
  InMemorySecretStore resetKeychain;
  a.useKey(resetKeychain);
  a.keys->items.clear();
  const SyncReport restored = a.engine.sync();
  EXPECT_EQ(a.keys->items["a1"].value, kToken) << "taken back from the file";
  ASSERT_TRUE(fileRecord("secrets:a1"));
  EXPECT_FALSE(fileRecord("secrets:a1")->deleted());
  EXPECT_EQ(restored.sent, 0);

  // The account is removed on the other device while this one's key is gone again.
  a.now += std::chrono::minutes(1);
  b.now += std::chrono::minutes(1);
  b.engine.sync();
  b.accounts->items.erase("a1");
  b.keys->items.erase("a1");
  b.engine.sync();
  ASSERT_TRUE(fileRecord("secrets:a1")->deleted());
  InMemorySecretStore resetAgain;
  a.useKey(resetAgain);
  a.engine.sync();
  EXPECT_FALSE(a.keys->items.contains("a1")) << "the deletion is honoured here";
  EXPECT_FALSE(a.accounts->items.contains("a1"));
  ASSERT_TRUE(fileRecord("secrets:a1"));
  EXPECT_TRUE(fileRecord("secrets:a1")->deleted()) << "and not undone in the file";
}

TEST(SyncStateKeyTest, KeyedHashesAndTheKeychainEntry) {
  InMemorySecretStore keychain;
  const SyncStateKey key = loadOrCreateSyncStateKey(keychain);
  ASSERT_TRUE(keychain.read(kSyncStateKeyEntry));
  EXPECT_EQ(loadOrCreateSyncStateKey(keychain).text(), key.text()) << "made once, then kept";
  keychain.write(kSyncStateKeyEntry, {{"key", "not hex"}});
  EXPECT_NE(loadOrCreateSyncStateKey(keychain).text(), key.text());

  const SyncStateKey other = SyncStateKey::generate();
  const std::string keyed = key.keyed("secrets:a1", "abc");
  EXPECT_TRUE(isKeyedSyncHash(keyed));
  EXPECT_TRUE(key.made(keyed));
  EXPECT_FALSE(other.made(keyed));
  EXPECT_NE(key.keyed("secrets:a2", "abc"), keyed) << "bound to its record";
  EXPECT_NE(other.keyed("secrets:a1", "abc"), keyed);
  EXPECT_EQ(SyncStateKey::fromText(key.text())->keyed("secrets:a1", "abc"), keyed);
  EXPECT_FALSE(SyncStateKey::fromText("abcd"));

  for (const char* secret : {"secrets:a1", "mediaHosts:all"})
    EXPECT_TRUE(isSecretBearingSyncKey(secret));
  for (const char* plain : {"account:a1", "post:p1", "setting:theme", "alias:a2"}) {
    EXPECT_FALSE(isSecretBearingSyncKey(plain));
  }
}

// Every member of the state that holds hashes keeps those of secret-bearing records keyed.
TEST(SyncStateKeyTest, TheKeyedStoreKeysEveryHashOfASecretBearingRecord) {
  const SyncStateKey key = SyncStateKey::generate();
  auto json = std::make_shared<std::optional<Json>>();
  KeyedSyncStateStore store(std::make_unique<SharedJsonStore>(json), key);
  const std::string plain = syncHash(kToken);
  SyncState state;
  state.base = {{"secrets:a1", plain}, {"post:p1", plain}};
  state.receiving = {{"secrets:a1", plain}};
  state.sending = {{"secrets:a1", plain}};
  state.sentDeleted = {{"secrets:a1", plain}};
  state.retiring = {{"secrets:a1", plain}};
  state.mergedOver = {{"secrets:a1", plain}};
  store.write(state.toJson());
  const SyncState stored = SyncState::fromJson(**json);
  EXPECT_EQ(stored.base.at("post:p1"), plain) << "a record without secrets keeps its plain hash";
  for (const auto* member : {&stored.base, &stored.receiving, &stored.sending, &stored.sentDeleted,
                             &stored.retiring, &stored.mergedOver}) {
    EXPECT_EQ(member->at("secrets:a1"), key.keyed("secrets:a1", plain));
  }
}

TEST(SyncStateKeyTest, SettlingTurnsKeyedHashesBackOnlyForTheValueTheyStandFor) {
  const SyncStateKey key = SyncStateKey::generate();
  const SyncStateKey lost = SyncStateKey::generate();
  const SyncRecord live = SyncRecord::of(kNewToken, kStart, "dB");
  const SyncRecord tombstone = SyncRecord::tombstone(kStart, "dB");
  const std::string here = syncHash(kToken);
  const std::string third = key.keyed("secrets:a1", syncHash(Json("older")));
  const struct {
    const char* name;
    std::string stored;
    const SyncRecord* file;
    std::string settled;
  } cases[] = {
      {"this device's value", key.keyed("secrets:a1", here), &live, here},
      {"the file's value", key.keyed("secrets:a1", live.hash()), &live, live.hash()},
      {"a third value stays unequal to both", third, &live, third},
      {"a lost key against a value", lost.keyed("secrets:a1", here), &live,
       lost.keyed("secrets:a1", here)},
      {"a lost key against a deletion", lost.keyed("secrets:a1", live.hash()), &tombstone, here},
      {"a plain hash is left alone", "plain", &tombstone, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncState state;
    state.base["secrets:a1"] = c.stored;
    state.receiving["secrets:a1"] = c.stored;
    state.sending["secrets:a1"] = c.stored;
    state.sentDeleted["secrets:a1"] = c.stored;
    state.settleKeyedHashes(
        &key, [&](const std::string&) { return std::optional<std::string>(here); },
        [&](const std::string&) { return c.file; });
    EXPECT_EQ(state.base["secrets:a1"], c.settled);
    EXPECT_EQ(state.receiving["secrets:a1"], c.settled);
    EXPECT_EQ(state.sending["secrets:a1"], c.settled);
    EXPECT_EQ(state.sentDeleted["secrets:a1"], c.settled);
  }
}

}  // namespace state_keys_test
}  // namespace
}  // namespace tolvara
