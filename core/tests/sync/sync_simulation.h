// A seeded simulation of several devices that share one sync file: each device keeps its own
// data folder, stores and engine, and a run interleaves edits, deletes, schedules, due checks,
// syncs, crashes and clock moves at random, checking after every step what no interleaving may
// break. One device type, one operation generator, one invariant checker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "storage/in_memory_secret_store.h"
#include "storage/json_account_repository.h"
#include "storage/json_file.h"
#include "storage/json_post_repository.h"
#include "sync/sync_backend.h"
#include "sync/sync_engine.h"

namespace tolvara::sync_sim {

// Where a device dies: deliberately not a std::exception, so that no handler inside the engine
// that turns ordinary failures into warnings can swallow it.
struct SimulatedCrash {};

enum class CrashPoint {
  none,
  afterRead,    // the file was read, nothing decided yet
  beforeWrite,  // received items are stored, the file is not written
  afterWrite,   // the file is written, this device's state is not
  midApply,     // some received items are stored, others not
  beforeState,  // everything but this device's state file is done
};

// What the next file step of one device meets.
struct DeviceFaults {
  CrashPoint crash = CrashPoint::none;
  int appliesBeforeCrash = 0;
  // Another device's turn between this device's read and its write.
  std::function<void()> betweenReadAndWrite;
  // The cloud app keeps the file as it was and saves this device's write as a conflict copy.
  bool writeBecomesCopy = false;
  // Looks at the file after each write that landed, so that no state in between goes unseen.
  std::function<void()> afterEachWrite;

  void clear() {
    auto watch = std::move(afterEachWrite);
    *this = DeviceFaults{};
    afterEachWrite = std::move(watch);
  }
};

// Every write a device made to one item, with the write it replaced: per item a tree whose
// branches are concurrent edits.
enum class WriteKind { edit, publish, remove };

struct SimWrite {
  int id = 0;
  std::string key;
  int parent = 0;  // 0: a new item
  WriteKind kind = WriteKind::edit;
  Timestamp at{};
  std::string device;
};

struct SimFigures {
  long interleavings = 0;
  long steps = 0;
  long passes = 0;
  long crashes = 0;
  long races = 0;
  long conflictCopies = 0;
  long conflicts = 0;  // keys changed on both sides, as the passes counted them
  long lostRaces = 0;  // passes that met SyncConflict and started again
  long checks = 0;     // invariant checks made
  long publishes = 0;
  long refusedPublishes = 0;
  long prunes = 0;  // long breaks after which tombstones were pruned
  long writes = 0;
};

// The model of what was written and the invariants over it.
class SyncHistory {
 public:
  int record(const std::string& key, int parent, WriteKind kind, Timestamp at,
             const std::string& device);
  const SimWrite& write(int id) const { return writes_.at(static_cast<size_t>(id - 1)); }
  // Whether `a` lies strictly before `b` on b's branch.
  bool isBefore(int a, int b) const;
  // Whether the merge rules keep `a` over the concurrent `b`.
  bool keeps(int a, int b) const;
  // Whether `a` outranks the concurrent `b`: the merge rules keep it, or folding a conflict
  // copy that holds `b` may.
  bool outranksConcurrent(int a, int b) const;
  // Whether `later` replaces `earlier` for good: it follows it on its branch, or the rules keep
  // it over it as a concurrent write, directly or through other writes. So a device that held
  // an edit which lost to a concurrent one rightly drops it when that one is deleted.
  bool supersedes(int later, int earlier) const;
  // What may be left of the key once every device has everything (nothing: deleted): a write
  // that nothing outranks for good. A write is outranked by the writes after it on its branch
  // and by concurrent writes the rules keep over it; where that goes round in a circle (a
  // publication beats an edit that beats the publication's later deletion) the order of
  // passes decides, and any write of the circle may be left.
  std::set<std::optional<int>> survivors(const std::string& key) const;
  std::set<std::string> keys() const;
  // A deletion made on a device that died while storing what a pass received, before its next
  // completed pass. Which received items landed is unknown to the engine then: it keeps the
  // item's base, makes the same decision again and stores the file's value once more, so a
  // deleted item that had just arrived may come back (never the reverse: nothing is lost).
  void mayBeUndone(int removal) { undoable_.insert(removal); }
  // A write that sits in a cloud app's conflict copy while the file holds `rival`, a concurrent
  // record that is not older. Folding a copy back in keeps the later record whatever its kind,
  // so `copied` may give way to `rival`, also where the merge of a pass would keep it (an edit
  // folded in after a later delete goes with the delete).
  void mayLoseToFold(int copied, int rival) { foldLosses_.insert({copied, rival}); }
  // Removals of the key that are neither before nor after `id`.
  std::vector<int> concurrentRemovals(int id) const;

  // Who holds which write of each item now ("file" for the sync file). A change from the last
  // look must move forward on the item's branch or to a write that replaces the held one for
  // good (a concurrent write the rules keep over it, or over a later write of its branch, such
  // as its deletion); a vanished item must have been deleted after the write it held. Answers
  // the faults found.
  std::vector<std::string> observe(const std::string& who, const std::map<std::string, int>& now);
  // This holder wrote the write itself.
  void wrote(const std::string& who, int writeId);
  void notePublish(const std::string& postId, const std::string& device);
  std::vector<std::string> publishFaults() const;

 private:
  std::vector<SimWrite> writes_;
  // Holder to key to the write it last held (a removal once it vanished).
  std::map<std::string, std::map<std::string, int>> held_;
  std::map<std::string, std::vector<std::string>> publishers_;
  std::set<int> undoable_;
  // (copied write, the file's record it may give way to when the copy is folded in)
  std::set<std::pair<int, int>> foldLosses_;
  // Deletions that did come back: no longer part of the history.
  std::set<int> voided_;
};

using BackendFactory = std::function<std::unique_ptr<SyncBackend>()>;

// One device: its data folder with accounts, posts, settings and sync state, a keychain that
// outlives a crash, and an engine over its own view of the shared backend.
class SimDevice {
 public:
  SimDevice(std::string id, std::filesystem::path folder, BackendFactory backend,
            std::optional<std::filesystem::path> syncFolder, const Timestamp& now);
  ~SimDevice();

  // Throws the whole process memory away and starts again from what is stored.
  void crash();
  SyncEngine& engine() { return *engine_; }
  const std::string& id() const { return id_; }
  DeviceFaults& faults() { return faults_; }
  // Where the engine's log lines go, for the trace of a run.
  void logTo(std::function<void(const std::string&)> log) { logTo_ = std::move(log); }
  void watchWrites(std::function<void()> watch) {
    watch_ = std::move(watch);
    faults_.afterEachWrite = watch_;
  }

  // Key to value of everything this device would sync now.
  std::map<std::string, Json> items();
  std::vector<Post> posts() { return posts_->all(); }
  std::vector<ConnectedAccount> accounts() { return accounts_->all(); }
  void savePost(const Post& post) { posts_->upsert(post); }
  void deletePost(const std::string& id) { posts_->delete_(id); }
  void saveAccount(const ConnectedAccount& account) { accounts_->upsert(account); }
  void deleteAccount(const std::string& id);
  void saveSecrets(const std::string& accountId, const SecretMap& secrets);
  void saveSetting(const std::string& name, const Json& value);

  class FaultyBackend;
  class FaultySource;
  class StateFile;

 private:
  void start();
  Json settings();

  std::string id_;
  std::filesystem::path folder_;
  BackendFactory makeBackend_;
  std::optional<std::filesystem::path> syncFolder_;
  const Timestamp& now_;
  DeviceFaults faults_;
  std::function<void()> watch_;
  std::function<void(const std::string&)> logTo_;
  std::shared_ptr<InMemorySecretStore> keychain_ = std::make_shared<InMemorySecretStore>();
  BackupCipher cipher_;
  std::unique_ptr<SyncBackend> backend_;
  std::shared_ptr<JsonAccountRepository> accounts_;
  std::shared_ptr<JsonPostRepository> posts_;
  std::unique_ptr<StateFile> state_;
  std::unique_ptr<SyncEngine> engine_;
};

struct SimOptions {
  int devices = 2;
  int steps = 40;
  // Folder backends only: the cloud app may turn a write into a conflict copy.
  bool conflictCopies = false;
};

// One interleaving: devices over one backend, `steps` random operations with the invariants
// checked after each, then every device syncs until all agree, and the end state is checked.
class SyncSimulation {
 public:
  // Device data folders go under `dataRoot`; `syncFolder` is the shared folder of a folder
  // backend (for its conflict copies), nothing for the others.
  SyncSimulation(std::uint64_t seed, SimOptions options, BackendFactory backend,
                 const std::filesystem::path& dataRoot,
                 std::optional<std::filesystem::path> syncFolder, SimFigures& figures);
  ~SyncSimulation();

  // Answers the faults found, each naming the step.
  std::vector<std::string> run();
  // What happened, step by step, for replaying a failure.
  const std::vector<std::string>& trace() const { return trace_; }

 private:
  enum class Op {
    editPost,
    schedulePost,
    deletePost,
    editAccount,
    deleteAccount,
    editSetting,
    sync,
    due,
    clock,
    longBreak
  };

  Op nextOp();
  void step(Op op, SimDevice& device);
  void editPost(SimDevice& device);
  void schedulePost(SimDevice& device);
  void deletePost(SimDevice& device);
  void editAccount(SimDevice& device);
  void deleteAccount(SimDevice& device);
  void editSetting(SimDevice& device);
  // A pass, perhaps with a crash, a race or a conflict copy on the way.
  void sync(SimDevice& device, bool faults);
  void due(SimDevice& device);
  void plainSync(SimDevice& device);
  void settle();
  void armFaults(SimDevice& device);
  void check(const std::string& when);
  void checkFile(const std::string& when);
  void checkConverged();
  // Key to write of every live record of the file; fails when the file does not parse.
  std::map<std::string, int> fileWrites();
  Timestamp stamp();
  void note(const std::string& what);
  int pick(int size);
  SimDevice& other(SimDevice& device);

  std::mt19937_64 random_;
  SimOptions options_;
  std::optional<std::filesystem::path> syncFolder_;
  SimFigures& figures_;
  Timestamp now_;
  // Reads the file as it is, for the checks.
  std::unique_ptr<SyncBackend> observer_;
  BackupCipher cipher_;
  std::string step_;
  SyncHistory history_;
  std::vector<std::unique_ptr<SimDevice>> devices_;
  std::vector<std::string> faults_;
  std::vector<std::string> trace_;
  int nextItem_ = 1;
  bool inRace_ = false;
  // Devices that died while storing and have not completed a pass since.
  std::set<std::string> diedStoring_;
};

}  // namespace tolvara::sync_sim
