// When automatic update checks run, what a check stores and what the banner shows.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "state/update_checks.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

class UpdateChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    services = open(WorkspaceMode::real);
    ASSERT_TRUE(services);
  }
  void TearDown() override {
    services.reset();
    qputenv("XDG_DATA_HOME", previous);
  }

  std::unique_ptr<AppServices> open(WorkspaceMode mode) {
    std::unique_ptr<AppServices> result;
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        mode, storage, &guard, [&](std::unique_ptr<AppServices> s) { result = std::move(s); },
        [](const QString&) {}, options);
    EXPECT_TRUE(waitUntil([&] { return result != nullptr; }));
    return result;
  }

  std::unique_ptr<UpdateCheckNotifier> notifier(bool demo = false) {
    UpdateCheckOptions options;
    options.fetch = [this]() -> LatestRelease {
      ++fetches;
      if (failNext) throw std::runtime_error("offline");
      return release;
    };
    options.clock = [this] { return now; };
    options.random = [](std::int64_t) -> std::int64_t { return 0; };
    options.installedByPackageManager = [this] { return packaged; };
    return std::make_unique<UpdateCheckNotifier>(*services->settingsNotifier(), demo, options);
  }

  void saveSettings(const std::function<void(AppSettings::Changes&)>& edit) {
    bool done = false;
    services->settingsNotifier()->update(
        [&](const AppSettings& s) {
          AppSettings::Changes changes;
          edit(changes);
          return s.copyWith(changes);
        },
        [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  bool check(UpdateCheckNotifier& n, std::optional<QString>* error = nullptr) {
    bool done = false;
    n.checkNow([&](std::optional<LatestRelease>, std::optional<QString> e) {
      if (error) *error = e;
      done = true;
    });
    return waitUntil([&] { return done; });
  }

  QTemporaryDir home;
  QByteArray previous;
  QObject guard;
  std::unique_ptr<AppServices> services;
  Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  LatestRelease release{.version = "2.0"};
  std::atomic<int> fetches{0};
  bool failNext = false;
  bool packaged = false;
};

TEST_F(UpdateChecksTest, PlansAutomaticChecksOnlyWhereTheyApply) {
  auto n = notifier();
  n->schedule();
  EXPECT_FALSE(n->plannedDelay());  // "ask" by default

  n->setMode(UpdateCheckMode::automatic);
  ASSERT_TRUE(waitUntil([&] { return n->plannedDelay().has_value(); }));
  EXPECT_EQ(*n->plannedDelay(), 10min);  // never checked: the jitter alone

  saveSettings([&](AppSettings::Changes& c) { c.updateCheckedAt = std::optional(now - 1h); });
  n->schedule();
  EXPECT_EQ(*n->plannedDelay(), 23h + 10min);
  saveSettings([&](AppSettings::Changes& c) { c.updateCheckedAt = std::optional(now - 30h); });
  n->schedule();
  EXPECT_EQ(*n->plannedDelay(), 10min);

  n->setMode(UpdateCheckMode::off);
  ASSERT_TRUE(waitUntil([&] { return !n->plannedDelay(); }));

  saveSettings([](AppSettings::Changes& c) { c.updateCheck = UpdateCheckMode::automatic; });
  auto demo = notifier(true);
  demo->schedule();
  EXPECT_FALSE(demo->plannedDelay());
  packaged = true;
  auto managed = notifier();
  managed->schedule();
  EXPECT_FALSE(managed->plannedDelay());
  ASSERT_TRUE(check(*managed));
  EXPECT_EQ(fetches, 0);
}

TEST_F(UpdateChecksTest, ACheckStoresTheReleaseAndTheBannerFollowsDismissals) {
  auto n = notifier();
  ASSERT_TRUE(check(*n));
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(n->state().checking);
  ASSERT_TRUE(n->state().available());
  EXPECT_EQ(services->settings().updateCheckedAt, now);
  EXPECT_EQ(services->settings().updateLatestRelease, release.toJson());
  EXPECT_TRUE(n->state().showsBanner(services->settings()));

  bool dismissed = false;
  n->dismiss([&](const std::optional<QString>&) { dismissed = true; });
  ASSERT_TRUE(waitUntil([&] { return dismissed; }));
  EXPECT_FALSE(n->state().showsBanner(services->settings()));
  EXPECT_EQ(services->settings().updateDismissedVersion, "2.0");

  // After a restart the stored release is known and stays hidden; a later version shows.
  auto restarted = notifier();
  ASSERT_TRUE(restarted->state().latest);
  EXPECT_FALSE(restarted->state().showsBanner(services->settings()));
  release.version = "2.1";
  ASSERT_TRUE(check(*restarted));
  EXPECT_TRUE(restarted->state().showsBanner(services->settings()));

  // A critical release hidden in this run is hidden for the run only.
  release = LatestRelease{.version = "2.2", .critical = true};
  ASSERT_TRUE(check(*restarted));
  restarted->dismiss();
  EXPECT_FALSE(restarted->state().showsBanner(services->settings()));
  ASSERT_TRUE(check(*restarted));  // the same version keeps it hidden
  EXPECT_FALSE(restarted->state().showsBanner(services->settings()));
  EXPECT_EQ(services->settings().updateDismissedVersion, "2.0");
  EXPECT_TRUE(notifier()->state().showsBanner(services->settings()));
}

TEST_F(UpdateChecksTest, AFailedCheckStillCountsAsTheLastCheckOfThisRun) {
  saveSettings([](AppSettings::Changes& c) { c.updateCheck = UpdateCheckMode::automatic; });
  auto n = notifier();
  failNext = true;
  std::optional<QString> error;
  ASSERT_TRUE(check(*n, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "offline");
  EXPECT_FALSE(n->state().checking);
  EXPECT_FALSE(services->settings().updateCheckedAt);
  now += 1h;
  n->schedule();
  EXPECT_EQ(*n->plannedDelay(), 23h + 10min);
}

}  // namespace
}  // namespace tolvara
