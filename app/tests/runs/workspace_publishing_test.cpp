// Publishing through a real workspace: the composer's actions reach the engine and every
// tracker the workspace owns (run, running publishes, progress, keeper, surface), and all of
// them are let go at the end.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "state/publish_run_keeper.h"
#include "state/publish_run_session.h"
#include "storage/post_repository.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

TEST(WorkspacePublishing, ARunThroughTheWorkspaceIsTrackedAndReleased) {
  QTemporaryDir home;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QObject guard;
  std::unique_ptr<AppServices> services;
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  auto storage =
      std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
  AppServices::create(
      WorkspaceMode::real, storage, &guard,
      [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
      options);
  ASSERT_TRUE(waitUntil([&] { return services != nullptr; }));
  ASSERT_NE(services->runKeeper(), nullptr);
  ASSERT_NE(services->publishSurface(), nullptr);
  ASSERT_NE(services->unseenResults(), nullptr);

  // A post whose only account was removed: the engine settles it without a network.
  Post post;
  post.id = "p-gone";
  post.text = "Hello";
  post.status = PostStatus::scheduled;
  post.targets = {PostTarget{.accountId = "removed"}};
  services->postRepository()->upsert(post);

  std::optional<std::pair<std::optional<Post>, std::exception_ptr>> outcome;
  services->composer()->actions()->publishExisting(
      "p-gone", {}, [&](std::optional<Post> p, std::exception_ptr e) { outcome.emplace(p, e); });
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
  ASSERT_FALSE(outcome->second);
  ASSERT_TRUE(outcome->first);
  EXPECT_EQ(outcome->first->targetFor("removed")->status, TargetStatus::failed);
  const auto& run = services->publishRun()->state();
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->done);
  ASSERT_TRUE(run->progress.at("removed").message);  // the failure reads as a message
  EXPECT_FALSE(run->progress.at("removed").message->empty());
  EXPECT_TRUE(services->activePublishing()->state().empty());
  EXPECT_FALSE(services->publishProgress()->of("p-gone"));
  EXPECT_FALSE(services->runKeeper()->held("p-gone"));
  EXPECT_EQ(services->publishSurface()->session("p-gone"), nullptr);
  ASSERT_TRUE(services->publishSurface()->state());
  EXPECT_EQ(services->publishSurface()->state()->resultSummary, "Posted to 0 of 1, 1 failed");

  services.reset();
  qputenv("XDG_DATA_HOME", previous);
}

}  // namespace
}  // namespace tolvara
