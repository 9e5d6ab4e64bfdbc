#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "media_hosts/media_host_test_kit.h"
#include "support/fake_google_drive_server.h"
#include "support/scripted_s3.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/google_drive_sync_backend.h"
#include "sync/s3_sync_backend.h"
#include "sync/sync_simulation.h"

namespace tolvara {
namespace {
namespace simulation_test {

using sync_sim::SimFigures;
using sync_sim::SimOptions;
using sync_sim::SyncSimulation;

// TOLVARA_SIM_ROUNDS multiplies the interleavings (the long run of `make bench` sets it);
// TOLVARA_SIM_SEED starts from another seed, to replay a reported failure.
long simRounds() {
  const char* rounds = std::getenv("TOLVARA_SIM_ROUNDS");
  return rounds ? std::max(1L, std::atol(rounds)) : 1L;
}

std::uint64_t simSeed(std::uint64_t fallback) {
  const char* seed = std::getenv("TOLVARA_SIM_SEED");
  return seed ? std::strtoull(seed, nullptr, 10) : fallback;
}

void report(const std::string& name, const SimFigures& figures) {
  std::cout << "[simulation] " << name << ": " << figures.interleavings << " interleavings, "
            << figures.steps << " steps, " << figures.writes << " writes, " << figures.passes
            << " passes, " << figures.crashes << " crashes, " << figures.races
            << " races between a read and a write, " << figures.lostRaces << " lost races, "
            << figures.conflictCopies << " conflict copies, " << figures.conflicts << " conflicts, "
            << figures.publishes << " publications, " << figures.refusedPublishes << " refused, "
            << figures.prunes << " prunes, " << figures.deliveries << " deliveries, "
            << figures.lostWrites << " lost writes, " << figures.rollbacks << " rollbacks, "
            << figures.refusedOlder << " older files refused, " << figures.withoutFiles
            << " due checks without the files, " << figures.merges << " merged duplicates, "
            << figures.checks << " invariant checks\n";
}

// The faults a world is about, each of which its run must have met: a fault injector that
// broke would otherwise leave a world that checks nothing, and still pass.
struct Met {
  bool crashes = false;
  bool races = false;
  bool lostRaces = false;
  bool conflictCopies = false;
  bool publishes = false;
  bool deliveries = false;
  bool lostWrites = false;
  bool rollbacks = false;
  bool refusedOlder = false;
  bool withoutFiles = false;
  bool merges = false;
};

void expectMet(const std::string& name, const SimFigures& figures, const Met& met) {
  EXPECT_GT(figures.passes, 0) << name;
  EXPECT_GT(figures.checks, figures.steps) << name << ": the invariants were not checked";
  const std::pair<bool, std::pair<long, const char*>> each[] = {
      {met.crashes, {figures.crashes, "no pass died"}},
      {met.races, {figures.races, "no device wrote between another's read and write"}},
      {met.lostRaces, {figures.lostRaces, "no pass lost every race"}},
      {met.conflictCopies, {figures.conflictCopies, "no write became a conflict copy"}},
      {met.publishes, {figures.publishes, "nothing was published"}},
      {met.deliveries, {figures.deliveries, "the cloud delivered nothing late"}},
      {met.lostWrites, {figures.lostWrites, "the storage lost no write"}},
      {met.rollbacks, {figures.rollbacks, "the file never went back"}},
      {met.refusedOlder, {figures.refusedOlder, "no device refused an older file"}},
      {met.withoutFiles, {figures.withoutFiles, "no due post met a device without its files"}},
      {met.merges, {figures.merges, "no duplicate accounts were merged"}},
  };
  for (const auto& [expected, figure] : each) {
    if (expected) {
      EXPECT_GT(figure.first, 0) << name << ": " << figure.second;
    }
  }
}

// Runs `interleavings` seeds from `firstSeed`; each makes its own backend and data folders.
template <typename MakeWorld>
void runInterleavings(const std::string& name, long interleavings, std::uint64_t firstSeed,
                      SimOptions options, MakeWorld makeWorld, const Met& met = {}) {
  SimFigures figures;
  for (long n = 0; n < interleavings; ++n) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(n);
    testing::TempFolder folder = testing::TempFolder::inMemory();
    auto [backend, syncFolder, keepAlive] = makeWorld(folder);
    SyncSimulation simulation(seed, options, backend, folder / "devices", syncFolder, figures);
    const auto faults = simulation.run();
    if (!faults.empty()) FAIL() << sync_sim::faultReport(name, seed, faults, simulation.trace());
  }
  report(name, figures);
  expectMet(name, figures, met);
}

struct World {
  sync_sim::BackendFactory backend;
  std::optional<std::filesystem::path> syncFolder;
  std::shared_ptr<void> keepAlive;
};

World folderWorld(const testing::TempFolder& folder) {
  const std::filesystem::path cloud = folder / "cloud";
  std::filesystem::create_directories(cloud);
  return {[cloud] { return std::make_unique<FolderSyncBackend>(cloud); }, cloud, nullptr};
}

World driveWorld(const testing::TempFolder&) {
  auto drive = std::make_shared<testing::FakeGoogleDriveServer>();
  return {[drive] {
            return std::make_unique<GoogleDriveSyncBackend>(
                testing::quickHttp(), [](bool) { return std::string("good"); }, drive->base());
          },
          std::nullopt, drive};
}

// A bucket that honours conditional writes, or one that refuses them and is written plainly.
World s3World(testing::ScriptedS3::Conditions conditions) {
  auto store = std::make_shared<testing::ScriptedS3>();
  store->setConditions(conditions);
  return {[store] {
            return std::make_unique<S3SyncBackend>(
                testing::quickHttp(), S3SyncSettings{.endpoint = store->endpoint(),
                                                     .bucket = testing::ScriptedS3::kBucket,
                                                     .accessKeyId = "k",
                                                     .secretAccessKey = "s",
                                                     .addressing = S3AddressingStyle::path});
          },
          std::nullopt, store};
}

// These interleavings once brought a deleted post back. In 1007 a pass stored it from the file,
// lost the race for the write to the device that deleted it, and sent it again as an edit of its
// own; a device died after storing the file's post (1053) or after sending its own (5013), and
// deleted the post before its next pass. Replayed as they ran then, without the races every try
// of a pass loses, which the worlds below have besides.
TEST(SyncSimulation, ALostRaceDoesNotBringBackADeletedPost) {
  runInterleavings("a lost race after a deletion", 1, 1007, SimOptions{.devices = 2, .steps = 40},
                   folderWorld);
  runInterleavings("a deletion after a dead pass", 1, 1053, SimOptions{.devices = 2, .steps = 40},
                   folderWorld);
  runInterleavings("a deletion after a dead pass with conflict copies", 1, 5013,
                   SimOptions{.devices = 3, .steps = 40, .conflictCopies = true}, folderWorld);
}

TEST(SyncSimulation, TwoDevicesOnAFolder) {
  runInterleavings("two devices on a folder", 54 * simRounds(), simSeed(1000),
                   SimOptions{.devices = 2, .steps = 40, .loseRaces = true}, folderWorld,
                   Met{.crashes = true, .races = true, .lostRaces = true, .publishes = true});
}

TEST(SyncSimulation, ThreeDevicesOnAFolderThatACloudAppCopiesBeside) {
  runInterleavings(
      "three devices on a folder with conflict copies", 36 * simRounds(), simSeed(5000),
      SimOptions{.devices = 3, .steps = 40, .conflictCopies = true, .loseRaces = true}, folderWorld,
      Met{.crashes = true,
          .races = true,
          .lostRaces = true,
          .conflictCopies = true,
          .publishes = true});
}

// Here an edit of a post beat a concurrent delete in its pass, but the write became a conflict
// copy, and folding the copy in keeps the delete, which is 1 ms later: the edit may go.
TEST(SyncSimulation, AFoldedCopyMayGiveAnEditUpToALaterDelete) {
  runInterleavings("an edit in a copy and a later delete", 1, 5178,
                   SimOptions{.devices = 3, .steps = 40, .conflictCopies = true}, folderWorld);
}

// Interleavings that once broke: a post that arrived in a pass that died while storing was
// edited and deleted and came back (5673); an account that left with a folded copy came back
// and its keys were deleted on the way (5729). In 5735 an edit rightly gives way to a
// concurrent one that outlived a deletion of it.
// In 60222 a device restarted and its cloud app wrote the next copy under the name of one
// still there; the pass that had merged the old one then removed the new one, and with it the
// only record of that device's latest write, so it refused every file from then on.
TEST(SyncSimulation, OnceFailingInterleavingsWithConflictCopies) {
  for (const std::uint64_t seed : {5673u, 5729u, 5735u, 60222u}) {
    runInterleavings("a once-failing interleaving with conflict copies", 1, seed,
                     SimOptions{.devices = 3, .steps = 40, .conflictCopies = true}, folderWorld);
  }
}

TEST(SyncSimulation, ThreeDevicesOnGoogleDrive) {
  runInterleavings("three devices on Google Drive", 3 * simRounds(), simSeed(9000),
                   SimOptions{.devices = 3, .steps = 40, .busySchedule = true, .loseRaces = true},
                   driveWorld,
                   Met{.crashes = true, .races = true, .lostRaces = true, .publishes = true});
}

TEST(SyncSimulation, ThreeDevicesOnS3WithConditionalWrites) {
  runInterleavings(
      "three devices on S3 with conditional writes", 6 * simRounds(), simSeed(12000),
      SimOptions{.devices = 3, .steps = 40, .busySchedule = true, .loseRaces = true},
      [](const testing::TempFolder&) { return s3World(testing::ScriptedS3::Conditions::honoured); },
      Met{.crashes = true, .races = true, .lostRaces = true, .publishes = true});
}

// Seed 13001 once lost an account's deletion: a device died after storing the account from the
// file and deleted it before its next pass.
TEST(SyncSimulation, ThreeDevicesOnS3WrittenPlainly) {
  runInterleavings(
      "three devices on S3 written plainly", 6 * simRounds(), simSeed(13000),
      SimOptions{.devices = 3, .steps = 40, .busySchedule = true},
      [](const testing::TempFolder&) {
        return s3World(testing::ScriptedS3::Conditions::notImplemented);
      },
      Met{.crashes = true, .races = true, .publishes = true});
}

// Two devices each add one network account under ids of their own, then edit, re-key and delete
// it; sync folds them into one. The model counts both as one item, so a merge is one concurrent
// write winning.
TEST(SyncSimulation, DuplicateAccountsThatMerge) {
  runInterleavings(
      "duplicate accounts that merge", 16 * simRounds(), simSeed(30000),
      SimOptions{.devices = 3, .steps = 40, .duplicateAccounts = true, .loseRaces = true},
      folderWorld, Met{.crashes = true, .races = true, .lostRaces = true, .merges = true});
  // The same where the cloud app sets writes aside as conflict copies, which bring accounts
  // back into a pass as new ones.
  runInterleavings("duplicate accounts that merge, with conflict copies", 16 * simRounds(),
                   simSeed(31000),
                   SimOptions{.devices = 3,
                              .steps = 40,
                              .conflictCopies = true,
                              .duplicateAccounts = true,
                              .loseRaces = true},
                   folderWorld,
                   Met{.crashes = true,
                       .races = true,
                       .lostRaces = true,
                       .conflictCopies = true,
                       .merges = true});
}

// Interleavings that once broke: a pass merged a device's own connection into the file's
// account, stored the merged account and died; the next pass took it for an edit made here, so
// it outlived the account's deletion and won over a later edit of the connection (40011).
// An account was deleted on one device while another edited it or its keys: a pass that
// received the deletion left the keys behind out of sight, and they came back with the account
// (40045); keys renewed where the deletion landed were neither sent nor deleted (30095); keys
// left in sight of the file outlived their account (40026). A pass stored the merged account
// and died before it removed the device's own copy, so after the restart the account was there
// twice and removing one copy left the other: while storing (40049), or after its write with the
// cloud app's conflict copies about (50018). In 30085 a device renewed its own connection's keys,
// and a pass that merged that connection into the file's account died before the survivor's
// keys from the file landed; the restart finished the merge by removing the renewed keys, so the
// account was left here without any.
TEST(SyncSimulation, OnceFailingInterleavingsOfDuplicateAccounts) {
  for (const std::uint64_t seed : {40011u, 40045u, 30095u, 40026u, 40049u, 30085u}) {
    runInterleavings("a once-failing interleaving of duplicate accounts", 1, seed,
                     SimOptions{.devices = 3, .steps = 40, .duplicateAccounts = true}, folderWorld);
  }
  runInterleavings(
      "a once-failing interleaving of duplicate accounts with conflict copies", 1, 50018,
      SimOptions{.devices = 3, .steps = 40, .conflictCopies = true, .duplicateAccounts = true},
      folderWorld);
}

// --- a cloud that delivers late, loses writes or goes back in time -------------------------

// Each world builds its own cloud; devices work over their own copies of the file.
template <typename Options>
void runCloudInterleavings(const std::string& name, long interleavings, std::uint64_t firstSeed,
                           sync_sim::SimCloud::Clash clash, Options options, const Met& met = {}) {
  SimFigures figures;
  for (long n = 0; n < interleavings; ++n) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(n);
    testing::TempFolder folder = testing::TempFolder::inMemory();
    SimOptions each = options;
    each.cloud = std::make_shared<sync_sim::SimCloud>(clash);
    auto cloud = each.cloud;
    SyncSimulation simulation(
        seed, each, [cloud] { return cloud->viewFor(""); }, folder / "devices", std::nullopt,
        figures);
    const auto faults = simulation.run();
    if (!faults.empty()) FAIL() << sync_sim::faultReport(name, seed, faults, simulation.trace());
  }
  report(name, figures);
  expectMet(name, figures, met);
}

// Two devices both write before either sees the other's write; the cloud keeps one file and
// puts the other beside it. Some due posts meet a device without their files.
TEST(SyncSimulation, ACloudFolderThatDeliversLateAndOutOfOrder) {
  runCloudInterleavings("a cloud folder that delivers late", 72 * simRounds(), simSeed(20000),
                        sync_sim::SimCloud::Clash::conflictCopy,
                        SimOptions{.devices = 3, .steps = 40, .missingFiles = true},
                        Met{.crashes = true,
                            .conflictCopies = true,
                            .publishes = true,
                            .deliveries = true,
                            .refusedOlder = true,
                            .withoutFiles = true});
}

// The same with many posts falling due: two devices that both see no claim yet must not both
// publish, also when one of them lacks a post's files.
TEST(SyncSimulation, ScheduledPostsOnACloudFolderThatDeliversLate) {
  runCloudInterleavings(
      "scheduled posts on a cloud folder that delivers late", 10 * simRounds(), simSeed(23000),
      sync_sim::SimCloud::Clash::conflictCopy,
      SimOptions{.devices = 2, .steps = 80, .missingFiles = true, .busySchedule = true},
      Met{.crashes = true,
          .conflictCopies = true,
          .publishes = true,
          .deliveries = true,
          .withoutFiles = true});
}

// Interleavings that once broke over a late cloud: two devices both saw no claim on a post and
// both published it (23060, 60021); the file went back to before a deletion whose record was
// pruned since, and a copy of a newer write made it look current, so the deleted post came
// back (22031). In 22186 a device's write of a post went beside the file as a copy and the
// pass died; the post was deleted there in a pass that died too, the file went back to before
// the post, and the copy folded in later brought the post back as news. In 23013 an edit of a
// post agreed before was written by a pass that died and the post deleted since: the file's
// older value of it must still count as agreed, or it comes back. In 70025 a device's first
// sight of the others came with a post another one had claimed, in a pass that died; the file
// it read next was from before those devices, so it made the post its own, claimed it alone
// and published it a second time. In 23122 one device edited a post and another deleted it
// from the same version; the file went back to before the deletion's write, and that write,
// folded back in once another device wrote over the older file, undid the edit it never saw.
TEST(SyncSimulation, OnceFailingInterleavingsOnACloudThatDeliversLate) {
  for (const std::uint64_t seed : {23060u, 60021u, 23013u}) {
    runCloudInterleavings(
        "a once-failing interleaving of scheduled posts on a late cloud", 1, seed,
        sync_sim::SimCloud::Clash::conflictCopy,
        SimOptions{.devices = 2, .steps = 80, .missingFiles = true, .busySchedule = true});
  }
  for (const std::uint64_t seed : {22031u, 22186u, 70025u, 23122u}) {
    runCloudInterleavings(
        "a once-failing interleaving of a file that goes back in time", 1, seed,
        sync_sim::SimCloud::Clash::conflictCopy,
        SimOptions{.devices = 3, .steps = 40, .rollbacks = true, .busySchedule = true});
  }
}

// An upload replaces a file it never saw: the device whose write was lost, and any that saw
// it, refuse the file rather than go back; nothing anyone held goes back.
TEST(SyncSimulation, AStorageThatLosesWrites) {
  runCloudInterleavings("a storage that loses writes", 48 * simRounds(), simSeed(21000),
                        sync_sim::SimCloud::Clash::lastUploadWins,
                        SimOptions{.devices = 2, .steps = 40},
                        Met{.crashes = true,
                            .publishes = true,
                            .deliveries = true,
                            .lostWrites = true,
                            .refusedOlder = true});
}

// The file is put back to an earlier version of itself now and then.
TEST(SyncSimulation, AFileThatGoesBackInTime) {
  runCloudInterleavings(
      "a file that goes back in time", 48 * simRounds(), simSeed(22000),
      sync_sim::SimCloud::Clash::conflictCopy,
      SimOptions{.devices = 3, .steps = 40, .rollbacks = true, .busySchedule = true},
      Met{.crashes = true,
          .conflictCopies = true,
          .publishes = true,
          .deliveries = true,
          .rollbacks = true,
          .refusedOlder = true});
}

}  // namespace simulation_test
}  // namespace
}  // namespace tolvara
