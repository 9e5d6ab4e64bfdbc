// The cloud sync controller over real data folders and a real sync folder: turning sync on,
// two devices meeting through one folder, claims of a due post, failures in words, the debounce
// of local changes, results of a replaced set-up dropped, and changes of the storage noticed
// between passes (a watched folder, a look at a remote file's version).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <mutex>

#include "auth/oauth_exception.h"
#include "backup/backup_exception.h"
#include "platform/app_storage.h"
#include "state/cloud_sync.h"
#include "storage/in_memory_secret_store.h"
#include "storage/json_file_store.h"
#include "support/fake_google_drive_server.h"
#include "support/local_server.h"
#include "support/wait_until.h"
#include "sync/folder_sync_backend.h"
#include "sync/s3_sync_backend.h"
#include "sync/sync_backend.h"
#include "sync/sync_hash.h"
#include "sync/sync_state_store.h"
#include "sync/webdav_sync_backend.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Timestamp kNow = *parseTimestamp("2026-06-01T12:00:00Z");

// One computer: its own data folder, stores, keychain and settings, and its controller.
class SyncDevice {
 public:
  explicit SyncDevice(std::function<void(CloudSyncOptions&)> tweak = {}) {
    root = fs::path(dir.path().toStdString());
    storage = std::make_shared<AppStorage>(root, [](std::chrono::milliseconds) {});
    files = std::make_shared<JsonFileStore>(root, Logger("test.store"));
    accounts = std::shared_ptr<AccountRepository>(files, &files->accounts());
    posts = std::shared_ptr<PostRepository>(files, &files->posts());
    CloudSyncOptions options;
    options.storage = storage;
    options.accounts = accounts;
    options.posts = posts;
    options.secrets = secrets;
    options.settings = [this] {
      std::lock_guard lock(mutex);
      return settings;
    };
    options.saveSettings = [this](const AppSettings& next, bool) {
      std::lock_guard lock(mutex);
      settings = next;
    };
    options.clock = [this] {
      std::lock_guard lock(mutex);
      return now;
    };
    options.hostName = "desk";
    if (tweak) tweak(options);
    sync = std::make_unique<CloudSync>(std::move(options));
  }

  // Passes of a dropped engine may still run and read this device's stores: let them end.
  ~SyncDevice() {
    sync.reset();
    QThreadPool::globalInstance()->waitForDone();
  }
  SyncDevice(const SyncDevice&) = delete;
  SyncDevice& operator=(const SyncDevice&) = delete;

  // The folder provider with the passphrase in the keychain (none: no passphrase at all).
  void configure(const fs::path& folder, std::optional<std::string> passphrase) {
    if (passphrase) secrets->write(kSyncSecretsEntry, {{"passphrase", *passphrase}});
    std::lock_guard lock(mutex);
    settings.syncProviderId = "folder";
    settings.syncConfig = {{"folder", folder.string()}};
  }

  void start() {
    bool done = false;
    sync->start([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  std::optional<SyncReport> syncNow() {
    // The start of a controller runs a sync of its own; wait for it to end first.
    EXPECT_TRUE(waitUntil([&] { return !sync->syncing(); }));
    bool done = false;
    std::optional<SyncReport> report;
    sync->syncNow([&](std::optional<SyncReport> r) {
      report = r;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
    return report;
  }

  bool mayPublish(const Post& post) {
    std::optional<bool> answer;
    sync->mayPublish(post, [&](bool may) { answer = may; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
    return answer.value_or(false);
  }

  const CloudSyncStatus& status() const { return sync->status()->state(); }

  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex);
    now += std::chrono::duration_cast<Timestamp::duration>(by);
  }

  QTemporaryDir dir;
  fs::path root;
  std::shared_ptr<AppStorage> storage;
  std::shared_ptr<JsonFileStore> files;
  std::shared_ptr<AccountRepository> accounts;
  std::shared_ptr<PostRepository> posts;
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  std::mutex mutex;
  AppSettings settings;
  Timestamp now = kNow;
  std::unique_ptr<CloudSync> sync;
};

ConnectedAccount syncAccount(const std::string& id, const std::string& handle) {
  ConnectedAccount account;
  account.id = id;
  account.platformId = "mastodon";
  account.displayName = handle;
  account.handle = handle;
  account.config = Json{{"instance", "https://social.example"}};
  account.createdAt = kNow - std::chrono::hours(24);
  return account;
}

Post syncPost(const std::string& id, const std::string& text) {
  Post post;
  post.id = id;
  post.text = text;
  post.createdAt = kNow - std::chrono::hours(1);
  post.updatedAt = kNow - std::chrono::hours(1);
  return post;
}

class CloudSyncTest : public ::testing::Test {
 protected:
  fs::path folder() const { return fs::path(shared.path().toStdString()); }
  QTemporaryDir shared;
};

TEST_F(CloudSyncTest, WithoutAProviderItStaysOffAndGetsOutOfTheWay) {
  SyncDevice device;
  device.start();
  EXPECT_EQ(device.status(), CloudSyncStatus::offStatus());
  EXPECT_FALSE(device.sync->hasEngine());
  EXPECT_FALSE(device.sync->timersArmed());
  EXPECT_TRUE(device.mayPublish(syncPost("p1", "hi")));
  int renewals = 0;
  const auto renewed = device.sync->renew(
      syncAccount("a1", "ann"), {{"refresh_token", "old"}},
      [&](const SecretMap&) -> std::optional<SecretMap> {
        ++renewals;
        return SecretMap{{"refresh_token", "new"}};
      },
      [](const SecretMap&) { return true; });
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(renewed, (SecretMap{{"refresh_token", "new"}}));
  EXPECT_FALSE(device.syncNow());
}

TEST_F(CloudSyncTest, TurningOnWithAFolderAndAPassphraseSyncsAndKeepsItsIdentity) {
  SyncDevice device;
  device.configure(folder(), "correct horse");
  device.start();
  ASSERT_TRUE(device.sync->hasEngine());
  EXPECT_TRUE(device.sync->timersArmed());
  ASSERT_TRUE(device.status().deviceId);
  const std::string id = *device.status().deviceId;
  EXPECT_EQ(device.storage->readJson(kSyncDeviceFile), (Json{{"id", id}}));

  const auto report = device.syncNow();
  ASSERT_TRUE(report);
  EXPECT_EQ(device.status().phase, CloudSyncPhase::ok);
  EXPECT_EQ(device.status().lastSyncedAt, report->at);
  EXPECT_EQ(device.status().error, std::nullopt);
  EXPECT_TRUE(device.status().devices.contains(id));
  EXPECT_EQ(device.status().devices.at(id).label, "desk (Linux)");
  EXPECT_TRUE(fs::exists(folder() / "TOLVARA.tolvarasync"));
  EXPECT_TRUE(device.storage->readJson(kSyncStateFile).has_value());

  // A press during a sync answers at once and leaves the running sync alone.
  bool first = false;
  std::optional<std::optional<SyncReport>> second;
  device.sync->syncNow([&](std::optional<SyncReport>) { first = true; });
  device.sync->syncNow([&](std::optional<SyncReport> r) { second = r; });
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(*second);
  EXPECT_EQ(device.status().phase, CloudSyncPhase::syncing);
  ASSERT_TRUE(waitUntil([&] { return first; }, 30000));
  EXPECT_EQ(device.status().phase, CloudSyncPhase::ok);

  // The id is drawn once: a second controller over the same data folder reuses it.
  device.sync->dispose();
  CloudSyncOptions options;
  options.storage = device.storage;
  options.accounts = device.accounts;
  options.posts = device.posts;
  options.secrets = device.secrets;
  options.settings = [] { return AppSettings{}; };
  device.sync = std::make_unique<CloudSync>(std::move(options));
  std::optional<std::string> again;
  device.sync->deviceId([&](std::string value) { again = value; });
  ASSERT_TRUE(waitUntil([&] { return again.has_value(); }));
  EXPECT_EQ(*again, id);
}

TEST_F(CloudSyncTest, AnEmptyDeviceIdIsReplacedOnce) {
  SyncDevice device;
  device.storage->writeJson(kSyncDeviceFile, Json{{"id", ""}});
  std::optional<std::string> first;
  device.sync->deviceId([&](std::string id) { first = id; });
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ((*first)[14], '4');  // a random UUID
  EXPECT_EQ(device.storage->readJson(kSyncDeviceFile), (Json{{"id", *first}}));
}

TEST_F(CloudSyncTest, TwoDevicesSeeEachOthersAccountsAndPosts) {
  SyncDevice a;
  SyncDevice b;
  a.accounts->upsert(syncAccount("acct-a", "ann"));
  a.secrets->write("acct-a", {{"access_token", "token-a"}});
  a.posts->upsert(syncPost("post-a", "from A"));
  b.posts->upsert(syncPost("post-b", "from B"));
  a.configure(folder(), "shared secret");
  b.configure(folder(), "shared secret");
  a.start();
  ASSERT_TRUE(a.syncNow());
  b.start();
  ASSERT_TRUE(b.syncNow());
  ASSERT_TRUE(a.syncNow());

  for (SyncDevice* device : {&a, &b}) {
    EXPECT_TRUE(device->posts->get("post-a")) << device->root;
    EXPECT_TRUE(device->posts->get("post-b")) << device->root;
    EXPECT_TRUE(device->accounts->get("acct-a")) << device->root;
    EXPECT_EQ(device->secrets->read("acct-a"), (SecretMap{{"access_token", "token-a"}}));
    EXPECT_EQ(device->status().devices.size(), 2u);
  }
  EXPECT_EQ(b.posts->get("post-a")->text, "from A");
}

// Each device publishes the posts it holds by its own clock, so a clock a day off makes one of
// them publish a day late: the status says so on both, naming the other device, and which way.
// Clocks in step say nothing.
TEST_F(CloudSyncTest, AnotherDevicesClockADayOffIsSaidInTheStatus) {
  const std::string tail =
      " this computer's: each of them publishes the scheduled posts it holds by its own clock, so "
      "one of them publishes too early or too late. Set the right time on the one that is wrong.";
  const struct {
    const char* why;
    std::chrono::hours bAhead;
    std::vector<std::string> saidByA;
    std::vector<std::string> saidByB;
  } cases[] = {
      {"clocks in step", 0h, {}, {}},
      {"the laptop's clock a day behind",
       -24h,
       {"The clock of “laptop (Linux)” is at least 1 day behind" + tail},
       {"The clock of “desk (Linux)” is at least 1 day ahead of" + tail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    QTemporaryDir shared;
    const fs::path where(shared.path().toStdString());
    SyncDevice a;
    SyncDevice b([](CloudSyncOptions& options) { options.hostName = "laptop"; });
    b.advance(c.bAhead);
    a.posts->upsert(syncPost("post-a", "from A"));
    a.configure(where, "pw");
    b.configure(where, "pw");
    a.start();
    ASSERT_TRUE(a.syncNow());
    b.start();
    ASSERT_TRUE(b.syncNow());
    ASSERT_TRUE(a.syncNow());
    ASSERT_TRUE(b.posts->get("post-a"));
    EXPECT_EQ(a.status().clocks, c.saidByA);
    EXPECT_EQ(b.status().clocks, c.saidByB);
  }
}

TEST_F(CloudSyncTest, TheStateFileKeepsNoPlainHashOfAnAccountsKeys) {
  SyncDevice a;
  a.accounts->upsert(syncAccount("acct-a", "ann"));
  a.secrets->write("acct-a", {{"access_token", "token-a"}});
  a.configure(folder(), "shared secret");
  a.start();
  ASSERT_TRUE(a.syncNow());
  ASSERT_TRUE(a.syncNow());

  const std::optional<Json> state = a.storage->readJson("sync-state.json");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->dump().find(syncHash(Json{{"access_token", "token-a"}})), std::string::npos);
  const std::string keyed = state->at("base").at("secrets:acct-a").get<std::string>();
  EXPECT_TRUE(isKeyedSyncHash(keyed));
  ASSERT_TRUE(a.secrets->read(kSyncStateKeyEntry)) << "the key lives in the keychain";
  EXPECT_TRUE(SyncStateKey::fromText(a.secrets->read(kSyncStateKeyEntry)->at("key"))->made(keyed));
}

TEST_F(CloudSyncTest, AScheduledPostIsClaimedByExactlyOneDevice) {
  SyncDevice a;
  SyncDevice b;
  Post post = syncPost("due-1", "at noon");
  post.status = PostStatus::scheduled;
  post.scheduledAt = kNow - 1min;
  a.posts->upsert(post);
  a.configure(folder(), "pw");
  b.configure(folder(), "pw");
  a.start();
  ASSERT_TRUE(a.syncNow());
  b.start();
  ASSERT_TRUE(b.syncNow());
  ASSERT_TRUE(b.posts->get("due-1"));
  // A folder's writes reach the other devices late: the claim the first pass took acts once it
  // has shown for twice that delay.
  a.advance(2 * kSyncMirrorDeliveryBound);
  b.advance(2 * kSyncMirrorDeliveryBound);

  // Both ask at once, as two schedulers ticking together would.
  std::optional<bool> fromA;
  std::optional<bool> fromB;
  a.sync->mayPublish(post, [&](bool may) { fromA = may; });
  b.sync->mayPublish(*b.posts->get("due-1"), [&](bool may) { fromB = may; });
  ASSERT_TRUE(waitUntil([&] { return fromA && fromB; }, 30000));
  EXPECT_NE(*fromA, *fromB);
  // Asking again changes nothing.
  EXPECT_EQ(a.mayPublish(post), *fromA);
  EXPECT_EQ(b.mayPublish(post), *fromB);
}

TEST_F(CloudSyncTest, AWrongPassphraseIsShownAsTheSentenceAndSyncKeepsTrying) {
  SyncDevice a;
  SyncDevice b;
  a.posts->upsert(syncPost("p", "x"));
  a.configure(folder(), "first device");
  b.configure(folder(), "a typo");
  a.start();
  ASSERT_TRUE(a.syncNow());
  b.start();
  EXPECT_FALSE(b.syncNow());
  EXPECT_EQ(b.status().phase, CloudSyncPhase::error);
  EXPECT_EQ(b.status().error,
            "The sync passphrase does not open the sync file (or the file is damaged). Use the "
            "passphrase you chose on your first device.");
  EXPECT_EQ(b.status().lastSyncedAt, std::nullopt);
  EXPECT_TRUE(b.sync->timersArmed());
  EXPECT_FALSE(b.posts->get("p"));
}

TEST_F(CloudSyncTest, AnIncompleteSetUpSaysSoUntilASaveCompletesIt) {
  SyncDevice device;
  device.configure(folder(), std::nullopt);
  device.start();
  EXPECT_EQ(device.status(), CloudSyncStatus::notSetUp());
  EXPECT_EQ(device.status().error, "Sync is not fully set up: open Settings > Sync.");
  EXPECT_FALSE(device.sync->hasEngine());
  EXPECT_FALSE(device.sync->timersArmed());

  device.secrets->write(kSyncSecretsEntry, {{"passphrase", "now set"}});
  bool done = false;
  device.sync->settingsChanged([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(device.sync->hasEngine());
  EXPECT_TRUE(device.sync->timersArmed());
  ASSERT_TRUE(waitUntil(
      [&] {
        return device.status().phase == CloudSyncPhase::ok &&
               device.status().lastSyncedAt.has_value();
      },
      30000));
}

TEST_F(CloudSyncTest, ASyncOfAReplacedSetUpIsDropped) {
  SyncDevice device;
  QTemporaryDir other;
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  const auto before = device.status();

  // A sync starts, and before its result is back the person turns sync off.
  bool done = false;
  std::optional<SyncReport> late;
  device.sync->syncNow([&](std::optional<SyncReport> report) {
    late = report;
    done = true;
  });
  device.sync->detach();
  ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
  EXPECT_FALSE(late);
  EXPECT_FALSE(device.sync->hasEngine());
  EXPECT_FALSE(device.sync->timersArmed());
  // The late pass did not report success for a set-up that is gone.
  EXPECT_EQ(device.status().lastSyncedAt, before.lastSyncedAt);
  EXPECT_EQ(device.status().phase, CloudSyncPhase::syncing);

  // Set up anew with another folder: the new engine works there.
  device.configure(fs::path(other.path().toStdString()), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  EXPECT_TRUE(fs::exists(fs::path(other.path().toStdString()) / "TOLVARA.tolvarasync"));
}

TEST_F(CloudSyncTest, LocalChangesAreDebouncedAndTheSyncsOwnWritesScheduleNothing) {
  SyncDevice device([](CloudSyncOptions& options) { options.debounce = 150ms; });
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  int syncs = 0;
  QObject::connect(device.sync->status(), &CloudSyncStatusNotifier::changed, [&] {
    if (device.status().phase == CloudSyncPhase::syncing) ++syncs;
  });

  // Within two seconds after a sync, a change (such as the sync's own writes) schedules nothing.
  device.posts->upsert(syncPost("quiet", "q"));
  // The change reaches the controller as a queued call; one queued after it marks its end.
  bool heard = false;
  QMetaObject::invokeMethod(
      device.sync.get(), [&] { heard = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(waitUntil([&] { return heard; }));
  EXPECT_FALSE(device.sync->syncScheduled());
  EXPECT_EQ(syncs, 0);

  device.advance(3s);
  device.posts->upsert(syncPost("one", "1"));
  ASSERT_TRUE(waitUntil([&] { return device.sync->syncScheduled(); }));
  device.accounts->upsert(syncAccount("acct-x", "xena"));
  ASSERT_TRUE(waitUntil([&] { return syncs == 1 && !device.sync->syncing(); }, 30000));
  EXPECT_FALSE(device.sync->syncScheduled());
  EXPECT_EQ(syncs, 1);
}

TEST_F(CloudSyncTest, ASaveThatKeepsTheSetUpCountsAsAChange) {
  SyncDevice device([](CloudSyncOptions& options) { options.debounce = 10min; });
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  device.advance(3s);
  const auto generation = device.sync->generation();
  {
    std::lock_guard lock(device.mutex);
    device.settings.themeMode = ThemeModeSetting::dark;
  }
  bool done = false;
  device.sync->settingsChanged([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(device.sync->generation(), generation);
  EXPECT_TRUE(device.sync->syncScheduled());
}

TEST_F(CloudSyncTest, RenewalsGoThroughTheSyncFileWhenSyncRuns) {
  SyncDevice device;
  device.accounts->upsert(syncAccount("acct-r", "rita"));
  device.secrets->write("acct-r", {{"refresh_token", "r1"}});
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  int renewals = 0;
  const auto renewed = device.sync->renew(
      syncAccount("acct-r", "rita"), {{"refresh_token", "r1"}},
      [&](const SecretMap&) -> std::optional<SecretMap> {
        ++renewals;
        return SecretMap{{"refresh_token", "r2"}};
      },
      [](const SecretMap& keys) { return keys.at("refresh_token") == "r1"; });
  EXPECT_EQ(renewals, 1);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->at("refresh_token"), "r2");
  // The engine stores the keys it renewed under its lease; a renewal past it would not.
  EXPECT_EQ(device.secrets->read("acct-r"), (SecretMap{{"refresh_token", "r2"}}));
}

// Two devices share scheduled posts, each holding the claims of its own; one turns sync off
// and the clock runs past every post's time: each post goes out exactly once.
TEST_F(CloudSyncTest, WhenADeviceTurnsSyncOffEveryScheduledPostGoesOutOnce) {
  SyncDevice a;
  SyncDevice b;
  auto scheduled = [](const std::string& id, std::chrono::minutes in) {
    Post post = syncPost(id, id);
    post.status = PostStatus::scheduled;
    post.scheduledAt = kNow + in;
    return post;
  };
  a.posts->upsert(scheduled("a1", 10min));
  a.posts->upsert(scheduled("a2", 50min));
  b.posts->upsert(scheduled("b1", 20min));
  b.posts->upsert(scheduled("b2", 40min));
  a.configure(folder(), "pw");
  b.configure(folder(), "pw");
  a.start();
  ASSERT_TRUE(a.syncNow());
  b.start();
  ASSERT_TRUE(b.syncNow());
  ASSERT_TRUE(a.syncNow());
  ASSERT_EQ(b.posts->all().size(), 4u);

  b.sync->detach();
  bool left = false;
  b.sync->afterPasses([&] { left = true; });
  ASSERT_TRUE(waitUntil([&] { return left; }, 30000));
  ASSERT_TRUE(b.sync->lastLeaving());
  EXPECT_EQ(b.sync->lastLeaving()->unscheduled, 4);
  EXPECT_TRUE(b.sync->lastLeaving()->handedOver);
  for (const Post& post : b.posts->all()) {
    EXPECT_EQ(post.status, PostStatus::draft) << post.id;
    EXPECT_TRUE(post.scheduledAt) << "the time stays with the draft";
  }

  std::map<std::string, int> published;
  auto publishDue = [&](SyncDevice& device) {
    for (const Post& post : device.posts->due(device.now)) {
      if (!device.mayPublish(post)) continue;
      ++published[post.id];
      Post::Changes changes;
      changes.status = PostStatus::published;
      device.posts->upsert(post.copyWith(changes));
    }
  };
  for (int minute = 1; minute <= 120; ++minute) {
    a.advance(1min);
    b.advance(1min);
    publishDue(a);
    publishDue(b);
    // A draft that a scheduler had already picked up is not published here either.
    if (minute == 21) {
      EXPECT_FALSE(b.mayPublish(*b.posts->get("b1")));
    }
    if (minute % 10 == 0) {
      ASSERT_TRUE(a.syncNow());
    }
  }
  EXPECT_EQ(published, (std::map<std::string, int>{{"a1", 1}, {"a2", 1}, {"b1", 1}, {"b2", 1}}));
}

// The passphrase left the keychain: this device can no longer reach the file, and the other
// devices take its posts once it counts as gone. It must not publish the shared ones too.
TEST_F(CloudSyncTest, ASetUpThatLostItsPassphraseHoldsBackTheSharedScheduledPosts) {
  SyncDevice device;
  SyncState state;
  state.joined = true;
  state.seen = {{"me", kNow}, {"other", kNow}};
  state.base = {{"post:shared", "h1"}};
  device.storage->writeJson(kSyncStateFile, state.toJson());
  for (const char* id : {"shared", "only-here"}) {
    Post post = syncPost(id, id);
    post.status = PostStatus::scheduled;
    post.scheduledAt = kNow - 1min;
    device.posts->upsert(post);
  }
  device.configure(folder(), std::nullopt);
  device.start();
  EXPECT_EQ(device.status().error, std::string(kSyncNotSetUpText));
  EXPECT_EQ(device.status().notice, std::string(kSyncPostsHeldText));
  EXPECT_FALSE(device.mayPublish(*device.posts->get("shared")));
  EXPECT_TRUE(device.mayPublish(*device.posts->get("only-here")));

  // Turning sync off keeps it from going out here for good: a draft with its time.
  device.sync->detach();
  bool left = false;
  device.sync->afterPasses([&] { left = true; });
  ASSERT_TRUE(waitUntil([&] { return left; }, 30000));
  ASSERT_TRUE(device.sync->lastLeaving());
  EXPECT_EQ(device.sync->lastLeaving()->unscheduled, 1);
  EXPECT_FALSE(device.sync->lastLeaving()->handedOver);
  EXPECT_EQ(device.posts->get("shared")->status, PostStatus::draft);
  EXPECT_EQ(device.posts->get("only-here")->status, PostStatus::scheduled);
  EXPECT_FALSE(device.mayPublish(*device.posts->get("shared")));
}

// ---- changes of the storage between passes -----------------------------------------------------

// Only a look or the folder watch can start a pass here: the timers are far off.
void lookOnly(CloudSyncOptions& options) {
  options.interval = 1h;
  options.lookInterval = 1h;
  options.watchSettle = 50ms;
}

// Counts the passes a controller starts from here on.
class PassCounter {
 public:
  explicit PassCounter(CloudSync& sync) {
    QObject::connect(sync.status(), &CloudSyncStatusNotifier::changed, &guard_, [this, &sync] {
      const bool syncing = sync.status()->state().phase == CloudSyncPhase::syncing;
      if (syncing && !syncing_) ++passes;
      syncing_ = syncing;
    });
  }
  int passes = 0;

 private:
  QObject guard_;
  bool syncing_ = false;
};

TEST_F(CloudSyncTest, AChangeAnotherDeviceWritesIntoTheFolderArrivesWithoutSyncNow) {
  SyncDevice a(lookOnly);
  SyncDevice b(lookOnly);
  a.configure(folder(), "pw");
  b.configure(folder(), "pw");
  a.start();
  ASSERT_TRUE(a.syncNow());
  EXPECT_TRUE(a.sync->watching());
  b.start();
  ASSERT_TRUE(b.syncNow());

  b.posts->upsert(syncPost("from-b", "written on B"));
  ASSERT_TRUE(b.syncNow());
  ASSERT_TRUE(waitUntil([&] { return a.posts->get("from-b").has_value(); }, 30000));
  EXPECT_EQ(a.posts->get("from-b")->text, "written on B");
}

TEST_F(CloudSyncTest, ItsOwnWritesIntoTheWatchedFolderStartNoPass) {
  SyncDevice device(lookOnly);
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  PassCounter counter(*device.sync);
  const int looks = device.sync->looks();

  device.posts->upsert(syncPost("mine", "written here"));
  ASSERT_TRUE(device.syncNow());
  ASSERT_EQ(counter.passes, 1);
  // The folder reported the write; the look it led to found this device's own version.
  ASSERT_TRUE(waitUntil([&] { return device.sync->looks() > looks && !device.sync->syncing(); }));
  QTest::qWait(300);  // room for anything else the folder reported to settle
  EXPECT_EQ(counter.passes, 1);
  EXPECT_FALSE(device.sync->syncing());
  EXPECT_TRUE(device.status().current);
}

TEST_F(CloudSyncTest, TheStatusIsCurrentOnlyWhileARecentLookFoundNothingNew) {
  SyncDevice device([](CloudSyncOptions& options) {
    lookOnly(options);
    options.lookFreshFor = 200ms;
  });
  device.configure(folder(), "pw");
  device.start();
  ASSERT_TRUE(device.syncNow());
  std::vector<CloudSyncStatus> seen{device.status()};
  QObject::connect(device.sync->status(), &CloudSyncStatusNotifier::changed,
                   [&] { seen.push_back(device.status()); });
  auto saw = [&](const std::function<bool(const CloudSyncStatus&)>& test) {
    return waitUntil([&] { return std::any_of(seen.begin(), seen.end(), test); }, 30000);
  };
  EXPECT_TRUE(seen.back().current);
  EXPECT_EQ(seen.back().lookedAt, kNow);

  // Nothing looked at the storage for a while: the status no longer claims it is current.
  ASSERT_TRUE(saw([](const CloudSyncStatus& s) { return !s.current; }));
  EXPECT_EQ(device.status().phase, CloudSyncPhase::ok);
  EXPECT_EQ(device.status().lookedAt, kNow);

  // A look that finds nothing new makes it current again, without a pass.
  PassCounter counter(*device.sync);
  device.advance(4min);
  seen.clear();
  device.sync->look();
  ASSERT_TRUE(saw([](const CloudSyncStatus& s) { return s.current; }));
  EXPECT_EQ(seen.front().lookedAt, kNow + 4min);
  EXPECT_EQ(seen.front().lastSyncedAt, kNow);
  EXPECT_EQ(counter.passes, 0);

  // The folder is gone (the drive was disconnected): the look fails and says why.
  const fs::path away = folder().string() + "-away";
  fs::rename(folder(), away);
  seen.clear();
  device.sync->look();
  ASSERT_TRUE(saw([](const CloudSyncStatus& s) { return s.phase == CloudSyncPhase::error; }));
  EXPECT_FALSE(device.status().current);
  EXPECT_EQ(device.status().error, "The folder " + folder().string() +
                                       " is not there. Is the cloud app running and the drive "
                                       "connected?");
  EXPECT_EQ(device.status().lastSyncedAt, kNow);

  // Back again: the next look finds the file as it was.
  fs::rename(away, folder());
  seen.clear();
  device.sync->look();
  ASSERT_TRUE(saw([](const CloudSyncStatus& s) {
    return s.phase == CloudSyncPhase::ok && s.current && !s.error;
  }));
  EXPECT_EQ(counter.passes, 0);
}

// A WebDAV folder holding one file with strong tags (or only weak ones, which cannot guard a
// write); counts the downloads of it.
class TaggedDav {
 public:
  explicit TaggedDav(bool strongTags = true) : weak_(strongTags ? "" : "W/") {
    server_.server().Get(
        "/dav/.*", [this](const httplib::Request& request, httplib::Response& response) {
          std::lock_guard lock(mutex_);
          if (request.method == "GET") ++downloads_;
          if (!file_) {
            response.status = 404;
            return;
          }
          response.set_header("ETag", weak_ + "\"g" + std::to_string(generation_) + "\"");
          response.set_content(*file_, "application/octet-stream");
        });
    server_.server().Put(
        "/dav/.*", [this](const httplib::Request& request, httplib::Response& response) {
          std::lock_guard lock(mutex_);
          const std::string tag = "\"g" + std::to_string(generation_) + "\"";
          if ((request.get_header_value("If-None-Match") == "*" && file_) ||
              (request.has_header("If-Match") && request.get_header_value("If-Match") != tag)) {
            response.status = 412;
            return;
          }
          file_ = request.body;
          ++generation_;
          response.set_header("ETag", weak_ + "\"g" + std::to_string(generation_) + "\"");
          response.status = 204;
        });
    server_.start();
  }

  std::string folder() const { return server_.url("/dav/sync/"); }
  int downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
  }

 private:
  const std::string weak_;
  testing::LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::optional<std::string> file_;
  int generation_ = 0;
  int downloads_ = 0;
};

std::unique_ptr<SyncDevice> davDevice(const TaggedDav& dav,
                                      std::function<void(CloudSyncOptions&)> tweak = {}) {
  auto made = std::make_unique<SyncDevice>(std::move(tweak));
  made->secrets->write(kSyncSecretsEntry, {{"passphrase", "pw"}, {"password", "app pass"}});
  std::lock_guard lock(made->mutex);
  made->settings.syncProviderId = "webdav";
  made->settings.syncConfig = {{"url", dav.folder()}, {"username", "poster"}};
  return made;
}

// A storage that cannot refuse an outdated write is written plainly: the user learns it in the
// Sync status once a pass found out, not only from the log. One that guards its writes says
// nothing of the kind.
TEST_F(CloudSyncTest, AStorageWrittenPlainlyIsShownInTheSyncStatus) {
  for (const bool strongTags : {true, false}) {
    SCOPED_TRACE(strongTags ? "strong tags" : "weak tags only");
    TaggedDav dav(strongTags);
    auto a = davDevice(dav);
    a->posts->upsert(syncPost("p1", "first"));
    a->start();
    ASSERT_TRUE(a->syncNow());
    auto b = davDevice(dav);
    b->start();
    ASSERT_TRUE(b->syncNow());
    ASSERT_TRUE(b->posts->get("p1").has_value());
    for (SyncDevice* device : {a.get(), b.get()}) {
      ASSERT_TRUE(device->syncNow());
      EXPECT_EQ(device->status().phase, CloudSyncPhase::ok);
      EXPECT_EQ(device->status().warning,
                strongTags ? std::nullopt : std::optional<std::string>(kSyncPlainWritesText));
    }
  }
}

TEST_F(CloudSyncTest, ARemoteFileIsLookedAtOftenAndDownloadedOnlyWhenItChanged) {
  TaggedDav dav;
  auto device = [&] {
    return davDevice(dav, [](CloudSyncOptions& options) {
      lookOnly(options);
      options.lookInterval = 30ms;
    });
  };
  auto a = device();
  a->start();
  ASSERT_TRUE(a->syncNow());
  EXPECT_FALSE(a->sync->watching());
  PassCounter counter(*a->sync);
  const int downloads = dav.downloads();
  const int looks = a->sync->looks();
  ASSERT_TRUE(waitUntil([&] { return a->sync->looks() >= looks + 5; }));
  EXPECT_EQ(dav.downloads(), downloads);
  EXPECT_EQ(counter.passes, 0);
  EXPECT_TRUE(a->status().current);

  // Another device writes: the next look finds it and a pass brings it.
  auto b = device();
  b->posts->upsert(syncPost("from-b", "written on B"));
  b->start();
  ASSERT_TRUE(b->syncNow());
  ASSERT_TRUE(waitUntil([&] { return a->posts->get("from-b").has_value(); }, 30000));
  EXPECT_GT(dav.downloads(), downloads);
}

// A Google sign-in whose access token the fake drive refuses, so the first call renews it at a
// token endpoint that answers only when the test lets it.
class DriveSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tokens.server().Post("/token", [this](const httplib::Request&, httplib::Response& response) {
      asked.open();
      release.waitOpen(std::chrono::seconds(30));
      response.set_content(
          R"({"access_token":"good","expires_in":3600,"refresh_token":"renewed","token_type":"Bearer"})",
          "application/json");
    });
    tokens.start();
  }

  std::unique_ptr<SyncDevice> device() {
    auto made = std::make_unique<SyncDevice>([this](CloudSyncOptions& options) {
      options.google.driveApi = drive.base();
      options.google.oauth.token = tokens.url("/token");
    });
    made->secrets->write(kSyncSecretsEntry, {{"passphrase", "pw"}, {"clientSecret", "cs"}});
    made->secrets->write(kSyncOAuthEntry, {{"access_token", "stale"}, {"refresh_token", "first"}});
    std::lock_guard lock(made->mutex);
    made->settings.syncProviderId = "googledrive-direct";
    made->settings.syncConfig = {{"clientId", "client.apps"}};
    return made;
  }

  testing::FakeGoogleDriveServer drive;
  testing::LocalHttpServer tokens;
  testing::Latch asked;
  testing::Latch release;
};

TEST_F(DriveSyncTest, ARenewedSignInIsKept) {
  release.open();
  auto device = this->device();
  device->start();
  ASSERT_TRUE(waitUntil([&] { return device->status().lastSyncedAt.has_value(); }, 30000));
  EXPECT_EQ(device->secrets->read(kSyncOAuthEntry)->at("refresh_token"), "renewed");
  EXPECT_FALSE(drive.files().empty());
}

TEST_F(DriveSyncTest, ARenewalThatEndsAfterSyncWasTurnedOffIsNotKept) {
  auto device = this->device();
  device->start();
  ASSERT_TRUE(asked.waitOpen(std::chrono::seconds(30)));
  device->sync->detach();
  release.open();
  // The old engine's pass goes on with the renewed token and reaches the drive.
  ASSERT_TRUE(waitUntil([&] { return !drive.requests().empty(); }, 30000));
  EXPECT_EQ(device->secrets->read(kSyncOAuthEntry)->at("refresh_token"), "first");
}

// Turning off and setting up anew clear or replace the state file: they must wait for a pass of
// the dropped engine, which writes its own state as it ends.
TEST_F(DriveSyncTest, AfterPassesWaitsForThePassOfADroppedEngine) {
  auto device = this->device();
  bool idle = false;
  device->sync->afterPasses([&] { idle = true; });
  EXPECT_TRUE(idle);  // nothing runs yet

  device->start();
  ASSERT_TRUE(asked.waitOpen(std::chrono::seconds(30)));
  device->sync->detach();
  bool ended = false;
  device->sync->afterPasses([&] { ended = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended);  // the pass still waits for its token
  release.open();
  ASSERT_TRUE(waitUntil([&] { return ended; }, 30000));
  // Its state is written by now, so what a caller writes next stays.
  EXPECT_TRUE(device->storage->readJson(kSyncStateFile).has_value());
}

// A claim check of the dropped engine counts as one of its passes too: what Turn off writes into
// the state file once they ended stays there.
TEST_F(DriveSyncTest, NoPassOfADroppedEngineWritesItsStateAfterTurnOff) {
  auto device = this->device();
  device->start();
  ASSERT_TRUE(asked.waitOpen(std::chrono::seconds(30)));
  Post post = syncPost("due-1", "at noon");
  post.status = PostStatus::scheduled;
  post.scheduledAt = kNow - 1min;
  std::optional<bool> answer;
  device->sync->mayPublish(post, [&](bool may) { answer = may; });
  device->sync->detach();
  bool cleared = false;
  device->sync->afterPasses([&] {
    device->storage->writeJson(kSyncStateFile, Json::object());
    cleared = true;
  });
  release.open();
  ASSERT_TRUE(waitUntil([&] { return cleared && answer.has_value(); }, 30000));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(device->storage->readJson(kSyncStateFile), Json::object());
}

// ---- failure sentences -------------------------------------------------------------------------

TEST(CloudSyncErrorTest, EachFailureHasItsSentence) {
  const std::string longLine(241, 'x');
  const struct {
    std::exception_ptr error;
    std::string expected;
  } cases[] = {
      {std::make_exception_ptr(
           SyncBackendException("The WebDAV server refused the password.", false)),
       "The WebDAV server refused the password."},
      {std::make_exception_ptr(
           BackupException(BackupErrorKind::wrongPassphraseOrDamaged, "Wrong passphrase.")),
       "The sync passphrase does not open the sync file (or the file is damaged). Use the "
       "passphrase you chose on your first device."},
      {std::make_exception_ptr(BackupException(BackupErrorKind::tooNew, "Made by a newer one.")),
       "Made by a newer one."},
      {std::make_exception_ptr(AuthCancelled()), "The Google sign-in was cancelled."},
      {std::make_exception_ptr(OAuthException("invalid_client")),
       "Google refused the sign-in: " + OAuthException("invalid_client").toString() +
           ". Check the Client ID and secret (a \"Desktop app\" client), and that the Google "
           "Drive API is enabled."},
      {std::make_exception_ptr(std::runtime_error("  disk full  \nsecond line")),
       "Sync failed: disk full"},
      {std::make_exception_ptr(std::runtime_error(longLine)),
       "Sync failed: " + std::string(240, 'x') + "…"},
      {std::make_exception_ptr(std::runtime_error(std::string(240, 'y'))),
       "Sync failed: " + std::string(240, 'y')},
      // Counted in letters: a cut never splits one.
      {std::make_exception_ptr(std::runtime_error(std::string(239, 'z') + "éé")),
       "Sync failed: " + std::string(239, 'z') + "é…"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeSyncError(c.error), c.expected);
}

// ---- backends from the settings ----------------------------------------------------------------

AppSettings providerSettings(const std::string& id, AppSettings::TextMap config) {
  AppSettings settings;
  settings.syncProviderId = id;
  settings.syncConfig = std::move(config);
  return settings;
}

TEST(CloudSyncBackendTest, IncompleteConfigurationsBuildNoBackend) {
  TolvaraHttp http{HttpSettings{.logger = Logger("test.http")}};
  const SecretMap none;
  const struct {
    const char* name;
    AppSettings settings;
    SecretMap secrets;
  } cases[] = {
      {"no provider", AppSettings{}, {}},
      {"unknown provider", providerSettings("nowhere", {{"folder", "/tmp"}}), {}},
      {"blank folder", providerSettings("folder", {{"folder", "   "}}), {}},
      {"webdav without password",
       providerSettings("webdav", {{"url", "http://127.0.0.1/dav"}, {"username", "u"}}),
       {}},
      {"webdav with empty password",
       providerSettings("webdav", {{"url", "http://127.0.0.1/dav"}, {"username", "u"}}),
       {{"password", ""}}},
      {"webdav without user",
       providerSettings("webdav", {{"url", "http://127.0.0.1/dav"}}),
       {{"password", "p"}}},
      {"s3 without secret key",
       providerSettings(
           "aws", {{"endpoint", "https://s3.example"}, {"bucket", "b"}, {"accessKeyId", "k"}}),
       {}},
      {"s3 without bucket",
       providerSettings("aws", {{"endpoint", "https://s3.example"}, {"accessKeyId", "k"}}),
       {{"secretAccessKey", "s"}}},
      {"drive without sign-in", providerSettings("googledrive-direct", {{"clientId", "c"}}), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildSyncBackend(c.settings, c.secrets, http, std::nullopt, {}), nullptr) << c.name;
  }
  // A drive sign-in that does not parse as tokens is incomplete too.
  EXPECT_EQ(buildSyncBackend(providerSettings("googledrive-direct", {{"clientId", "c"}}), none,
                             http, SecretMap{{"unrelated", "x"}}, {}),
            nullptr);
}

TEST(CloudSyncBackendTest, CompleteConfigurationsBuildTheirBackend) {
  TolvaraHttp http{HttpSettings{.logger = Logger("test.http")}};
  QTemporaryDir dir;
  auto folder = buildSyncBackend(providerSettings("dropbox", {{"folder", " /ignored "}}), {}, http,
                                 std::nullopt, {}, dir.path().toStdString());
  auto* folderBackend = dynamic_cast<FolderSyncBackend*>(folder.get());
  ASSERT_NE(folderBackend, nullptr);
  EXPECT_EQ(folderBackend->folder(), fs::path(dir.path().toStdString()));  // the bookmark wins

  auto dav = buildSyncBackend(
      providerSettings("webdav", {{"url", " http://127.0.0.1:8080/dav/ "}, {"username", "u"}}),
      {{"password", "p"}}, http, std::nullopt, {});
  EXPECT_NE(dynamic_cast<WebDavSyncBackend*>(dav.get()), nullptr);

  auto s3 = buildSyncBackend(providerSettings("aws", {{"endpoint", "https://s3.example"},
                                                      {"bucket", "b"},
                                                      {"accessKeyId", "k"},
                                                      {"addressing", "PATH"}}),
                             {{"secretAccessKey", "s"}}, http, std::nullopt, {});
  auto* s3Backend = dynamic_cast<S3SyncBackend*>(s3.get());
  ASSERT_NE(s3Backend, nullptr);
  EXPECT_EQ(s3Backend->fileUri(), "https://s3.example/b/TOLVARA.tolvarasync");
}

TEST(CloudSyncBackendTest, TheConfigurationKeyFollowsEveryPartOfTheSetUp) {
  const AppSettings base = providerSettings("folder", {{"folder", "/a"}});
  const SecretMap secrets{{"passphrase", "pw"}};
  const std::string key = syncConfigKey(base, secrets, std::nullopt);
  EXPECT_EQ(syncConfigKey(base, secrets, std::nullopt), key);
  EXPECT_NE(syncConfigKey(providerSettings("folder", {{"folder", "/b"}}), secrets, std::nullopt),
            key);
  EXPECT_NE(syncConfigKey(base, {{"passphrase", "other"}}, std::nullopt), key);
  EXPECT_NE(syncConfigKey(AppSettings{}, secrets, std::nullopt), key);
  // Only the refresh token of a Google sign-in counts.
  EXPECT_EQ(syncConfigKey(base, secrets, SecretMap{{"access_token", "a"}}), key);
  EXPECT_NE(syncConfigKey(base, secrets, SecretMap{{"refresh_token", "r"}}), key);
}

}  // namespace
}  // namespace tolvara
