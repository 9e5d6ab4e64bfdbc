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
  beforeState,  // at one of the pass's writes of its state (set by stateWritesBeforeCrash):
                // the notes before storing, each item as it lands, before the file, the end
};

// What the next file step of one device meets.
struct DeviceFaults {
  CrashPoint crash = CrashPoint::none;
  int appliesBeforeCrash = 0;
  int stateWritesBeforeCrash = 0;
  // Another device's turn between this device's read and its write; at this many writes in a
  // row (one when not set), so that a pass may lose every try.
  std::function<void()> betweenReadAndWrite;
  int raceTurns = 0;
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
  long deliveries = 0;    // uploads and downloads of a cloud that delivers late
  long lostWrites = 0;    // uploads that replaced a file they never saw
  long rollbacks = 0;     // times the file went back to an earlier version of itself
  long refusedOlder = 0;  // passes that refused a file older than what the device saw
  long withoutFiles = 0;  // due checks of a device that lacks the post's files
  long merges = 0;        // duplicate accounts a pass merged into one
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
  // Keys in `unsure` are left as they were: the holder holds two values for them for a moment.
  std::vector<std::string> observe(const std::string& who, const std::map<std::string, int>& now,
                                   const std::set<std::string>& unsure = {});
  // This holder wrote the write itself.
  void wrote(const std::string& who, int writeId);
  // What this holder held no longer counts: the storage lost writes, or went back in time.
  void forget(const std::string& who) { held_.erase(who); }
  void notePublish(const std::string& postId, const std::string& device);
  std::vector<std::string> publishFaults() const;

 private:
  std::vector<SimWrite> writes_;
  // Holder to key to the write it last held (a removal once it vanished).
  std::map<std::string, std::map<std::string, int>> held_;
  std::map<std::string, std::vector<std::string>> publishers_;
  // (copied write, the file's record it may give way to when the copy is folded in)
  std::set<std::pair<int, int>> foldLosses_;
};

using BackendFactory = std::function<std::unique_ptr<SyncBackend>()>;

// A folder that a cloud app mirrors, as each device sees it: reads and writes meet this
// device's own copy at once; uploads and downloads happen later and in any order, so two
// devices may both write before either sees the other's write. When an upload meets a file
// that changed since this device last downloaded it, the cloud keeps the other file and puts
// the upload beside it as a conflict copy, or (a storage without conditional writes) the
// upload replaces it and the other write is lost. The cloud may also be put back to an older
// version of its file (a "restore version", a restored backup, a replay).
class SimCloud {
 public:
  enum class Clash { conflictCopy, lastUploadWins };
  explicit SimCloud(Clash clash) : clash_(clash) {}
  Clash clashMode() const { return clash_; }
  // Nothing waits to be uploaded and no copy lies beside the file.
  bool idle() const;

  // Device "" sees the cloud itself, as the checks read it.
  std::unique_ptr<SyncBackend> viewFor(const std::string& device);

  struct Moved {
    std::string what;
    bool lostWrite = false;
    bool copied = false;
  };
  // Moves one pending upload or download; nothing when nothing is pending.
  std::optional<Moved> deliverOne(std::mt19937_64& random);
  // Moves everything pending; answers whether a write was lost on the way.
  bool deliverAll(SimFigures& figures);
  // Every device's own copy of the file, as far as it has one.
  std::vector<std::vector<std::uint8_t>> localFiles() const;
  // Puts the cloud's file back to one of its earlier versions; false when there is none.
  bool rollBack(std::mt19937_64& random);

  class View;

 private:
  struct Copy {
    std::optional<std::vector<std::uint8_t>> bytes;
    int cloudVersion = 0;  // the cloud version this copy last downloaded
    int localVersion = 0;
    bool dirty = false;  // written here, not uploaded yet
  };
  Copy& local(const std::string& device) { return locals_[device]; }
  std::optional<Moved> upload(const std::string& device);
  std::optional<Moved> download(const std::string& device);

  Clash clash_;
  std::optional<std::vector<std::uint8_t>> file_;
  int version_ = 0;
  int nextLocal_ = 0;
  std::vector<std::vector<std::uint8_t>> history_;
  std::vector<SyncSideCopy> copies_;
  int copyCount_ = 0;
  std::map<std::string, Copy> locals_;
};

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
  // The ids of the lineages this device starts come from this seed, so that a run replays; by
  // default one drawn from the device's id.
  void drawIdsFrom(std::uint64_t seed) { ids_.seed(seed); }
  void watchWrites(std::function<void()> watch) {
    watch_ = std::move(watch);
    faults_.afterEachWrite = watch_;
  }

  // Key to value of everything this device would sync now.
  std::map<std::string, Json> items();
  std::vector<Post> posts() { return posts_->all(); }
  // What the engine last stored of the file: claims, devices and the rest.
  SyncState savedState();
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
  std::string drawId();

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
  std::mt19937_64 ids_;
};

struct SimOptions {
  int devices = 2;
  int steps = 40;
  // Folder backends only: the cloud app may turn a write into a conflict copy.
  bool conflictCopies = false;
  // Devices work over this cloud's late deliveries instead of the backend directly.
  std::shared_ptr<SimCloud> cloud = nullptr;
  // Now and then the cloud's file goes back to an earlier version (with a cloud only).
  bool rollbacks = false;
  // Now and then a due post finds this device without its files.
  bool missingFiles = false;
  // Many more scheduled posts fall due: the claims are what such a world is about.
  bool busySchedule = false;
  // Devices connect the same few network accounts independently, under ids of their own;
  // sync merges each such pair into one account.
  bool duplicateAccounts = false;
  // Now and then another device writes before every try of a pass, which then gives up
  // (storage that tells a write over a changed file only). Drawn apart from the operations, so
  // that a seed replays the same steps with it or without it until such a race comes.
  bool loseRaces = false;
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
    longBreak,
    deliver,
    rollBack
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
  // Tells the model which writes of `copies` may give way when folded into `document`.
  void noteFoldLosses(const SyncDocument& document, const std::vector<SyncSideCopy>& copies);
  // The key the model keeps an item's writes under: an account and its keys by the network
  // account they connect, whatever id a device gave them, so that a merge of two connections
  // is one item's concurrent writes.
  std::string modelKey(const std::string& key) const;
  // Held writes by model key; keys held twice (two connections not merged yet) go to `unsure`.
  std::map<std::string, int> byModelKey(const std::map<std::string, int>& held,
                                        std::set<std::string>& unsure) const;
  // An id no device holds, made as a device makes one, for a network account connected here.
  std::string connectNetworkAccount(SimDevice& device, ConnectedAccount& account);
  Timestamp stamp();
  void note(const std::string& what);
  int pick(int size);
  SimDevice& other(SimDevice& device);

  std::mt19937_64 random_;
  std::mt19937_64 raceRandom_;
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
  // When everything on its way through the cloud last arrived.
  Timestamp deliveredAt_{};
  // Account id to the network account it connects (duplicate-account worlds).
  std::map<std::string, std::string> networkOf_;
  // Devices whose last pass refused a file older than what they saw.
  std::set<std::string> refusing_;
  // Whether the storage itself may lose writes or go back: what it lost is no engine's fault.
  bool storageLoses() const {
    return options_.rollbacks ||
           (options_.cloud && options_.cloud->clashMode() == SimCloud::Clash::lastUploadWins);
  }
  // The cloud and these checks, in functions of their own.
  void deliver();
  void rollBack();
  void deliverEverything();
  // Every device passes until nothing more is written or delivered.
  void settleCloud();
};

// What a failed run says: the world, the seed to replay it with, its faults and what happened.
[[nodiscard]] std::string faultReport(const std::string& world, std::uint64_t seed,
                                      const std::vector<std::string>& faults,
                                      const std::vector<std::string>& trace);

}  // namespace tolvara::sync_sim
