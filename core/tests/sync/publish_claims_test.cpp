#include "sync/publish_claims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "support/fast_backup_key.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_file.h"

namespace tolvara {
namespace {
namespace claims_test {

using namespace std::chrono_literals;
using testing::TempFolder;

Timestamp instant(const char* text) {
  return *parseTimestamp(text);
}

const Timestamp kNow = instant("2026-06-01T12:00:00Z");

using testing::fastBackupKey;

Post scheduledPost(const char* id, Timestamp at) {
  Post post;
  post.id = id;
  post.scheduledAt = at;
  return post;
}

SyncRecord postRecord(const char* status, const char* by = "d1") {
  return SyncRecord::of(Json{{"id", "p1"}, {"status", status}}, kNow - 1h, by);
}

// A backend that counts reads, can fail, and can run something just before a write lands.
// Writes show at once unless a delivery delay is set.
class WatchedBackend : public SyncBackend {
 public:
  explicit WatchedBackend(const std::filesystem::path& folder) : folder_(folder) {}
  bool atomicWrites() const override { return false; }
  std::chrono::milliseconds deliveryDelay() const override { return delay; }
  void check() override {}
  std::optional<SyncBlob> read() override {
    ++reads;
    if (failing) throw SyncBackendException("The sync folder is not reachable.", true);
    return folder_.read();
  }
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expected) override {
    if (beforeWrite) std::exchange(beforeWrite, nullptr)();
    return folder_.write(bytes, expected);
  }

  int reads = 0;
  bool failing = false;
  std::chrono::milliseconds delay{};
  std::function<void()> beforeWrite;

 private:
  FolderSyncBackend folder_;
};

// One device sharing the folder: its own backend view, cipher, clock and claims.
struct Device {
  Device(const std::filesystem::path& folder, std::string id)
      : backend(folder),
        cipher("pw", fastBackupKey),
        steps(backend, cipher, id, SyncDeviceInfo{id, "linux", "1.0", {}}, [this] { return now; }),
        claims(
            steps, id, [this] { return now; }, Logger("sync.test")) {}

  Timestamp now = kNow;
  WatchedBackend backend;
  BackupCipher cipher;
  BackendSyncFileSteps steps;
  SyncPublishClaims claims;
};

class SyncPublishClaimsTest : public ::testing::Test {
 protected:
  // Writes the file as another device would: the given document, sealed.
  void seed(const SyncDocument& document) {
    BackupCipher cipher("pw", fastBackupKey);
    FolderSyncBackend backend(folder.path());
    auto current = backend.read();
    backend.write(sealSyncFile(cipher, document, "seed", kNow),
                  current ? current->version : std::nullopt);
  }
  SyncDocument fileNow() {
    BackupCipher cipher("pw", fastBackupKey);
    return openSyncFile(cipher, FolderSyncBackend(folder.path()).read()->bytes);
  }

  TempFolder folder;
};

TEST(SyncClaimVerdictTest, DecidesWhoPublishesFromRecordClaimAndDevices) {
  const Post post = scheduledPost("p1", kNow - 31min);
  enum class Claim { none, mineIdle, minePublishing, other, otherPublishing };
  const struct {
    const char* why;
    int record;  // 0 none, 1 scheduled, 2 published, 3 tombstone
    Claim claim;
    std::optional<Timestamp> otherSeen;
    Timestamp claimAt;
    bool haveFiles;
    std::optional<Timestamp> scheduledAt;
    SyncClaimVerdict verdict;
  } cases[] = {
      {"the file does not know the post",
       0,
       Claim::none,
       {},
       kNow,
       true,
       kNow,
       SyncClaimVerdict::mine},
      {"a deleted post", 3, Claim::none, {}, kNow, true, kNow, SyncClaimVerdict::others},
      {"published elsewhere", 2, Claim::none, {}, kNow, true, kNow, SyncClaimVerdict::others},
      {"nobody claimed it", 1, Claim::none, {}, kNow, true, kNow, SyncClaimVerdict::take},
      {"own idle claim is confirmed",
       1,
       Claim::mineIdle,
       {},
       kNow,
       true,
       kNow,
       SyncClaimVerdict::take},
      {"own publishing claim",
       1,
       Claim::minePublishing,
       {},
       kNow,
       true,
       kNow,
       SyncClaimVerdict::mine},
      {"a fresh device's claim", 1, Claim::other, kNow - 5min, kNow - 40min, true, kNow - 31min,
       SyncClaimVerdict::others},
      {"a gone device's claim on an overdue post", 1, Claim::other, kNow - 31min, kNow - 40min,
       true, kNow - 31min, SyncClaimVerdict::take},
      {"an unlisted device's claim on an overdue post",
       1,
       Claim::other,
       {},
       kNow - 40min,
       true,
       kNow - 31min,
       SyncClaimVerdict::take},
      {"gone device but the media is missing here", 1, Claim::other, kNow - 31min, kNow - 40min,
       false, kNow - 31min, SyncClaimVerdict::others},
      {"gone device but the post is only 29 minutes late", 1, Claim::other, kNow - 31min,
       kNow - 40min, true, kNow - 29min, SyncClaimVerdict::others},
      {"gone device still publishing 29 minutes ago", 1, Claim::otherPublishing, kNow - 31min,
       kNow - 29min, true, kNow - 31min, SyncClaimVerdict::others},
      {"gone device that crashed publishing 31 minutes ago", 1, Claim::otherPublishing,
       kNow - 31min, kNow - 31min, true, kNow - 31min, SyncClaimVerdict::take},
      {"a publishing claim stamped ahead of this clock stays busy", 1, Claim::otherPublishing,
       kNow - 2h, kNow + 10min, true, kNow - 2h, SyncClaimVerdict::others},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SyncDocument document;
    if (c.record == 1) document.records.emplace("post:p1", postRecord("scheduled"));
    if (c.record == 2) document.records.emplace("post:p1", postRecord("published"));
    if (c.record == 3) document.records.emplace("post:p1", SyncRecord::tombstone(kNow, "d2"));
    if (c.otherSeen) document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", *c.otherSeen};
    switch (c.claim) {
      case Claim::none:
        break;
      case Claim::mineIdle:
        document.claims["p1"] = {"d1", c.claimAt, false};
        break;
      case Claim::minePublishing:
        document.claims["p1"] = {"d1", c.claimAt, true};
        break;
      case Claim::other:
        document.claims["p1"] = {"d2", c.claimAt, false};
        break;
      case Claim::otherPublishing:
        document.claims["p1"] = {"d2", c.claimAt, true};
        break;
    }
    Post asked = post;
    asked.scheduledAt = c.scheduledAt;
    EXPECT_EQ(syncClaimVerdict(document, asked, c.haveFiles, "d1", kNow), c.verdict);
  }
}

TEST_F(SyncPublishClaimsTest, OnlyTheFirstOfTwoDevicesPublishesAndTheOtherWaitsTwoMinutes) {
  SyncDocument document;
  document.records.emplace("post:p1", postRecord("scheduled"));
  seed(document);
  Device first(folder.path(), "d1");
  Device second(folder.path(), "d2");
  const Post post = scheduledPost("p1", kNow);

  // The second device asks while the first is about to write its claim: the first write then
  // meets a changed file, retries, and finds the second device's publishing claim.
  bool secondAnswer = false;
  first.backend.beforeWrite = [&] {
    // Let the first device's pass land, then intercept its claim write.
    first.backend.beforeWrite = [&] { secondAnswer = second.claims.mayPublish(post, true); };
  };
  const bool firstAnswer = first.claims.mayPublish(post, true);
  EXPECT_NE(firstAnswer, secondAnswer);
  EXPECT_TRUE(secondAnswer);
  EXPECT_FALSE(firstAnswer);
  const SyncClaim claim = fileNow().claims.at("p1");
  EXPECT_EQ(claim.by, "d2");
  EXPECT_TRUE(claim.publishing);

  // The refusal is remembered: no read for two minutes, then the file is asked again.
  const int reads = first.backend.reads;
  first.now = kNow + 119s;
  EXPECT_FALSE(first.claims.mayPublish(post, true));
  EXPECT_EQ(first.backend.reads, reads);
  first.now = kNow + 121s;
  EXPECT_FALSE(first.claims.mayPublish(post, true));
  EXPECT_GT(first.backend.reads, reads);

  // The holder itself keeps answering true.
  EXPECT_TRUE(second.claims.mayPublish(post, true));
}

TEST_F(SyncPublishClaimsTest, TakesOverTheClaimOfADeviceThatWentAwayWhilePublishing) {
  SyncDocument document;
  document.records.emplace("post:p1", postRecord("scheduled", "d2"));
  document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow - 1h};
  document.claims["p1"] = SyncClaim{"d2", kNow - 1h, true};
  seed(document);
  Device device(folder.path(), "d1");
  EXPECT_FALSE(device.claims.mayPublish(scheduledPost("p1", kNow - 29min), true));
  Device other(folder.path(), "d3");
  EXPECT_TRUE(other.claims.mayPublish(scheduledPost("p1", kNow - 31min), true));
  EXPECT_EQ(fileNow().claims.at("p1").by, "d3");
}

TEST_F(SyncPublishClaimsTest, AnUnreachableFileFallsBackToTheLastKnownState) {
  SyncDocument document;
  document.records.emplace("post:p1", postRecord("scheduled", "d2"));
  document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow};
  document.claims["p1"] = SyncClaim{"d2", kNow, true};
  seed(document);
  const Post late = scheduledPost("p1", kNow - 1h);

  // Never read: nothing known, the device publishes rather than block the post for good.
  Device fresh(folder.path(), "d1");
  fresh.backend.failing = true;
  EXPECT_TRUE(fresh.claims.mayPublish(late, true));

  // Read once: the cached claim of an active device refuses, and the refusal is not
  // remembered, so the next check reads the file again.
  Device known(folder.path(), "d1");
  EXPECT_FALSE(known.claims.mayPublish(late, true));
  known.now = kNow + 3min;
  known.backend.failing = true;
  EXPECT_FALSE(known.claims.mayPublish(late, true));
  const int reads = known.backend.reads;
  EXPECT_FALSE(known.claims.mayPublish(late, true));
  EXPECT_GT(known.backend.reads, reads);
}

// Each device over its own copy of the file, as a cloud app keeps one in every device's folder
// and delivers writes within five minutes.
class LateCloudClaimsTest : public ::testing::Test {
 protected:
  LateCloudClaimsTest() {
    SyncDocument document;
    document.records.emplace("post:p1", postRecord("scheduled", "d1"));
    document.devices["d1"] = SyncDeviceInfo{"Desk", "linux", "1", kNow - 1h};
    document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow - 1h};
    for (const TempFolder* copy : {&copyOne, &copyTwo}) {
      BackupCipher cipher("pw", fastBackupKey);
      FolderSyncBackend(copy->path()).write(sealSyncFile(cipher, document, "seed", kNow),
                                            std::nullopt);
    }
    for (Device* device : {&one, &two}) device->backend.delay = 5min;
  }
  // The cloud keeps `from`'s file and hands it to `to`, whose own write is set aside.
  static void deliver(const TempFolder& from, const TempFolder& to) {
    FolderSyncBackend target(to.path());
    target.write(FolderSyncBackend(from.path()).read()->bytes, target.read()->version);
  }

  TempFolder copyOne;
  TempFolder copyTwo;
  Device one{copyOne.path(), "d1"};
  Device two{copyTwo.path(), "d2"};
  const Post post = scheduledPost("p1", kNow);
};

// Both devices find no claim and write their own before either write arrives: each acts on its
// claim only after it has shown for twice the delivery delay, and by then the cloud has kept one.
TEST_F(LateCloudClaimsTest, TwoDevicesThatBothSawNoClaimPublishOnce) {
  EXPECT_FALSE(one.claims.mayPublish(post, true));
  EXPECT_FALSE(two.claims.mayPublish(post, true));
  deliver(copyTwo, copyOne);
  for (Device* device : {&one, &two}) device->now = kNow + 10min;
  EXPECT_FALSE(one.claims.mayPublish(post, true));
  EXPECT_TRUE(two.claims.mayPublish(post, true));
  EXPECT_TRUE(two.claims.mayPublish(post, true)) << "the holder keeps its answer";
}

TEST_F(LateCloudClaimsTest, AClaimIsActedOnOnceItShowedForTwiceTheDelay) {
  EXPECT_FALSE(one.claims.mayPublish(post, true));
  // Asked again before the claim settled: the refusal lasts until it has.
  one.now = kNow + 9min;
  EXPECT_FALSE(one.claims.mayPublish(post, true));
  one.now = kNow + 10min;
  EXPECT_TRUE(one.claims.mayPublish(post, true));
}

// The claim a pass wrote when the post was scheduled settles long before the post is due.
TEST_F(LateCloudClaimsTest, AClaimTakenAheadOfTheDueTimeGoesOutOnTime) {
  SyncDocument document;
  document.records.emplace("post:p1", postRecord("scheduled", "d1"));
  document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow};
  document.claims["p1"] = SyncClaim{"d1", kNow, false};
  BackupCipher cipher("pw", fastBackupKey);
  FolderSyncBackend backend(copyOne.path());
  backend.write(sealSyncFile(cipher, document, "d1", kNow), backend.read()->version);
  {
    std::lock_guard guard(one.steps.lock());
    one.claims.notice(one.steps.pull());
  }
  one.now = kNow + 30min;
  EXPECT_TRUE(one.claims.mayPublish(scheduledPost("p1", kNow + 30min), true));
}

TEST_F(SyncPublishClaimsTest, ADeviceAloneInTheFilePublishesAtOnceOverALateCloud) {
  SyncDocument document;
  document.records.emplace("post:p1", postRecord("scheduled"));
  seed(document);
  Device device(folder.path(), "d1");
  device.backend.delay = 5min;
  EXPECT_TRUE(device.claims.mayPublish(scheduledPost("p1", kNow), true));
}

// Without the file, a post the file shares with another device waits even where this device
// holds it: were it to leave the group before the file came back, nothing would tell the others,
// who take the post once this device looks gone. Alone in the file, it publishes its own.
TEST_F(SyncPublishClaimsTest, WithoutTheFileASharedPostWaitsEvenForItsHolder) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    TempFolder place;
    SyncDocument document;
    document.records.emplace("post:p1", postRecord("scheduled"));
    document.claims["p1"] = SyncClaim{"d1", kNow - 1h, false};
    if (shared) document.devices["d2"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow};
    BackupCipher cipher("pw", fastBackupKey);
    FolderSyncBackend(place.path())
        .write(sealSyncFile(cipher, document, "seed", kNow), std::nullopt);
    Device device(place.path(), "d1");
    {
      std::lock_guard guard(device.steps.lock());
      device.steps.pull();
    }
    device.backend.failing = true;
    const SyncPublishAnswer answer = device.claims.answer(scheduledPost("p1", kNow), true);
    EXPECT_EQ(answer, (SyncPublishAnswer{!shared, shared}));
  }
}

TEST_F(SyncPublishClaimsTest, ALeaseIsExclusiveUntilItExpires) {
  Device first(folder.path(), "d1");
  Device second(folder.path(), "d2");
  EXPECT_TRUE(first.claims.takeLease("acc"));
  EXPECT_EQ(fileNow().leases.at("acc"), (SyncLease{"d1", kNow + 2min}));
  second.now = kNow + 119s;
  EXPECT_FALSE(second.claims.takeLease("acc"));
  // The holder renews its own lease.
  first.now = kNow + 60s;
  EXPECT_TRUE(first.claims.takeLease("acc"));
  EXPECT_FALSE(second.claims.takeLease("acc"));
  second.now = kNow + 60s + 2min;
  EXPECT_TRUE(second.claims.takeLease("acc"));
  EXPECT_EQ(fileNow().leases.at("acc"), (SyncLease{"d2", kNow + 60s + 4min}));
}

TEST_F(SyncPublishClaimsTest, ALeaseTakenMeanwhileByAnotherDeviceWins) {
  Device first(folder.path(), "d1");
  Device second(folder.path(), "d2");
  first.backend.beforeWrite = [&] { EXPECT_TRUE(second.claims.takeLease("acc")); };
  EXPECT_FALSE(first.claims.takeLease("acc"));
  EXPECT_EQ(fileNow().leases.at("acc").by, "d2");
}

}  // namespace claims_test
}  // namespace
}  // namespace tolvara
