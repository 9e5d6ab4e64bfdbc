#include "sync/sync_simulation.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "backup/backup_exception.h"
#include "support/fast_backup_key.h"
#include "sync/folder_sync_backend.h"
#include "sync/store_sync_sources.h"
#include "sync/sync_file.h"
#include "sync/sync_item.h"
#include "sync/sync_merge.h"
#include "sync/sync_source.h"

namespace tolvara::sync_sim {

namespace {

using namespace std::chrono_literals;

const Timestamp kSimStart = *parseTimestamp("2026-06-01T08:00:00Z");
constexpr const char* kPassphrase = "simulated passphrase";
const std::vector<std::string> kSettingNames = {"theme", "language", "signature", "timeZone"};

std::string syncFileName() {
  return "TOLVARA.tolvarasync";
}

std::string prefixOf(const std::string& key) {
  return key.substr(0, key.find(':'));
}
std::string idOf(const std::string& key) {
  return key.substr(key.find(':') + 1);
}

// Every value the simulation writes carries the id of its write as "w" + number, in the member
// the item's own record has room for.
std::string writeTag(int id) {
  return "w" + std::to_string(id);
}

std::optional<int> writeIdOf(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* member : {"w", "text", "displayName", "token"}) {
    auto found = value.find(member);
    if (found == value.end() || !found->is_string()) continue;
    const std::string text = found->get<std::string>();
    if (text.size() < 2 || text[0] != 'w') continue;
    try {
      return std::stoi(text.substr(1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

int rank(WriteKind kind) {
  switch (kind) {
    case WriteKind::remove:
      return 0;
    case WriteKind::edit:
      return 1;
    case WriteKind::publish:
      return 2;
  }
  return 0;
}

std::string kindName(WriteKind kind) {
  switch (kind) {
    case WriteKind::remove:
      return "delete";
    case WriteKind::edit:
      return "edit";
    case WriteKind::publish:
      return "publish";
  }
  return "?";
}

}  // namespace

// --- the model --------------------------------------------------------------------------

int SyncHistory::record(const std::string& key, int parent, WriteKind kind, Timestamp at,
                        const std::string& device) {
  SimWrite written{static_cast<int>(writes_.size()) + 1, key, parent, kind, at, device};
  writes_.push_back(written);
  return written.id;
}

bool SyncHistory::isBefore(int a, int b) const {
  for (int at = write(b).parent; at != 0; at = write(at).parent) {
    if (at == a) return true;
  }
  return false;
}

bool SyncHistory::keeps(int a, int b) const {
  const SimWrite& x = write(a);
  const SimWrite& y = write(b);
  // An account's keys go with the account's deletion, also keys renewed meanwhile, where a pass
  // meets the deletion; keys renewed where an edit brought the account back stay. The order of
  // passes decides.
  if (prefixOf(x.key) == "secrets") return true;
  // An edit outlives a concurrent delete, a publication outlives both.
  if (rank(x.kind) != rank(y.kind)) return rank(x.kind) > rank(y.kind);
  if (x.kind == WriteKind::remove) return true;
  const std::string prefix = prefixOf(x.key);
  // Accounts carry no time of their own: the device that syncs last wins, so either edit may
  // be the one kept.
  if (prefix == "account") return true;
  // Posts and settings: the later edit.
  return x.at > y.at;
}

bool SyncHistory::outranksConcurrent(int a, int b) const {
  return keeps(a, b) || foldLosses_.contains({b, a});
}

std::vector<int> SyncHistory::concurrentRemovals(int id) const {
  std::vector<int> out;
  for (const SimWrite& w : writes_) {
    if (w.key == write(id).key && w.kind == WriteKind::remove && w.id != id &&
        !isBefore(w.id, id) && !isBefore(id, w.id)) {
      out.push_back(w.id);
    }
  }
  return out;
}

bool SyncHistory::supersedes(int later, int earlier) const {
  std::vector<int> open{earlier};
  std::set<int> seen{earlier};
  while (!open.empty()) {
    const int at = open.back();
    open.pop_back();
    if (at == later) return true;
    for (const SimWrite& w : writes_) {
      if (w.key != write(at).key || seen.contains(w.id)) continue;
      const bool concurrent = !isBefore(at, w.id) && !isBefore(w.id, at);
      if (isBefore(at, w.id) || (concurrent && outranksConcurrent(w.id, at))) {
        seen.insert(w.id);
        open.push_back(w.id);
      }
    }
  }
  return false;
}

std::set<std::optional<int>> SyncHistory::survivors(const std::string& key) const {
  std::vector<int> ids;
  for (const SimWrite& w : writes_) {
    if (w.key == key) ids.push_back(w.id);
  }
  const size_t n = ids.size();
  // reach[i][j]: write j outranks write i, directly or through others.
  std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const int a = ids[i];
      const int b = ids[j];
      const bool concurrent = !isBefore(a, b) && !isBefore(b, a);
      reach[i][j] = isBefore(a, b) || (concurrent && outranksConcurrent(b, a));
    }
  }
  for (size_t k = 0; k < n; ++k) {
    for (size_t i = 0; i < n; ++i) {
      if (!reach[i][k]) continue;
      for (size_t j = 0; j < n; ++j) {
        if (reach[k][j]) reach[i][j] = true;
      }
    }
  }
  std::set<std::optional<int>> out;
  for (size_t i = 0; i < n; ++i) {
    bool outranked = false;
    for (size_t j = 0; j < n && !outranked; ++j) {
      // Outranked for good: by a write that this one never outranks back, or by a later write
      // on its own branch (no value goes back to one it replaced), except a publication in a
      // circle: a published post never goes back to a lower status anywhere, so it may come
      // back over its own deletion through the edit that outlived that deletion.
      if (reach[i][j] && (!reach[j][i] ||
                          (isBefore(ids[i], ids[j]) && write(ids[i]).kind != WriteKind::publish))) {
        outranked = true;
      }
    }
    if (outranked) continue;
    if (write(ids[i]).kind == WriteKind::remove) {
      out.insert(std::nullopt);
    } else {
      out.insert(ids[i]);
    }
  }
  return out;
}

std::set<std::string> SyncHistory::keys() const {
  std::set<std::string> out;
  for (const SimWrite& w : writes_) out.insert(w.key);
  return out;
}

void SyncHistory::wrote(const std::string& who, int writeId) {
  held_[who][write(writeId).key] = writeId;
}

std::vector<std::string> SyncHistory::observe(const std::string& who,
                                              const std::map<std::string, int>& now,
                                              const std::set<std::string>& unsure) {
  std::vector<std::string> faults;
  auto& held = held_[who];
  auto describe = [&](int id) {
    const SimWrite& w = write(id);
    return kindName(w.kind) + " " + writeTag(id) + " by " + w.device;
  };
  std::set<std::string> keys;
  for (const auto& [key, id] : held) keys.insert(key);
  for (const auto& [key, id] : now) keys.insert(key);
  for (const std::string& key : keys) {
    if (unsure.contains(key)) continue;
    auto last = held.find(key);
    auto current = now.find(key);
    if (current != now.end()) {
      const int id = current->second;
      if (id < 1 || id > static_cast<int>(writes_.size()) || write(id).key != key) {
        faults.push_back(who + " holds " + key + " with a value nobody wrote");
        continue;
      }
      if (last == held.end() || last->second == id) {
        held[key] = id;
        continue;
      }
      const int before = last->second;
      // Back to a publication the held write followed is no going back where the publication
      // outranks a write that outranks the held one: the circle above.
      if (isBefore(id, before) &&
          !(write(id).kind == WriteKind::publish && supersedes(id, before))) {
        faults.push_back(who + " went back on " + key + " from " + describe(before) + " to " +
                         describe(id) +
                         (write(before).kind == WriteKind::remove ? " (a deleted item came back)"
                                                                  : " (an edit was lost)"));
      } else if (!supersedes(id, before)) {
        faults.push_back(who + " replaced " + key + " " + describe(before) +
                         " with the concurrent " + describe(id) + ", which the rules drop");
      }
      held[key] = id;
      continue;
    }
    if (last == held.end() || write(last->second).kind == WriteKind::remove) continue;
    // Gone: some device must have deleted it after the write it held here.
    const int before = last->second;
    std::optional<int> removal;
    for (const SimWrite& w : writes_) {
      // The second: a removal that won a copy's fold over the write held, or over one after it.
      if (w.key == key && w.kind == WriteKind::remove && w.parent != 0 &&
          (supersedes(w.parent, before) || supersedes(w.id, before))) {
        removal = w.id;
        break;
      }
    }
    // A device offers an account's keys only while it holds the account, so the keys go
    // with a deleted account.
    bool accountDeleted = false;
    for (const SimWrite& w : writes_) {
      if (w.key == "account:" + idOf(key) && w.kind == WriteKind::remove) accountDeleted = true;
    }
    // A device offers the keys only while it holds the account.
    const bool accountAway = who != "file" && !now.contains("account:" + idOf(key));
    if (!removal && prefixOf(key) == "secrets" && (accountAway || accountDeleted)) {
      held.erase(key);
      continue;
    }
    if (!removal) {
      faults.push_back(who + " lost " + key + " (" + describe(before) + ") without a delete");
      held.erase(key);
    } else {
      held[key] = *removal;
    }
  }
  return faults;
}

void SyncHistory::notePublish(const std::string& postId, const std::string& device) {
  publishers_[postId].push_back(device);
}

std::vector<std::string> SyncHistory::publishFaults() const {
  std::vector<std::string> faults;
  for (const auto& [postId, devices] : publishers_) {
    if (devices.size() < 2) continue;
    std::string line =
        "post " + postId + " was published " + std::to_string(devices.size()) + " times, by";
    for (const auto& device : devices) line += " " + device;
    faults.push_back(line);
  }
  return faults;
}

// --- one device ---------------------------------------------------------------------------

// The device's view of the shared backend, with the faults the next step is to meet.
class SimDevice::FaultyBackend : public SyncBackend {
 public:
  FaultyBackend(std::unique_ptr<SyncBackend> real, DeviceFaults& faults,
                std::optional<std::filesystem::path> folder, std::string device)
      : real_(std::move(real)),
        faults_(faults),
        folder_(std::move(folder)),
        device_(std::move(device)) {}

  bool atomicWrites() const override { return real_->atomicWrites(); }
  std::chrono::milliseconds deliveryDelay() const override { return real_->deliveryDelay(); }
  void check() override { real_->check(); }
  std::optional<SyncBlob> read() override {
    auto blob = real_->read();
    if (faults_.crash == CrashPoint::afterRead) throw SimulatedCrash{};
    return blob;
  }
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expected) override {
    if (faults_.crash == CrashPoint::beforeWrite) throw SimulatedCrash{};
    if (faults_.betweenReadAndWrite) {
      auto turn = faults_.betweenReadAndWrite;
      if (--faults_.raceTurns <= 0) faults_.betweenReadAndWrite = nullptr;
      turn();
    }
    std::optional<std::string> previous;
    if (faults_.writeBecomesCopy && folder_) previous = readWhole(*folder_ / syncFileName());
    auto version = real_->write(bytes, expected);
    if (std::exchange(faults_.writeBecomesCopy, false) && folder_) keepAsCopy(previous);
    if (faults_.afterEachWrite) faults_.afterEachWrite();
    if (faults_.crash == CrashPoint::afterWrite) throw SimulatedCrash{};
    return version;
  }
  std::vector<SyncSideCopy> conflictCopies() override { return real_->conflictCopies(); }
  void removeConflictCopy(const SyncSideCopy& copy) override { real_->removeConflictCopy(copy); }

 private:
  static std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // As a cloud app does when another device's upload came first: the write just made moves
  // aside under a copy's name and the file goes back to what it held.
  // A name no file has yet: a cloud app never writes a copy over another one, also not after
  // this device restarted.
  void keepAsCopy(const std::optional<std::string>& previous) {
    const std::filesystem::path file = *folder_ / syncFileName();
    std::filesystem::path copy;
    do {
      copy = *folder_ /
             ("TOLVARA (" + device_ + " conflict " + std::to_string(++copies_) + ").tolvarasync");
    } while (std::filesystem::exists(copy));
    std::filesystem::rename(file, copy);
    if (previous) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << *previous;
    }
  }

  std::unique_ptr<SyncBackend> real_;
  DeviceFaults& faults_;
  std::optional<std::filesystem::path> folder_;
  std::string device_;
  int copies_ = 0;
};

// A store that dies after a set number of received items.
class SimDevice::FaultySource : public SyncSource {
 public:
  FaultySource(std::shared_ptr<SyncSource> real, DeviceFaults& faults)
      : real_(std::move(real)), faults_(faults) {}

  std::string prefix() const override { return real_->prefix(); }
  bool handles(const std::string& id) const override { return real_->handles(id); }
  bool appliesDeletions() const override { return real_->appliesDeletions(); }
  std::map<std::string, SyncItem> snapshot() override { return real_->snapshot(); }
  void apply(const std::string& id, const std::optional<Json>& value) override {
    if (faults_.crash == CrashPoint::midApply && faults_.appliesBeforeCrash-- <= 0) {
      throw SimulatedCrash{};
    }
    real_->apply(id, value);
  }
  bool applyIf(const std::string& id, const std::optional<Json>& value,
               const std::optional<std::string>& expected) override {
    if (faults_.crash == CrashPoint::midApply && faults_.appliesBeforeCrash-- <= 0) {
      throw SimulatedCrash{};
    }
    return real_->applyIf(id, value, expected);
  }
  // Dies before a store that saves many at once has saved them, or once it has, before any of
  // them is noted.
  std::optional<std::vector<bool>> applyAllIf(const std::vector<PutIf>& puts) override {
    if (faults_.crash != CrashPoint::midApply) return real_->applyAllIf(puts);
    if (faults_.appliesBeforeCrash <= 0) throw SimulatedCrash{};
    auto answers = real_->applyAllIf(puts);
    if (!answers) return answers;  // stored one at a time, through applyIf
    faults_.appliesBeforeCrash -= static_cast<int>(puts.size());
    if (faults_.appliesBeforeCrash < 0) throw SimulatedCrash{};
    return answers;
  }
  std::optional<Json> remapAccountIds(const std::string& id, const Json& value,
                                      const SyncAccountIdMap& accountIds) override {
    return real_->remapAccountIds(id, value, accountIds);
  }

 private:
  std::shared_ptr<SyncSource> real_;
  DeviceFaults& faults_;
};

// "sync-state.json" in the device's data folder.
class SimDevice::StateFile : public SyncStateStore {
 public:
  StateFile(const std::filesystem::path& path, DeviceFaults& faults)
      : file_(path), faults_(faults) {}
  std::optional<Json> read() override { return file_.read(); }
  void write(const Json& state) override {
    if (faults_.crash == CrashPoint::beforeState && faults_.stateWritesBeforeCrash-- <= 0) {
      throw SimulatedCrash{};
    }
    file_.write(state);
  }
  void noteLanded(const std::string& recordKey, const std::string& hash) override {
    if (faults_.crash == CrashPoint::beforeState && faults_.stateWritesBeforeCrash-- <= 0) {
      throw SimulatedCrash{};
    }
    file_.noteLanded(recordKey, hash);
  }

 private:
  FileSyncStateStore file_;
  DeviceFaults& faults_;
};

SyncState SimDevice::savedState() {
  return SyncState::fromJson(state_->read());
}

SimDevice::SimDevice(std::string id, std::filesystem::path folder, BackendFactory backend,
                     std::optional<std::filesystem::path> syncFolder, const Timestamp& now)
    : id_(std::move(id)),
      folder_(std::move(folder)),
      makeBackend_(std::move(backend)),
      syncFolder_(std::move(syncFolder)),
      now_(now),
      cipher_(kPassphrase, testing::fastBackupKey),
      ids_(std::hash<std::string>{}(id_)) {
  std::filesystem::create_directories(folder_);
  start();
}

SimDevice::~SimDevice() = default;

// A UUID's text form, of drawn bits.
std::string SimDevice::drawId() {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t halves[] = {ids_(), ids_()};
  std::string out;
  for (int n = 0; n < 32; ++n) {
    if (n == 8 || n == 12 || n == 16 || n == 20) out += '-';
    out += kHex[(halves[n / 16] >> (4 * (15 - n % 16))) & 0xF];
  }
  return out;
}

void SimDevice::start() {
  faults_.clear();
  faults_.afterEachWrite = watch_;
  backend_ = std::make_unique<FaultyBackend>(makeBackend_(), faults_, syncFolder_, id_);
  accounts_ = std::make_shared<JsonAccountRepository>(
      JsonFile(folder_ / "accounts.json", JsonFile::kMainFileWriteAttempts));
  posts_ = std::make_shared<JsonPostRepository>(
      JsonFile(folder_ / "posts.json", JsonFile::kMainFileWriteAttempts));
  state_ = std::make_unique<StateFile>(folder_ / "sync-state.json", faults_);
  auto settings = std::make_shared<CallbackSyncSource>(
      "setting", false,
      [this] {
        std::map<std::string, SyncItem> items;
        const Json all = this->settings();
        for (const auto& [name, value] : all.items()) {
          items[name] = SyncItem{value, parseTimestamp(value.value("at", ""))};
        }
        return items;
      },
      [this](const std::string& name, const std::optional<Json>& value) {
        Json all = this->settings();
        if (value) {
          all[name] = *value;
        } else {
          all.erase(name);
        }
        JsonFile(folder_ / "settings.json", JsonFile::kMainFileWriteAttempts).write(all);
      },
      [](const std::string&) { return true; });
  std::vector<std::shared_ptr<SyncSource>> sources;
  for (std::shared_ptr<SyncSource> source : std::vector<std::shared_ptr<SyncSource>>{
           std::make_shared<AccountsSyncSource>(accounts_),
           std::make_shared<SecretsSyncSource>(accounts_, keychain_),
           std::make_shared<PostsSyncSource>(posts_), settings}) {
    sources.push_back(std::make_shared<FaultySource>(std::move(source), faults_));
  }
  engine_ = std::make_unique<SyncEngine>(
      *backend_, cipher_, SyncDeviceInfo{"Simulated " + id_, "linux", "1.0", {}}, id_,
      std::move(sources), *state_,
      SyncEngineOptions{.secrets = keychain_.get(),
                        .clock = [this] { return now_; },
                        .log = Logger("sync",
                                      [this](LogLevel, std::string_view, std::string_view message,
                                             const std::exception*) {
                                        if (logTo_) logTo_(id_ + " logs: " + std::string(message));
                                      }),
                        .pause = [](std::chrono::milliseconds) {},
                        .renewalWait = [](std::chrono::seconds) {},
                        .passSoon = {},
                        .lineageId = [this] { return drawId(); }});
}

void SimDevice::crash() {
  engine_.reset();
  state_.reset();
  posts_.reset();
  accounts_.reset();
  backend_.reset();
  start();
}

Json SimDevice::settings() {
  auto stored = JsonFile(folder_ / "settings.json", JsonFile::kMainFileWriteAttempts).read();
  return stored && stored->is_object() ? *stored : Json::object();
}

void SimDevice::saveSetting(const std::string& name, const Json& value) {
  Json all = settings();
  all[name] = value;
  JsonFile(folder_ / "settings.json", JsonFile::kMainFileWriteAttempts).write(all);
}

void SimDevice::deleteAccount(const std::string& id) {
  accounts_->delete_(id);
  keychain_->delete_(id);
}

void SimDevice::saveSecrets(const std::string& accountId, const SecretMap& secrets) {
  keychain_->write(accountId, secrets);
}

std::map<std::string, Json> SimDevice::items() {
  std::map<std::string, Json> out;
  for (const Post& post : posts_->all()) out["post:" + post.id] = post.toJson();
  for (const ConnectedAccount& account : accounts_->all()) {
    out["account:" + account.id] = account.toJson();
    if (auto secrets = keychain_->read(account.id); secrets && !secrets->empty()) {
      Json value = Json::object();
      for (const auto& [name, secret] : *secrets) value[name] = secret;
      out["secrets:" + account.id] = value;
    }
  }
  const Json all = settings();
  for (const auto& [name, value] : all.items()) out["setting:" + name] = value;
  return out;
}

// --- one interleaving ------------------------------------------------------------------

SyncSimulation::SyncSimulation(std::uint64_t seed, SimOptions options, BackendFactory backend,
                               const std::filesystem::path& dataRoot,
                               std::optional<std::filesystem::path> syncFolder, SimFigures& figures)
    : random_(seed),
      raceRandom_(seed ^ 0x9e3779b97f4a7c15ULL),
      options_(options),
      syncFolder_(std::move(syncFolder)),
      figures_(figures),
      now_(kSimStart),
      observer_(options_.cloud ? options_.cloud->viewFor("") : backend()),
      cipher_(kPassphrase, testing::fastBackupKey),
      deliveredAt_(kSimStart) {
  for (int n = 0; n < options_.devices; ++n) {
    const std::string id = std::string("d") + static_cast<char>('A' + n);
    BackendFactory view = backend;
    if (options_.cloud) view = [cloud = options_.cloud, id] { return cloud->viewFor(id); };
    devices_.push_back(std::make_unique<SimDevice>(id, dataRoot / id, view, syncFolder_, now_));
    devices_.back()->drawIdsFrom(seed + static_cast<std::uint64_t>(n));
    devices_.back()->watchWrites([this, id] { checkFile(step_ + " (" + id + " wrote)"); });
    devices_.back()->logTo([this](const std::string& line) {
      if (line.find("merged into one") != std::string::npos) ++figures_.merges;
      note(line);
    });
  }
}

SyncSimulation::~SyncSimulation() = default;

int SyncSimulation::pick(int size) {
  return static_cast<int>(std::uniform_int_distribution<int>(0, size - 1)(random_));
}

void SyncSimulation::note(const std::string& what) {
  trace_.push_back(formatTimestamp(now_) + " " + step_ + ": " + what);
}

Timestamp SyncSimulation::stamp() {
  // Every write gets its own instant, so that "the later edit" is always one of them.
  now_ += 1ms;
  return now_;
}

SimDevice& SyncSimulation::other(SimDevice& device) {
  for (;;) {
    SimDevice& candidate = *devices_[static_cast<size_t>(pick(options_.devices))];
    if (&candidate != &device) return candidate;
  }
}

SyncSimulation::Op SyncSimulation::nextOp() {
  const bool busy = options_.busySchedule;
  const std::vector<std::pair<Op, int>> weights = {
      {Op::editPost, 14},
      {Op::schedulePost, busy ? 16 : 6},
      {Op::deletePost, 5},
      {Op::editAccount, options_.duplicateAccounts ? 24 : 6},
      {Op::deleteAccount, 2},
      {Op::editSetting, 6},
      {Op::sync, 40},
      {Op::due, busy ? 30 : 8},
      {Op::clock, busy ? 24 : 10},
      {Op::longBreak, 1},
      {Op::deliver, options_.cloud ? 25 : 0},
      {Op::rollBack, options_.rollbacks ? 5 : 0}};
  int total = 0;
  for (const auto& [op, weight] : weights) total += weight;
  int roll = pick(total);
  for (const auto& [op, weight] : weights) {
    if (roll < weight) return op;
    roll -= weight;
  }
  return Op::sync;
}

std::vector<std::string> SyncSimulation::run() {
  ++figures_.interleavings;
  // Every device joins before anyone edits: what a first join seeds is not what this checks.
  for (auto& device : devices_) plainSync(*device);
  check("joining");
  for (int n = 0; n < options_.steps && faults_.empty(); ++n) {
    const Op op = nextOp();
    SimDevice& device = *devices_[static_cast<size_t>(pick(options_.devices))];
    step_ = "step " + std::to_string(n + 1) + " (" + device.id() + ")";
    step(op, device);
    ++figures_.steps;
    check(step_);
  }
  if (faults_.empty()) {
    settle();
    check("the end");
    checkConverged();
  }
  return faults_;
}

void SyncSimulation::step(Op op, SimDevice& device) {
  switch (op) {
    case Op::editPost:
      return editPost(device);
    case Op::schedulePost:
      return schedulePost(device);
    case Op::deletePost:
      return deletePost(device);
    case Op::editAccount:
      return editAccount(device);
    case Op::deleteAccount:
      return deleteAccount(device);
    case Op::editSetting:
      return editSetting(device);
    case Op::sync:
      return sync(device, true);
    case Op::due:
      return due(device);
    case Op::clock: {
      // Mostly moments; now and then long enough for a "seenAt" refresh, a stale claim or an
      // overdue post.
      static const std::vector<std::chrono::microseconds> lengths = {1s,    20s,   3min,
                                                                     16min, 31min, 2h};
      const auto length = lengths[static_cast<size_t>(pick(static_cast<int>(lengths.size())))];
      // The cloud app delivers within the bound the claims assume: whatever is on the way when
      // the clock would pass it arrives first. Beyond that no rule can keep two devices that
      // both saw no claim from both publishing.
      if (options_.cloud && now_ + length >= deliveredAt_ + kSyncMirrorDeliveryBound) {
        deliverEverything();
      }
      now_ += length;
      note("the clock moves on");
      return;
    }
    case Op::longBreak:
      // Everyone agrees first, so that no device still holds what the pruned tombstones deleted.
      settle();
      now_ += kSyncTombstoneLifetime + 24h;
      note("a long break");
      for (auto& each : devices_) plainSync(*each);
      deliverEverything();
      ++figures_.prunes;
      return;
    case Op::deliver:
      return deliver();
    case Op::rollBack:
      return rollBack();
  }
}

void SyncSimulation::editPost(SimDevice& device) {
  std::vector<Post> editable;
  for (Post& post : device.posts()) {
    if (post.status != PostStatus::published) editable.push_back(std::move(post));
  }
  Post post;
  int parent = 0;
  if (editable.empty() || pick(3) == 0) {
    post.id = "p" + std::to_string(nextItem_++);
    post.createdAt = now_;
  } else {
    post = editable[static_cast<size_t>(pick(static_cast<int>(editable.size())))];
    parent = writeIdOf(post.toJson()).value_or(0);
  }
  post.updatedAt = stamp();
  const int id =
      history_.record("post:" + post.id, parent, WriteKind::edit, post.updatedAt, device.id());
  post.text = writeTag(id);
  device.savePost(post);
  history_.wrote(device.id(), id);
  ++figures_.writes;
  note("edits post:" + post.id + " to " + writeTag(id) + " (from " + writeTag(parent) + ")");
}

void SyncSimulation::schedulePost(SimDevice& device) {
  std::vector<Post> drafts;
  for (Post& post : device.posts()) {
    if (post.status != PostStatus::published) drafts.push_back(std::move(post));
  }
  if (drafts.empty()) return editPost(device);
  Post post = drafts[static_cast<size_t>(pick(static_cast<int>(drafts.size())))];
  const int parent = writeIdOf(post.toJson()).value_or(0);
  post.updatedAt = stamp();
  post.status = PostStatus::scheduled;
  post.scheduledAt = now_ + std::chrono::minutes(pick(45));
  const int id =
      history_.record("post:" + post.id, parent, WriteKind::edit, post.updatedAt, device.id());
  post.text = writeTag(id);
  device.savePost(post);
  history_.wrote(device.id(), id);
  ++figures_.writes;
  note("schedules post:" + post.id + " as " + writeTag(id) + " (from " + writeTag(parent) +
       ") for " + formatTimestamp(*post.scheduledAt));
}

void SyncSimulation::deletePost(SimDevice& device) {
  const std::vector<Post> posts = device.posts();
  if (posts.empty()) return;
  const Post& post = posts[static_cast<size_t>(pick(static_cast<int>(posts.size())))];
  const int parent = writeIdOf(post.toJson()).value_or(0);
  const int id =
      history_.record("post:" + post.id, parent, WriteKind::remove, stamp(), device.id());
  device.deletePost(post.id);
  history_.wrote(device.id(), id);
  ++figures_.writes;
  note("deletes post:" + post.id + " as " + writeTag(id) + " (from " + writeTag(parent) + ")");
}

void SyncSimulation::editAccount(SimDevice& device) {
  const std::vector<ConnectedAccount> accounts = device.accounts();
  ConnectedAccount account;
  int parent = 0;
  if (accounts.empty() || pick(3) == 0) {
    account.id = "acct" + std::to_string(nextItem_++);
    account.platformId = "mastodon";
    account.createdAt = now_;
    // A network-made id and its own natural key: no two accounts are the same account here.
    account.config = Json{{"remoteAccountId", account.id}, {"domain", "example.social"}};
    if (options_.duplicateAccounts && pick(3) != 0) connectNetworkAccount(device, account);
  } else {
    account = accounts[static_cast<size_t>(pick(static_cast<int>(accounts.size())))];
    parent = writeIdOf(account.toJson()).value_or(0);
  }
  const std::string key = modelKey("account:" + account.id);
  if (parent != 0 && pick(2) == 0) {
    // The account's keys change; the account stays as it is.
    auto items = device.items();
    auto held = items.find("secrets:" + account.id);
    const int secretsParent = held == items.end() ? 0 : writeIdOf(held->second).value_or(0);
    const int id = history_.record(modelKey("secrets:" + account.id), secretsParent,
                                   WriteKind::edit, stamp(), device.id());
    device.saveSecrets(account.id, {{"token", writeTag(id)}});
    history_.wrote(device.id(), id);
    ++figures_.writes;
    note("changes secrets:" + account.id + " to " + writeTag(id));
    return;
  }
  account.enabled = pick(4) != 0;
  const int id = history_.record(key, parent, WriteKind::edit, stamp(), device.id());
  account.displayName = writeTag(id);
  device.saveAccount(account);
  history_.wrote(device.id(), id);
  ++figures_.writes;
  note("edits account:" + account.id + (key == "account:" + account.id ? "" : " (" + key + ")") +
       " to " + writeTag(id) + " (from " + writeTag(parent) + ")");
}

void SyncSimulation::deleteAccount(SimDevice& device) {
  const std::vector<ConnectedAccount> accounts = device.accounts();
  if (accounts.empty()) return;
  const ConnectedAccount& account =
      accounts[static_cast<size_t>(pick(static_cast<int>(accounts.size())))];
  auto items = device.items();
  const Timestamp at = stamp();
  const int id =
      history_.record(modelKey("account:" + account.id), writeIdOf(account.toJson()).value_or(0),
                      WriteKind::remove, at, device.id());
  history_.wrote(device.id(), id);
  // The deletion takes the account's keys, also those this device never held.
  auto held = items.find("secrets:" + account.id);
  const int secretsId =
      history_.record(modelKey("secrets:" + account.id),
                      held == items.end() ? 0 : writeIdOf(held->second).value_or(0),
                      WriteKind::remove, at, device.id());
  history_.wrote(device.id(), secretsId);
  device.deleteAccount(account.id);
  ++figures_.writes;
  note("deletes account:" + account.id + " as " + writeTag(id));
}

void SyncSimulation::editSetting(SimDevice& device) {
  const std::string& name = kSettingNames[static_cast<size_t>(pick(4))];
  auto items = device.items();
  auto held = items.find("setting:" + name);
  const int parent = held == items.end() ? 0 : writeIdOf(held->second).value_or(0);
  const Timestamp at = stamp();
  const int id = history_.record("setting:" + name, parent, WriteKind::edit, at, device.id());
  device.saveSetting(name, Json{{"w", writeTag(id)}, {"at", formatTimestamp(at)}});
  history_.wrote(device.id(), id);
  ++figures_.writes;
  note("sets setting:" + name + " to " + writeTag(id));
}

void SyncSimulation::armFaults(SimDevice& device) {
  DeviceFaults& faults = device.faults();
  faults.clear();
  const int roll = pick(100);
  faults.stateWritesBeforeCrash = pick(6);
  if (roll < 5) {
    faults.crash = CrashPoint::afterRead;
  } else if (roll < 10) {
    faults.crash = CrashPoint::beforeWrite;
  } else if (roll < 15) {
    faults.crash = CrashPoint::afterWrite;
  } else if (roll < 20) {
    faults.crash = CrashPoint::midApply;
    faults.appliesBeforeCrash = pick(3);
  } else if (roll < 25) {
    faults.crash = CrashPoint::beforeState;
  }
  // Only one level deep: the rival's own steps meet no race, so no engine is entered twice.
  if (!inRace_ && pick(100) < 15) {
    SimDevice& rival = other(device);
    faults.betweenReadAndWrite = [this, &rival] {
      ++figures_.races;
      inRace_ = true;
      if (pick(4) == 0) {
        due(rival);
      } else {
        plainSync(rival);
      }
      inRace_ = false;
    };
  }
  if (options_.conflictCopies && pick(100) < 8) faults.writeBecomesCopy = true;
}

void SyncSimulation::sync(SimDevice& device, bool faults) {
  if (faults) armFaults(device);
  // Another device changes something and writes before each of this pass's tries.
  if (faults && options_.loseRaces && !inRace_ && !device.faults().betweenReadAndWrite &&
      std::uniform_int_distribution<int>(0, 99)(raceRandom_) < 4) {
    SimDevice& rival = other(device);
    DeviceFaults& armed = device.faults();
    armed.raceTurns = kSyncPassTries;
    armed.betweenReadAndWrite = [this, &rival] {
      ++figures_.races;
      inRace_ = true;
      editSetting(rival);
      plainSync(rival);
      inRace_ = false;
    };
  }
  const bool copyArmed = device.faults().writeBecomesCopy;
  static const char* crashNames[] = {"",
                                     " crashing after the read",
                                     " crashing before the write",
                                     " crashing after the write",
                                     " crashing while storing",
                                     " crashing at a write of its state"};
  note(std::string("syncs") + crashNames[static_cast<int>(device.faults().crash)] +
       (device.faults().betweenReadAndWrite ? ", raced" : "") + (copyArmed ? ", copied" : ""));
  try {
    const SyncReport report = device.engine().sync();
    ++figures_.passes;
    figures_.conflicts += report.conflicts;
    refusing_.erase(device.id());
  } catch (const SimulatedCrash&) {
    ++figures_.crashes;
    device.crash();
  } catch (const SyncFileBehind&) {
    ++figures_.refusedOlder;
    refusing_.insert(device.id());
    note(device.id() + " refuses the older file");
  } catch (const SyncConflict&) {
    // Lost every race of this turn; the next pass starts again from the same state.
    ++figures_.lostRaces;
  } catch (const std::exception& error) {
    faults_.push_back(step_ + ": a pass of " + device.id() + " failed: " + error.what());
  }
  if (copyArmed && !device.faults().writeBecomesCopy) ++figures_.conflictCopies;
  device.faults().clear();
}

void SyncSimulation::plainSync(SimDevice& device) {
  device.faults().clear();
  note(device.id() + " syncs plainly");
  for (int tries = 0; tries < 3; ++tries) {
    try {
      const SyncReport report = device.engine().sync();
      ++figures_.passes;
      figures_.conflicts += report.conflicts;
      refusing_.erase(device.id());
      return;
    } catch (const SyncFileBehind&) {
      ++figures_.refusedOlder;
      refusing_.insert(device.id());
      note(device.id() + " refuses the older file");
      return;
    } catch (const SyncConflict&) {
      ++figures_.lostRaces;
    } catch (const std::exception& error) {
      faults_.push_back(step_ + ": a pass of " + device.id() + " failed: " + error.what());
      return;
    }
  }
}

void SyncSimulation::due(SimDevice& device) {
  std::vector<std::string> dueIds;
  for (const Post& post : device.posts()) {
    if (post.status == PostStatus::scheduled && post.scheduledAt && *post.scheduledAt <= now_) {
      dueIds.push_back(post.id);
    }
  }
  for (const std::string& postId : dueIds) {
    // Read afresh: an earlier publication's pass may have brought changes.
    std::optional<Post> post;
    for (Post& each : device.posts()) {
      if (each.id == postId && each.status == PostStatus::scheduled) post = std::move(each);
    }
    if (!post) continue;
    // The scheduler asks the file first; a crash on the way means it did not publish.
    armFaults(device);
    device.faults().writeBecomesCopy = false;
    bool mine = false;
    // A device without the post's files never publishes it; others may take it over.
    const bool haveFiles = !options_.missingFiles || pick(4) != 0;
    if (!haveFiles) ++figures_.withoutFiles;
    try {
      mine = device.engine().mayPublish(*post, haveFiles);
    } catch (const SimulatedCrash&) {
      ++figures_.crashes;
      note(device.id() + " crashed asking to publish post:" + postId);
      device.crash();
      return;
    }
    device.faults().clear();
    note(device.id() + (mine && haveFiles ? " publishes post:" : " may not publish post:") +
         postId + (haveFiles ? "" : " (it lacks the files)"));
    if (!mine || !haveFiles) {
      ++figures_.refusedPublishes;
      continue;
    }
    ++figures_.publishes;
    history_.notePublish(post->id, device.id());
    Post published = *post;
    published.status = PostStatus::published;
    published.updatedAt = stamp();
    const int id = history_.record("post:" + post->id, writeIdOf(post->toJson()).value_or(0),
                                   WriteKind::publish, published.updatedAt, device.id());
    published.text = writeTag(id);
    device.savePost(published);
    history_.wrote(device.id(), id);
    ++figures_.writes;
    // The publish run shares its outcome at once, as the scheduler does.
    plainSync(device);
  }
}

void SyncSimulation::settle() {
  if (options_.cloud) return settleCloud();
  for (int round = 0; round < 2; ++round) {
    for (auto& device : devices_) plainSync(*device);
  }
}

void SyncSimulation::noteFoldLosses(const SyncDocument& document,
                                    const std::vector<SyncSideCopy>& copies) {
  for (const auto& copy : copies) {
    const SyncDocument copied = openSyncFile(cipher_, copy.bytes);
    // Folding the copy in keeps the file's record where it is not older (an account's keys
    // have a rule of their own).
    for (const auto& [key, record] : copied.records) {
      if (prefixOf(key) == "alias" || prefixOf(key) == "secrets") continue;
      // A later deletion in the copy is kept over the file's record when the copy is folded
      // in, also over an edit it never saw.
      if (record.deleted()) {
        auto rival = document.records.find(key);
        if (rival == document.records.end() || rival->second.deleted() ||
            record.at() <= rival->second.at() || !rival->second.value()) {
          continue;
        }
        if (auto theirs = writeIdOf(*rival->second.value())) {
          for (int removal : history_.concurrentRemovals(*theirs)) {
            history_.mayLoseToFold(*theirs, removal);
          }
        }
        continue;
      }
      const auto mine = record.value() ? writeIdOf(*record.value()) : std::nullopt;
      auto rival = document.records.find(key);
      if (!mine || rival == document.records.end() || record.at() > rival->second.at()) continue;
      if (rival->second.deleted()) {
        for (int removal : history_.concurrentRemovals(*mine))
          history_.mayLoseToFold(*mine, removal);
        continue;
      }
      const auto theirs = rival->second.value() ? writeIdOf(*rival->second.value()) : std::nullopt;
      if (theirs && *theirs != *mine) history_.mayLoseToFold(*mine, *theirs);
    }
  }
}

std::map<std::string, int> SyncSimulation::fileWrites() {
  std::map<std::string, int> out;
  auto blob = observer_->read();
  if (!blob) return out;
  const SyncDocument document = openSyncFile(cipher_, blob->bytes);
  for (const auto& [key, record] : document.records) {
    if (record.deleted() || prefixOf(key) == "alias") continue;
    const auto id = record.value() ? writeIdOf(*record.value()) : std::nullopt;
    out[key] = id.value_or(-1);
  }
  const std::vector<SyncSideCopy> copies = observer_->conflictCopies();
  noteFoldLosses(document, copies);
  // Over a cloud that delivers late, a device folds the copies into its own copy of the file,
  // which may hold other records than the cloud's.
  if (options_.cloud && !copies.empty()) {
    for (const auto& bytes : options_.cloud->localFiles()) {
      noteFoldLosses(openSyncFile(cipher_, bytes), copies);
    }
  }
  return out;
}

void SyncSimulation::checkFile(const std::string& when) {
  ++figures_.checks;
  try {
    std::set<std::string> unsure;
    const auto held = byModelKey(fileWrites(), unsure);
    for (const auto& fault : history_.observe("file", held, unsure)) {
      faults_.push_back(when + ": " + fault);
    }
  } catch (const std::exception& error) {
    faults_.push_back(when + ": the sync file does not parse: " + error.what());
  }
}

void SyncSimulation::check(const std::string& when) {
  auto note = [&](const std::vector<std::string>& found) {
    for (const auto& fault : found) faults_.push_back(when + ": " + fault);
  };
  ++figures_.checks;
  try {
    std::set<std::string> unsure;
    const auto held = byModelKey(fileWrites(), unsure);
    note(history_.observe("file", held, unsure));
  } catch (const std::exception& error) {
    faults_.push_back(when + ": the sync file does not parse: " + error.what());
  }
  for (auto& device : devices_) {
    std::map<std::string, int> held;
    for (const auto& [key, value] : device->items()) held[key] = writeIdOf(value).value_or(-1);
    std::set<std::string> unsure;
    const auto modelHeld = byModelKey(held, unsure);
    note(history_.observe(device->id(), modelHeld, unsure));
  }
  note(history_.publishFaults());
}

void SyncSimulation::checkConverged() {
  std::map<std::string, std::map<std::string, int>> held;
  for (auto& device : devices_) {
    // Every device gets its entry, also one that ends up holding nothing.
    auto& items = held[device->id()];
    for (const auto& [key, value] : device->items()) items[key] = writeIdOf(value).value_or(-1);
  }
  // A device that refuses an older file keeps what it has: it is told, and agrees with nobody.
  std::erase_if(held, [&](const auto& entry) { return refusing_.contains(entry.first); });
  if (held.empty()) return;
  const auto& first = held.begin()->second;
  for (const auto& [id, items] : held) {
    if (items != first) {
      faults_.push_back("after settling, " + id + " differs from " + held.begin()->first);
    }
  }
  const std::map<std::string, int> file = fileWrites();
  for (const auto& [key, write] : first) {
    auto found = file.find(key);
    if (found == file.end() || found->second != write) {
      faults_.push_back("after settling, the file differs from the devices on " + key);
    }
  }
  for (const auto& [key, write] : file) {
    if (first.contains(key)) continue;
    // Keys of an account this device no longer holds are not offered by its store.
    if (prefixOf(key) == "secrets" && !first.contains("account:" + idOf(key))) continue;
    faults_.push_back("after settling, the file holds " + key + " that no device holds");
  }
  // What the storage lost, no device can bring back.
  if (storageLoses()) return;
  std::set<std::string> twice;
  const std::map<std::string, int> agreed = byModelKey(first, twice);
  for (const std::string& key : twice) {
    faults_.push_back("after settling, two accounts hold " + key + ": they were never merged");
  }
  for (const std::string& key : history_.keys()) {
    const auto expected = history_.survivors(key);
    auto found = agreed.find(key);
    const bool held = found != agreed.end();
    if (twice.contains(key)) continue;
    if (prefixOf(key) == "secrets" && !agreed.contains("account:" + idOf(key))) continue;
    // Compared with the write itself: an optional made of a lookup reads to the optimiser as
    // possibly unset.
    const bool kept = std::any_of(expected.begin(), expected.end(), [&](const auto& each) {
      return held ? each == found->second : !each;
    });
    if (!kept) {
      std::ostringstream line;
      line << "after settling, " << key << " is "
           << (found == agreed.end() ? std::string("deleted") : writeTag(found->second))
           << "; the rules keep";
      for (const auto& each : expected) line << " " << (each ? writeTag(*each) : "deleted");
      faults_.push_back(line.str());
    }
  }
}

// --- accounts connected on more than one device -------------------------------------------

std::string SyncSimulation::modelKey(const std::string& key) const {
  const std::string prefix = prefixOf(key);
  if (prefix != "account" && prefix != "secrets") return key;
  auto network = networkOf_.find(idOf(key));
  return network == networkOf_.end() ? key : prefix + ":" + network->second;
}

std::map<std::string, int> SyncSimulation::byModelKey(const std::map<std::string, int>& held,
                                                      std::set<std::string>& unsure) const {
  std::map<std::string, int> out;
  for (const auto& [key, id] : held) {
    const std::string model = modelKey(key);
    if (!out.emplace(model, id).second) unsure.insert(model);
  }
  for (const std::string& key : unsure) out.erase(key);
  return out;
}

std::string SyncSimulation::connectNetworkAccount(SimDevice& device, ConnectedAccount& account) {
  static const std::vector<std::string> networks = {"net0", "net1"};
  std::set<std::string> here;
  for (const ConnectedAccount& each : device.accounts()) {
    if (auto network = networkOf_.find(each.id); network != networkOf_.end()) {
      here.insert(network->second);
    }
  }
  std::vector<std::string> free;
  for (const std::string& network : networks) {
    if (!here.contains(network)) free.push_back(network);
  }
  if (free.empty()) return account.id;
  const std::string network = free[static_cast<size_t>(pick(static_cast<int>(free.size())))];
  // A device makes an id of a random UUID for an account the network gives none of its own.
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", nextItem_++);
  account.id = uuid;
  account.config = Json{{"remoteAccountId", network}, {"domain", "example.social"}};
  networkOf_[account.id] = network;
  return account.id;
}

// --- the cloud that delivers late ----------------------------------------------------------

void SyncSimulation::deliver() {
  if (!options_.cloud) return;
  auto moved = options_.cloud->deliverOne(random_);
  if (!moved) return;
  ++figures_.deliveries;
  if (moved->copied) ++figures_.conflictCopies;
  note(moved->what);
  if (moved->lostWrite) {
    ++figures_.lostWrites;
    history_.forget("file");
  }
}

void SyncSimulation::rollBack() {
  if (!options_.cloud || !options_.rollbacks || !options_.cloud->rollBack(random_)) return;
  ++figures_.rollbacks;
  note("the cloud's file goes back to an earlier version");
  history_.forget("file");
}

void SyncSimulation::settleCloud() {
  for (int round = 0; round < 8; ++round) {
    deliverEverything();
    for (auto& device : devices_) plainSync(*device);
    if (round >= 1 && options_.cloud->idle()) break;
  }
  deliverEverything();
}

void SyncSimulation::deliverEverything() {
  if (!options_.cloud) return;
  deliveredAt_ = now_;
  if (options_.cloud->deliverAll(figures_)) {
    note("a write was lost on the way");
    history_.forget("file");
  }
}

std::string faultReport(const std::string& world, std::uint64_t seed,
                        const std::vector<std::string>& faults,
                        const std::vector<std::string>& trace) {
  std::string text = world + " broke with seed " + std::to_string(seed) +
                     " (replay: TOLVARA_SIM_SEED=" + std::to_string(seed) + "):";
  for (const auto& fault : faults) text += "\n  " + fault;
  text += "\nwhat happened:";
  for (const auto& line : trace) text += "\n  " + line;
  return text;
}

}  // namespace tolvara::sync_sim
