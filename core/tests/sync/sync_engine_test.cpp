#include "sync/sync_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "storage/in_memory_secret_store.h"
#include "support/fast_backup_key.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_file.h"
#include "sync/sync_hash.h"
#include "sync/sync_merge.h"

namespace tolvara {
namespace {
namespace engine_test {

using namespace std::chrono_literals;
using testing::TempFolder;

const Timestamp kStart = *parseTimestamp("2026-06-01T12:00:00Z");

using testing::fastBackupKey;

Json post(const char* id, const char* text, const char* status = "draft") {
  return Json{{"id", id}, {"status", status}, {"text", text}};
}

// How a test kills a device in the middle of a pass: not a std::exception, so that nothing in
// the engine takes it for an ordinary failure.
struct DeviceCrash {};

// Items in memory; an apply can be refused, dropped, normalised or cut short by a crash.
class MemorySource : public SyncSource {
 public:
  explicit MemorySource(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string prefix() const override { return prefix_; }
  std::map<std::string, SyncItem> snapshot() override { return items; }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    applied.push_back(id);
    if (!value) deleted.push_back(id);
    if (crashOn.contains(id)) throw DeviceCrash{};
    if (refuse.contains(id)) throw std::runtime_error("the store is full");
    if (drop.contains(id)) return;
    if (!value) {
      items.erase(id);
      return;
    }
    Json stored = *value;
    if (normalise) stored["normalised"] = true;
    items[id] = SyncItem{stored, std::nullopt};
  }
  // What this device does while a pass decides: runs once, just before the pass stores.
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override {
    if (auto meanwhile = std::exchange(beforeStoring, nullptr)) meanwhile();
    return SyncSource::applyIf(id, value, expected);
  }
  std::function<void()> beforeStoring;

  std::map<std::string, SyncItem> items;
  std::set<std::string> refuse;
  std::set<std::string> drop;
  std::set<std::string> crashOn;
  bool normalise = false;
  std::vector<std::string> applied;
  std::vector<std::string> deleted;

 private:
  std::string prefix_;
};

// A folder backend that counts writes and can run something just before one lands. Its writes
// show at once unless a delivery delay is set.
class WatchedBackend : public SyncBackend {
 public:
  explicit WatchedBackend(const std::filesystem::path& folder) : folder_(folder) {}
  bool atomicWrites() const override { return false; }
  std::chrono::milliseconds deliveryDelay() const override { return delay; }
  void check() override {}
  std::optional<SyncBlob> read() override {
    if (unreachable) throw SyncBackendException("The sync folder is not reachable.", true);
    ++reads;
    return folder_.read();
  }
  SyncVersionLook lookVersion() override {
    if (unreachable) throw SyncBackendException("The sync folder is not reachable.", true);
    if (cannotLook) return {};
    return folder_.lookVersion();
  }
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expected) override {
    if (beforeWrite) std::exchange(beforeWrite, nullptr)();
    if (alwaysConflict) throw SyncConflict();
    expectedVersions.push_back(expected);
    auto version = folder_.write(bytes, expected);
    if (afterWrite) std::exchange(afterWrite, nullptr)();
    return version;
  }
  std::vector<SyncSideCopy> conflictCopies() override { return folder_.conflictCopies(); }
  void removeConflictCopy(const SyncSideCopy& copy) override { folder_.removeConflictCopy(copy); }

  std::function<void()> beforeWrite;
  std::function<void()> afterWrite;
  bool alwaysConflict = false;
  bool unreachable = false;
  bool cannotLook = false;
  std::chrono::milliseconds delay{};
  int reads = 0;
  std::vector<std::optional<std::string>> expectedVersions;

 private:
  FolderSyncBackend folder_;
};

// An account's keys, offered only while the account itself is here, as the keychain's source
// does: the keys of an account that left stay stored, out of sight.
class HeldAccountKeysSource : public SyncSource {
 public:
  explicit HeldAccountKeysSource(std::shared_ptr<MemorySource> accounts)
      : accounts_(std::move(accounts)) {}
  std::string prefix() const override { return "secrets"; }
  std::map<std::string, SyncItem> snapshot() override {
    std::map<std::string, SyncItem> held;
    for (const auto& [id, item] : items) {
      if (accounts_->items.contains(id)) held.emplace(id, item);
    }
    return held;
  }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    if (crashOn.contains(id)) throw DeviceCrash{};
    if (value) {
      items[id] = SyncItem{*value, std::nullopt};
    } else {
      items.erase(id);
    }
  }

  std::map<std::string, SyncItem> items;
  std::set<std::string> crashOn;

 private:
  std::shared_ptr<MemorySource> accounts_;
};

// One device on the shared folder: its own backend view, store of posts, state and engine.
struct Device {
  Device(const std::filesystem::path& folder, const std::string& id)
      : backend(folder),
        cipher("pw", fastBackupKey),
        posts(std::make_shared<MemorySource>("post")),
        accounts(std::make_shared<MemorySource>("account")),
        keys(std::make_shared<HeldAccountKeysSource>(accounts)),
        engine(backend, cipher, SyncDeviceInfo{id, "linux", "1.0", {}}, id, {accounts, keys, posts},
               state,
               SyncEngineOptions{
                   .secrets = &secrets,
                   .clock = [this] { return now; },
                   .log = Logger("sync.test",
                                 [this](LogLevel, std::string_view, std::string_view message,
                                        const std::exception*) { logged.emplace_back(message); }),
                   .pause = [this](std::chrono::milliseconds length) { pauses.push_back(length); },
                   .renewalWait = {},
                   .passSoon = {},
                   .lineageId = {}}) {}

  SyncState savedState() { return SyncState::fromJson(state.read()); }

  Timestamp now = kStart;
  WatchedBackend backend;
  BackupCipher cipher;
  std::shared_ptr<MemorySource> posts;
  std::shared_ptr<MemorySource> accounts;
  std::shared_ptr<HeldAccountKeysSource> keys;
  MemorySyncStateStore state;
  InMemorySecretStore secrets;
  std::vector<std::string> logged;
  std::vector<std::chrono::milliseconds> pauses;
  SyncEngine engine;
};

class SyncEngineTest : public ::testing::Test {
 protected:
  SyncDocument fileNow() { return fileNow(folder.path()); }
  static SyncDocument fileNow(const std::filesystem::path& where) {
    BackupCipher cipher("pw", fastBackupKey);
    return openSyncFile(cipher, FolderSyncBackend(where).read()->bytes);
  }
  const Json* fileValue(const std::string& key) {
    file_ = fileNow();
    auto found = file_.records.find(key);
    return found == file_.records.end() ? nullptr : found->second.value();
  }

  // As a cloud app leaves another device's write beside the file.
  void putConflictCopy(const std::string& name, const SyncDocument& theirs) {
    BackupCipher cipher("pw", fastBackupKey);
    const auto sealed = sealSyncFile(cipher, theirs, "dC", kStart);
    folder.write(name, std::string(sealed.begin(), sealed.end()));
  }

  TempFolder folder;
  Device a{folder.path(), "dA"};
  Device b{folder.path(), "dB"};

 private:
  SyncDocument file_;
};

TEST_F(SyncEngineTest, FirstPassSeedsAnEmptyFolderAndTheSecondDeviceReceivesEverything) {
  a.posts->items["p1"] = SyncItem{post("p1", "hello"), kStart - 1h};
  const SyncReport first = a.engine.sync();
  EXPECT_EQ(first.sent, 1);
  EXPECT_EQ(first.at, kStart);
  ASSERT_EQ(a.backend.expectedVersions.size(), 1u);
  EXPECT_FALSE(a.backend.expectedVersions[0]) << "a new file must not replace anything";
  ASSERT_TRUE(fileValue("post:p1"));
  EXPECT_EQ(a.engine.devices().count("dA"), 1u);

  b.now = kStart + 1min;
  const SyncReport second = b.engine.sync();
  EXPECT_EQ(second.received, 1);
  EXPECT_EQ(b.posts->items.at("p1").value, post("p1", "hello"));
  EXPECT_EQ(b.engine.devices().size(), 2u);

  const SyncState state = b.savedState();
  EXPECT_TRUE(state.joined);
  EXPECT_EQ(state.lastSyncAt, kStart + 1min);
  EXPECT_EQ(state.base.at("post:p1"), syncHash(post("p1", "hello")));
  EXPECT_EQ(state.seen.size(), 2u);
}

// Between passes a device looks at the file's version only: it learns of another device's
// write without reading the file, and its own writes look unchanged to it.
TEST_F(SyncEngineTest, ALookTellsAnotherDevicesWriteWithoutReadingTheFile) {
  EXPECT_EQ(a.engine.look(), SyncFileLook::changed) << "nothing was read yet";
  a.posts->items["p1"] = SyncItem{post("p1", "from A"), kStart - 1h};
  a.engine.sync();
  const int reads = a.backend.reads;
  EXPECT_EQ(a.engine.look(), SyncFileLook::unchanged);

  b.now = kStart + 1min;
  b.posts->items["p2"] = SyncItem{post("p2", "from B"), kStart};
  b.engine.sync();
  EXPECT_EQ(a.engine.look(), SyncFileLook::changed);
  EXPECT_EQ(a.backend.reads, reads);
  a.now = kStart + 2min;
  a.engine.sync();
  EXPECT_TRUE(a.posts->items.contains("p2"));
  EXPECT_EQ(a.engine.look(), SyncFileLook::unchanged);

  // A pass that read the file and then failed leaves nothing new for a look to find, so the
  // looks that follow start no pass of their own.
  a.posts->items["p3"] = SyncItem{post("p3", "stuck"), kStart};
  a.backend.alwaysConflict = true;
  EXPECT_THROW(a.engine.sync(), SyncConflict);
  EXPECT_EQ(a.engine.look(), SyncFileLook::unchanged);
  a.backend.alwaysConflict = false;

  a.backend.cannotLook = true;
  EXPECT_EQ(a.engine.look(), SyncFileLook::unknown);
  a.backend.unreachable = true;
  EXPECT_THROW((void)a.engine.look(), SyncBackendException);
}

TEST_F(SyncEngineTest, WhatALostRaceStoredHereIsNotSentBackOverTheWinnersDeletion) {
  a.engine.sync();
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart - 1h};
  b.engine.sync();

  // A stores p1 from the file; before its own write lands, B deletes p1 and writes first.
  a.now = b.now = kStart + 1min;
  a.posts->items["p2"] = SyncItem{post("p2", "from A"), kStart};
  b.posts->items.erase("p1");
  a.backend.beforeWrite = [&] { b.engine.sync(); };
  a.engine.sync();
  ASSERT_EQ(a.pauses.size(), 1u) << "A lost the race once and passed again";

  EXPECT_TRUE(fileNow().records.at("post:p1").deleted());
  EXPECT_FALSE(a.posts->items.contains("p1"));
  EXPECT_TRUE(fileValue("post:p2"));
  EXPECT_TRUE(a.savedState().receiving.empty());
  b.engine.sync();
  EXPECT_FALSE(b.posts->items.contains("p1"));
}

// A device that dies in the middle of a pass, before it saves its state, and then deletes a
// post it held when it died: the post it had stored from the file, or had sent to it.
enum class DiesAt { beforeTheWrite, afterTheWrite };

struct DyingPass {
  const char* name;
  bool fromTheFile;
  DiesAt diesAt;
};

class SyncEngineDyingPassTest : public SyncEngineTest,
                                public ::testing::WithParamInterface<DyingPass> {};

TEST_P(SyncEngineDyingPassTest, APostDeletedAfterwardsStaysDeletedEverywhere) {
  const DyingPass& pass = GetParam();
  a.engine.sync();
  b.engine.sync();
  Device& author = pass.fromTheFile ? b : a;
  author.posts->items["p1"] = SyncItem{post("p1", "short-lived"), kStart};
  if (pass.fromTheFile) b.engine.sync();

  a.now = b.now = kStart + 1min;
  a.posts->items["p2"] = SyncItem{post("p2", "keeps the pass writing"), kStart + 1min};
  auto die = [] { throw DeviceCrash{}; };
  (pass.diesAt == DiesAt::beforeTheWrite ? a.backend.beforeWrite : a.backend.afterWrite) = die;
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  ASSERT_TRUE(a.posts->items.contains("p1"));
  b.engine.sync();

  a.posts->items.erase("p1");
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_FALSE(fileValue("post:p1"));
  EXPECT_TRUE(b.posts->items.contains("p2"));
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, SyncEngineDyingPassTest,
    ::testing::Values(DyingPass{"storedFromTheFileDiedBeforeWriting", true, DiesAt::beforeTheWrite},
                      DyingPass{"storedFromTheFileDiedAfterWriting", true, DiesAt::afterTheWrite},
                      DyingPass{"sentDiedBeforeWriting", false, DiesAt::beforeTheWrite},
                      DyingPass{"sentDiedAfterWriting", false, DiesAt::afterTheWrite}),
    [](const ::testing::TestParamInfo<DyingPass>& info) { return std::string(info.param.name); });

// A pass dies while storing what it received, after the post landed here, and the user
// deletes that post before the next pass: it arrived new, or replaced an agreed older value.
struct DiesMidApply {
  const char* name;
  bool heldBefore;
};

class SyncEngineDiesMidApplyTest : public SyncEngineTest,
                                   public ::testing::WithParamInterface<DiesMidApply> {
 protected:
  // Device A's engine over a state store and posts of the test's own, made again as the program
  // is after a restart.
  std::unique_ptr<SyncEngine> startA(SyncStateStore& state,
                                     const std::shared_ptr<MemorySource>& posts) {
    SyncEngineOptions options;
    options.clock = [this] { return a.now; };
    options.pause = [](std::chrono::milliseconds) {};
    return std::make_unique<SyncEngine>(
        a.backend, a.cipher, SyncDeviceInfo{"dA", "linux", "1.0", {}}, "dA",
        std::vector<std::shared_ptr<SyncSource>>{posts}, state, std::move(options));
  }
};

TEST_P(SyncEngineDiesMidApplyTest, APostThatLandedAndWasThenDeletedStaysDeleted) {
  if (GetParam().heldBefore) b.posts->items["p1"] = SyncItem{post("p1", "agreed"), kStart};
  b.engine.sync();
  a.engine.sync();
  b.now = a.now = kStart + 1min;
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart + 1min};
  b.posts->items["p2"] = SyncItem{post("p2", "stored after p1"), kStart + 1min};
  b.engine.sync();

  a.posts->crashOn.insert("p2");
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  a.posts->crashOn.clear();
  ASSERT_EQ(a.posts->items.at("p1").value["text"], "from B");
  a.posts->items.erase("p1");

  a.engine.sync();
  b.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_FALSE(fileValue("post:p1"));
  EXPECT_TRUE(a.posts->items.contains("p2"));
}

// A state store that dies at its nth write from now (0: the next one).
class DyingStateStore : public SyncStateStore {
 public:
  std::optional<Json> read() override { return kept.read(); }
  void write(const Json& state) override {
    if (dieAt && (*dieAt)-- == 0) {
      dieAt.reset();
      throw DeviceCrash{};
    }
    kept.write(state);
  }
  MemorySyncStateStore kept;
  std::optional<int> dieAt;
};

// A pass dies after a post it received was stored here and before it could note that it
// landed (a post new here, or one that replaced an agreed value); the device starts again and
// the user deletes the post before the next pass: the post stays deleted everywhere.
TEST_P(SyncEngineDiesMidApplyTest, APostStoredJustBeforeTheDeathStaysDeletedAfterARestart) {
  DyingStateStore state;
  auto posts = std::make_shared<MemorySource>("post");
  if (GetParam().heldBefore) posts->items["p1"] = SyncItem{post("p1", "agreed"), kStart};
  auto start = [&] { return startA(state, posts); };
  auto engine = start();
  engine->sync();
  b.engine.sync();
  b.now = a.now = kStart + 1min;
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart + 1min};
  b.engine.sync();

  // The note before storing is written; the one after p1 landed is not.
  state.dieAt = 1;
  EXPECT_THROW(engine->sync(), DeviceCrash);
  ASSERT_EQ(posts->items.at("p1").value["text"], "from B");
  engine = start();
  posts->items.erase("p1");

  a.now = b.now = kStart + 2min;
  engine->sync();
  b.engine.sync();
  EXPECT_FALSE(posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_FALSE(fileValue("post:p1"));
}

// A pass dies while storing, after a post it received landed here in the form this device's
// store gives it (so that its value no longer tells that it came from the file), and the device
// starts again over its state file: the note that it landed is what tells the user's deletion
// of it before the next pass from a post that never arrived.
TEST_P(SyncEngineDiesMidApplyTest, APostStoredInItsOwnFormBeforeTheDeathStaysDeletedOverAFile) {
  FileSyncStateStore state(folder / "sync-state.json");
  auto posts = std::make_shared<MemorySource>("post");
  if (GetParam().heldBefore) posts->items["p1"] = SyncItem{post("p1", "agreed"), kStart};
  auto start = [&] { return startA(state, posts); };
  auto engine = start();
  engine->sync();
  b.engine.sync();
  b.now = a.now = kStart + 1min;
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart + 1min};
  b.posts->items["p2"] = SyncItem{post("p2", "stored after p1"), kStart + 1min};
  b.engine.sync();

  posts->normalise = true;
  posts->crashOn.insert("p2");
  EXPECT_THROW(engine->sync(), DeviceCrash);
  posts->crashOn.clear();
  ASSERT_EQ(posts->items.at("p1").value["text"], "from B");
  engine = start();
  posts->items.erase("p1");

  a.now = b.now = kStart + 2min;
  engine->sync();
  b.engine.sync();
  EXPECT_FALSE(posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_FALSE(fileValue("post:p1"));
  EXPECT_TRUE(posts->items.contains("p2"));
}

INSTANTIATE_TEST_SUITE_P(Crashes, SyncEngineDiesMidApplyTest,
                         ::testing::Values(DiesMidApply{"arrivedNew", false},
                                           DiesMidApply{"replacedAnAgreedValue", true}),
                         [](const ::testing::TestParamInfo<DiesMidApply>& info) {
                           return std::string(info.param.name);
                         });

// While a pass decides that the file's edit of a post wins, this device changes the post: it
// publishes it, or the user edits it. The pass stores nothing over that; the next pass keeps
// what was done here and shares it.
struct ChangedWhileDeciding {
  const char* name;
  const char* status;
  const char* text;
};

class SyncEngineChangedWhileDecidingTest
    : public SyncEngineTest,
      public ::testing::WithParamInterface<ChangedWhileDeciding> {};

TEST_P(SyncEngineChangedWhileDecidingTest, WhatChangedHereMeanwhileIsKept) {
  const ChangedWhileDeciding& meanwhile = GetParam();
  a.posts->items["p1"] = SyncItem{post("p1", "first", "scheduled"), kStart};
  a.engine.sync();
  b.engine.sync();
  b.now = a.now = kStart + 1min;
  b.posts->items["p1"] = SyncItem{post("p1", "edited on B", "scheduled"), kStart + 1min};
  b.engine.sync();

  a.now = kStart + 2min;
  a.posts->beforeStoring = [&] {
    a.posts->items["p1"] = SyncItem{post("p1", meanwhile.text, meanwhile.status), kStart + 2min};
  };
  a.engine.sync();
  EXPECT_EQ(a.posts->items.at("p1").value["status"], meanwhile.status);
  EXPECT_EQ(a.posts->items.at("p1").value["text"], meanwhile.text);

  a.engine.sync();
  b.engine.sync();
  EXPECT_EQ(a.posts->items.at("p1").value["text"], meanwhile.text);
  EXPECT_EQ(b.posts->items.at("p1").value["text"], meanwhile.text);
  EXPECT_EQ(b.posts->items.at("p1").value["status"], meanwhile.status);
  EXPECT_EQ(fileValue("post:p1")->value("text", ""), meanwhile.text);
}

INSTANTIATE_TEST_SUITE_P(
    Races, SyncEngineChangedWhileDecidingTest,
    ::testing::Values(ChangedWhileDeciding{"publishedHere", "published", "first"},
                      ChangedWhileDeciding{"editedHere", "scheduled", "edited on A"}),
    [](const ::testing::TestParamInfo<ChangedWhileDeciding>& info) {
      return std::string(info.param.name);
    });

// Someone puts an older, authentic sync file back (a cloud app's "restore version", a restored
// backup, a replay): no device takes anything from it or writes over it, and each says why.
TEST_F(SyncEngineTest, AnOlderSyncFileIsRefusedAndLeftAsItIs) {
  a.posts->items["p1"] = SyncItem{post("p1", "first", "scheduled"), kStart};
  a.posts->items["p2"] = SyncItem{post("p2", "to be deleted"), kStart};
  a.engine.sync();
  b.engine.sync();
  const std::string older = folder.read("TOLVARA.tolvarasync");

  a.now = b.now = kStart + 20min;
  a.posts->items["p1"] = SyncItem{post("p1", "first", "published"), kStart + 20min};
  a.posts->items.erase("p2");
  a.engine.sync();
  b.engine.sync();
  folder.write("TOLVARA.tolvarasync", older);

  a.now = b.now = kStart + 40min;
  for (Device* device : {&a, &b}) {
    SCOPED_TRACE(device->engine.devices().begin()->first);
    try {
      device->engine.sync();
      ADD_FAILURE() << "the older file was used";
    } catch (const SyncFileBehind& refused) {
      EXPECT_EQ(refused.message(),
                "The sync file is older than what this device last saw, so it was not used.");
    }
    EXPECT_EQ(device->posts->items.at("p1").value["status"], "published");
    EXPECT_FALSE(device->posts->items.contains("p2")) << "a deleted post came back";
  }
  EXPECT_EQ(folder.read("TOLVARA.tolvarasync"), older) << "the older file was written over";
}

// Deletion records go after a while: a file or a copy written before this device's last pass
// minus that while may hold an item whose deletion nothing remembers any more. A copy of a newer
// state beside such a file would make it look current; neither is used.
TEST_F(SyncEngineTest, NothingWrittenBeforeForgottenDeletionsIsUsed) {
  a.posts->items["p1"] = SyncItem{post("p1", "deleted later"), kStart};
  a.engine.sync();
  const std::string old = folder.read("TOLVARA.tolvarasync");
  a.posts->items.erase("p1");
  a.now = kStart + 1min;
  a.engine.sync();
  a.now = kStart + kSyncTombstoneLifetime + 1h;
  a.engine.sync();
  ASSERT_FALSE(fileNow().records.contains("post:p1")) << "the deletion record is gone";
  const std::string current = folder.read("TOLVARA.tolvarasync");
  const char* copy = "TOLVARA (conflicted copy).tolvarasync";

  a.now += 1min;
  folder.write(copy, old);
  a.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "an old copy was merged";
  EXPECT_TRUE(std::filesystem::exists(folder / copy)) << "it is left where it is";

  folder.write("TOLVARA.tolvarasync", old);
  folder.write(copy, current);
  EXPECT_THROW(a.engine.sync(), SyncFileBehind);
  EXPECT_FALSE(a.posts->items.contains("p1")) << "a put-back file was used";
}

// A file that lacks this device although it wrote there (another device made a new one, or a
// storage lost every write of this device) is refused too; no file at all is seeded again.
TEST_F(SyncEngineTest, AFileWithoutThisDevicesWritesIsRefusedAndNoFileIsSeededAgain) {
  a.posts->items["p1"] = SyncItem{post("p1", "from A"), kStart};
  a.engine.sync();
  SyncDocument other;
  other.records.insert_or_assign("post:p1", SyncRecord::tombstone(kStart, "dC"));
  putConflictCopy("TOLVARA.tolvarasync", other);
  EXPECT_THROW(a.engine.sync(), SyncFileBehind);
  EXPECT_TRUE(a.posts->items.contains("p1"));

  std::filesystem::remove(folder.path() / "TOLVARA.tolvarasync");
  a.engine.sync();
  ASSERT_TRUE(fileValue("post:p1"));
  EXPECT_EQ(fileValue("post:p1")->value("text", ""), "from A");
}

// Anyone with access to the folder can delete the file, and a cloud app may do it by mistake.
// The device that passes first makes the file anew; the other takes the new file for what it
// is, not an older one, and both go on syncing. Every copy of a file from before the deletion,
// and the new file's own first state, stay refused.
TEST_F(SyncEngineTest, AFileMadeAnewAfterADeletionIsTakenAndOlderCopiesStayRefused) {
  const std::string name = "TOLVARA.tolvarasync";
  a.posts->items["p1"] = SyncItem{post("p1", "shared", "scheduled"), kStart};
  a.engine.sync();
  b.engine.sync();
  const std::string first = folder.read(name);
  a.now = b.now = kStart + 10min;
  b.posts->items["p2"] = SyncItem{post("p2", "from B"), kStart + 10min};
  b.engine.sync();
  a.engine.sync();
  const std::string lastBeforeDeletion = folder.read(name);
  ASSERT_TRUE(fileNow().lineage);
  const SyncLineage before = *fileNow().lineage;

  std::filesystem::remove(folder.path() / name);
  a.now = b.now = kStart + 20min;
  a.posts->items["p1"] = SyncItem{post("p1", "shared", "published"), kStart + 20min};
  a.engine.sync();
  const std::string firstAnew = folder.read(name);
  ASSERT_TRUE(fileNow().lineage);
  EXPECT_NE(fileNow().lineage->id, before.id);
  EXPECT_EQ(fileNow().lineage->generation, before.generation + 1);

  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["status"], "published")
      << "a post published on A stays scheduled on B";
  a.now = b.now = kStart + 30min;
  a.engine.sync();
  b.engine.sync();
  // The new file carried B from the start, so B's first write to it is its quarter-hour one.
  a.engine.sync();
  EXPECT_TRUE(a.posts->items.contains("p2")) << "B's post did not reach A through the new file";
  EXPECT_EQ(fileNow().devices.size(), 2u);

  for (const std::string* older : {&first, &lastBeforeDeletion, &firstAnew}) {
    folder.write(name, *older);
    a.now = b.now += 1min;
    for (Device* device : {&a, &b}) {
      EXPECT_THROW(device->engine.sync(), SyncFileBehind);
      EXPECT_EQ(device->posts->items.at("p1").value["status"], "published");
    }
  }
}

// A conflict copy holds a later edit of a post made before the post was published elsewhere:
// folding it in never takes the post back to scheduled, which would publish it again.
TEST_F(SyncEngineTest, ALaterEditInAConflictCopyNeverTakesAPublishedPostBack) {
  a.posts->items["p1"] = SyncItem{post("p1", "first", "scheduled"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.now = b.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "first", "published"), kStart + 1min};
  a.engine.sync();
  SyncDocument edited;
  edited.records.insert_or_assign(
      "post:p1", SyncRecord::of(post("p1", "edited on C", "scheduled"), kStart + 2min, "dC"));
  putConflictCopy("TOLVARA (dC conflict).tolvarasync", edited);

  b.now = kStart + 3min;
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["status"], "published");
  EXPECT_EQ(fileValue("post:p1")->value("status", ""), "published");
}

// A pass dies right after its write landed; before it passes again, the other device deletes
// the post it sent, or edits the account it sent (accounts carry no time of their own, so only
// the agreed base tells the newer edit).
TEST_F(SyncEngineTest, WhatChangedElsewhereAfterADeadPassesWriteIsNotUndone) {
  a.engine.sync();
  b.engine.sync();
  a.posts->items["p1"] = SyncItem{post("p1", "from A"), kStart};
  a.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"displayName", "first"}}, std::nullopt};
  a.backend.afterWrite = [] { throw DeviceCrash{}; };
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  ASSERT_EQ(a.savedState().sending.size(), 2u);

  b.engine.sync();
  b.posts->items.erase("p1");
  b.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"displayName", "second"}}, std::nullopt};
  b.engine.sync();

  // The same instant as B's write: only the agreed base, not a clock, can tell.
  a.now = b.now;
  a.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "the post deleted on B came back";
  EXPECT_EQ(a.accounts->items.at("a1").value["displayName"], "second");
  EXPECT_TRUE(a.savedState().sending.empty());
  b.engine.sync();
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_EQ(b.accounts->items.at("a1").value["displayName"], "second");
}

// A pass writes a post and dies; the storage puts that write aside as a conflict copy and
// keeps the file as it was: without the post when it was new, with the value agreed before when
// it was an edit. The post is deleted here in passes that die before their write. When the copy
// is folded in later, the post is news to nobody: it stays deleted.
struct PutAsideWrite {
  const char* name;
  bool agreedBefore;
  int deadPassesAfterDeletion;
};

void PrintTo(const PutAsideWrite& write, std::ostream* out) {
  *out << write.name;
}

class SyncEnginePutAsideTest : public SyncEngineTest,
                               public ::testing::WithParamInterface<PutAsideWrite> {};

TEST_P(SyncEnginePutAsideTest, APostDeletedAfterItsWriteWasPutAsideStaysDeletedWhenItTurnsUp) {
  a.engine.sync();
  b.engine.sync();
  if (GetParam().agreedBefore) {
    a.now = b.now = kStart + 30s;
    a.posts->items["p1"] = SyncItem{post("p1", "agreed"), a.now};
    a.engine.sync();
    b.engine.sync();
    ASSERT_EQ(b.posts->items.at("p1").value["text"], "agreed");
  }
  const std::string before = folder.read("TOLVARA.tolvarasync");
  std::string putAside;
  a.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "from A"), a.now};
  a.backend.afterWrite = [&] {
    putAside = folder.read("TOLVARA.tolvarasync");
    folder.write("TOLVARA.tolvarasync", before);
    throw DeviceCrash{};
  };
  EXPECT_THROW(a.engine.sync(), DeviceCrash);

  a.posts->items.erase("p1");
  for (int pass = 0; pass < GetParam().deadPassesAfterDeletion; ++pass) {
    a.now = kStart + 2min + pass * 10s;
    a.backend.beforeWrite = [] { throw DeviceCrash{}; };
    EXPECT_THROW(a.engine.sync(), DeviceCrash);
  }

  folder.write("TOLVARA 2.tolvarasync", putAside);
  b.now = kStart + 3min;
  b.engine.sync();
  a.now = kStart + 4min;
  a.engine.sync();
  b.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  ASSERT_TRUE(fileNow().records.contains("post:p1"));
  EXPECT_TRUE(fileNow().records.at("post:p1").deleted());
  EXPECT_TRUE(a.savedState().sentDeleted.empty()) << "a finished pass needs the note no more";
}

INSTANTIATE_TEST_SUITE_P(
    SyncEngine, SyncEnginePutAsideTest,
    ::testing::Values(PutAsideWrite{"ANewPost", false, 1},
                      PutAsideWrite{"AnEditOfAnAgreedPost", true, 1},
                      PutAsideWrite{"AnEditOfAnAgreedPostAfterTwoDeadPasses", true, 2}),
    [](const ::testing::TestParamInfo<PutAsideWrite>& info) { return info.param.name; });

// Each write of a device gives it a later time in the file than the write it replaces, even
// within one tick of the clock, so that a write that landed can be told from one that did not.
TEST_F(SyncEngineTest, EachWriteGivesThisDeviceALaterTimeInTheFile) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  const Timestamp first = fileNow().devices.at("dA").seenAt;
  a.posts->items["p1"] = SyncItem{post("p1", "two"), kStart};
  a.engine.sync();
  EXPECT_GT(fileNow().devices.at("dA").seenAt, first);
  EXPECT_EQ(first, kStart);
}

// The other side of the same notes: what a dead pass never stored, or never got into the file,
// is not taken for something this device deleted or agreed on.
TEST_F(SyncEngineTest, WhatADeadPassNeverStoredOrWroteIsNotTakenForAgreed) {
  a.engine.sync();
  b.engine.sync();
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart};
  b.engine.sync();

  a.now = b.now = kStart + 1min;
  a.posts->crashOn.insert("p1");
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  a.posts->crashOn.clear();
  ASSERT_FALSE(a.posts->items.contains("p1"));
  a.engine.sync();
  EXPECT_EQ(a.posts->items.at("p1").value["text"], "from B") << "the post never stored here";
  ASSERT_TRUE(fileValue("post:p1"));

  // A's edit never reaches the file; B edits the same post meanwhile and A's edit is later.
  a.posts->items["p1"] = SyncItem{post("p1", "edit on A"), kStart + 2min};
  a.backend.beforeWrite = [] { throw DeviceCrash{}; };
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  b.posts->items["p1"] = SyncItem{post("p1", "edit on B"), kStart + 1min};
  b.engine.sync();
  const SyncReport both = a.engine.sync();
  EXPECT_EQ(both.conflicts, 1) << "A's unsent edit is still an edit of its own";
  EXPECT_EQ(a.posts->items.at("p1").value["text"], "edit on A");
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["text"], "edit on A");
}

// A pass stores the other device's edit and dies before it writes or saves what it saw; then
// the file goes back to the state before that edit (a restored version, or a copy removed
// before the write that folded it in arrives). The older file is refused: the edit stays.
TEST_F(SyncEngineTest, AFileOlderThanWhatADeadPassStoredIsRefused) {
  a.posts->items["p1"] = SyncItem{post("p1", "first"), kStart};
  a.engine.sync();
  b.engine.sync();
  ASSERT_EQ(b.posts->items.at("p1").value["text"], "first");
  const auto before = FolderSyncBackend(folder.path()).read()->bytes;

  a.now = b.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "second"), kStart + 1min};
  a.engine.sync();
  b.backend.beforeWrite = [] { throw DeviceCrash{}; };
  b.posts->items["p2"] = SyncItem{post("p2", "makes B write"), kStart + 1min};
  EXPECT_THROW(b.engine.sync(), DeviceCrash);
  ASSERT_EQ(b.posts->items.at("p1").value["text"], "second");

  folder.write(std::string(kSyncFileName), std::string(before.begin(), before.end()));
  b.now = kStart + 2min;
  EXPECT_THROW(b.engine.sync(), SyncFileBehind);
  EXPECT_EQ(b.posts->items.at("p1").value["text"], "second") << "the edit went back";
}

// The first file to show this device another device brings a scheduled post that device
// claimed; the pass stores the post and dies before it writes or saves what it saw. The file
// then goes back to before the other device joined (a restored version, or a copy folded in
// elsewhere whose write has not arrived). Taken, it would make the post this device's own,
// claimed by nobody else: published here too. It is refused, and the post stays the other's.
TEST_F(SyncEngineTest, AFileFromBeforeADeviceThatADeadPassMetIsRefused) {
  b.engine.sync();
  const auto alone = FolderSyncBackend(folder.path()).read()->bytes;

  a.now = b.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "due", "scheduled"), kStart + 1min};
  a.engine.sync();
  ASSERT_EQ(fileNow().claims.at("p1").by, "dA");
  const std::string withA = folder.read(std::string(kSyncFileName));
  b.backend.beforeWrite = [] { throw DeviceCrash{}; };
  b.posts->items["p2"] = SyncItem{post("p2", "makes B write"), kStart + 1min};
  EXPECT_THROW(b.engine.sync(), DeviceCrash);
  ASSERT_TRUE(b.posts->items.contains("p1"));

  folder.write(std::string(kSyncFileName), std::string(alone.begin(), alone.end()));
  b.now = kStart + 2h;
  EXPECT_THROW(b.engine.sync(), SyncFileBehind);
  Post due;
  due.id = "p1";
  due.status = PostStatus::scheduled;
  due.scheduledAt = kStart + 1h;
  EXPECT_FALSE(b.engine.mayPublish(due, true)) << "published by both devices";
  EXPECT_EQ(folder.read(std::string(kSyncFileName)), std::string(alone.begin(), alone.end()))
      << "the older file was written over";

  // Once the newer file is back it is used; until a pass finished, the device it showed
  // still counted as new here.
  EXPECT_TRUE(b.savedState().meeting.contains("dA"));
  folder.write(std::string(kSyncFileName), withA);
  b.now = kStart + 2h + 1min;
  b.engine.sync();
  EXPECT_TRUE(b.posts->items.contains("p2"));
  EXPECT_TRUE(fileNow().records.contains("post:p2"));
  EXPECT_EQ(fileNow().claims.at("p1").by, "dA");
  EXPECT_TRUE(b.savedState().meeting.empty()) << "a finished pass has met the device";
}

// A pass dies while storing what the file brought, after a post new to this device landed; the
// post is edited here, the next pass dies the same way, and then the post is deleted here. The
// edit and the deletion are this device's own: the post stays deleted everywhere.
TEST_F(SyncEngineTest, APostThatArrivedInADeadPassThenEditedAndDeletedStaysDeleted) {
  a.engine.sync();
  b.engine.sync();
  b.posts->items["p1"] = SyncItem{post("p1", "from B"), kStart};
  b.posts->items["p2"] = SyncItem{post("p2", "stored after p1"), kStart};
  b.engine.sync();

  a.now = b.now = kStart + 1min;
  a.posts->crashOn.insert("p2");
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  ASSERT_TRUE(a.posts->items.contains("p1"));
  a.posts->items["p1"] = SyncItem{post("p1", "edited on A"), kStart + 1min};
  EXPECT_THROW(a.engine.sync(), DeviceCrash);
  a.posts->crashOn.clear();
  a.posts->items.erase("p1");

  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  EXPECT_FALSE(a.posts->items.contains("p1")) << "the deleted post came back";
  EXPECT_FALSE(b.posts->items.contains("p1"));
  EXPECT_FALSE(fileValue("post:p1"));
  EXPECT_TRUE(a.posts->items.contains("p2"));
}

// Another device deleted an account (its write reaches the file as a folded conflict copy that
// holds no keys) while its keys were renewed here: the keys go with the account, here and in
// the file, and do not come back when a later edit brings the account back.
TEST_F(SyncEngineTest, KeysGoWithTheirAccountsDeletionAlsoWhenRenewedMeanwhile) {
  b.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"displayName", "first"}}, std::nullopt};
  b.keys->items["a1"] = SyncItem{Json{{"token", "t1"}}, std::nullopt};
  b.engine.sync();
  a.engine.sync();
  ASSERT_TRUE(a.keys->items.contains("a1"));

  SyncDocument deleted;
  deleted.records.emplace("account:a1", SyncRecord::tombstone(kStart + 1min, "dC"));
  putConflictCopy("TOLVARA 2.tolvarasync", deleted);
  b.keys->items["a1"] = SyncItem{Json{{"token", "renewed"}}, std::nullopt};
  b.now = kStart + 2min;
  b.engine.sync();
  ASSERT_FALSE(b.accounts->items.contains("a1"));
  EXPECT_FALSE(b.keys->items.contains("a1")) << "the keys stayed behind, out of sight";
  EXPECT_FALSE(fileValue("secrets:a1")) << "the keys outlived their account in the file";

  SyncDocument back;
  back.records.emplace("account:a1", SyncRecord::of(Json{{"id", "a1"}, {"displayName", "second"}},
                                                    kStart + 3min, "dC"));
  putConflictCopy("TOLVARA 3.tolvarasync", back);
  b.now = kStart + 4min;
  b.engine.sync();
  a.now = kStart + 5min;
  a.engine.sync();
  b.engine.sync();
  for (Device* device : {&a, &b}) {
    EXPECT_EQ(device->accounts->items.at("a1").value["displayName"], "second");
    EXPECT_FALSE(device->keys->items.contains("a1")) << "deleted keys came back";
  }
  EXPECT_FALSE(fileValue("secrets:a1"));
}

// A pass that receives an account's deletion and its keys' deletion stores both: the keys go
// while the account is still here, so none stay behind to be offered again once the account
// comes back.
TEST_F(SyncEngineTest, AReceivedDeletionOfAnAccountTakesItsKeysHereToo) {
  a.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"displayName", "first"}}, std::nullopt};
  a.keys->items["a1"] = SyncItem{Json{{"token", "t1"}}, std::nullopt};
  a.engine.sync();
  b.engine.sync();
  ASSERT_TRUE(b.keys->items.contains("a1"));

  b.accounts->items.erase("a1");
  b.keys->items.erase("a1");
  b.now = kStart + 1min;
  b.engine.sync();
  a.now = kStart + 2min;
  a.engine.sync();
  EXPECT_FALSE(a.accounts->items.contains("a1"));
  EXPECT_FALSE(a.keys->items.contains("a1")) << "the deleted keys stayed here, out of sight";

  SyncDocument back;
  back.records.emplace("account:a1", SyncRecord::of(Json{{"id", "a1"}, {"displayName", "second"}},
                                                    kStart + 3min, "dC"));
  putConflictCopy("TOLVARA 2.tolvarasync", back);
  a.now = kStart + 4min;
  a.engine.sync();
  a.engine.sync();
  EXPECT_EQ(a.accounts->items.at("a1").value["displayName"], "second");
  EXPECT_FALSE(a.keys->items.contains("a1"));
  EXPECT_FALSE(fileValue("secrets:a1")) << "deleted keys came back into the file";
}

// The user deletes an account here while another device renewed its keys: the renewed keys
// neither land here nor stay in the file.
TEST_F(SyncEngineTest, KeysRenewedElsewhereGoWithAnAccountDeletedHere) {
  a.accounts->items["a1"] = SyncItem{Json{{"id", "a1"}, {"displayName", "first"}}, std::nullopt};
  a.keys->items["a1"] = SyncItem{Json{{"token", "t1"}}, std::nullopt};
  a.engine.sync();
  b.engine.sync();

  b.keys->items["a1"] = SyncItem{Json{{"token", "renewed"}}, std::nullopt};
  b.now = kStart + 1min;
  b.engine.sync();
  a.accounts->items.erase("a1");
  a.keys->items.erase("a1");
  a.now = kStart + 2min;
  a.engine.sync();
  EXPECT_FALSE(a.keys->items.contains("a1")) << "the renewed keys landed beside no account";
  EXPECT_FALSE(fileValue("secrets:a1"));

  b.now = kStart + 3min;
  b.engine.sync();
  EXPECT_FALSE(b.accounts->items.contains("a1"));
  EXPECT_FALSE(b.keys->items.contains("a1"));
}

TEST_F(SyncEngineTest, EditsOnBothDevicesMergeAndDeletionsTravel) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart - 1h};
  a.posts->items["p2"] = SyncItem{post("p2", "two"), kStart - 1h};
  a.engine.sync();
  b.engine.sync();

  // Different posts on each side, and the same post edited on both: the later edit wins.
  a.now = b.now = kStart + 5min;
  a.posts->items["p1"] = SyncItem{post("p1", "one by A"), kStart + 1min};
  a.posts->items["p3"] = SyncItem{post("p3", "new on A"), kStart + 1min};
  b.posts->items["p1"] = SyncItem{post("p1", "one by B"), kStart + 2min};
  b.posts->items.erase("p2");
  a.engine.sync();
  const SyncReport both = b.engine.sync();
  EXPECT_EQ(both.conflicts, 1);
  a.engine.sync();

  for (Device* device : {&a, &b}) {
    const auto& items = device->posts->items;
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("p1").value["text"], "one by B");
    EXPECT_EQ(items.at("p3").value["text"], "new on A");
    EXPECT_FALSE(items.contains("p2"));
  }
  EXPECT_TRUE(fileNow().records.at("post:p2").deleted());
}

TEST_F(SyncEngineTest, PublishedPostNeverFallsBackToAnOlderScheduledEdit) {
  a.posts->items["p1"] = SyncItem{post("p1", "x", "scheduled"), kStart - 1h};
  a.engine.sync();
  b.engine.sync();
  a.posts->items["p1"] = SyncItem{post("p1", "x", "published"), kStart + 1min};
  b.posts->items["p1"] = SyncItem{post("p1", "x edited", "scheduled"), kStart + 2min};
  a.now = b.now = kStart + 3min;
  a.engine.sync();
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["status"], "published");
  EXPECT_EQ((*fileValue("post:p1"))["status"], "published");
  EXPECT_FALSE(fileNow().claims.contains("p1")) << "a published post keeps no claim";
}

TEST_F(SyncEngineTest, LostRaceRepeatsThePassAndKeepsBothDevicesChanges) {
  a.engine.sync();
  b.engine.sync();
  a.now = b.now = kStart + 1min;
  a.posts->items["pa"] = SyncItem{post("pa", "from A"), kStart + 1min};
  b.posts->items["pb"] = SyncItem{post("pb", "from B"), kStart + 1min};
  // B writes between A's read and A's write.
  a.backend.beforeWrite = [this] { b.engine.sync(); };
  a.engine.sync();
  EXPECT_EQ(a.pauses, (std::vector<std::chrono::milliseconds>{200ms}));
  EXPECT_EQ(a.posts->items.at("pb").value["text"], "from B");
  ASSERT_TRUE(fileValue("post:pa"));
  ASSERT_TRUE(fileValue("post:pb"));
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("pa").value["text"], "from A");
}

TEST_F(SyncEngineTest, GivesUpAfterFiveTriesAndLeavesTheStateAlone) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  int events = 0;
  a.engine.addPassListener([&] { ++events; });
  a.backend.alwaysConflict = true;
  EXPECT_THROW(a.engine.sync(), SyncConflict);
  EXPECT_EQ(a.pauses, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 600ms, 800ms}));
  const SyncState failed = a.savedState();
  EXPECT_FALSE(failed.joined);
  EXPECT_TRUE(failed.base.empty()) << "nothing was agreed with a file that never got the write";
  EXPECT_EQ(events, 1);

  a.backend.alwaysConflict = false;
  a.engine.sync();
  EXPECT_EQ(events, 2);
  a.engine.dispose();
  a.engine.sync();
  EXPECT_EQ(events, 2);
  EXPECT_TRUE(a.savedState().joined);
}

TEST_F(SyncEngineTest, UnchangedFileIsRewrittenOnlyToRefreshThisDevicesSeenTime) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  ASSERT_EQ(a.backend.expectedVersions.size(), 1u);
  a.now = kStart + 10min;
  EXPECT_EQ(a.engine.sync().sent, 0);
  EXPECT_EQ(a.backend.expectedVersions.size(), 1u) << "nothing to send, seen recently";
  a.now = kStart + 15min;
  a.engine.sync();
  ASSERT_EQ(a.backend.expectedVersions.size(), 2u);
  EXPECT_TRUE(a.backend.expectedVersions[1]);
  EXPECT_EQ(fileNow().devices.at("dA").seenAt, kStart + 15min);
}

TEST_F(SyncEngineTest, BaseFollowsWhatTheSourceReallyStored) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.posts->items["p2"] = SyncItem{post("p2", "two"), kStart};
  a.posts->items["p3"] = SyncItem{post("p3", "three"), kStart};
  a.engine.sync();

  b.posts->normalise = true;
  b.posts->refuse = {"p2"};
  b.posts->drop = {"p3"};
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["normalised"], true);
  const SyncState state = b.savedState();
  EXPECT_EQ(state.base.at("post:p1"), syncHash(b.posts->items.at("p1").value));
  EXPECT_FALSE(state.base.contains("post:p2"));
  EXPECT_FALSE(state.base.contains("post:p3"));
  EXPECT_NE(std::find(b.logged.begin(), b.logged.end(),
                      "Could not store post:p2 from the sync file: the store is full"),
            b.logged.end());
  EXPECT_NE(std::find(b.logged.begin(), b.logged.end(),
                      "post:p3 from the sync file did not land here; trying again next time"),
            b.logged.end());

  // The normalised post is not sent back; the refused and lost ones arrive on the next pass.
  b.posts->refuse.clear();
  b.posts->drop.clear();
  b.posts->applied.clear();
  b.now = kStart + 1min;
  const SyncReport again = b.engine.sync();
  EXPECT_NE(std::find(b.posts->applied.begin(), b.posts->applied.end(), "p2"),
            b.posts->applied.end());
  EXPECT_EQ(again.sent, 0);
  EXPECT_EQ(*fileValue("post:p1"), post("p1", "one"));
  EXPECT_EQ(b.posts->items.size(), 3u);
}

TEST_F(SyncEngineTest, OnlyOneDevicePublishesAScheduledPost) {
  a.posts->items["p1"] = SyncItem{post("p1", "x", "scheduled"), kStart};
  a.engine.sync();
  b.engine.sync();
  Post due;
  due.id = "p1";
  due.scheduledAt = kStart;
  a.now = b.now = kStart + 1min;
  EXPECT_TRUE(a.engine.mayPublish(due, true));
  EXPECT_FALSE(b.engine.mayPublish(due, true));
  const SyncClaim claim = fileNow().claims.at("p1");
  EXPECT_EQ(claim.by, "dA");
  EXPECT_TRUE(claim.publishing);
}

TEST_F(SyncEngineTest, ConflictCopiesAreMergedAndRemovedUnreadableOnesLeftAlone) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  // A cloud app kept another device's write beside the file.
  SyncDocument theirs;
  theirs.records.emplace("post:p2", SyncRecord::of(post("p2", "from C"), kStart, "dC"));
  BackupCipher cipher("pw", fastBackupKey);
  const auto sealed = sealSyncFile(cipher, theirs, "dC", kStart);
  folder.write("TOLVARA 2.tolvarasync", std::string(sealed.begin(), sealed.end()));
  folder.write("TOLVARA 3.tolvarasync", "not a sync file");

  a.now = kStart + 1min;
  a.engine.sync();
  EXPECT_EQ(a.posts->items.at("p2").value["text"], "from C");
  ASSERT_TRUE(fileValue("post:p1"));
  ASSERT_TRUE(fileValue("post:p2"));
  EXPECT_FALSE(std::filesystem::exists(folder / "TOLVARA 2.tolvarasync"));
  EXPECT_TRUE(std::filesystem::exists(folder / "TOLVARA 3.tolvarasync"));
  EXPECT_TRUE(std::any_of(a.logged.begin(), a.logged.end(), [](const std::string& line) {
    return line.starts_with("Not merging TOLVARA 3.tolvarasync: ");
  }));
}

// Over a late cloud every device meets the same conflict copy. One that holds nothing the file
// lacks is removed without a write. One that brings only a later "seen" of a device the file
// holds makes no write either: every device writes its own, and one that carried the others'
// too would clash with the next device doing the same, for as long as they run. That copy stays
// until the device's own write shows the "seen", so the device never finds its write gone; a
// copy that brings a device the file lacks is written.
TEST_F(SyncEngineTest, ConflictCopiesThatHoldNothingNewAreRemovedWithoutAWrite) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  b.engine.sync();
  const std::string copyName = "TOLVARA 2.tolvarasync";
  auto writesOf = [](Device& device) { return device.backend.expectedVersions.size(); };

  // Control: a copy with a post the file lacks is written and removed.
  SyncDocument withPost = fileNow();
  withPost.records.insert_or_assign("post:p2", SyncRecord::of(post("p2", "two"), kStart, "dC"));
  putConflictCopy(copyName, withPost);
  a.now = b.now = kStart + 1min;
  std::size_t before = writesOf(a);
  a.engine.sync();
  EXPECT_EQ(writesOf(a), before + 1);
  EXPECT_TRUE(fileValue("post:p2"));
  EXPECT_FALSE(std::filesystem::exists(folder / copyName));
  const Timestamp ownSeen = fileNow().devices.at("dA").seenAt;
  EXPECT_EQ(ownSeen, kStart + 1min) << "a write that carries a post takes a seen of its own";

  // A copy of the file as it is: nothing new.
  putConflictCopy(copyName, fileNow());
  a.now = b.now = kStart + 2min;
  before = writesOf(a);
  a.engine.sync();
  EXPECT_EQ(writesOf(a), before) << "a copy that holds nothing new was written";
  EXPECT_FALSE(std::filesystem::exists(folder / copyName));

  // A copy with only B's later "seen": no write, on either device, and the copy stays.
  SyncDocument seenLater = fileNow();
  seenLater.devices["dB"] = seenLater.devices.at("dB").seen(kStart + 3min);
  putConflictCopy(copyName, seenLater);
  a.now = b.now = kStart + 3min;
  before = writesOf(a);
  a.engine.sync();
  EXPECT_EQ(writesOf(a), before) << "a copy with only another device's seen was written";
  EXPECT_TRUE(std::filesystem::exists(folder / copyName));
  EXPECT_EQ(fileNow().devices.at("dA").seenAt, ownSeen);
  EXPECT_LT(a.savedState().seen.at("dB"), kStart + 3min) << "what only a copy showed counts";
  before = writesOf(b);
  b.engine.sync();
  EXPECT_EQ(writesOf(b), before) << "B wrote for its own seen before its refresh";
  // B's next write shows it; the copy goes, and A takes the file.
  b.now = a.now = kStart + 4min;
  b.posts->items["p3"] = SyncItem{post("p3", "three"), kStart + 4min};
  b.engine.sync();
  EXPECT_FALSE(std::filesystem::exists(folder / copyName));
  EXPECT_NO_THROW(a.engine.sync());
  EXPECT_TRUE(a.posts->items.contains("p3"));

  // A copy that brings a device the file lacks: written once.
  SyncDocument withDevice = fileNow();
  withDevice.devices["dC"] = SyncDeviceInfo{"dC", "linux", "1.0", kStart + 5min};
  putConflictCopy(copyName, withDevice);
  a.now = b.now = kStart + 5min;
  before = writesOf(a);
  a.engine.sync();
  EXPECT_EQ(writesOf(a), before + 1);
  EXPECT_TRUE(fileNow().devices.contains("dC"));
  EXPECT_FALSE(std::filesystem::exists(folder / copyName));
  before = writesOf(b);
  b.engine.sync();
  EXPECT_EQ(writesOf(b), before) << "the second device to meet the copy wrote again";
}

// A cloud client that finds the file newer than A's write keeps the write beside it as a copy
// and takes the newer file; A merges the copy into its next write. Over a client that uploads
// late neither has left A yet, and the copy may be all the others ever get of A's write: taken
// away here it never goes up, and the others, missing A's "seen" and what it published, would
// take A for gone. So it stays whatever A's own files show, until a file B wrote shows A's write,
// or until no other device was seen for as long as a device counts as active and the folder
// delivers late (here, at once); a cloud later than that keeps it longer.
TEST_F(SyncEngineTest, AConflictCopyOfThisDevicesWriteStaysUntilAnotherDevicesFileShowsIt) {
  const std::string name(kSyncFileName);
  const std::string copyName = "TOLVARA (dA conflicted copy 1).tolvarasync";
  a.posts->items["p1"] = SyncItem{post("p1", "one", "scheduled"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  const std::string before = folder.read(name);

  // A publishes; B's upload, made on the file before, reached the server first.
  a.now = b.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "one", "published"), kStart + 1min};
  a.engine.sync();
  const std::string published = folder.read(name);
  folder.write(name, before);
  b.posts->items["p2"] = SyncItem{post("p2", "two"), kStart + 1min};
  b.engine.sync();
  folder.write(copyName, published);

  // Control: A merges the copy into a write of its own.
  a.now = b.now = kStart + 2min;
  a.engine.sync();
  ASSERT_TRUE(fileValue("post:p1"));
  EXPECT_EQ(fileValue("post:p1")->value("status", ""), "published");
  EXPECT_TRUE(a.posts->items.contains("p2"));
  EXPECT_TRUE(std::filesystem::exists(folder / copyName))
      << "A took its copy away while only A's own write held it";
  a.now = b.now = kStart + 3min;
  const std::size_t writes = a.backend.expectedVersions.size();
  a.engine.sync();
  EXPECT_EQ(a.backend.expectedVersions.size(), writes) << "the copy kept made A write again";
  EXPECT_TRUE(std::filesystem::exists(folder / copyName))
      << "A took its copy away while only A's own file showed it";

  // B's write shows A's; here the copy was still on its way (B took it from the folder).
  a.now = b.now = kStart + 4min;
  b.posts->items["p3"] = SyncItem{post("p3", "three"), kStart + 4min};
  b.engine.sync();
  ASSERT_GE(fileNow().devices.at("dA").seenAt, kStart + 1min);
  folder.write(copyName, published);
  a.now = b.now = kStart + 5min;
  a.engine.sync();
  EXPECT_FALSE(std::filesystem::exists(folder / copyName))
      << "A kept its copy after B's file showed A's write";

  // With nobody else seen for half an hour, nobody is left to miss it.
  a.now = b.now = kStart + 6min;
  a.posts->items["p4"] = SyncItem{post("p4", "four"), kStart + 6min};
  a.engine.sync();
  folder.write(copyName, published);
  a.now = kStart + 7min;
  a.engine.sync();
  ASSERT_TRUE(std::filesystem::exists(folder / copyName));
  a.backend.delay = 20min;
  a.now = kStart + 4min + kSyncActiveWindow + 1min;
  a.engine.sync();
  EXPECT_TRUE(std::filesystem::exists(folder / copyName))
      << "A took its copy away while B's last write could still be on its way";
  a.backend.delay = 0min;
  a.engine.sync();
  EXPECT_FALSE(std::filesystem::exists(folder / copyName))
      << "A kept its copy with no other device seen for half an hour";
}

// A copy kept beside the file is merged on every pass. What the pass then drops of it (a lease
// run out, the claim on a post no longer scheduled) is no news for the file: judged against the
// file with the copy folded in, it made every pass write, for as long as the copy stayed. A live
// lease the file lacks is news, and written.
TEST_F(SyncEngineTest, WhatAPassDropsOfAKeptCopyMakesNoWrite) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  const std::string copyName = "TOLVARA (dA conflicted copy 1).tolvarasync";
  auto putOwnCopy = [&](const SyncDocument& document) {
    BackupCipher cipher("pw", fastBackupKey);
    const auto sealed = sealSyncFile(cipher, document, "dA", kStart);
    folder.write(copyName, std::string(sealed.begin(), sealed.end()));
  };
  auto writesOf = [](Device& device) { return device.backend.expectedVersions.size(); };

  // Control: a live lease of another device that the file lacks.
  SyncDocument live = fileNow();
  live.leases["acct"] = SyncLease{"dC", kStart + 10min};
  putOwnCopy(live);
  a.now = b.now = kStart + 1min;
  std::size_t before = writesOf(a);
  a.engine.sync();
  EXPECT_EQ(writesOf(a), before + 1) << "a live lease only the copy held was not written";
  EXPECT_TRUE(fileNow().leases.contains("acct"));

  SyncDocument stale = fileNow();
  stale.leases.clear();
  stale.leases["other"] = SyncLease{"dB", kStart};
  stale.claims["gone"] = SyncClaim{"dB", kStart, true};
  putOwnCopy(stale);
  for (int minute = 2; minute <= 4; ++minute) {
    a.now = b.now = kStart + std::chrono::minutes(minute);
    before = writesOf(a);
    a.engine.sync();
    EXPECT_EQ(writesOf(a), before) << "minute " << minute << ": a pass wrote what it dropped";
    before = writesOf(b);
    b.engine.sync();
    EXPECT_EQ(writesOf(b), before) << "minute " << minute << ": a pass wrote what it dropped";
  }
  EXPECT_FALSE(fileNow().leases.contains("other"));
  EXPECT_FALSE(fileNow().claims.contains("gone"));
}

// A cloud that makes conflict copies on its server keeps the file B uploaded first and sets A's
// clashing write aside; A's client then brings A the kept file, which shows A as of its write
// before, and the copy only later. The kept file has moved on (it shows B newer than A saw), so
// A takes it with its own write folded back in, as the copy will bring it: nothing is refused,
// A's edit stays and reaches B, and the copy, once it arrives, holds nothing new. A file that
// shows only A older, the others as A saw them, is still an older file and refused.
TEST_F(SyncEngineTest, AWriteTheCloudSetAsideOnItsServerIsFoldedBackAndTheKeptFileTaken) {
  const std::string name(kSyncFileName);
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  ASSERT_EQ(a.savedState().seen.count("dB"), 1u);
  const std::string before = folder.read(name);

  a.now = b.now = kStart + 1min;
  a.posts->items["p1"] = SyncItem{post("p1", "edited on A"), kStart + 1min};
  a.engine.sync();
  const std::string setAside = folder.read(name);
  ASSERT_EQ(fileNow().devices.at("dA").seenAt, kStart + 1min);
  // The server had B's upload, made on the file before A's write, and kept it.
  folder.write(name, before);
  b.posts->items["p2"] = SyncItem{post("p2", "from B"), kStart + 1min};
  b.engine.sync();
  ASSERT_LT(fileNow().devices.at("dA").seenAt, kStart + 1min);

  a.now = b.now = kStart + 2min;
  EXPECT_NO_THROW(a.engine.sync()) << "the file kept over A's write was refused";
  EXPECT_TRUE(a.posts->items.contains("p2")) << "B's post did not reach A";
  EXPECT_EQ(a.posts->items.at("p1").value["text"], "edited on A") << "A's edit went back";
  ASSERT_TRUE(fileValue("post:p1"));
  EXPECT_EQ(fileValue("post:p1")->value("text", ""), "edited on A");
  EXPECT_GT(fileNow().devices.at("dA").seenAt, kStart + 1min);
  b.engine.sync();
  EXPECT_EQ(b.posts->items.at("p1").value["text"], "edited on A") << "A's edit never reached B";

  // The copy arrives: nothing in it is new, so it makes no write. Being A's own, it stays until
  // a file B wrote shows A's write, and then goes.
  const std::string copyName = "TOLVARA (server conflict).tolvarasync";
  folder.write(copyName, setAside);
  a.now = b.now = kStart + 3min;
  const std::size_t writes = a.backend.expectedVersions.size();
  a.engine.sync();
  EXPECT_EQ(a.backend.expectedVersions.size(), writes) << "a copy holding nothing new was written";
  b.posts->items["p3"] = SyncItem{post("p3", "from B again"), kStart + 3min};
  b.engine.sync();
  folder.write(copyName, setAside);
  a.engine.sync();
  EXPECT_EQ(a.backend.expectedVersions.size(), writes) << "a copy holding nothing new was written";
  EXPECT_FALSE(std::filesystem::exists(folder / copyName));

  // A rollback to before A's next write, with B as A saw it: an older file, refused.
  const std::string settled = folder.read(name);
  a.now = b.now = kStart + 4min;
  a.posts->items["p1"] = SyncItem{post("p1", "edited again on A"), kStart + 4min};
  a.engine.sync();
  folder.write(name, settled);
  a.now = b.now = kStart + 5min;
  EXPECT_THROW(a.engine.sync(), SyncFileBehind);
  EXPECT_EQ(a.posts->items.at("p1").value["text"], "edited again on A");
}

// Two devices change one agreed post from the same version: one edits it, the other deletes it
// later. A's write of its change is lost when the cloud puts the file back to the version before
// it; A refuses that older file until B writes over it, never having seen A's change, and A then
// takes the file with its own write folded back in. An edit outlives a deletion that never saw
// it, whichever was later; a deletion made after the edit reached it still holds.
struct EditAgainstDeletion {
  const char* name;
  // A deletes and B edits; else A edits and B deletes.
  bool deletedHere;
  // B's edit reached A before A deleted the post.
  bool deletionSawEdit;
  bool editKept;
};

void PrintTo(const EditAgainstDeletion& change, std::ostream* out) {
  *out << change.name;
}

class SyncEngineLostWriteTest : public SyncEngineTest,
                                public ::testing::WithParamInterface<EditAgainstDeletion> {};

TEST_P(SyncEngineLostWriteTest, AnEditOutlivesADeletionThatNeverSawItWhenTheFileGoesBack) {
  const EditAgainstDeletion& change = GetParam();
  const std::string name(kSyncFileName);
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  if (change.deletionSawEdit) {
    a.now = b.now = kStart + 30s;
    b.posts->items["p1"] = SyncItem{post("p1", "edited on B"), b.now};
    b.engine.sync();
    a.engine.sync();
    ASSERT_EQ(a.posts->items.at("p1").value["text"], "edited on B");
  }
  const std::string before = folder.read(name);

  a.now = b.now = kStart + 1min;
  if (change.deletedHere) {
    if (!change.deletionSawEdit) {
      b.posts->items["p1"] = SyncItem{post("p1", "edited on B"), b.now};
    }
    a.now = kStart + 2min;
    a.posts->items.erase("p1");
  } else {
    a.posts->items["p1"] = SyncItem{post("p1", "edited on A"), a.now};
  }
  a.engine.sync();
  folder.write(name, before);
  a.now = kStart + 3min;
  EXPECT_THROW(a.engine.sync(), SyncFileBehind) << "the file from before A's write was taken";

  b.now = kStart + 4min;
  if (!change.deletedHere) {
    b.posts->items.erase("p1");
  } else if (change.deletionSawEdit) {
    b.posts->items["p2"] = SyncItem{post("p2", "from B"), b.now};
  }
  b.engine.sync();
  a.now = b.now = kStart + 5min;
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();

  const char* edit = change.deletedHere ? "edited on B" : "edited on A";
  if (change.editKept) {
    ASSERT_TRUE(a.posts->items.contains("p1")) << "A lost the edit";
    ASSERT_TRUE(b.posts->items.contains("p1")) << "B lost the edit";
    EXPECT_EQ(a.posts->items.at("p1").value["text"], edit);
    EXPECT_EQ(b.posts->items.at("p1").value["text"], edit);
    ASSERT_TRUE(fileValue("post:p1")) << "the file lost the edit";
    EXPECT_EQ(fileValue("post:p1")->value("text", ""), edit);
  } else {
    EXPECT_FALSE(a.posts->items.contains("p1")) << "the deleted post came back";
    EXPECT_FALSE(b.posts->items.contains("p1")) << "the deleted post came back";
    ASSERT_TRUE(fileNow().records.contains("post:p1"));
    EXPECT_TRUE(fileNow().records.at("post:p1").deleted());
  }
}

INSTANTIATE_TEST_SUITE_P(
    SyncEngine, SyncEngineLostWriteTest,
    ::testing::Values(
        EditAgainstDeletion{"ADeletionThatHadTheEditHolds", true, true, false},
        EditAgainstDeletion{"AnEditElsewhereOutlivesADeletionHere", true, false, true},
        EditAgainstDeletion{"AnEditHereOutlivesADeletionElsewhere", false, false, true}),
    [](const ::testing::TestParamInfo<EditAgainstDeletion>& info) { return info.param.name; });

TEST_F(SyncEngineTest, PreviewOfJoiningAnEmptyFolderSendsEverythingAndWritesNothing) {
  a.posts->items["p1"] = SyncItem{post("p1", "one"), kStart};
  const SyncPreview preview = a.engine.preview();
  EXPECT_TRUE(preview.received.empty());
  EXPECT_EQ(preview.sentKeys, (std::set<std::string>{"post:p1"}));
  EXPECT_EQ(preview.sent.at("post:p1"), post("p1", "one"));
  EXPECT_FALSE(preview.overwritten.at("post:p1")) << "the file had nothing to overwrite";
  EXPECT_EQ(preview.sentOf("post"), 1);
  EXPECT_FALSE(FolderSyncBackend(folder.path()).read());
  EXPECT_FALSE(a.state.read());
  EXPECT_TRUE(a.backend.expectedVersions.empty());
}

TEST_F(SyncEngineTest, PreviewShowsWhatJoiningAFileWouldReceiveAndSend) {
  a.posts->items["p1"] = SyncItem{post("p1", "one by A"), kStart - 2h};
  a.posts->items["p2"] = SyncItem{post("p2", "two by A"), kStart - 2h};
  a.engine.sync();
  const auto fileBefore = FolderSyncBackend(folder.path()).read();

  b.state.write(Json{{"preferLocal", true}});
  b.posts->items["p1"] = SyncItem{post("p1", "one by B"), kStart - 1h};
  b.posts->items["p3"] = SyncItem{post("p3", "three by B"), kStart - 1h};
  const auto itemsBefore = b.posts->items;
  const SyncPreview first = b.engine.preview();
  EXPECT_EQ(first.seed, SyncSeed::thisDevice);
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received.at("post:p2"), post("p2", "two by A"));
  EXPECT_FALSE(first.replaced.at("post:p2"));
  EXPECT_EQ(first.sent.at("post:p1"), post("p1", "one by B"));
  EXPECT_EQ(first.overwritten.at("post:p1"), post("p1", "one by A"));
  EXPECT_FALSE(first.overwritten.at("post:p3"));
  EXPECT_EQ(first.devices, (std::vector<std::string>{"dA"}));

  // Nothing moved: the file, this device's items and its state are as they were.
  EXPECT_EQ(FolderSyncBackend(folder.path()).read()->bytes, fileBefore->bytes);
  EXPECT_EQ(b.posts->items.size(), itemsBefore.size());
  EXPECT_EQ(b.posts->items.at("p1").value, post("p1", "one by B"));
  EXPECT_EQ(b.state.read(), (Json{{"preferLocal", true}}));
  const SyncPreview second = b.engine.preview();
  EXPECT_EQ(second.received, first.received);
  EXPECT_EQ(second.sent, first.sent);
}

// The same Mastodon account connected on two devices before they synced, under ids each device
// made itself.
constexpr const char* kMadeHere = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kMadeThere = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

Json account(const std::string& id) {
  return Json{{"id", id},
              {"platformId", "mastodon"},
              {"handle", "ann"},
              {"config", {{"domain", "example.social"}, {"remoteAccountId", "109"}}}};
}

TEST_F(SyncEngineTest, DuplicateAccountsBecomeOneOnBothDevices) {
  a.accounts->items[kMadeThere] = SyncItem{account(kMadeThere), std::nullopt};
  a.engine.sync();
  b.accounts->items[kMadeHere] = SyncItem{account(kMadeHere), std::nullopt};
  b.now = a.now = kStart + 1min;
  b.engine.sync();
  a.engine.sync();
  b.engine.sync();
  for (Device* device : {&a, &b}) {
    ASSERT_EQ(device->accounts->items.size(), 1u);
  }
  EXPECT_EQ(a.accounts->items.begin()->first, b.accounts->items.begin()->first);
  EXPECT_EQ(a.accounts->items.begin()->first, kMadeThere);
  EXPECT_EQ(b.accounts->deleted, (std::vector<std::string>{kMadeHere}));
  EXPECT_NE(std::find(b.logged.begin(), b.logged.end(),
                      std::string("Account ") + kMadeHere + " is " + kMadeThere +
                          " in the sync file: merged into one"),
            b.logged.end());
  EXPECT_EQ(b.savedState().aliases.at(kMadeHere).into, kMadeThere);
}

TEST_F(SyncEngineTest, FailedPutOfTheSurvivingAccountKeepsTheDuplicateUntilItLands) {
  a.accounts->items[kMadeThere] = SyncItem{account(kMadeThere), std::nullopt};
  a.engine.sync();
  b.accounts->items[kMadeHere] = SyncItem{account(kMadeHere), std::nullopt};
  b.accounts->refuse = {kMadeThere};
  b.engine.sync();
  EXPECT_TRUE(b.accounts->deleted.empty()) << "the only copy of the account here must stay";
  EXPECT_TRUE(b.accounts->items.contains(kMadeHere));
  EXPECT_FALSE(b.savedState().base.contains(std::string("account:") + kMadeThere));

  b.accounts->refuse.clear();
  b.now = kStart + 1min;
  b.engine.sync();
  ASSERT_EQ(b.accounts->items.size(), 1u);
  EXPECT_TRUE(b.accounts->items.contains(kMadeThere));
  EXPECT_EQ(b.accounts->deleted, (std::vector<std::string>{kMadeHere}));
}

// B merges its own connection into the file's and dies before writing: the merged account it
// stored is no edit of its own, so A's later deletion of that account holds after B's restart,
// and B's later edit of its own connection is not given up for the merged copy.
TEST_F(SyncEngineTest, AMergedAccountStoredByADeadPassDoesNotOutliveADeletion) {
  b.engine.sync();
  // Both connect the account; B's connection is the newer one, so the merge keeps its value
  // under A's id, and B never held A's account before.
  Json there = account(kMadeHere);
  there["createdAt"] = formatTimestamp(kStart - 2h);
  a.accounts->items[kMadeHere] = SyncItem{there, std::nullopt};
  a.now = kStart + 1min;
  a.engine.sync();
  b.now = kStart + 2min;
  Json here = account(kMadeThere);
  here["createdAt"] = formatTimestamp(kStart);
  b.accounts->items[kMadeThere] = SyncItem{here, std::nullopt};
  b.backend.beforeWrite = [] { throw DeviceCrash{}; };
  EXPECT_THROW(b.engine.sync(), DeviceCrash);
  ASSERT_TRUE(b.accounts->items.contains(kMadeHere));
  ASSERT_EQ(b.accounts->items.at(kMadeHere).value.at("createdAt"), here.at("createdAt"));

  a.now = kStart + 3min;
  a.accounts->items.erase(kMadeHere);
  a.engine.sync();
  here["displayName"] = "edited after the crash";
  b.accounts->items[kMadeThere] = SyncItem{here, std::nullopt};

  SyncEngineOptions options;
  b.now = kStart + 4min;
  options.clock = [&] { return b.now; };
  SyncEngine restarted(b.backend, b.cipher, SyncDeviceInfo{"dB", "linux", "1.0", {}}, "dB",
                       {b.accounts, b.keys, b.posts}, b.state, options);
  restarted.sync();
  EXPECT_TRUE(fileNow().records.at(std::string("account:") + kMadeHere).deleted());
  EXPECT_FALSE(b.accounts->items.contains(kMadeHere));
  const Json* kept = fileValue(std::string("account:") + kMadeThere);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value("displayName", ""), "edited after the crash");
  restarted.dispose();
}

// B merges its own connection into the file's account and dies after storing the merged
// account, before it removed its own copy: while storing, before its write or after it. After
// the restart B holds the account once, so removing it removes the account: it goes from the
// file and from A, and B's own copy comes back nowhere.
enum class MergeDies { whileStoring, beforeTheWrite, afterTheWrite };

struct DyingMerge {
  const char* name;
  MergeDies diesAt;
};

void PrintTo(const DyingMerge& merge, std::ostream* out) {
  *out << merge.name;
}

class SyncEngineDyingMergeTest : public SyncEngineTest,
                                 public ::testing::WithParamInterface<DyingMerge> {
 protected:
  // B's pass merges and dies as the case says; B then starts again.
  std::unique_ptr<SyncEngine> mergeDiesAndRestarts() {
    b.engine.sync();
    Json there = account(kMadeHere);
    there["createdAt"] = formatTimestamp(kStart - 2h);
    a.accounts->items[kMadeHere] = SyncItem{there, std::nullopt};
    // Received after the account, so that a death while storing it leaves the account stored.
    a.posts->items["p1"] = SyncItem{post("p1", "from A"), kStart};
    a.now = kStart + 1min;
    a.engine.sync();

    // B's connection is the newer one: the merge keeps its value under A's id.
    b.now = kStart + 2min;
    b.accounts->items[kMadeThere] = SyncItem{here, std::nullopt};
    auto die = [] { throw DeviceCrash{}; };
    switch (GetParam().diesAt) {
      case MergeDies::whileStoring:
        b.posts->crashOn = {"p1"};
        break;
      case MergeDies::beforeTheWrite:
        b.backend.beforeWrite = die;
        break;
      case MergeDies::afterTheWrite:
        b.backend.afterWrite = die;
        break;
    }
    EXPECT_THROW(b.engine.sync(), DeviceCrash);
    EXPECT_TRUE(b.accounts->items.contains(kMadeHere));
    EXPECT_TRUE(b.accounts->items.contains(kMadeThere)) << "the pass died before removing it";
    b.posts->crashOn.clear();

    SyncEngineOptions options;
    b.now = kStart + 3min;
    options.clock = [this] { return b.now; };
    return std::make_unique<SyncEngine>(
        b.backend, b.cipher, SyncDeviceInfo{"dB", "linux", "1.0", {}}, "dB",
        std::vector<std::shared_ptr<SyncSource>>{b.accounts, b.keys, b.posts}, b.state, options);
  }

  Json here = [] {
    Json value = account(kMadeThere);
    value["createdAt"] = formatTimestamp(kStart);
    return value;
  }();
};

TEST_P(SyncEngineDyingMergeTest, TheMergedAccountIsHeldOnceAfterARestartAndItsRemovalHolds) {
  auto restarted = mergeDiesAndRestarts();
  ASSERT_EQ(b.accounts->items.size(), 1u) << "the same account twice after the restart";
  EXPECT_EQ(b.accounts->items.at(kMadeHere).value.at("createdAt"), here.at("createdAt"));

  b.accounts->items.erase(kMadeHere);
  restarted->sync();
  a.now = kStart + 4min;
  a.engine.sync();
  restarted->sync();
  EXPECT_TRUE(b.accounts->items.empty()) << "the removed account came back";
  EXPECT_TRUE(a.accounts->items.empty()) << "the removed account is still on A";
  const SyncDocument file = fileNow();
  ASSERT_TRUE(file.records.contains(std::string("account:") + kMadeHere));
  EXPECT_TRUE(file.records.at(std::string("account:") + kMadeHere).deleted());
  auto own = file.records.find(std::string("account:") + kMadeThere);
  EXPECT_TRUE(own == file.records.end() || own->second.deleted());
  restarted->dispose();
}

// Left alone after the restart, the merge B's dead pass made reaches the file and A.
TEST_P(SyncEngineDyingMergeTest, TheMergeOfADeadPassReachesTheFileAfterARestart) {
  auto restarted = mergeDiesAndRestarts();
  restarted->sync();
  a.now = kStart + 4min;
  a.engine.sync();
  for (Device* device : {&a, &b}) {
    ASSERT_EQ(device->accounts->items.size(), 1u);
    EXPECT_EQ(device->accounts->items.begin()->second.value.at("createdAt"), here.at("createdAt"))
        << "the newer connection the merge kept was lost";
  }
  EXPECT_TRUE(b.posts->items.contains("p1"));
  const Json* kept = fileValue(std::string("account:") + kMadeHere);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->at("createdAt"), here.at("createdAt"));
  restarted->dispose();
}

INSTANTIATE_TEST_SUITE_P(Crashes, SyncEngineDyingMergeTest,
                         ::testing::Values(DyingMerge{"WhileStoring", MergeDies::whileStoring},
                                           DyingMerge{"BeforeTheWrite", MergeDies::beforeTheWrite},
                                           DyingMerge{"AfterTheWrite", MergeDies::afterTheWrite}),
                         [](const ::testing::TestParamInfo<DyingMerge>& info) {
                           return std::string(info.param.name);
                         });

// B renewed the keys of its own connection; a pass merges that connection into the file's
// account, takes the survivor's keys from the file and dies while storing them. After the
// restart the merge is not finished by removing B's connection and its renewed keys, which
// would leave the account here without any: B keeps them until a pass completes the merge.
TEST_F(SyncEngineTest, KeysRenewedHereOutliveAMergeThatDiedBeforeTheSurvivorsKeysLanded) {
  b.engine.sync();
  a.accounts->items[kMadeThere] = SyncItem{account(kMadeThere), std::nullopt};
  a.keys->items[kMadeThere] = SyncItem{Json{{"token", "from A"}}, std::nullopt};
  a.now = kStart + 1min;
  a.engine.sync();

  b.now = kStart + 2min;
  b.accounts->items[kMadeHere] = SyncItem{account(kMadeHere), std::nullopt};
  b.keys->items[kMadeHere] = SyncItem{Json{{"token", "renewed on B"}}, std::nullopt};
  b.keys->crashOn = {kMadeThere};
  EXPECT_THROW(b.engine.sync(), DeviceCrash);
  ASSERT_TRUE(b.accounts->items.contains(kMadeThere)) << "the survivor is stored before its keys";
  ASSERT_FALSE(b.keys->items.contains(kMadeThere)) << "the pass did not die storing the keys";
  b.keys->crashOn.clear();

  SyncEngineOptions options;
  b.now = kStart + 3min;
  options.clock = [&] { return b.now; };
  SyncEngine restarted(b.backend, b.cipher, SyncDeviceInfo{"dB", "linux", "1.0", {}}, "dB",
                       {b.accounts, b.keys, b.posts}, b.state, options);
  ASSERT_TRUE(b.keys->items.contains(kMadeHere)) << "the renewed keys were removed at the restart";
  EXPECT_EQ(b.keys->items.at(kMadeHere).value, (Json{{"token", "renewed on B"}}));

  restarted.sync();
  ASSERT_EQ(b.accounts->items.size(), 1u) << "the merge was not completed by the next pass";
  EXPECT_TRUE(b.keys->items.contains(b.accounts->items.begin()->first))
      << "the account is left without keys here";
  restarted.dispose();
}

// Over a cloud that delivers late a claim waits to settle; a restart does not start the wait
// again, so the post still goes out on time.
TEST_F(SyncEngineTest, AClaimThatSettledBeforeARestartIsActedOnAtOnceAfterIt) {
  a.backend.delay = b.backend.delay = 5min;
  b.engine.sync();
  a.posts->items["p1"] = SyncItem{post("p1", "x", "scheduled"), kStart};
  a.now = kStart + 1min;
  a.engine.sync();
  ASSERT_EQ(fileNow().claims.at("p1").by, "dA");
  EXPECT_EQ(a.savedState().claimsShown.at("p1").since, kStart + 1min);

  SyncEngineOptions options;
  a.now = kStart + 12min;
  options.clock = [&] { return a.now; };
  SyncEngine restarted(a.backend, a.cipher, SyncDeviceInfo{"dA", "linux", "1.0", {}}, "dA",
                       {a.posts}, a.state, options);
  Post due;
  due.id = "p1";
  due.scheduledAt = kStart + 12min;
  EXPECT_TRUE(restarted.mayPublish(due, true));
  restarted.dispose();
}

TEST_F(SyncEngineTest, AfterARestartWithoutTheFileClaimsAreJudgedFromTheSavedState) {
  a.posts->items["p1"] = SyncItem{post("p1", "x", "scheduled"), kStart};
  a.posts->items["p2"] = SyncItem{post("p2", "x", "scheduled"), kStart};
  a.engine.sync();
  b.posts->items["p3"] = SyncItem{post("p3", "y", "scheduled"), kStart};
  b.engine.sync();
  ASSERT_EQ(b.savedState().claims.at("p1"), "dA");
  ASSERT_EQ(b.savedState().claims.at("p3"), "dB");

  // The same device started again, its folder out of reach and nothing cached.
  WatchedBackend offline(folder.path());
  offline.unreachable = true;
  Timestamp now = kStart + 1min;
  SyncEngineOptions options;
  options.clock = [&] { return now; };
  SyncEngine restarted(offline, b.cipher, SyncDeviceInfo{"dB", "linux", "1.0", {}}, "dB", {b.posts},
                       b.state, options);
  auto due = [](const std::string& id) {
    Post p;
    p.id = id;
    p.scheduledAt = kStart;
    return p;
  };
  EXPECT_FALSE(restarted.mayPublish(due("p1"), true)) << "dA was seen a minute ago";
  // dA looks gone from here, but only because the storage is out of reach for this device:
  // it may be publishing p1 right now.
  now = kStart + 31min;
  EXPECT_EQ(restarted.answer(due("p1"), true), (SyncPublishAnswer{false, true}));
  EXPECT_FALSE(restarted.mayPublish(due("p2"), true));
  // Held here, but shared: were this device to leave before the file came back, dA would take
  // it over once this device looked gone and publish it again.
  EXPECT_EQ(restarted.answer(due("p3"), true), (SyncPublishAnswer{false, true}));
  EXPECT_TRUE(restarted.mayPublish(due("p9"), true)) << "nobody holds a post the file never had";
}

TEST_F(SyncEngineTest, WithoutTheFileASharedPostWaitsForTheFile) {
  a.posts->items["p1"] = SyncItem{post("p1", "x", "scheduled"), kStart};
  a.engine.sync();
  b.posts->items["p2"] = SyncItem{post("p2", "y", "scheduled"), kStart};
  b.engine.sync();
  a.engine.sync();
  a.backend.unreachable = b.backend.unreachable = true;
  a.now = b.now = kStart + 3h;
  auto due = [](const std::string& id) {
    Post p;
    p.id = id;
    p.scheduledAt = kStart;
    return p;
  };
  // Both devices are cut off for hours: neither publishes a post the other may take over.
  for (Device* device : {&a, &b}) {
    for (const char* id : {"p1", "p2"}) {
      EXPECT_EQ(device->engine.answer(due(id), true), (SyncPublishAnswer{false, true})) << id;
    }
  }
  // Once the file is back, each holder publishes its own.
  a.backend.unreachable = b.backend.unreachable = false;
  EXPECT_TRUE(a.engine.mayPublish(due("p1"), true));
  EXPECT_TRUE(b.engine.mayPublish(due("p2"), true));
}

// Each device publishes its due scheduled posts that mayPublish lets through, as the
// scheduler does, and counts every publication.
void publishDue(Device& device, std::map<std::string, int>& published, bool syncs) {
  for (auto& [id, item] : device.posts->items) {
    if (item.value.at("status") != "scheduled") continue;
    Post due;
    due.id = id;
    due.scheduledAt = kStart + std::chrono::minutes(item.value.at("minute").get<int>());
    if (*due.scheduledAt > device.now || !device.engine.mayPublish(due, true)) continue;
    ++published[id];
    item = SyncItem{Json(item.value), device.now};
    item.value["status"] = "published";
  }
  if (!syncs) return;
  try {
    device.engine.sync();
  } catch (const SyncBackendException&) {
  }
}

Json scheduledPost(const char* id, int minute) {
  Json value = post(id, id, "scheduled");
  value["minute"] = minute;
  return value;
}

TEST_F(SyncEngineTest, ADeviceThatLeavesLetsEveryScheduledPostGoOutOnce) {
  const struct {
    const char* why;
    bool fileReachable;
  } cases[] = {{"the file takes the hand-over", true}, {"the storage is down", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    // Claimed by the device that scheduled them: two each, due over the next hour.
    one.posts->items["a1"] = SyncItem{scheduledPost("a1", 10), kStart};
    one.posts->items["a2"] = SyncItem{scheduledPost("a2", 50), kStart};
    one.engine.sync();
    two.posts->items["b1"] = SyncItem{scheduledPost("b1", 20), kStart};
    two.posts->items["b2"] = SyncItem{scheduledPost("b2", 40), kStart};
    two.engine.sync();
    one.engine.sync();
    ASSERT_EQ(two.savedState().claims.at("a1"), "dA");
    ASSERT_EQ(two.savedState().claims.at("b1"), "dB");

    two.now = one.now = kStart + 1min;
    two.backend.unreachable = !c.fileReachable;
    const SyncLeaving left = two.engine.leave();
    EXPECT_EQ(left.handedOver, c.fileReachable);
    EXPECT_EQ(left.unschedule, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    for (const std::string& id : left.unschedule) {
      two.posts->items.at(id).value["status"] = "draft";
    }
    if (c.fileReachable) {
      EXPECT_EQ(fileNow(shared.path()).claims.at("b1").by, "dA");
    }
    two.backend.unreachable = false;

    std::map<std::string, int> published;
    for (int minute = 1; minute <= 150; ++minute) {
      one.now = two.now = kStart + std::chrono::minutes(minute);
      publishDue(one, published, minute % 5 == 0);
      publishDue(two, published, false);
    }
    EXPECT_EQ(published, (std::map<std::string, int>{{"a1", 1}, {"a2", 1}, {"b1", 1}, {"b2", 1}}));
    for (const auto& [id, item] : two.posts->items) EXPECT_EQ(item.value.at("status"), "draft");
  }
}

// The file is deleted (by anyone with write access, or lost by a cloud client) while a shared
// post is due and the device that holds it is away. The device that makes the file anew
// carries the group into it, so the post stays with its holder until the take-over rule hands
// it on: published once, by the holder when it comes back, else by the other once the holder
// has been unseen and the post overdue for the whole window.
TEST_F(SyncEngineTest, AFileMadeAnewAfterADeletionKeepsEveryClaimWithItsHolder) {
  const struct {
    const char* why;
    std::optional<int> holderBackAt;
    const char* publisher;
    int earliest;
    int latest;
  } cases[] = {{"the holder comes back when the post is due", 40, "dB", 40, 40},
               {"the holder stays away", std::nullopt, "dA", 71, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    two.posts->items["b1"] = SyncItem{scheduledPost("b1", 40), kStart};
    two.engine.sync();
    one.engine.sync();
    ASSERT_EQ(one.savedState().claims.at("b1"), "dB");

    std::map<std::string, int> byOne;
    std::map<std::string, int> byTwo;
    std::map<std::string, int> publishedAt;
    bool deleted = false;
    for (int minute = 1; minute <= 150; ++minute) {
      one.now = two.now = kStart + std::chrono::minutes(minute);
      if (minute == 20) {
        deleted = std::filesystem::remove(shared.path() / std::string(kSyncFileName));
      }
      const int before = byOne["b1"] + byTwo["b1"];
      publishDue(one, byOne, minute % 5 == 0);
      if (c.holderBackAt && minute >= *c.holderBackAt) publishDue(two, byTwo, true);
      if (byOne["b1"] + byTwo["b1"] > before) publishedAt["b1"] = minute;
    }
    ASSERT_TRUE(deleted) << "the file was never deleted";
    EXPECT_EQ(byOne["b1"] + byTwo["b1"], 1);
    EXPECT_EQ((std::string(c.publisher) == "dA" ? byOne : byTwo)["b1"], 1)
        << "published by the wrong device";
    EXPECT_GE(publishedAt["b1"], c.earliest);
    EXPECT_LE(publishedAt["b1"], c.latest);
  }
}

// Over a late cloud a deletion reaches the devices at different times: A makes the file anew,
// B, which does not see A's yet, makes its own, and then once more when the deletion reaches its
// first new file too, so its generation is higher than A's. The cloud keeps A's. Both lineages
// come from the same file: they merge into one without the user, whichever id wins, and every
// post reaches both devices. Files of the lineages left behind, and an older file of the one
// kept, stay refused.
TEST_F(SyncEngineTest, FilesMadeAnewConcurrentlyAfterADeletionConvergeOnOne) {
  const std::string name(kSyncFileName);
  const std::filesystem::path path = folder.path() / name;
  a.posts->items["p1"] = SyncItem{post("p1", "shared"), kStart};
  a.engine.sync();
  b.engine.sync();
  a.engine.sync();
  const std::string original = folder.read(name);

  std::filesystem::remove(path);
  a.now = b.now = kStart + 5min;
  a.posts->items["pa"] = SyncItem{post("pa", "from A"), kStart + 5min};
  a.engine.sync();
  const std::string fromA = folder.read(name);
  std::filesystem::remove(path);
  b.posts->items["pb"] = SyncItem{post("pb", "from B"), kStart + 5min};
  b.engine.sync();
  const std::string fromBFirst = folder.read(name);
  std::filesystem::remove(path);
  b.now = kStart + 6min;
  b.posts->items["pb2"] = SyncItem{post("pb2", "from B again"), kStart + 6min};
  b.engine.sync();
  const std::string fromB = folder.read(name);
  ASSERT_TRUE(fileNow().lineage);
  const SyncLineage lineageOfB = *fileNow().lineage;
  folder.write(name, fromA);
  const SyncLineage lineageOfA = *fileNow().lineage;
  ASSERT_GT(lineageOfB.generation, lineageOfA.generation);

  // The cloud keeps A's: both devices pass until nothing more is written.
  for (int minute = 7; minute <= 10; ++minute) {
    a.now = b.now = kStart + std::chrono::minutes(minute);
    for (Device* device : {&b, &a}) {
      SCOPED_TRACE(std::string(device == &a ? "A" : "B") + " at minute " + std::to_string(minute));
      EXPECT_NO_THROW(device->engine.sync()) << "a pass was refused";
    }
  }
  const SyncLineage kept = *fileNow().lineage;
  EXPECT_TRUE(kept.id == lineageOfA.id || kept.id == lineageOfB.id);
  EXPECT_EQ(kept.id, std::min(lineageOfA.id, lineageOfB.id)) << "not the same on every device";
  for (Device* device : {&a, &b}) {
    ASSERT_TRUE(device->savedState().lineage);
    EXPECT_EQ(device->savedState().lineage->id, kept.id);
    for (const char* id : {"p1", "pa", "pb", "pb2"}) {
      EXPECT_TRUE(device->posts->items.contains(id)) << id << " is missing";
    }
  }
  const std::size_t writes = a.backend.expectedVersions.size() + b.backend.expectedVersions.size();
  a.now = b.now = kStart + 11min;
  a.engine.sync();
  b.engine.sync();
  EXPECT_EQ(a.backend.expectedVersions.size() + b.backend.expectedVersions.size(), writes)
      << "the devices still write to each other";

  // Files of the lineages left behind, and the kept lineage's own first file, are older ones.
  const std::string settled = folder.read(name);
  const std::pair<const char*, const std::string*> olderFiles[] = {
      {"the file before the deletion", &original},
      {"A's first new file", &fromA},
      {"B's first new file", &fromBFirst},
      {"B's second new file", &fromB}};
  for (const auto& [which, older] : olderFiles) {
    folder.write(name, *older);
    a.now = b.now += 1min;
    for (Device* device : {&a, &b}) {
      SCOPED_TRACE(std::string(device == &a ? "A" : "B") + " meets " + which);
      EXPECT_THROW(device->engine.sync(), SyncFileBehind);
    }
  }
  folder.write(name, settled);
  a.now = b.now += 1min;
  EXPECT_NO_THROW(a.engine.sync());
  EXPECT_NO_THROW(b.engine.sync());
}

// A device whose clock ran ahead wrote its "seen" (and its claim) in the future, then left for
// good. Its time counts from when it showed here, so its post is taken over as on time.
TEST_F(SyncEngineTest, ADepartedDeviceWhoseClockRanAheadIsTakenOverOnTime) {
  const struct {
    const char* why;
    std::chrono::minutes ahead;
  } cases[] = {{"clocks in step", 0min}, {"an hour ahead", 60min}, {"a day ahead", 24h}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    two.now = kStart + c.ahead;
    two.posts->items["b1"] = SyncItem{scheduledPost("b1", 10), kStart};
    two.engine.sync();
    one.engine.sync();
    ASSERT_EQ(one.savedState().claims.at("b1"), "dB");
    ASSERT_EQ(one.engine.devices().at("dB").seenAt, kStart + c.ahead);

    std::map<std::string, int> published;
    std::optional<int> at;
    for (int minute = 1; minute <= 150 && !at; ++minute) {
      one.now = kStart + std::chrono::minutes(minute);
      publishDue(one, published, minute % 5 == 0);
      if (published["b1"] > 0) at = minute;
    }
    ASSERT_TRUE(at) << "never published";
    EXPECT_GE(*at, 41);
    EXPECT_LE(*at, 45);
  }
}

// B holds the claim on its post due at minute 10 and keeps passing until minute 60 without
// publishing it; A asks every minute. Another device's "seen" is its own clock's time: a clock of
// B's behind A's, or of A's ahead of B's, made B look gone while it was there (a "seen" of B's
// 31 minutes behind looks no different from a write that took 31 minutes to come), and A took
// the post over. Placed on A's clock by when B's writes showed there, B counts as there until
// half an hour after its last write.
TEST_F(SyncEngineTest, ADeviceCountsAsThereWhileItsWritesKeepShowingWhateverTheClocks) {
  const struct {
    const char* why;
    std::chrono::minutes aAhead;
    std::chrono::minutes bAhead;
  } cases[] = {{"clocks in step", 0min, 0min},
               {"A's clock an hour ahead", 60min, 0min},
               {"A's clock a day ahead", 24h, 0min},
               {"B's clock 31 minutes behind", 0min, -31min},
               {"B's clock a day behind", 0min, -24h}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    auto at = [&](int minute) {
      one.now = kStart + std::chrono::minutes(minute) + c.aAhead;
      two.now = kStart + std::chrono::minutes(minute) + c.bAhead;
    };
    at(0);
    two.posts->items["b1"] = SyncItem{scheduledPost("b1", 10), two.now};
    two.engine.sync();
    one.engine.sync();
    ASSERT_EQ(one.savedState().claims.at("b1"), "dB");

    std::map<std::string, int> published;
    std::optional<int> takenAt;
    std::optional<Timestamp> lastSeen;
    for (int minute = 1; minute <= 150 && !takenAt; ++minute) {
      at(minute);
      if (minute <= 60 && minute % 5 == 0) two.engine.sync();
      publishDue(one, published, true);
      if (published["b1"] > 0) takenAt = minute;
    }
    // The minute of B's last write.
    const auto bLeft = (fileNow(shared.path()).devices.at("dB").seenAt - c.bAhead - kStart) / 1min;
    ASSERT_TRUE(takenAt) << "never taken over";
    EXPECT_GT(*takenAt, 60) << "taken over while B was there";
    EXPECT_GE(*takenAt, bLeft + 30);
    EXPECT_LE(*takenAt, bLeft + 32);
  }
}

// Three devices on one folder write in turn, each with an edit, B's clock off by the case's
// amount. What a device says of another's clock is a lower bound the file shows for sure: A
// learns B is behind from a write of B's that shows A's own earlier "seen", and B learns A is
// ahead from A's "seen" later than B's now. Clocks within what the claims bear say nothing, and
// a device whose one write is a day old, made before it met the others, is not a day behind.
TEST_F(SyncEngineTest, AClockBeyondWhatTheClaimsBearIsFoundWithItsWayAndSize) {
  const struct {
    const char* why;
    std::chrono::minutes bAhead;
    bool cWroteOnceADayAgo;
  } cases[] = {{"clocks in step", 0min, false},
               {"B's clock 20 minutes behind", -20min, false},
               {"B's clock 20 minutes ahead", 20min, false},
               {"C's only write is a day old", 0min, true},
               {"B's clock an hour behind", -60min, false},
               {"B's clock a day behind", -24h, false},
               {"B's clock a day ahead", 24h, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    Device three{shared.path(), "dC"};
    // Each write holds a post of its own, so that it changes the file.
    auto writeAt = [&](Device& device, int minute) {
      one.now = three.now = kStart + std::chrono::minutes(minute);
      two.now = one.now + c.bAhead;
      const std::string id = "p" + std::to_string(minute);
      device.posts->items[id] = SyncItem{post(id.c_str(), "written"), device.now};
      device.engine.sync();
    };
    if (c.cWroteOnceADayAgo) writeAt(three, -24 * 60);
    int minute = 0;
    for (Device* device : {&one, &two, &one, &three, &one, &two, &one, &three, &one}) {
      if (device != &three || !c.cWroteOnceADayAgo) writeAt(*device, minute);
      ++minute;
    }
    const bool beyond = std::chrono::abs(c.bAhead) > kSyncClockDisagreementBorne;
    // Every finding of every device is true: it names B's clock (from B: the others'), the way
    // it is off, and no more than it is off by.
    for (Device* device : {&one, &two, &three}) {
      for (const SyncClockDisagreement& found : device->engine.clockDisagreements()) {
        SCOPED_TRACE(found.deviceId + " as seen by " +
                     (device == &one   ? "A"
                      : device == &two ? "B"
                                       : "C"));
        EXPECT_TRUE(beyond) << "clocks within the bound reported";
        EXPECT_EQ(found.deviceId == "dB", device != &two);
        EXPECT_EQ(found.ahead, (device == &two) == (c.bAhead < 0min));
        EXPECT_LE(found.atLeast, std::chrono::abs(c.bAhead));
      }
    }
    const std::vector<SyncClockDisagreement> foundByA = one.engine.clockDisagreements();
    ASSERT_EQ(foundByA.size(), beyond ? 1u : 0u);
    if (!beyond) continue;
    EXPECT_EQ(foundByA[0].deviceId, "dB");
    EXPECT_EQ(foundByA[0].ahead, c.bAhead > 0min);
    EXPECT_GE(foundByA[0].atLeast, std::chrono::abs(c.bAhead) - 2min);
    // B finds A off the other way.
    const std::vector<SyncClockDisagreement> foundByB = two.engine.clockDisagreements();
    ASSERT_FALSE(foundByB.empty());
    EXPECT_EQ(foundByB[0].deviceId, "dA");
    EXPECT_EQ(foundByB[0].ahead, c.bAhead < 0min);
    EXPECT_GE(foundByB[0].atLeast, std::chrono::abs(c.bAhead) - 5min);
    // Said once, although every later pass finds it again.
    const auto said = std::count_if(one.logged.begin(), one.logged.end(), [](const auto& line) {
      return line.starts_with("The clock of “dB” is at least ");
    });
    EXPECT_EQ(said, 1);
  }
}

TEST_F(SyncEngineTest, AfterLeavingNothingReachesTheFile) {
  a.posts->items["p1"] = SyncItem{scheduledPost("p1", 0), kStart};
  a.engine.sync();
  b.engine.sync();
  const SyncLeaving left = a.engine.leave();
  EXPECT_EQ(left.unschedule, (std::vector<std::string>{"p1"}));
  const auto writes = a.backend.expectedVersions.size();
  Post due;
  due.id = "p1";
  due.scheduledAt = kStart;
  EXPECT_FALSE(a.engine.mayPublish(due, true));
  EXPECT_THROW(a.engine.sync(), SyncBackendException);
  EXPECT_EQ(a.backend.expectedVersions.size(), writes);
  EXPECT_TRUE(b.engine.mayPublish(due, true)) << "the claim went to the other device at once";
}

TEST_F(SyncEngineTest, ALoneDeviceThatLeavesKeepsItsScheduledPosts) {
  a.posts->items["p1"] = SyncItem{scheduledPost("p1", 0), kStart};
  a.engine.sync();
  EXPECT_TRUE(a.engine.leave().unschedule.empty()) << "no other device would publish it";
}

// After an outage every device looks gone to every other: a device takes another's claim only
// once it has watched the file for half an hour without seeing that device.
// The claims assume that a write shows on every device within five minutes; a cloud app that
// takes longer would let two devices that both saw no claim publish one post. A sees how late
// B's write came (made at minute 0, here at minute 12): its claim on a post due at minute 13
// waits twice that from when it showed, instead of twice the bound, and goes out at minute 24.
// A write that came sooner than the bound leaves the wait at the bound.
TEST_F(SyncEngineTest, AClaimWaitsForTheDelaysTheFolderShowsAndNeverLessThanTheBound) {
  const std::string name(kSyncFileName);
  const struct {
    const char* why;
    int late;
    int publishedAt;
  } cases[] = {{"B's write shows twelve minutes late", 12, 24},
               {"B's write shows three minutes late", 3, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder hereA;
    TempFolder hereB;
    Device one{hereA.path(), "dA"};
    Device two{hereB.path(), "dB"};
    one.backend.delay = two.backend.delay = std::chrono::minutes(5);
    one.posts->items["p1"] = SyncItem{scheduledPost("p1", 13), kStart};
    one.engine.sync();
    hereB.write(name, hereA.read(name));
    two.engine.sync();
    const std::string fromB = hereB.read(name);

    std::map<std::string, int> published;
    std::optional<int> at;
    for (int minute = 1; minute <= 40 && !at; ++minute) {
      one.now = kStart + std::chrono::minutes(minute);
      if (minute == c.late) hereA.write(name, fromB);
      publishDue(one, published, true);
      if (published["p1"] > 0) at = minute;
    }
    ASSERT_TRUE(at) << "never published";
    EXPECT_EQ(*at, c.publishedAt);
    EXPECT_EQ(published["p1"], 1);
  }
}

// B's first write, made before B met A, reaches A as a copy beside A's file; B then takes A's
// file, edits its post, and its write, showing A, reaches A two minutes later. A's own claim on a
// post due at minute 20 waits twice the delay A saw. How late B's first write came is judged on A's
// clock: with the clocks agreeing, a write that came twelve minutes late is twelve minutes late,
// and the claim waits for it although the write gave nothing to bound it by. With B's clock a day
// behind A's, the same write, come at once, looks a day late; B's later write shows how far behind
// B's clock is at least, and the first one counts for no more than it can have taken.
TEST_F(SyncEngineTest, AWriteFromBeforeTwoDevicesMetCountsOnlyAsLateAsTheirClocksAllow) {
  const std::string name(kSyncFileName);
  const std::string copy = "TOLVARA (dB conflicted copy).tolvarasync";
  const struct {
    const char* why;
    std::chrono::minutes bBehind;
    int firstContact;
    int publishedAt;
  } cases[] = {{"the clocks agree and B's write came at once", 0min, 3, 20},
               {"the clocks agree and B's write came 12 minutes late", 0min, 12, 24},
               {"B's clock is a day behind and its write came at once", 24h, 3, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder hereA;
    TempFolder hereB;
    Device one{hereA.path(), "dA"};
    Device two{hereB.path(), "dB"};
    one.backend.delay = two.backend.delay = 5min;
    auto at = [&](int minute) {
      one.now = kStart + std::chrono::minutes(minute);
      two.now = one.now - c.bBehind;
    };
    at(0);
    one.posts->items["p1"] = SyncItem{scheduledPost("p1", 20), one.now};
    one.engine.sync();
    two.posts->items["p2"] = SyncItem{post("p2", "from B"), two.now};
    two.engine.sync();
    ASSERT_FALSE(fileNow(hereB.path()).devices.contains("dA"));

    std::map<std::string, int> published;
    std::optional<int> publishedAt;
    for (int minute = 1; minute <= 40 && !publishedAt; ++minute) {
      at(minute);
      if (minute == c.firstContact) hereA.write(copy, hereB.read(name));
      if (minute == c.firstContact + 1) {
        hereB.write(name, hereA.read(name));
        two.posts->items["p2"] = SyncItem{post("p2", "edited on B"), two.now};
        two.engine.sync();
      }
      if (minute == c.firstContact + 2) hereA.write(name, hereB.read(name));
      publishDue(one, published, true);
      if (published["p1"] > 0) publishedAt = minute;
    }
    ASSERT_TRUE(one.posts->items.contains("p2")) << "B's write never reached A";
    ASSERT_TRUE(fileNow(hereA.path()).devices.contains("dB"));
    ASSERT_TRUE(publishedAt) << "never published";
    EXPECT_EQ(*publishedAt, c.publishedAt);
  }
}

TEST_F(SyncEngineTest, AfterAnOutageADeviceWatchesTheFileBeforeTakingAClaim) {
  const struct {
    const char* why;
    bool claimerReturns;
    bool takenAtTheEnd;
  } cases[] = {{"the claimer comes back and says it published", true, false},
               {"the claimer is gone for good", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder shared;
    Device one{shared.path(), "dA"};
    Device two{shared.path(), "dB"};
    one.posts->items["p1"] = SyncItem{scheduledPost("p1", 10), kStart};
    one.engine.sync();
    two.engine.sync();
    one.engine.sync();
    auto at = [&](int minute) { one.now = two.now = kStart + std::chrono::minutes(minute); };
    Post due;
    due.id = "p1";
    due.scheduledAt = kStart + 10min;

    one.backend.unreachable = two.backend.unreachable = true;
    at(10);
    ASSERT_FALSE(one.engine.mayPublish(due, true)) << "its own claim waits for the file";
    at(100);
    two.backend.unreachable = false;
    EXPECT_FALSE(two.engine.mayPublish(due, true)) << "dB has only just read the file again";
    one.backend.unreachable = !c.claimerReturns;
    for (int minute = 105; minute <= 130; minute += 5) {
      at(minute);
      if (c.claimerReturns && one.engine.mayPublish(due, true)) {
        one.posts->items["p1"].value["status"] = "published";
      }
      if (c.claimerReturns) one.engine.sync();
      two.engine.sync();
    }
    EXPECT_EQ(one.posts->items["p1"].value["status"], c.claimerReturns ? "published" : "scheduled");
    at(131);
    EXPECT_EQ(two.engine.mayPublish(due, true), c.takenAtTheEnd);
  }
}

// S3 and WebDAV learn that their writes are plain only from the storage's answers.
class LearningBackend : public WatchedBackend {
 public:
  using WatchedBackend::WatchedBackend;
  bool atomicWrites() const override { return atomic; }
  bool atomic = true;
};

TEST_F(SyncEngineTest, ARefusedRenewalAsksTheStorageAboutPlainWritesWhenItHappens) {
  b.engine.sync();
  LearningBackend learning(folder.path());
  Timestamp now = kStart + 1min;
  InMemorySecretStore keys;
  SyncEngineOptions options;
  options.secrets = &keys;
  options.clock = [&] { return now; };
  options.renewalWait = [](std::chrono::seconds) {};
  options.passSoon = [] {};
  SyncEngine engine(learning, a.cipher, SyncDeviceInfo{"dA", "linux", "1.0", {}}, "dA", {}, a.state,
                    options);
  engine.sync();
  learning.atomic = false;  // its first conditional write was refused since
  ConnectedAccount account;
  account.id = "acc";
  account.platformId = "x";
  account.displayName = "Ann on X";
  const SecretMap old{{"access_token", "old"}};
  keys.write("acc", old);
  try {
    (void)engine.renew(
        account, old,
        [](const SecretMap&) -> std::optional<SecretMap> {
          PublishError refusal;
          refusal.kind = PublishErrorKind::auth;
          refusal.statusCode = 400;
          throw AdapterException(refusal);
        },
        [](const SecretMap&) { return true; });
    ADD_FAILURE() << "no refusal";
  } catch (const AdapterException& error) {
    EXPECT_EQ(error.error().kind, PublishErrorKind::network) << "dB was seen a minute ago";
    EXPECT_TRUE(error.error().retryable);
  }
}

TEST_F(SyncEngineTest, ARenewalWithoutTheFileSharesItsKeysWithoutRunningAPassInPlace) {
  int soon = 0;
  SyncEngineOptions options;
  options.secrets = &a.secrets;
  options.clock = [] { return kStart; };
  options.passSoon = [&] { ++soon; };
  WatchedBackend watched(folder.path());
  watched.unreachable = true;  // a pass in place would fail here and be logged
  SyncEngine engine(watched, a.cipher, SyncDeviceInfo{"dA", "linux", "1.0", {}}, "dA", {}, a.state,
                    options);
  ConnectedAccount account;
  account.id = "acc";
  const SecretMap fine{{"access_token", "fine"}};
  auto renewed = engine.renew(
      account, fine,
      [](const SecretMap&) {
        return std::optional<SecretMap>(SecretMap{{"access_token", "new"}});
      },
      [](const SecretMap&) { return false; });
  EXPECT_EQ(renewed, (SecretMap{{"access_token", "new"}}));
  EXPECT_EQ(soon, 1);
  EXPECT_TRUE(watched.expectedVersions.empty());
}

TEST_F(SyncEngineTest, TheEnginesOwnPassSoonRunsOffTheCallersThread) {
  std::optional<std::thread::id> passThread;
  {
    Device c{folder.path(), "dC"};
    c.posts->items["p1"] = SyncItem{post("p1", "x"), kStart};
    c.backend.beforeWrite = [&] { passThread = std::this_thread::get_id(); };
    ConnectedAccount account;
    account.id = "acc";
    (void)c.engine.renew(
        account, {},
        [](const SecretMap&) {
          return std::optional<SecretMap>(SecretMap{{"k", "v"}});
        },
        [](const SecretMap&) { return false; });
  }  // the engine waits for its pass as it goes
  ASSERT_TRUE(passThread);
  EXPECT_NE(*passThread, std::this_thread::get_id());
}

TEST_F(SyncEngineTest, RenewalLeaseIsHeldWhileRenewingAndDroppedAfterwards) {
  a.engine.sync();
  ConnectedAccount account;
  account.id = "acc";
  account.platformId = "x";
  account.displayName = "Ann on X";
  const SecretMap old{{"access_token", "old"}};
  a.secrets.write("acc", old);
  std::optional<SyncLease> leaseWhileRenewing;
  auto renewed = a.engine.renew(
      account, old,
      [&](const SecretMap&) -> std::optional<SecretMap> {
        const SyncDocument file = fileNow();
        if (file.leases.contains("acc")) leaseWhileRenewing = file.leases.at("acc");
        return SecretMap{{"access_token", "new"}};
      },
      [](const SecretMap& keys) { return keys.at("access_token") == "old"; });
  EXPECT_EQ(renewed, (SecretMap{{"access_token", "new"}}));
  EXPECT_EQ(leaseWhileRenewing, (SyncLease{"dA", kStart + 2min}));
  EXPECT_FALSE(fileNow().leases.contains("acc"));
  EXPECT_EQ(a.secrets.read("acc"), (SecretMap{{"access_token", "new"}}));
}

}  // namespace engine_test
}  // namespace
}  // namespace tolvara
