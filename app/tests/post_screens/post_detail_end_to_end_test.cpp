// A post published through the real application services to the local fake Mastodon server;
// its detail page shows the destination live, with its link.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "post_screens_fixture.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "ui/posts/post_detail_screen.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using testing_support::PostScreensFixture;
using testing_support::waitUntil;

TEST(PostDetailEndToEnd, APublishedPostShowsItsLink) {
  testing::FakeMastodonServer server;
  server.grantToken(testing_support::kFakeMastodonToken);
  PostScreensFixture f(WorkspaceMode::real);
  testing_support::addFakeMastodonAccount(*f.services, server);
  // Kept after it is complete, so the stored post can be read afterwards.
  AppSettings keep = f.services->settings();
  keep.publishedPostRetention = PublishedPostRetention::retainIndefinitely;
  bool settingsSaved = false;
  f.services->saveSettings(keep, [&](const std::optional<QString>&) { settingsSaved = true; });
  ASSERT_TRUE(waitUntil([&] { return settingsSaved; }));

  Post post;
  post.id = "published-post";
  post.text = "Evening light over the harbour";
  post.status = PostStatus::draft;
  post.targets = {PostTarget{.accountId = "m"}};
  f.services->postRepository()->upsert(post);
  f.services->posts()->reload();
  ASSERT_TRUE(waitUntil([&] { return f.services->posts()->byId(post.id).has_value(); }));

  std::optional<Post> published;
  f.services->composer()->actions()->publishExisting(
      post.id, {}, [&](std::optional<Post> stored, std::exception_ptr error) {
        EXPECT_FALSE(error);
        published = stored.value_or(Post{});
      });
  ASSERT_TRUE(waitUntil([&] { return published.has_value(); }, 20000));
  const auto target = published->targetFor("m");
  ASSERT_TRUE(target.has_value());
  ASSERT_EQ(target->status, TargetStatus::published)
      << (target->result && target->result->error ? target->result->error->message : "");
  ASSERT_TRUE(target->result && target->result->remoteUrl);

  QStringList opened;
  PostDetailHooks hooks;
  hooks.openAddress = [&](const QString& address) {
    opened << address;
    return true;
  };
  auto* screen = new PostDetailScreen(*f.services, QString::fromStdString(post.id), hooks);
  f.layout->addWidget(screen);
  ASSERT_TRUE(waitUntil([&] {
    auto* pill = f.find<StatusPill>("post-detail-status-m");
    return pill && pill->label() == "Live";
  }));
  EXPECT_EQ(f.find<StatusPill>("post-detail-status")->label(), "Published");
  auto* open = f.find<QPushButton>("post-detail-open-m");
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{QString::fromStdString(*target->result->remoteUrl)});
}

}  // namespace
}  // namespace tolvara
