// A real workspace over a temporary folder, with a clock the test moves, a notification server
// that records what it was shown, and networks answered by fake adapters.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "platform/app_storage.h"
#include "platform/notification_backend.h"
#include "platform/notification_service.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/providers.h"
#include "state/renditions/post_renditions.h"
#include "support/fake_adapter.h"
#include "support/manual_clock.h"
#include "support/wait_until.h"

namespace tolvara::scheduler_tests {

using testing_support::waitUntil;

class RecordingNotifications : public NotificationBackend {
 public:
  bool reachable() override { return serverRuns; }
  quint32 notify(const DesktopNotification& n) override {
    shown.push_back(n);
    return ++lastId;
  }
  void close(quint32 id) override { closed.push_back(id); }
  [[nodiscard]] std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& n : shown) out.push_back(n.title.toStdString());
    return out;
  }
  std::vector<DesktopNotification> shown;
  std::vector<quint32> closed;
  quint32 lastId = 0;
  bool serverRuns = true;  // false: no notification server on the bus
};

inline Timestamp at(const char* text) {
  return *parseTimestamp(text);
}

class WorkspaceFixture : public ::testing::Test {
 protected:
  WorkspaceFixture() : clock(at("2026-03-02T10:00:00Z")) {}

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    root = std::filesystem::path(home.path().toStdString()) / "tolvara";
    notifications.useBackend(&server);
    notifications.useClock(clock.clock());
    notifications.init();
    api = std::make_shared<testing::FakeAdapter>("apinet", "Apinet");
    other = std::make_shared<testing::FakeAdapter>("othernet", "Othernet");
    manual = std::make_shared<testing::FakeAdapter>("handnet", "Handnet");
    manual->descriptor_.tiers = {PlatformTier::handoff};
    registry = std::make_shared<AdapterRegistry>();
    registry->add(api);
    registry->add(other);
    registry->add(manual);
  }
  void TearDown() override {
    services.reset();
    // Work still on the pool may use the notification service, which goes with this fixture.
    QThreadPool::globalInstance()->waitForDone();
  }

  std::shared_ptr<AppStorage> storage() {
    auto opened = openAppStorage(root);
    return std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
  }

  // `shownBy`: the notification service of the process that opens it (a restart gets a new one).
  void open(NotificationService* shownBy = nullptr) {
    services.reset();
    AppServicesOptions options;
    options.keychain = keychain;
    options.notifications = shownBy ? shownBy : &notifications;
    options.clock = clock.clock();
    options.registry = registry;
    options.renditionSteps = renditionSteps;
    options.waitForFirstFrame = waitForFirstFrame;
    QString failure;
    AppServices::create(
        WorkspaceMode::real, storage(), &guard,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
        [&](const QString& reason) { failure = reason; }, options);
    ASSERT_TRUE(waitUntil([&] { return services || !failure.isEmpty(); }));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  }

  ConnectedAccount account(const std::string& id, const std::string& platform,
                           PlatformTier tier = PlatformTier::openApi) {
    ConnectedAccount a;
    a.id = id;
    a.platformId = platform;
    a.tier = tier;
    a.displayName = id;
    a.handle = "@" + id;
    a.createdAt = clock.now();
    services->accountRepository()->upsert(a);
    services->secrets()->write(id, {{"access_token", "token-" + id}});
    return a;
  }

  Post post(const std::string& id, std::vector<std::string> accountIds,
            PostStatus status = PostStatus::scheduled,
            std::optional<Timestamp> scheduledAt = std::nullopt) {
    Post p;
    p.id = id;
    p.text = "Hello from " + id;
    p.createdAt = p.updatedAt = clock.now();
    p.status = status;
    p.scheduledAt = scheduledAt;
    for (const auto& accountId : accountIds) {
      PostTarget target;
      target.accountId = accountId;
      p.targets.push_back(target);
    }
    return p;
  }

  void store(const Post& p) { services->postRepository()->upsert(p); }
  std::optional<Post> stored(const std::string& id) { return services->postRepository()->get(id); }

  // Waits until the post list the screens read has caught up with the store.
  void settlePostList() {
    const auto expected = services->postRepository()->all().size();
    ASSERT_TRUE(waitUntil([&] {
      return services->posts()->state().loaded && services->posts()->items().size() == expected;
    }));
  }

  QTemporaryDir home;
  std::filesystem::path root;
  testing::ManualClock clock;
  RecordingNotifications server;
  NotificationService notifications;
  std::shared_ptr<testing::FakeAdapter> api;
  std::shared_ptr<testing::FakeAdapter> other;
  std::shared_ptr<testing::FakeAdapter> manual;
  // The media preparation steps of the workspaces opened; empty: the real ones.
  std::function<RenditionSteps(const RenditionServices&)> renditionSteps;
  // Opens the workspaces as the application's start does (see AppServicesOptions).
  bool waitForFirstFrame = false;
  std::shared_ptr<AdapterRegistry> registry;
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  QObject guard;
  std::unique_ptr<AppServices> services;
};

}  // namespace tolvara::scheduler_tests
