// The cloud worlds of the sync simulation. Three devices, each with the application's own
// SyncEngine, folder backend, cipher and stores, keep their own folder, which a cloud client
// mirrors to one server on a simulated clock: uploads and downloads arrive minutes late (split
// either way between the two, with up to 20 seconds of jitter), a clash becomes a conflict copy
// made by the client or by the server, the file may be deleted at any moment, a device may be
// away for a while and come back, and clocks may be skewed by up to a day. The devices act as
// the application does: a look at the file every minute and a pass when it changed, a pass
// every five minutes, the scheduler's check of every due post, and a pass after each
// publication.
//
// Every world asserts that each scheduled post went out exactly once (where the cloud is later
// than the claims can bear, at most once, and a device said why it waited; a post held by a
// device whose clock is further behind than the claims bear, at most once, and that device said
// its clock disagrees with the others'), that no device refused passes for longer than the cloud
// takes to bring what its file lacked (a refusal still going on at the end counted to the end),
// that conflict copies stop once nothing changes but the devices' "seen" (no more than the
// devices' quarter-hourly refreshes of it set aside, which may clash over any cloud, since even
// one without delay has its jitter), and that the fault the world is about happened, and after
// each world a line gives its runs, how many posts went out 0, 1 or 2 times, the longest refusal
// and the copies in the last hour. The short setting runs in the normal
// test run; TOLVARA_SIM_ROUNDS (the long run of `make bench`, which runs SyncSimulation.*)
// multiplies the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "support/fast_backup_key.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/publish_claims.h"
#include "sync/sync_engine.h"
#include "sync/sync_file.h"
#include "sync/sync_simulation.h"

namespace tolvara {
namespace {
namespace cloud_worlds {

using sync_sim::SimDevice;
using namespace std::chrono_literals;

const Timestamp kStart = *parseTimestamp("2026-07-01T08:00:00Z");
const std::string kFile(kSyncFileName);
// The passphrase every simulated device uses (sync_simulation.cpp).
constexpr const char* kPassphrase = "simulated passphrase";
// Posts fall due and things happen in the first part of a run; the last hour is quiet.
constexpr int kActiveMinutes = 150;
constexpr int kQuietMinutes = 60;
constexpr int kRunMinutes = 240 + kQuietMinutes;
constexpr auto kTick = 10s;

long rounds() {
  const char* value = std::getenv("TOLVARA_SIM_ROUNDS");
  return value ? std::max(1L, std::atol(value)) : 1L;
}

std::uint64_t firstSeed(std::uint64_t fallback) {
  const char* seed = std::getenv("TOLVARA_SIM_SEED");
  return seed ? std::strtoull(seed, nullptr, 10) : fallback;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaced whole, as a client does: written beside and renamed over.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::filesystem::rename(temporary, path);
}

enum class CopiesBy { client, server };

struct Setting {
  std::chrono::seconds upload{0};
  std::chrono::seconds download{0};
  CopiesBy copies = CopiesBy::client;
  // The minute the server's file is deleted; none: never.
  std::optional<int> deleteAt;
  // The device away, from and to which minute.
  std::optional<std::string> awayDevice;
  int awayFrom = 0;
  int awayTo = 0;
  // The device whose clock is off, and by how much (ahead when positive).
  std::optional<std::string> skewedDevice;
  std::chrono::minutes skew{0};

  std::chrono::seconds total() const { return upload + download; }
  std::string describe() const {
    std::string text = "upload " + std::to_string(upload.count() / 60) + " min, download " +
                       std::to_string(download.count() / 60) + " min, copies by the " +
                       (copies == CopiesBy::client ? "client" : "server");
    if (deleteAt) text += ", file deleted at minute " + std::to_string(*deleteAt);
    if (awayDevice) {
      text += ", " + *awayDevice + " away from minute " + std::to_string(awayFrom) + " to " +
              std::to_string(awayTo);
    }
    if (skewedDevice) {
      text += ", " + *skewedDevice + "'s clock off by " + std::to_string(skew.count()) + " min";
    }
    return text;
  }
};

// The server and every device's client.
class Cloud {
 public:
  Cloud(const Setting& setting, std::mt19937_64& random, std::vector<std::string>& trace,
        const Timestamp& now)
      : setting_(setting), random_(random), trace_(trace), now_(now) {}

  void addDevice(const std::string& device, const std::filesystem::path& folder) {
    clients_[device].folder = folder;
  }

  // Moves whatever is due by now. Every change of a device's file goes up on its own, as it was,
  // the upload's delay after it was made; copies made or removed there go up the same way; a
  // change on the server comes down the download's delay later.
  void step() {
    for (auto& [device, client] : clients_) {
      const std::optional<std::string> local = readFile(client.folder / kFile);
      if (local != client.lastSent) {
        client.uploads.push_back(Upload{delay(setting_.upload), local, client.base});
        client.lastSent = local;
      }
      while (!client.uploads.empty() && client.uploads.front().at <= now_) {
        const Upload sent = std::move(client.uploads.front());
        client.uploads.pop_front();
        upload(device, client, sent);
      }
      if (!client.copiesAt && localCopies(client) != client.copiesSynced) {
        client.copiesAt = delay(setting_.upload);
      }
      if (client.copiesAt && *client.copiesAt <= now_) uploadCopies(device, client);
      if (!client.downloadAt && serverChanged(client)) {
        client.downloadAt = delay(setting_.download);
      }
      if (client.downloadAt && *client.downloadAt <= now_) download(device, client);
    }
  }

  // Someone with access to the folder deletes the file on the server.
  void deleteFile() {
    if (!main_) return;
    main_.reset();
    ++version_;
    trace_.push_back(minute() + "the file is deleted on the server");
  }

  // Conflict copies made, with the minute each was made.
  const std::vector<int>& copiesMade() const { return copiesMade_; }
  // The minutes uploads of the file landed on the server.
  const std::vector<int>& landings() const { return landed_; }
  // Lineages whose files reached the server.
  const std::set<std::string>& lineages() const { return lineages_; }

 private:
  // A change of the file on its way up, with the server's version it was made over: uploads go
  // one after the other, each over the version the one before it made.
  struct Upload {
    Timestamp at;
    std::optional<std::string> bytes;
    long base = 0;
  };
  struct Client {
    std::filesystem::path folder;
    // The server's file version this client last downloaded or uploaded.
    long base = 0;
    // The file and the copies as last in step with the server.
    std::optional<std::string> synced;
    std::set<std::string> copiesSynced;
    // The file as last sent up (or taken from the server), and the uploads on their way.
    std::optional<std::string> lastSent;
    std::deque<Upload> uploads;
    // An upload of this client was set aside on the server since it last downloaded.
    bool clashed = false;
    std::optional<Timestamp> copiesAt;
    std::optional<Timestamp> downloadAt;
    int copiesHere = 0;
  };

  std::string minute() const { return "minute " + std::to_string((now_ - kStart) / 1min) + ": "; }
  // When a transfer started now arrives: its delay and up to 20 seconds of jitter.
  Timestamp delay(std::chrono::seconds length) {
    return now_ + length + std::chrono::seconds(random_() % 21);
  }

  static std::set<std::string> localCopies(const Client& client) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(client.folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && isSyncConflictCopyName(name)) names.insert(name);
    }
    return names;
  }
  bool serverChanged(const Client& client) const {
    std::set<std::string> names;
    for (const auto& [name, bytes] : copies_) names.insert(name);
    return client.base != version_ || names != client.copiesSynced;
  }

  void noteCopy(const std::string& what) {
    copiesMade_.push_back(static_cast<int>((now_ - kStart) / 1min));
    trace_.push_back(minute() + what);
  }

  void noteLineage(const std::string& bytes) {
    try {
      BackupCipher cipher(kPassphrase, testing::fastBackupKey);
      const SyncDocument document = openSyncFile(
          cipher, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (document.lineage) lineages_.insert(document.lineage->id);
    } catch (const std::exception&) {
    }
  }

  void upload(const std::string& device, Client& client, const Upload& sent) {
    const std::optional<std::string>& bytes = sent.bytes;
    if (bytes == main_) return;
    if (sent.base == version_) {
      if (bytes) {
        main_ = bytes;
        noteLineage(*bytes);
        landed_.push_back(static_cast<int>((now_ - kStart) / 1min));
        trace_.push_back(minute() + device + "'s upload lands");
      } else {
        main_.reset();
        trace_.push_back(minute() + device + "'s deletion of the file lands");
      }
      client.base = ++version_;
      client.synced = bytes;
      for (Upload& next : client.uploads) {
        if (next.base == sent.base) next.base = version_;
      }
    } else if (!bytes) {
      // A deletion here of a file that changed there: the client takes the server's.
      if (client.uploads.empty()) takeServerFile(client);
    } else if (setting_.copies == CopiesBy::server) {
      // The server keeps its file and sets the upload aside; the client learns of both only
      // when it next downloads.
      const std::string name = "TOLVARA (" + device + " server conflict " +
                               std::to_string(++serverCopies_) + ").tolvarasync";
      copies_[name] = *bytes;
      client.clashed = true;
      noteCopy(device + "'s upload meets a newer file: the server keeps it as " + name);
    } else {
      // The client finds the server's file newer: it keeps its own, as it is now, beside it as
      // a copy, takes the server's, and sends nothing more of the file it replaced.
      const std::string name = "TOLVARA (" + device + " conflicted copy " +
                               std::to_string(++client.copiesHere) + ").tolvarasync";
      if (auto local = readFile(client.folder / kFile)) writeFile(client.folder / name, *local);
      client.uploads.clear();
      takeServerFile(client);
      noteCopy(device + "'s client finds a newer file: it keeps its own as " + name);
    }
  }

  // Copies made here go up, those removed here go from the server.
  void uploadCopies(const std::string& device, Client& client) {
    client.copiesAt.reset();
    const std::set<std::string> here = localCopies(client);
    for (const std::string& name : here) {
      if (!client.copiesSynced.contains(name) && !copies_.contains(name)) {
        if (auto bytes = readFile(client.folder / name)) {
          copies_[name] = *bytes;
          trace_.push_back(minute() + device + "'s client sends up " + name);
        }
      }
    }
    for (const std::string& name : client.copiesSynced) {
      if (!here.contains(name) && copies_.erase(name) > 0) {
        trace_.push_back(minute() + device + "'s client takes " + name + " from the server");
      }
    }
    client.copiesSynced.clear();
    for (const std::string& name : here) {
      if (copies_.contains(name)) client.copiesSynced.insert(name);
    }
  }

  void takeServerFile(Client& client) {
    if (main_) {
      writeFile(client.folder / kFile, *main_);
    } else {
      std::filesystem::remove(client.folder / kFile);
    }
    client.base = version_;
    client.synced = main_;
    client.lastSent = main_;
  }

  void download(const std::string& device, Client& client) {
    client.downloadAt.reset();
    const std::optional<std::string> local = readFile(client.folder / kFile);
    // A file changed here waits for its upload, which meets the server's when it goes, unless
    // the server set an upload of it aside: the client then takes the server's file, and what
    // it held goes up as copies.
    if (client.base != version_ &&
        ((client.uploads.empty() && local == client.lastSent) || client.clashed)) {
      client.clashed = false;
      takeServerFile(client);
      trace_.push_back(minute() + device + " downloads the file");
    }
    const std::set<std::string> here = localCopies(client);
    for (const auto& [name, bytes] : copies_) {
      if (!here.contains(name) && !client.copiesSynced.contains(name)) {
        writeFile(client.folder / name, bytes);
      }
    }
    for (const std::string& name : client.copiesSynced) {
      if (!copies_.contains(name)) std::filesystem::remove(client.folder / name);
    }
    client.copiesSynced.clear();
    for (const auto& [name, bytes] : copies_) {
      if (std::filesystem::exists(client.folder / name)) client.copiesSynced.insert(name);
    }
  }

  const Setting& setting_;
  std::mt19937_64& random_;
  std::vector<std::string>& trace_;
  const Timestamp& now_;
  std::optional<std::string> main_;
  long version_ = 0;
  std::map<std::string, std::string> copies_;
  int serverCopies_ = 0;
  std::map<std::string, Client> clients_;
  std::vector<int> copiesMade_;
  std::vector<int> landed_;
  std::set<std::string> lineages_;
};

// What one run found.
struct Outcome {
  std::map<std::string, int> published;  // post id to times published
  std::vector<std::string> faults;
  int longestRefusal = 0;  // minutes one device refused passes without a break
  int refusingAtEnd = 0;   // devices whose last pass was refused
  int copiesLastHour = 0;
  // Uploads of the file that landed in the last hour, and in it or within one delivery before.
  int landingsLastHour = 0;
  int landingsClashingInLastHour = 0;
  int copies = 0;
  int lineages = 0;
  bool warnedLate = false;
  // Some device said that another's clock disagrees with its own beyond what the claims bear.
  bool clocksSaid = false;
  // Posts that never went out, held by a device whose clock was behind beyond what the claims
  // bear and that said the others' clocks were ahead: it publishes them when its own clock
  // comes to them, and its user was told why.
  std::set<std::string> heldByAClockSaidBehind;
  int takenOver = 0;  // posts published by a device other than the one that scheduled them
};

class CloudWorld {
 public:
  CloudWorld(std::uint64_t seed, const Setting& setting, const testing::TempFolder& folder)
      : random_(seed), setting_(setting), cloud_(setting_, random_, trace_, now_) {
    for (const char* id : {"dA", "dB", "dC"}) {
      const std::string name = id;
      const std::filesystem::path local = folder / ("cloud-" + name);
      std::filesystem::create_directories(local);
      clocks_[name] = kStart;
      devices_[name] = std::make_unique<SimDevice>(
          name, folder / name, [local] { return std::make_unique<FolderSyncBackend>(local); },
          local, clocks_[name]);
      devices_[name]->drawIdsFrom(random_());
      static const bool verbose = std::getenv("TOLVARA_SIM_VERBOSE") != nullptr;
      devices_[name]->logTo([this, name](const std::string& line) {
        if (line.find("late; a shared scheduled post waits") != std::string::npos)
          warnedLate_ = true;
        const bool clock = line.find(" logs: The clock of ") != std::string::npos;
        if (clock) {
          clocksSaid_ = true;
          if (line.find(" ahead of this computer's") != std::string::npos) {
            saidOwnClockBehind_.insert(name);
          }
        }
        if (verbose || clock || line.find("not using it") != std::string::npos ||
            line.find("merging") != std::string::npos) {
          // Each line once a minute: a refusal repeats at every pass.
          const std::string entry = minuteText() + line;
          if (trace_.empty() || trace_.back() != entry) trace_.push_back(entry);
        }
      });
      cloud_.addDevice(name, local);
      // Each device acts at a second of its own within the minute.
      offset_[name] = std::chrono::seconds(10 * (random_() % 6));
    }
  }

  Outcome run() {
    Outcome outcome;
    // Every device schedules two posts due within the active part; all of them meet in the file
    // before the first falls due.
    for (auto& [id, device] : devices_) {
      for (int n = 0; n < 2; ++n) {
        Post post;
        post.id = id + "-p" + std::to_string(n);
        post.text = post.id;
        post.status = PostStatus::scheduled;
        post.scheduledAt = kStart + std::chrono::minutes(20 + random_() % 100);
        post.createdAt = post.updatedAt = kStart;
        device->savePost(post);
        scheduledBy_[post.id] = id;
      }
    }
    const auto end = kStart + std::chrono::minutes(kRunMinutes);
    std::map<std::string, Timestamp> nextPass;
    // Each device's timer runs at a phase of its own.
    for (const auto& [id, device] : devices_) {
      nextPass[id] = kStart + offset_[id] + std::chrono::minutes(random_() % 5);
    }
    for (now_ = kStart; now_ <= end; now_ += kTick) {
      const int minute = static_cast<int>((now_ - kStart) / 1min);
      for (auto& [id, clock] : clocks_) {
        clock = now_ + (setting_.skewedDevice == id ? setting_.skew : 0min);
      }
      if (setting_.deleteAt && minute == *setting_.deleteAt && !deleted_) {
        deleted_ = true;
        cloud_.deleteFile();
      }
      cloud_.step();
      for (auto& [id, device] : devices_) {
        // Once a minute, at the device's own second.
        if ((now_ - kStart - offset_[id]) % 1min != 0s || now_ - kStart < offset_[id]) continue;
        if (away(id, minute)) {
          // A device away makes no passes, so refuses none: a refusal it left with goes on
          // from where it was once it is back.
          if (auto since = refusingSince_.find(id); since != refusingSince_.end()) ++since->second;
          continue;
        }
        act(id, *device, minute, now_ >= nextPass[id]);
        if (now_ >= nextPass[id]) nextPass[id] = now_ + 5min;
        if (minute < kActiveMinutes && random_() % 40 == 0) edit(*device);
      }
    }
    const bool skewedBehind = setting_.skewedDevice &&
                              -setting_.skew > kSyncClockDisagreementBorne &&
                              saidOwnClockBehind_.contains(*setting_.skewedDevice);
    const std::map<std::string, std::string> heldBySkewed =
        setting_.skewedDevice ? devices_[*setting_.skewedDevice]->savedState().claims
                              : std::map<std::string, std::string>{};
    for (const auto& [postId, by] : scheduledBy_) {
      const int times = published_[postId];
      outcome.published[postId] = times;
      if (times > 0 && publishers_[postId].front() != by) ++outcome.takenOver;
      auto holder = heldBySkewed.find(postId);
      if (times == 0 && skewedBehind && holder != heldBySkewed.end() &&
          holder->second == *setting_.skewedDevice) {
        outcome.heldByAClockSaidBehind.insert(postId);
      }
    }
    outcome.warnedLate = warnedLate_;
    outcome.clocksSaid = clocksSaid_;
    for (const auto& [id, minutes] : longestRefusal_) {
      outcome.longestRefusal = std::max(outcome.longestRefusal, minutes);
    }
    outcome.refusingAtEnd = static_cast<int>(refusingSince_.size());
    for (int made : cloud_.copiesMade()) {
      outcome.copiesLastHour += made >= kRunMinutes - kQuietMinutes;
    }
    const int delivery = static_cast<int>((setting_.total() + 20s) / 1min) + 1;
    for (int landed : cloud_.landings()) {
      outcome.landingsLastHour += landed >= kRunMinutes - kQuietMinutes;
      outcome.landingsClashingInLastHour += landed >= kRunMinutes - kQuietMinutes - delivery;
    }
    outcome.copies = static_cast<int>(cloud_.copiesMade().size());
    outcome.lineages = static_cast<int>(cloud_.lineages().size());
    for (const auto& [postId, times] : published_) {
      if (times > 1) {
        outcome.faults.push_back("post " + postId + " was published " + std::to_string(times) +
                                 " times");
      }
    }
    return outcome;
  }

  const std::vector<std::string>& trace() const { return trace_; }
  const Setting& setting() const { return setting_; }

 private:
  std::string minuteText() const {
    return "minute " + std::to_string((now_ - kStart) / 1min) + ": ";
  }
  bool away(const std::string& id, int minute) const {
    return setting_.awayDevice == id && minute >= setting_.awayFrom && minute < setting_.awayTo;
  }

  // As the application does each minute: a look, a pass when the file changed or the timer
  // says, and the scheduler's due posts.
  void act(const std::string& id, SimDevice& device, int minute, bool timer) {
    bool passNow = timer;
    try {
      passNow = passNow || device.engine().look() != SyncFileLook::unchanged;
    } catch (const std::exception&) {
      passNow = true;
    }
    if (passNow) pass(id, device, minute);
    for (const Post& post : device.posts()) {
      if (post.status != PostStatus::scheduled || !post.scheduledAt ||
          *post.scheduledAt > clocks_[id]) {
        continue;
      }
      if (!device.engine().mayPublish(post, true)) continue;
      ++published_[post.id];
      publishers_[post.id].push_back(id);
      trace_.push_back(minuteText() + id + " publishes " + post.id);
      Post published = post;
      published.status = PostStatus::published;
      published.updatedAt = clocks_[id];
      device.savePost(published);
      pass(id, device, minute);
    }
  }

  void pass(const std::string& id, SimDevice& device, int minute) {
    try {
      device.engine().sync();
      if (auto since = refusingSince_.find(id); since != refusingSince_.end()) {
        longestRefusal_[id] = std::max(longestRefusal_[id], minute - since->second);
        trace_.push_back(minuteText() + id + " accepts passes again");
        refusingSince_.erase(since);
      }
    } catch (const SyncFileBehind&) {
      if (!refusingSince_.contains(id)) {
        refusingSince_[id] = minute;
        trace_.push_back(minuteText() + id + " refuses the file");
      }
      longestRefusal_[id] = std::max(longestRefusal_[id], minute - refusingSince_[id]);
    } catch (const SyncConflict&) {
    }
  }

  // An edit of a draft of the device's own, so that devices write besides their seen times.
  void edit(SimDevice& device) {
    Post post;
    post.id = device.id() + "-draft";
    post.text = "draft at " + formatTimestamp(now_);
    post.status = PostStatus::draft;
    post.createdAt = kStart;
    post.updatedAt = clocks_[device.id()];
    device.savePost(post);
  }

  std::mt19937_64 random_;
  Setting setting_;
  Timestamp now_ = kStart;
  std::vector<std::string> trace_;
  Cloud cloud_;
  std::map<std::string, Timestamp> clocks_;
  std::map<std::string, std::unique_ptr<SimDevice>> devices_;
  std::map<std::string, std::chrono::seconds> offset_;
  std::map<std::string, std::string> scheduledBy_;
  std::map<std::string, int> published_;
  std::map<std::string, std::vector<std::string>> publishers_;
  std::map<std::string, int> refusingSince_;
  std::map<std::string, int> longestRefusal_;
  bool deleted_ = false;
  bool warnedLate_ = false;
  bool clocksSaid_ = false;
  // Devices that said another device's clock is ahead of their own.
  std::set<std::string> saidOwnClockBehind_;
};

// How late a world's cloud may be before the claims cannot bear it: a device then looks gone to
// the others before its write arrives.
bool pastWhatTheClaimsBear(const Setting& setting) {
  return setting.total() >= kSyncActiveWindow;
}

struct Figures {
  long runs = 0;
  long broke = 0;
  long posts[3] = {0, 0, 0};  // published 0, 1, 2 or more times
  int longestRefusal = 0;
  long copiesLastHour = 0;
  long copies = 0;
  long deletions = 0;
  long concurrentLineages = 0;
  long late = 0;
  long warned = 0;
  long clocksSaid = 0;
  long heldByAClockSaidBehind = 0;
  long takenOver = 0;
  long skewed = 0;
  long away = 0;
  // The same for the runs past what the claims bear.
  int lateLongestRefusal = 0;
  long lateCopiesLastHour = 0;
  long lateRefusingAtEnd = 0;
};

using Draw = std::function<Setting(std::mt19937_64&)>;

// What a world must have met, so that it checks what it is about.
struct Met {
  bool copies = false;
  bool concurrentLineages = false;
  bool warned = false;
  bool takenOver = false;
  // A device said another's clock disagrees with its own beyond what the claims bear.
  bool clocksSaid = false;
};

void runWorld(const std::string& name, long runs, std::uint64_t seed, const Draw& draw,
              const Met& met) {
  Figures figures;
  for (long n = 0; n < runs; ++n) {
    const std::uint64_t each = seed + static_cast<std::uint64_t>(n);
    std::mt19937_64 random(each);
    const Setting setting = draw(random);
    testing::TempFolder folder = testing::TempFolder::inMemory();
    CloudWorld world(each, setting, folder);
    const Outcome outcome = world.run();
    ++figures.runs;
    std::vector<std::string> faults = outcome.faults;
    const bool bearable = !pastWhatTheClaimsBear(setting);
    for (const auto& [postId, times] : outcome.published) {
      ++figures.posts[std::min(times, 2)];
      if (times == 0 && bearable && !outcome.heldByAClockSaidBehind.contains(postId)) {
        faults.push_back("post " + postId + " never went out");
      }
    }
    if (!bearable && !outcome.warnedLate) {
      faults.push_back("the cloud was later than the claims bear and no device said so");
    }
    // A refusal lasts no longer than the cloud takes to bring what it lacked, and a pass. Past
    // what the claims bear every write outlives the refresh of "seen", and the devices clash on
    // every one: there only the publications are asserted.
    const int refusalBound = static_cast<int>(2 * setting.total() / 1min) + 30;
    if (bearable && outcome.longestRefusal > refusalBound) {
      faults.push_back("a device refused passes for " + std::to_string(outcome.longestRefusal) +
                       " minutes, more than " + std::to_string(refusalBound));
    }
    // Nothing changes in the last hour but every device's "seen", which it refreshes every
    // quarter hour. Only those refreshes land, one per device and quarter hour (and one made just
    // before the hour), and a copy is an upload made over a version that a landing replaced: each
    // landing sets aside at most one upload of each other device, whose client then takes the
    // newer file. A refresh set aside is made again and may meet the next landing, so the copies
    // follow the landings, not the refreshes. A copy that made the devices write again, and the
    // next copy, would soon make more of both. This holds at no delay too: up to 20 seconds of
    // jitter each way still let two refreshes clash, and a landing makes the others pass, which
    // refreshes the "seen" of any that is due, so refreshes fall close together.
    const int devices = 3;
    const int refreshes = static_cast<int>(kQuietMinutes / (kSyncSeenRefresh / 1min) + 1) * devices;
    const int copyBound = (devices - 1) * outcome.landingsClashingInLastHour;
    if (bearable && outcome.copiesLastHour > copyBound) {
      faults.push_back(std::to_string(outcome.copiesLastHour) +
                       " conflict copies in the last hour, when nothing changed but the devices' " +
                       "seen, more than " + std::to_string(copyBound) + " of " +
                       std::to_string(outcome.landingsClashingInLastHour) + " landings");
    }
    if (bearable && outcome.landingsLastHour > refreshes) {
      faults.push_back(std::to_string(outcome.landingsLastHour) +
                       " uploads landed in the last hour, when nothing changed but the devices' " +
                       "seen, more than their " + std::to_string(refreshes) + " refreshes");
    }
    // The first run that broke with its trace; the others by seed, so that the world's figures
    // cover every run.
    if (!faults.empty() && figures.broke++ == 0) {
      ADD_FAILURE() << sync_sim::faultReport(name + " (" + setting.describe() + ")", each, faults,
                                             world.trace());
    } else if (!faults.empty()) {
      std::cout << "[simulation] " << name << " also broke with seed " << each << " ("
                << setting.describe() << "): " << faults.front() << "\n";
    }
    if (bearable) {
      figures.longestRefusal = std::max(figures.longestRefusal, outcome.longestRefusal);
      figures.copiesLastHour += outcome.copiesLastHour;
    } else {
      figures.lateLongestRefusal = std::max(figures.lateLongestRefusal, outcome.longestRefusal);
      figures.lateCopiesLastHour += outcome.copiesLastHour;
      figures.lateRefusingAtEnd += outcome.refusingAtEnd;
    }
    figures.copies += outcome.copies;
    figures.deletions += setting.deleteAt.has_value();
    figures.concurrentLineages += outcome.lineages > 2;
    figures.late += !bearable;
    figures.warned += outcome.warnedLate;
    figures.clocksSaid += outcome.clocksSaid;
    figures.heldByAClockSaidBehind += static_cast<long>(outcome.heldByAClockSaidBehind.size());
    figures.takenOver += outcome.takenOver;
    figures.skewed += setting.skewedDevice.has_value();
    figures.away += setting.awayDevice.has_value();
  }
  std::cout << "[simulation] " << name << ": " << figures.runs << " runs from seed " << seed << " ("
            << figures.broke << " broke), posts published 0/1/2 times: " << figures.posts[0] << "/"
            << figures.posts[1] << "/" << figures.posts[2] << ", longest refusal "
            << figures.longestRefusal << " min, copies in the last hour " << figures.copiesLastHour
            << " (" << figures.copies << " in all), " << figures.concurrentLineages
            << " runs with concurrent lineages, " << figures.takenOver << " posts taken over, "
            << figures.warned << " runs that said the cloud was late, " << figures.clocksSaid
            << " runs that said a clock was off, " << figures.heldByAClockSaidBehind
            << " posts held by a clock said to be behind and not out in the run";
  if (figures.late > 0) {
    std::cout << "; " << figures.late << " runs past what the claims bear: longest refusal "
              << figures.lateLongestRefusal << " min, " << figures.lateRefusingAtEnd
              << " devices refusing at the end, copies in the last hour "
              << figures.lateCopiesLastHour;
  }
  std::cout << "\n";
  // The world's fault happened.
  if (met.copies) {
    EXPECT_GT(figures.copies, 0) << name << ": no conflict copy was made";
  }
  if (met.concurrentLineages) {
    EXPECT_GT(figures.concurrentLineages, 0) << name << ": the file was never made anew twice";
  }
  if (met.warned) {
    EXPECT_GT(figures.warned, 0) << name << ": no device saw the cloud late";
  }
  if (met.takenOver) {
    EXPECT_GT(figures.takenOver, 0) << name << ": no post was taken over";
  }
  if (met.clocksSaid) {
    EXPECT_GT(figures.clocksSaid, 0) << name << ": no device said a clock was off";
  }
}

// Delays of 0 to 30 minutes in all, split either way between upload and download.
Setting lateCloud(std::mt19937_64& random, CopiesBy copies, int maxTotal) {
  Setting setting;
  static const int totals[] = {0, 4, 12, 20, 30};
  int total = 0;
  do {
    total = totals[random() % 5];
  } while (total > maxTotal);
  const int split = static_cast<int>(random() % 3);  // all up, even, all down
  const int up = split == 0 ? total : split == 1 ? total / 2 : 0;
  setting.upload = std::chrono::minutes(up);
  setting.download = std::chrono::minutes(total - up);
  setting.copies = copies;
  return setting;
}

TEST(SyncSimulation, CloudWorldLateWithCopiesByTheClient) {
  runWorld(
      "a late cloud whose client makes the copies", 2 * rounds(), firstSeed(81000),
      [](std::mt19937_64& random) { return lateCloud(random, CopiesBy::client, 30); },
      Met{.copies = true});
}

// A device's own write set aside on the server made its file look older than it last wrote.
TEST(SyncSimulation, CloudWorldLateWithCopiesByTheServer) {
  runWorld(
      "a late cloud whose server makes the copies", 2 * rounds(), firstSeed(82000),
      [](std::mt19937_64& random) { return lateCloud(random, CopiesBy::server, 30); },
      Met{.copies = true});
}

// Faults 1 and 2: the file deleted while posts are due; devices each make it anew.
TEST(SyncSimulation, CloudWorldTheFileDeletedAtAnyMoment) {
  runWorld(
      "the file is deleted at any moment", 2 * rounds(), firstSeed(83000),
      [](std::mt19937_64& random) {
        Setting setting = lateCloud(random, random() % 2 ? CopiesBy::client : CopiesBy::server, 12);
        setting.deleteAt = 5 + static_cast<int>(random() % 110);
        return setting;
      },
      Met{.concurrentLineages = true});
}

// A device is away (asleep, closed) while its posts fall due, and comes back. Its posts are
// taken over in only some runs: the short setting runs four, enough to meet one.
TEST(SyncSimulation, CloudWorldADeviceAwayAndBack) {
  runWorld(
      "a device is away and comes back", std::max(4L, 2 * rounds()), firstSeed(84000),
      [](std::mt19937_64& random) {
        Setting setting = lateCloud(random, random() % 2 ? CopiesBy::client : CopiesBy::server, 12);
        setting.awayDevice = "dA";
        setting.awayFrom = 10 + static_cast<int>(random() % 30);
        setting.awayTo = setting.awayFrom + 60 + static_cast<int>(random() % 90);
        return setting;
      },
      Met{.takenOver = true});
}

// One device's clock runs ahead or behind, by up to a day. The device with the skewed clock is
// away for a while, so that its posts are taken over by the others, judged by its times.
Setting skewedClock(std::mt19937_64& random) {
  Setting setting = lateCloud(random, random() % 2 ? CopiesBy::client : CopiesBy::server, 12);
  static const int skews[] = {-24 * 60, -60, -5, 5, 60, 24 * 60};
  setting.skewedDevice = "dB";
  setting.skew = std::chrono::minutes(skews[random() % 6]);
  setting.awayDevice = "dB";
  setting.awayFrom = 10 + static_cast<int>(random() % 30);
  setting.awayTo = setting.awayFrom + 90;
  return setting;
}

// Uploads slower than the delivery the claims assume, downloads at once, and a device away.
Setting slowUploads(std::mt19937_64& random) {
  Setting setting;
  static const int uploads[] = {12, 20, 30};
  setting.upload = std::chrono::minutes(uploads[random() % 3]);
  setting.copies = random() % 2 ? CopiesBy::client : CopiesBy::server;
  setting.awayDevice = "dA";
  setting.awayFrom = 10 + static_cast<int>(random() % 20);
  setting.awayTo = setting.awayFrom + 120;
  return setting;
}

// Fault 5. With dB's clock a day behind, its posts that fall due after it is back go out only
// when its own clock comes to them, a day later (as without sync): the others see dB there, and
// no device can tell which clock is right. Such a post may stay out of the run only where dB
// holds it and said that the others' clocks are ahead of its own.
TEST(SyncSimulation, CloudWorldClocksSkewedByUpToADay) {
  runWorld("clocks skewed by up to a day", 2 * rounds(), firstSeed(85000), skewedClock,
           Met{.takenOver = true, .clocksSaid = true});
}

// Fault 4: uploads slower than the delivery the claims assume, downloads at once.
TEST(SyncSimulation, CloudWorldUploadsSlowerThanTheClaimsAssume) {
  runWorld("uploads slower than the claims assume", 2 * rounds(), firstSeed(86000), slowUploads,
           Met{.warned = true});
}

// Runs that once broke. In 85085 (dB's clock an hour behind) the others took dB's first writes,
// made before it met them, for 73 minutes late, and each claim of theirs waited twice that: a
// post of dB's never went out. In 85147 and 85168 (dB's clock a day ahead) dB took the others'
// "seen" for a day old and claimed their posts as a gone device's, then left; taking their
// writes for a day late, it held those claims for two days. In 86018 (uploads 30 minutes late)
// each write of a device came half an hour after it was made, so the device looked gone on
// every one, and its post went out twice.
TEST(SyncSimulation, CloudWorldOnceFailingRuns) {
  for (const std::uint64_t seed : {85085u, 85147u, 85168u}) {
    runWorld("a once-failing run with clocks skewed", 1, seed, skewedClock, Met{});
  }
  runWorld("a once-failing run with slow uploads", 1, 86018, slowUploads, Met{});
}

}  // namespace cloud_worlds
}  // namespace
}  // namespace tolvara
