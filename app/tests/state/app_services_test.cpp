// The composition root over a temporary data folder: both workspaces, saving settings all or
// nothing, skipped hand-offs, and the keychain reported when it does not answer.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>

#include "platform/app_storage.h"
#include "platform/browser_bridge.h"
#include "platform/notification_service.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/cloud_sync.h"
#include "state/media_host_config.h"
#include "state/providers.h"
#include "storage/post_repository.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
namespace fs = std::filesystem;

class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
  }
  void TearDown() override {
    services.reset();
    qputenv("XDG_DATA_HOME", previous);
  }

  // The storage of the temporary XDG data folder, with writes that do not wait between tries.
  std::shared_ptr<AppStorage> storage() {
    auto opened = openAppStorage();
    return std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
  }

  std::unique_ptr<AppServices> open(WorkspaceMode mode) {
    std::unique_ptr<AppServices> result;
    QString failure;
    AppServicesOptions options;
    options.keychain = keychain;
    AppServices::create(
        mode, storage(), &guard, [&](std::unique_ptr<AppServices> s) { result = std::move(s); },
        [&](const QString& reason) { failure = reason; }, options);
    EXPECT_TRUE(waitUntil([&] { return result || !failure.isEmpty(); })) << "never finished";
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return result;
  }

  fs::path dataFolder() const { return fs::path(home.path().toStdString()) / "tolvara"; }

  QTemporaryDir home;
  QByteArray previous;
  QObject guard;
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  std::unique_ptr<AppServices> services;
};

TEST_F(AppServicesTest, RealWorkspaceLivesInTheXdgDataFolder) {
  services = open(WorkspaceMode::real);
  ASSERT_TRUE(services);
  EXPECT_FALSE(services->isDemo());
  EXPECT_EQ(services->storage()->root(), dataFolder());
  EXPECT_TRUE(fs::is_directory(dataFolder() / "media"));

  // Stores and lists are wired to the files of that folder.
  Post post;
  post.id = "p1";
  post.text = "hello";
  services->postRepository()->upsert(post);
  EXPECT_TRUE(fs::exists(dataFolder() / "posts.json"));
  EXPECT_TRUE(waitUntil([&] { return services->posts()->byId("p1").has_value(); }));
  EXPECT_TRUE(services->accounts()->state().loaded);

  // Account secrets go to the keychain as "tolvara.acct." + id.
  services->secrets()->write("acct-1", {{"access_token", "t"}});
  EXPECT_TRUE(keychain->entries().contains("tolvara.acct.acct-1"));
  EXPECT_FALSE(services->extensionFillsHandoffs());
}

TEST_F(AppServicesTest, DeletingAPostWithdrawsItsNotifications) {
  services = open(WorkspaceMode::real);
  Post post;
  post.id = "p-delete";
  services->postRepository()->upsert(post);
  services->postRepository()->delete_("p-delete");
  const auto cancelled = NotificationService::instance().cancelledPosts();
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "p-delete"), cancelled.end());
}

TEST_F(AppServicesTest, SaveSettingsWritesTheFileAndAppliesEverythingTogether) {
  services = open(WorkspaceMode::real);
  int applied = 0;
  QObject::connect(services.get(), &AppServices::settingsApplied, [&] { ++applied; });
  services->startBrowserBridge();
  EXPECT_TRUE(services->bridge()->running());

  AppSettings next = services->settings();
  next.themeMode = ThemeModeSetting::dark;
  next.browserExtension = false;
  next.mediaHostId = "manual";
  // A sync set-up saved with its passphrase in the keychain turns sync on.
  QTemporaryDir syncFolder;
  services->core()->keychainStore->write(kSyncSecretsEntry, {{"passphrase", "pw"}});
  next.syncProviderId = "folder";
  next.syncConfig = {{"folder", syncFolder.path().toStdString()}};
  std::optional<std::optional<QString>> result;
  services->saveSettings(next, [&](const std::optional<QString>& error) { result = error; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(services->settings(), next);
  EXPECT_EQ(services->settingsNotifier()->state(), next);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(services->bridge()->running());
  EXPECT_TRUE(waitUntil([&] { return services->cloudSync()->hasEngine(); }));
  EXPECT_TRUE(waitUntil(
      [&] { return fs::exists(fs::path(syncFolder.path().toStdString()) / "TOLVARA.tolvarasync"); },
      30000));
  const auto stored = services->storage()->readJson("settings.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(AppSettings::fromJson(*stored), next);
}

TEST_F(AppServicesTest, FailedSaveChangesNothing) {
  services = open(WorkspaceMode::real);
  services->startBrowserBridge();
  const AppSettings before = services->settings();
  // A folder where the lock file must go makes every write attempt fail.
  fs::remove(dataFolder() / "settings.json.lock");
  fs::create_directories(dataFolder() / "settings.json.lock" / "blocker");

  AppSettings next = before;
  next.browserExtension = false;
  next.mediaHostId = "manual";
  QTemporaryDir syncFolder;
  services->core()->keychainStore->write(kSyncSecretsEntry, {{"passphrase", "pw"}});
  next.syncProviderId = "folder";
  next.syncConfig = {{"folder", syncFolder.path().toStdString()}};
  std::optional<std::optional<QString>> result;
  services->settingsNotifier()->update([&](const AppSettings&) { return next; },
                                       [&](const std::optional<QString>& e) { result = e; });
  EXPECT_EQ(services->settingsNotifier()->state(), next);  // shown at once
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(services->settings(), before);
  EXPECT_EQ(services->settingsNotifier()->state(), before);  // put back
  EXPECT_TRUE(services->bridge()->running());
  EXPECT_EQ(services->mediaHost(), nullptr);
  EXPECT_FALSE(services->cloudSync()->hasEngine());  // sync heard of no save
}

// A real workspace running an S3 media host; the settings that hold it.
AppSettings runS3Host(AppServices& services) {
  const MediaHostValues s3{{"endpoint", "https://s3.test"},
                           {"bucket", "b"},
                           {"accessKeyId", "AKID"},
                           {"secretAccessKey", "old-SECRET"}};
  AppSettings next =
      storeMediaHost(services.settings(), *services.secrets(), "s3", s3, MediaHostSlot::main);
  std::optional<std::optional<QString>> result;
  services.saveSettings(next, [&](const std::optional<QString>& error) { result = error; });
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_NE(services.mediaHost(), nullptr);
  return next;
}

// Saves as cloud sync does, from a worker that waits for the save.
void saveAsSync(AppServices& services, const AppSettings& next, bool hostKeys) {
  std::function<void(const AppSettings&, bool)> save;
  {
    std::lock_guard lock(services.core()->mutex);
    save = services.core()->saveSyncedSettings;
  }
  ASSERT_TRUE(save);
  auto saved = std::async(std::launch::async, [save, next, hostKeys] { save(next, hostKeys); });
  ASSERT_TRUE(waitUntil(
      [&] { return saved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  saved.get();
  EXPECT_EQ(services.settings(), next);
}

// Sync brings a media host's keys to the keychain and then saves a record that may not differ:
// the running host is built again from the new keys all the same.
TEST_F(AppServicesTest, ASyncedSaveRebuildsTheMediaHostFromTheKeychain) {
  services = open(WorkspaceMode::real);
  const AppSettings next = runS3Host(*services);
  const std::shared_ptr<MediaHost> before = services->mediaHost();
  ASSERT_NE(before, nullptr);

  services->secrets()->write(mediaHostSecretId(MediaHostSlot::main),
                             {{"secretAccessKey", "new-SECRET"}});
  saveAsSync(*services, next, true);
  ASSERT_NE(services->mediaHost(), nullptr);
  EXPECT_NE(services->mediaHost(), before);
}

// A synced setting that is not the host's keeps the running host (no keychain read); one that
// changes the host's record builds it again.
TEST_F(AppServicesTest, ASyncedSaveKeepsTheMediaHostUnlessItsRecordOrKeysChanged) {
  services = open(WorkspaceMode::real);
  const AppSettings hosted = runS3Host(*services);
  const std::shared_ptr<MediaHost> running = services->mediaHost();
  ASSERT_NE(running, nullptr);

  AppSettings zoomed = hosted;
  zoomed.uiZoom = 1.25;
  saveAsSync(*services, zoomed, false);
  EXPECT_EQ(services->mediaHost(), running);

  AppSettings moved = zoomed;
  moved.mediaHostConfig["bucket"] = "other";
  saveAsSync(*services, moved, false);
  ASSERT_NE(services->mediaHost(), nullptr);
  EXPECT_NE(services->mediaHost(), running);
}

TEST_F(AppServicesTest, DemoWorkspaceIsSeededAndKeepsSettingsInMemory) {
  fs::create_directories(dataFolder());
  std::ofstream(dataFolder() / "settings.json") << R"({"themeMode": "dark"})";
  const auto before = fs::last_write_time(dataFolder() / "settings.json");
  services = open(WorkspaceMode::demo);
  ASSERT_TRUE(services);
  EXPECT_TRUE(services->isDemo());
  EXPECT_EQ(services->settings().themeMode, ThemeModeSetting::dark);  // looks like the user's

  EXPECT_TRUE(waitUntil([&] { return services->accounts()->state().loaded; }));
  EXPECT_TRUE(waitUntil([&] { return services->posts()->state().loaded; }));
  // One account for each of the eleven demo networks the registry knows, all demo adapters.
  std::size_t known = 0;
  for (const char* platform : {"mastodon", "bluesky", "x", "threads", "instagram", "linkedin",
                               "reddit", "telegram", "tiktok", "youtube_posts", "nostr"}) {
    if (!services->registry()->lookup(platform)) continue;
    ++known;
    EXPECT_TRUE(services->accounts()->byId(std::string("demo-") + platform)) << platform;
  }
  EXPECT_GE(known, 1u);
  EXPECT_EQ(services->accounts()->items().size(), known);
  EXPECT_EQ(services->posts()->items().size(), 5u);
  const auto held = services->posts()->byId("demo-post-3");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, PostStatus::scheduled);
  EXPECT_EQ(held->targetFor("demo-mastodon")->status, TargetStatus::heldByPlatform);
  EXPECT_EQ(held->media.size(), 1u);
  EXPECT_TRUE(fs::exists(held->media[0].path));
  EXPECT_FALSE(held->media[0].path.starts_with(dataFolder().string()));
  EXPECT_TRUE(services->signInStatus()->get("demo-mastodon"));

  AppSettings next = services->settings();
  next.defaultTargetIds = {"demo-mastodon"};
  next.publishingOrder = {"demo-bluesky", "demo-mastodon"};
  QTemporaryDir syncFolder;
  next.syncProviderId = "folder";
  next.syncConfig = {{"folder", syncFolder.path().toStdString()}};
  std::optional<std::optional<QString>> result;
  services->saveSettings(next, [&](const std::optional<QString>& e) { result = e; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(services->settings(), next);

  // Nothing of the demo reached the user's files or keychain.
  EXPECT_EQ(fs::last_write_time(dataFolder() / "settings.json"), before);
  const auto stored = services->storage()->readJson("settings.json");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->contains("defaultTargetIds") &&
               (*stored)["defaultTargetIds"] == Json::array({"demo-mastodon"}));
  for (const char* file : {"accounts.json", "posts.json", "quota.json"}) {
    EXPECT_FALSE(fs::exists(dataFolder() / file)) << file;
  }
  EXPECT_TRUE(fs::is_empty(dataFolder() / "media"));
  EXPECT_TRUE(keychain->entries().empty());
  EXPECT_FALSE(services->extensionFillsHandoffs());
  services->startCloudSync();
  EXPECT_FALSE(services->cloudSync()->hasEngine());
}

TEST_F(AppServicesTest, ApplySkipsMarksOnlyThatPostsTargets) {
  services = open(WorkspaceMode::real);
  auto make = [](const std::string& id, std::vector<std::pair<std::string, TargetStatus>> ts) {
    Post post;
    post.id = id;
    post.status = PostStatus::partial;
    for (auto& [account, status] : ts) {
      PostTarget t;
      t.accountId = account;
      t.status = status;
      post.targets.push_back(t);
    }
    return post;
  };
  services->postRepository()->upsert(
      make("p1", {{"a", TargetStatus::published}, {"b", TargetStatus::awaitingHandoff}}));
  services->postRepository()->upsert(make("p10", {{"b", TargetStatus::awaitingHandoff}}));
  services->core()->skippedHandoffs->add("p1", "b");
  services->core()->skippedHandoffs->add("p1", "gone");

  std::optional<Post> result;
  bool finished = false;
  services->applySkips("p1", [&](std::optional<Post> post, std::optional<QString>) {
    result = post;
    finished = true;
  });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->targetFor("b")->status, TargetStatus::skipped);
  EXPECT_EQ(result->status, PostStatus::published);
  EXPECT_EQ(services->postRepository()->get("p10")->targetFor("b")->status,
            TargetStatus::awaitingHandoff);
  EXPECT_TRUE(services->core()->skippedHandoffs->all().empty());
}

TEST_F(AppServicesTest, KeychainThatDoesNotAnswerIsReported) {
  keychain->failWith("No Secret Service is running.");
  services = open(WorkspaceMode::real);
  ASSERT_TRUE(services);  // the application still starts
  EXPECT_TRUE(
      waitUntil([&] { return services->keychainStatus()->unavailableReason().has_value(); }));
  EXPECT_EQ(*services->keychainStatus()->unavailableReason(), kKeychainProblem);

  keychain->failWith(std::nullopt);
  bool available = false;
  services->verifyKeychain([&](bool ok) { available = ok; });
  EXPECT_TRUE(waitUntil([&] { return available; }));
  EXPECT_FALSE(services->keychainStatus()->unavailableReason());
}

// When a post counts as published after skips.
struct SkipCase {
  const char* name;
  std::vector<TargetStatus> statuses;  // before; the first target is skipped
  PostStatus expected;
};
void PrintTo(const SkipCase& c, std::ostream* out) {
  *out << c.name;
}

class SkipTable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipTable, PublishedOnlyWhenSomethingWentOut) {
  Post post;
  post.id = "p";
  post.status = PostStatus::partial;
  int i = 0;
  for (TargetStatus status : GetParam().statuses) {
    PostTarget t;
    t.accountId = "a" + std::to_string(i++);
    t.status = status;
    post.targets.push_back(t);
  }
  const Post after = withSkippedTargets(post, {"a0"}, systemClock());
  EXPECT_EQ(after.targets[0].status, TargetStatus::skipped);
  EXPECT_EQ(after.status, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkipTable,
    ::testing::Values(SkipCase{"allSkipped", {TargetStatus::awaitingHandoff}, PostStatus::partial},
                    SkipCase{"skippedBesideSkipped",
                             {TargetStatus::awaitingHandoff, TargetStatus::skipped},
                             PostStatus::partial},
                    SkipCase{"besidePublished",
                             {TargetStatus::awaitingHandoff, TargetStatus::published},
                             PostStatus::published},
                    SkipCase{"besideHandedOff",
                             {TargetStatus::awaitingHandoff, TargetStatus::handedOff},
                             PostStatus::published},
                    SkipCase{"besideFailed",
                             {TargetStatus::awaitingHandoff, TargetStatus::failed},
                             PostStatus::partial}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvara
