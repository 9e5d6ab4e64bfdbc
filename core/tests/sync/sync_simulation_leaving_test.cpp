// Two worlds of the sync simulation about who publishes a scheduled post: the storage goes down
// for longer than the half hour after which a device counts as gone, and a device turns sync
// off in the middle of a run. Devices schedule posts at random minutes, ask before each due post
// as the scheduler does and sync at random; every post must go out exactly once, or stay a
// draft with its time on the device that could not hand it over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_simulation.h"

namespace tolvara {
namespace {
namespace leaving_simulation {

using sync_sim::SimDevice;
using namespace std::chrono_literals;

const Timestamp kStart = *parseTimestamp("2026-06-01T12:00:00Z");

long rounds() {
  const char* value = std::getenv("TOLVARA_SIM_ROUNDS");
  return value ? std::max(1L, std::atol(value)) : 1L;
}

std::uint64_t firstSeed(std::uint64_t fallback) {
  const char* seed = std::getenv("TOLVARA_SIM_SEED");
  return seed ? std::strtoull(seed, nullptr, 10) : fallback;
}

// The shared folder, out of reach for every device while `down` is set.
class OutageBackend : public SyncBackend {
 public:
  OutageBackend(std::unique_ptr<SyncBackend> inner, std::shared_ptr<bool> down)
      : inner_(std::move(inner)), down_(std::move(down)) {}
  bool atomicWrites() const override { return inner_->atomicWrites(); }
  std::chrono::milliseconds deliveryDelay() const override { return inner_->deliveryDelay(); }
  void check() override { refuse(); }
  std::optional<SyncBlob> read() override {
    refuse();
    return inner_->read();
  }
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expected) override {
    refuse();
    return inner_->write(bytes, expected);
  }
  std::vector<SyncSideCopy> conflictCopies() override {
    refuse();
    return inner_->conflictCopies();
  }
  void removeConflictCopy(const SyncSideCopy& copy) override { inner_->removeConflictCopy(copy); }

 private:
  void refuse() const {
    if (*down_) throw SyncBackendException("The storage is down.", true);
  }
  std::unique_ptr<SyncBackend> inner_;
  std::shared_ptr<bool> down_;
};

// What one run does besides syncing: when the storage is down, and who leaves when.
struct Script {
  int downFrom = -1;  // minutes after the start
  int downFor = 0;
  int leaverAt = -1;  // the minute the first device turns sync off
  bool downAsItLeaves = false;
};

class LeavingWorld {
 public:
  LeavingWorld(std::uint64_t seed, const testing::TempFolder& folder, int devices)
      : random_(seed), down_(std::make_shared<bool>(false)) {
    const std::filesystem::path cloud = folder / "cloud";
    std::filesystem::create_directories(cloud);
    auto down = down_;
    for (int n = 0; n < devices; ++n) {
      const std::string id = "d" + std::to_string(n + 1);
      devices_.push_back(std::make_unique<SimDevice>(
          id, folder / id,
          [cloud, down] {
            return std::make_unique<OutageBackend>(std::make_unique<FolderSyncBackend>(cloud),
                                                   down);
          },
          cloud, now_));
    }
  }

  // Faults found; the run's trace goes to `trace`.
  std::vector<std::string> run(const Script& script) {
    // Each device schedules a few posts due within the next two hours; all meet in the file.
    for (auto& device : devices_) {
      for (int n = 0; n < 3; ++n) {
        Post post;
        post.id = device->id() + "-p" + std::to_string(n);
        post.text = post.id;
        post.status = PostStatus::scheduled;
        post.scheduledAt = kStart + std::chrono::minutes(5 + pick(115));
        post.createdAt = post.updatedAt = now_;
        device->savePost(post);
        scheduled_.insert(post.id);
      }
    }
    for (int round = 0; round < 2; ++round) {
      for (auto& device : devices_) sync(*device);
    }
    for (int minute = 1; minute <= 240; ++minute) {
      now_ = kStart + std::chrono::minutes(minute);
      *down_ = minute >= script.downFrom && minute < script.downFrom + script.downFor;
      if (minute == script.leaverAt) leave(*devices_.front(), script.downAsItLeaves);
      for (std::size_t n = 0; n < devices_.size(); ++n) {
        SimDevice& device = *devices_[(n + static_cast<std::size_t>(minute)) % devices_.size()];
        due(device);
        if (!left_.contains(device.id()) && pick(4) == 0) sync(device);
      }
    }
    std::vector<std::string> faults;
    for (const auto& [postId, by] : publishers_) {
      if (by.size() > 1)
        faults.push_back("post " + postId + " was published " + std::to_string(by.size()) +
                         " times");
    }
    for (const std::string& postId : scheduled_) {
      if (publishers_.contains(postId) || keptAsDraft(postId)) continue;
      faults.push_back("post " + postId + " never went out");
    }
    return faults;
  }

  const std::vector<std::string>& trace() const { return trace_; }

 private:
  int pick(int size) { return static_cast<int>(random_() % static_cast<std::uint64_t>(size)); }

  void sync(SimDevice& device) {
    try {
      device.engine().sync();
    } catch (const SyncBackendException&) {
      trace_.push_back(device.id() + " could not sync");
    }
  }

  // As the scheduler does; a device that left answers itself, as the controller without an
  // engine does, except for the posts it handed over.
  void due(SimDevice& device) {
    for (const Post& post : device.posts()) {
      if (post.status != PostStatus::scheduled || !post.scheduledAt || *post.scheduledAt > now_) {
        continue;
      }
      const bool mine = left_.contains(device.id()) ? !handedOver_.contains(post.id)
                                                    : device.engine().mayPublish(post, true);
      if (!mine) continue;
      publishers_[post.id].push_back(device.id());
      trace_.push_back(device.id() + " publishes " + post.id + " at minute " +
                       std::to_string((now_ - kStart) / 1min));
      Post published = post;
      published.status = PostStatus::published;
      published.updatedAt = now_;
      device.savePost(published);
      // The publish run shares its outcome at once, as the scheduler does.
      if (!left_.contains(device.id())) sync(device);
    }
  }

  void leave(SimDevice& device, bool down) {
    *down_ = *down_ || down;
    const SyncLeaving left = device.engine().leave();
    trace_.push_back(device.id() + " turns sync off, " +
                     (left.handedOver ? "handing over " : "not reaching the file for ") +
                     std::to_string(left.unschedule.size()) + " posts");
    for (const Post& post : device.posts()) {
      if (std::find(left.unschedule.begin(), left.unschedule.end(), post.id) ==
          left.unschedule.end()) {
        continue;
      }
      Post draft = post;
      draft.status = PostStatus::draft;
      device.savePost(draft);
      handedOver_.insert(post.id);
    }
    left_.insert(device.id());
  }

  // A post that went out nowhere may only be a draft on the device that left.
  bool keptAsDraft(const std::string& postId) {
    for (const Post& post : devices_.front()->posts()) {
      if (post.id == postId) return post.status == PostStatus::draft && post.scheduledAt;
    }
    return false;
  }

  std::mt19937_64 random_;
  Timestamp now_ = kStart;
  std::shared_ptr<bool> down_;
  std::vector<std::unique_ptr<SimDevice>> devices_;
  std::set<std::string> scheduled_;
  std::set<std::string> left_;
  std::set<std::string> handedOver_;
  std::map<std::string, std::vector<std::string>> publishers_;
  std::vector<std::string> trace_;
};

void runWorld(const std::string& name, long interleavings, std::uint64_t seed,
              const std::function<Script(std::mt19937_64&)>& script) {
  long published = 0;
  long outages = 0;
  long refusedSyncs = 0;
  long leavers = 0;
  long left = 0;
  for (long n = 0; n < interleavings; ++n) {
    const std::uint64_t each = seed + static_cast<std::uint64_t>(n);
    testing::TempFolder folder = testing::TempFolder::inMemory();
    std::mt19937_64 random(each);
    const int devices = 2 + static_cast<int>(random() % 2);
    LeavingWorld world(each, folder, devices);
    const Script drawn = script(random);
    outages += drawn.downFor > 0;
    leavers += drawn.leaverAt > 0;
    const auto faults = world.run(drawn);
    if (!faults.empty()) FAIL() << sync_sim::faultReport(name, each, faults, world.trace());
    for (const auto& line : world.trace()) {
      published += line.find(" publishes ") != std::string::npos;
      refusedSyncs += line.ends_with(" could not sync");
      left += line.find(" turns sync off") != std::string::npos;
    }
  }
  // The world's faults happened: the storage refused passes while down, and devices left.
  if (outages > 0) {
    EXPECT_GT(refusedSyncs, 0) << name << ": the storage never went down";
  }
  EXPECT_EQ(left, leavers) << name << ": a device that was to leave never did";
  std::cout << "[simulation] " << name << ": " << interleavings << " interleavings from seed "
            << seed << ", " << published << " publications, " << refusedSyncs
            << " passes refused by the storage\n";
}

// Down for 31 to 90 minutes while posts fall due: every device counts the others as gone, and
// none may take their posts.
TEST(SyncSimulation, TheStorageIsDownForAWhile) {
  runWorld("the storage is down for a while", 6 * rounds(), firstSeed(21000),
           [](std::mt19937_64& random) {
             Script script;
             script.downFrom = 10 + static_cast<int>(random() % 60);
             script.downFor = 31 + static_cast<int>(random() % 60);
             return script;
           });
}

// One device turns sync off between two posts' times, sometimes while the storage is down:
// down from that moment, or already for a while, in which its own posts may fall due.
TEST(SyncSimulation, ADeviceTurnsSyncOffMidRun) {
  runWorld("a device turns sync off mid-run", 6 * rounds(), firstSeed(22000),
           [](std::mt19937_64& random) {
             Script script;
             script.leaverAt = 5 + static_cast<int>(random() % 100);
             const auto outage = random() % 3;
             script.downAsItLeaves = outage == 1;
             if (outage != 0) {
               const int before = outage == 2 ? 1 + static_cast<int>(random() % 40) : 0;
               script.downFrom = script.leaverAt - before;
               script.downFor = before + 1 + static_cast<int>(random() % 40);
             }
             return script;
           });
}

// The storage is down from minute 20 to 100 and the first device leaves at minute 60: its own
// posts that fell due meanwhile must not have gone out from it, since its hand-over never
// reached the file and the others take its posts once it looks gone.
TEST(SyncSimulation, ADeviceThatLeavesDuringAnOutagePublishedNoSharedPostMeanwhile) {
  runWorld("a device leaves during an outage", 5, firstSeed(22100), [](std::mt19937_64&) {
    Script script;
    script.leaverAt = 60;
    script.downFrom = 20;
    script.downFor = 80;
    return script;
  });
}

}  // namespace leaving_simulation
}  // namespace
}  // namespace tolvara
