// The sentences of the post detail page and the technical details of a failure.
#include <gtest/gtest.h>

#include "ui/posts/post_detail_media_viewer.h"
#include "ui/posts/post_detail_rules.h"

namespace tolvara {
namespace {

TEST(PostDetailRules, CopiesLabels) {
  EXPECT_EQ(copiesLabel(PostPlacement::story, 2), "Posted as a story of 3 frames");
  EXPECT_EQ(copiesLabel(PostPlacement::feedAndStory, 1), "Posted with a story of 1 frame");
  EXPECT_EQ(copiesLabel(PostPlacement::feed, 3), "Posted with a story of 3 frames");
}

PostTarget liveTarget(std::optional<std::string> remoteId, std::vector<std::string> thread,
                      std::vector<std::string> series) {
  PublishResult result;
  result.remoteId = std::move(remoteId);
  result.threadRemoteIds = std::move(thread);
  result.seriesRemoteIds = std::move(series);
  result.resumable = true;
  return PostTarget{.accountId = "a", .status = TargetStatus::failed, .result = result};
}

TEST(PostDetailRules, LiveCountOpenings) {
  struct Case {
    PostTarget target;
    QString expected;
  };
  const std::vector<Case> cases = {
      {liveTarget("1", {}, {}), "The first post is"},
      {liveTarget("1", {}, {"2", "3"}), "The first 3 posts are"},
      {liveTarget("1", {"1"}, {}), "The first part of the thread is"},
      {liveTarget("1", {"1", "2"}, {}), "The first 2 parts of the thread are"},
      {liveTarget(std::nullopt, {"1", "2", "3"}, {}), "The first 3 parts of the thread are"},
  };
  for (const auto& c : cases) EXPECT_EQ(liveCountOpening(c.target), c.expected);
}

TEST(PostDetailRules, TimeLines) {
  const Timestamp at = Timestamp(std::chrono::seconds(1'800'000'000));
  const Timestamp later = at + std::chrono::minutes(10);
  Post post;
  post.status = PostStatus::scheduled;
  post.scheduledAt = at;
  PostTarget pending{.accountId = "a"};
  ASSERT_TRUE(targetTimeLine(post, pending).has_value());
  EXPECT_EQ(targetTimeLine(post, pending)->first, "Goes out");
  EXPECT_EQ(targetTimeLine(post, pending)->second, at);
  pending.overrides.scheduledAt = later;
  EXPECT_EQ(targetTimeLine(post, pending)->second, later);
  pending.attempts = 1;
  EXPECT_FALSE(targetTimeLine(post, pending).has_value());

  PostTarget published{.accountId = "a", .status = TargetStatus::published, .lastAttemptAt = at};
  EXPECT_EQ(targetTimeLine(post, published)->first, "Posted");
  EXPECT_EQ(targetTimeLine(post, published)->second, at);
  published.result = PublishResult{.success = true, .publishedAt = later};
  EXPECT_EQ(targetTimeLine(post, published)->second, later);
  EXPECT_EQ(targetTimeLine(post, PostTarget{.accountId = "a",
                                            .status = TargetStatus::cancelled,
                                            .lastAttemptAt = at})
                ->first,
            "Last tried");
  EXPECT_FALSE(
      targetTimeLine(post, PostTarget{.accountId = "a", .status = TargetStatus::awaitingHandoff})
          .has_value());
}

TEST(PostDetailRules, TechnicalDetailsAreCleanedAndCopiedWhole) {
  PublishError bare{.kind = PublishErrorKind::network, .message = "The server did not answer."};
  EXPECT_EQ(errorDetailsShown(bare), "kind: network\nretryable: false");
  EXPECT_EQ(errorDetailsCopied(bare), "The server did not answer.\nnetwork \n");

  PublishError full{.kind = PublishErrorKind::platform,
                    .message = "Bad gateway.",
                    .retryable = true,
                    .statusCode = 502,
                    .raw =
                        "<html><b>502</b> from https://api.example.com:8443/v1/statuses"
                        "?access_token=secret-token</html>"};
  const QString shown = errorDetailsShown(full);
  EXPECT_TRUE(shown.startsWith("kind: platform\nretryable: true\nHTTP 502\n\n<html><b>502</b>"))
      << shown.toStdString();
  EXPECT_FALSE(shown.contains("secret-token")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("/v1/statuses")) << shown.toStdString();
  EXPECT_EQ(errorDetailsCopied(full).section('\n', 0, 1), "Bad gateway.\nplatform 502");
}

TEST(PostDetailRules, MediaViewerKeepsTheItemsShape) {
  MediaAttachment item;
  EXPECT_EQ(mediaViewerAspect(item), 1.0);
  item.width = 800;
  item.height = 0;
  EXPECT_EQ(mediaViewerAspect(item), 1.0);
  item.height = 400;
  EXPECT_EQ(mediaViewerAspect(item), 2.0);
  EXPECT_EQ(mediaViewerSize(item, QSize(1000, 800)), QSize(700, 350));
  item.width = 400;
  item.height = 800;  // tall: fitted to the window's height
  EXPECT_EQ(mediaViewerSize(item, QSize(1000, 800)), QSize(360, 720));
  EXPECT_EQ(mediaViewerSize(MediaAttachment{}, QSize(1000, 800)), QSize(700, 700));
}

}  // namespace
}  // namespace tolvara
