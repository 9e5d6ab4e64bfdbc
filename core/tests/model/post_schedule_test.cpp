#include <gtest/gtest.h>

#include "model/post.h"

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp at(int h, int mi = 0) {
  return Timestamp{sys_days{year{2026} / 3 / 2}} + hours{h} + minutes{mi};
}

PostTarget target(std::string account, std::optional<Timestamp> ownTime = {},
                  TargetStatus status = TargetStatus::pending) {
  PostTarget t{.accountId = std::move(account), .status = status};
  t.overrides.scheduledAt = ownTime;
  return t;
}

Post postWith(std::optional<Timestamp> scheduledAt, std::vector<PostTarget> targets) {
  Post post;
  post.id = "p";
  post.scheduledAt = scheduledAt;
  post.targets = std::move(targets);
  return post;
}

TEST(PostTargets, TargetForAndWithTarget) {
  const Post post = postWith(std::nullopt, {target("a"), target("b"), target("a", at(9))});
  EXPECT_FALSE(post.targetFor("a")->overrides.scheduledAt);  // the first one
  EXPECT_FALSE(post.targetFor("z"));

  const auto replaced = post.withTarget(target("a", std::nullopt, TargetStatus::published));
  EXPECT_EQ(replaced.targets[0].status, TargetStatus::published);
  EXPECT_EQ(replaced.targets[1].accountId, "b");
  EXPECT_EQ(replaced.targets[2].status, TargetStatus::published);

  const auto unchanged = post.withTarget(target("z"));
  EXPECT_EQ(unchanged.targets, post.targets);
}

TEST(PostSchedule, DueTimesAndIsTargetDue) {
  const Post post = postWith(at(10), {});
  EXPECT_EQ(post.dueAtFor(target("a", at(9))), at(9));
  EXPECT_EQ(post.dueAtFor(target("a")), at(10));
  EXPECT_FALSE(postWith(std::nullopt, {}).dueAtFor(target("a")));

  struct Case {
    const char* name;
    std::optional<Timestamp> postTime;
    PostTarget target;
    bool due;
  };
  PostTarget attempted = target("a", at(12));
  attempted.attempts = 1;
  const Case cases[] = {
      {"attempted, time in the future", at(11), attempted, true},
      {"no time anywhere", std::nullopt, target("a"), true},
      {"due exactly now", std::nullopt, target("a", at(10)), true},
      {"post time passed", at(9), target("a"), true},
      {"own time in the future", at(9), target("a", at(11)), false},
      {"post time in the future", at(11), target("a"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(postWith(c.postTime, {}).isTargetDue(c.target, at(10)), c.due) << c.name;
  }
}

TEST(PostSchedule, TargetQueries) {
  PostTarget held = target("h", std::nullopt, TargetStatus::heldByPlatform);
  const Post post = postWith(
      at(10),
      {target("a"), target("b", std::nullopt, TargetStatus::published), held, target("c", at(9))});
  EXPECT_EQ(post.upcomingTargets().size(), 2u);
  EXPECT_EQ(post.upcomingTargets()[1].accountId, "c");
  EXPECT_TRUE(post.schedulesEachTarget());
  EXPECT_TRUE(post.hasHeldTargets());
  EXPECT_FALSE(postWith(at(10), {target("a")}).schedulesEachTarget());
  EXPECT_FALSE(postWith(at(10), {target("a")}).hasHeldTargets());
}

TEST(PostSchedule, NextDueAt) {
  PostTarget retried = target("r", at(15));
  retried.attempts = 1;
  retried.lastAttemptAt = at(8);
  PostTarget attemptedWithoutTime = target("n", at(14));
  attemptedWithoutTime.attempts = 2;  // no lastAttemptAt: its due time counts

  struct Case {
    const char* name;
    Post post;
    std::optional<Timestamp> next;
  };
  const Case cases[] = {
      {"earliest own time", postWith(at(10), {target("a", at(11)), target("b", at(9))}), at(9)},
      {"post time for targets without their own",
       postWith(at(10), {target("a", at(11)), target("b")}), at(10)},
      {"only pending targets count",
       postWith(std::nullopt, {target("a", at(7), TargetStatus::published), target("b", at(9))}),
       at(9)},
      {"an attempted target is due at its last attempt", postWith(at(10), {retried}), at(8)},
      {"attempted without a last attempt", postWith(std::nullopt, {attemptedWithoutTime}), at(14)},
      {"no times", postWith(std::nullopt, {target("a")}), std::nullopt},
      {"no targets", postWith(at(10), {}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.post.nextDueAt(), c.next) << c.name;
}

TEST(PostSchedule, NextHeldAt) {
  auto held = [](std::optional<Timestamp> when) {
    PostTarget t = target("h", std::nullopt, TargetStatus::heldByPlatform);
    if (when) t.result = PublishResult::scheduled("id", *when);
    return t;
  };
  PostTarget pendingWithResult = target("p");
  pendingWithResult.result = PublishResult::scheduled("id", at(5));
  EXPECT_EQ(
      postWith(std::nullopt, {held(at(12)), held(std::nullopt), held(at(11)), pendingWithResult})
          .nextHeldAt(),
      at(11));
  EXPECT_FALSE(postWith(std::nullopt, {held(std::nullopt)}).nextHeldAt());
}

TEST(PostSchedule, WithScheduleFromTargetsLeavesPostsWithoutOwnTimes) {
  const Post post = postWith(at(10), {target("a"), target("b")});
  EXPECT_EQ(post.withScheduleFromTargets(), post);
}

TEST(PostSchedule, WithScheduleFromTargetsKeepsFollowersOnTheirTime) {
  const Post post = postWith(at(10), {target("A", at(9)), target("B")});
  const Post out = post.withScheduleFromTargets();
  EXPECT_EQ(out.scheduledAt, at(9));
  EXPECT_EQ(out.targets[0], post.targets[0]);
  EXPECT_EQ(out.targets[1].overrides.scheduledAt, at(10));
  EXPECT_EQ(out.targets[1].accountId, "B");
  // B is still due when it was before.
  EXPECT_EQ(out.dueAtFor(out.targets[1]), post.dueAtFor(post.targets[1]));
}

TEST(PostSchedule, WithScheduleFromTargetsSimpleMoves) {
  // No post time: the post takes the next time, targets unchanged.
  const Post noTime = postWith(std::nullopt, {target("A", at(9)), target("B", at(11))});
  const Post moved = noTime.withScheduleFromTargets();
  EXPECT_EQ(moved.scheduledAt, at(9));
  EXPECT_EQ(moved.targets, noTime.targets);

  // Every target has its own time: only the post time moves.
  const Post allOwn = postWith(at(8), {target("A", at(9)), target("B", at(11))});
  EXPECT_EQ(allOwn.withScheduleFromTargets().scheduledAt, at(9));
  EXPECT_EQ(allOwn.withScheduleFromTargets().targets, allOwn.targets);

  // Already in step: unchanged.
  const Post inStep = postWith(at(9), {target("A", at(9)), target("B")});
  EXPECT_EQ(inStep.withScheduleFromTargets(), inStep);

  // Only held targets left: the network's time.
  PostTarget held = target("H", at(7), TargetStatus::heldByPlatform);
  held.result = PublishResult::scheduled("x", at(13));
  const Post onlyHeld = postWith(at(7), {held});
  EXPECT_EQ(onlyHeld.withScheduleFromTargets().scheduledAt, at(13));
}

TEST(PostSchedule, WithoutSchedule) {
  PostTarget own = target("A", at(9));
  own.overrides.text = "kept";
  const Post post = postWith(at(10), {own, target("B")});
  const Post out = post.withoutSchedule();
  EXPECT_FALSE(out.scheduledAt);
  EXPECT_FALSE(out.targets[0].overrides.scheduledAt);
  EXPECT_EQ(out.targets[0].overrides.text, "kept");
  EXPECT_EQ(out.targets[1], post.targets[1]);
}

TEST(Post, HasParagraphMediaOnlyForSinglePartPosts) {
  Post post = postWith(std::nullopt, {});
  EXPECT_FALSE(post.hasParagraphMedia());
  post.paragraphMedia = {{0, {"a"}}};
  EXPECT_TRUE(post.hasParagraphMedia());
  post.additionalParts = {"second part"};
  EXPECT_FALSE(post.hasParagraphMedia());
}

}  // namespace
}  // namespace tolvara
