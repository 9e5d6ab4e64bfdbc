// Two devices over a cloud folder that delivers late, run minute by minute for hours with
// scripted events, as the scheduler and the sync timer drive them: who publishes a scheduled
// post, and when. Over such a folder a claim is acted on only once it has shown in the device's
// file for twice the delivery bound; another device's claim is taken over only once that device
// is unseen for the active window, the post is that far overdue, and this device has watched
// the file for the window without a break. Each script ends with its post published exactly
// once, at the minute those rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "sync/publish_claims.h"
#include "sync/sync_simulation.h"

namespace tolvara {
namespace {
namespace claims_simulation {

using sync_sim::SimCloud;
using sync_sim::SimDevice;
using namespace std::chrono_literals;

const Timestamp kStart = *parseTimestamp("2026-06-01T09:00:00Z");
// The cloud delivers everything on its way every few minutes, within the bound claims assume.
constexpr int kDeliveryEvery = 4;
static_assert(std::chrono::minutes(kDeliveryEvery) <= kSyncMirrorDeliveryBound);
constexpr int kSettle = static_cast<int>((2 * kSyncMirrorDeliveryBound) / 1min);
constexpr int kWindow = static_cast<int>(kSyncActiveWindow / 1min);

class ClaimWorld {
 public:
  explicit ClaimWorld(const testing::TempFolder& folder)
      : folder_(folder.path()), cloud_(std::make_shared<SimCloud>(SimCloud::Clash::conflictCopy)) {
    for (const char* id : {"dA", "dB"}) {
      auto cloud = cloud_;
      const std::string name = id;
      devices_[name] = std::make_unique<SimDevice>(
          name, folder / name, [cloud, name] { return cloud->viewFor(name); }, std::nullopt, now_);
      devices_[name]->logTo([this](const std::string& line) { note(line); });
    }
  }

  SimDevice& device(const std::string& id) { return *devices_.at(id); }

  // Each minute: the script's events, then every device that is on checks its due posts, as
  // the scheduler does, and passes when its timer says; the cloud delivers at its own pace.
  // `passEvery`: a device passes on every such minute besides the passes its due checks make.
  void run(int minutes, const std::function<void(int)>& events, int passEvery = 2) {
    for (int minute = 0; minute <= minutes; ++minute) {
      now_ = kStart + std::chrono::minutes(minute);
      minute_ = minute;
      events(minute);
      for (auto& [id, each] : devices_) {
        if (off_.contains(id)) continue;
        due(*each);
        if (minute % passEvery == 0) pass(*each);
      }
      if (minute % kDeliveryEvery == 0) {
        sync_sim::SimFigures figures;
        cloud_->deliverAll(figures);
      }
    }
  }

  void schedule(SimDevice& on, const std::string& postId, int minute) {
    Post post;
    post.id = postId;
    post.text = postId;
    post.status = PostStatus::scheduled;
    post.scheduledAt = kStart + std::chrono::minutes(minute);
    post.createdAt = post.updatedAt = now_;
    on.savePost(post);
    note(on.id() + " schedules " + postId + " for minute " + std::to_string(minute));
  }

  // The device is off (asleep, or its app closed): it neither passes nor publishes.
  void off(const std::string& id) {
    off_.insert(id);
    note(id + " is off");
  }
  void on(const std::string& id) {
    off_.erase(id);
    note(id + " is on again");
  }

  // Sync turned off on the device: its shared scheduled posts go to the device seen last and
  // stay drafts here, as the controller leaves them.
  void leave(SimDevice& device) {
    const SyncLeaving left = device.engine().leave();
    note(device.id() + " turns sync off, handing over " + std::to_string(left.unschedule.size()) +
         " posts");
    for (const Post& post : device.posts()) {
      if (std::find(left.unschedule.begin(), left.unschedule.end(), post.id) ==
          left.unschedule.end()) {
        continue;
      }
      Post draft = post;
      draft.status = PostStatus::draft;
      device.savePost(draft);
    }
    off_.insert(device.id());
  }

  // Device and minute of every publication of the post.
  std::vector<std::pair<std::string, int>> publications(const std::string& postId) const {
    auto found = published_.find(postId);
    return found == published_.end() ? std::vector<std::pair<std::string, int>>{} : found->second;
  }
  // Since when the device's claim on the post showed in its file, as the device noted it (its
  // first such note).
  std::optional<int> claimShown(const std::string& device, const std::string& postId) const {
    auto found = claimShown_.find({device, postId});
    return found == claimShown_.end() ? std::nullopt : std::optional<int>(found->second);
  }
  // One line for the log: who published the post when.
  void report(const std::string& name, const std::string& postId) const {
    std::string line = "[simulation] " + name + ":";
    for (const auto& [device, minute] : publications(postId)) {
      line += " " + postId + " published by " + device + " at minute " + std::to_string(minute);
    }
    std::cout << line << "\n";
  }
  std::string trace() const {
    std::string text;
    for (const auto& line : trace_) text += "\n  " + line;
    return text;
  }

 private:
  void note(const std::string& line) {
    trace_.push_back("minute " + std::to_string(minute_) + ": " + line);
  }

  void pass(SimDevice& device) {
    try {
      device.engine().sync();
    } catch (const std::exception& error) {
      note(device.id() + " could not sync: " + error.what());
    }
    watchClaims(device);
  }

  void watchClaims(SimDevice& device) {
    const SyncState state = SyncState::fromJson(
        JsonFile(folder_ / device.id() / "sync-state.json", JsonFile::kMainFileWriteAttempts)
            .read());
    for (const auto& [postId, shown] : state.claimsShown) {
      claimShown_.try_emplace({device.id(), postId},
                              static_cast<int>((shown.since - kStart) / 1min));
    }
  }

  void due(SimDevice& device) {
    for (const Post& post : device.posts()) {
      if (post.status != PostStatus::scheduled || !post.scheduledAt || *post.scheduledAt > now_) {
        continue;
      }
      const bool mine = device.engine().mayPublish(post, true);
      watchClaims(device);
      if (!mine) continue;
      published_[post.id].emplace_back(device.id(), minute_);
      note(device.id() + " publishes " + post.id);
      Post published = post;
      published.status = PostStatus::published;
      published.updatedAt = now_;
      device.savePost(published);
      pass(device);
    }
  }

  std::filesystem::path folder_;
  Timestamp now_ = kStart;
  int minute_ = 0;
  std::shared_ptr<SimCloud> cloud_;
  std::map<std::string, std::unique_ptr<SimDevice>> devices_;
  std::set<std::string> off_;
  std::map<std::string, std::vector<std::pair<std::string, int>>> published_;
  std::map<std::pair<std::string, std::string>, int> claimShown_;
  std::vector<std::string> trace_;
};

// Scheduled three minutes ahead, closer than a claim takes to settle: the post waits for its
// writer's default claim to settle and goes out then, once, from its writer.
TEST(SyncClaimSimulation, APostScheduledCloserThanTheSettleTimeGoesOutOnceItsClaimSettles) {
  testing::TempFolder folder = testing::TempFolder::inMemory();
  ClaimWorld world(folder);
  world.run(120, [&](int minute) {
    if (minute == 0) world.schedule(world.device("dA"), "p1", 3);
  });
  world.report("a post scheduled closer than the settle time", "p1");
  const auto shown = world.claimShown("dA", "p1");
  ASSERT_TRUE(shown) << world.trace();
  EXPECT_EQ(world.publications("p1"),
            (std::vector<std::pair<std::string, int>>{{"dA", std::max(3, *shown + kSettle)}}))
      << world.trace();
}

// The writer of the post goes quiet before the post is due; the other device was away and
// comes back an hour later. It takes the post over only once it has watched the file for the
// whole window itself, and then once its own claim has settled.
TEST(SyncClaimSimulation, AClaimIsTakenOverOnlyAfterTheWatchAndThenSettles) {
  testing::TempFolder folder = testing::TempFolder::inMemory();
  ClaimWorld world(folder);
  constexpr int kBack = 70;
  world.run(240, [&](int minute) {
    if (minute == 0) world.schedule(world.device("dA"), "p1", 20);
    if (minute == 6) world.off("dB");
    if (minute == 15) world.off("dA");
    if (minute == kBack) world.on("dB");
  });
  world.report("a claim taken over after the watch", "p1");
  const auto taken = world.claimShown("dB", "p1");
  ASSERT_TRUE(taken) << world.trace();
  // At its first check after the watch: a refused post is asked about again within minutes.
  EXPECT_GE(*taken, kBack + kWindow) << "taken over before the watch" << world.trace();
  EXPECT_LE(*taken, kBack + kWindow + static_cast<int>(kSyncRefusalMemory / 1min)) << world.trace();
  EXPECT_EQ(world.publications("p1"),
            (std::vector<std::pair<std::string, int>>{{"dB", *taken + kSettle}}))
      << world.trace();
}

// The writer's claim has not settled yet when it turns sync off: it hands the claim to the
// other device, which publishes once the handed claim has settled in its own file.
TEST(SyncClaimSimulation, APostWhoseDeviceLeftMidClaimGoesOutOnceFromTheOther) {
  testing::TempFolder folder = testing::TempFolder::inMemory();
  ClaimWorld world(folder);
  world.run(120, [&](int minute) {
    if (minute == 0) world.schedule(world.device("dA"), "p1", 5);
    if (minute == 7) world.leave(world.device("dA"));
  });
  world.report("a device that left mid-claim", "p1");
  const auto handed = world.claimShown("dB", "p1");
  ASSERT_TRUE(handed) << "the claim never reached dB" << world.trace();
  EXPECT_GT(*handed, 7);
  EXPECT_EQ(world.publications("p1"),
            (std::vector<std::pair<std::string, int>>{{"dB", *handed + kSettle}}))
      << world.trace();
}

}  // namespace claims_simulation
}  // namespace
}  // namespace tolvara
