#include <gtest/gtest.h>

#include "adapters/adapter_registry.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"
#include "state/composer/rescheduled_post.h"
#include "state/sign_in_risks.h"
#include "support/fake_adapter.h"
#include "support/scoped_time_zone.h"

namespace tolvara::sign_in_risks_test {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::seconds;

Timestamp at(const char* text) {
  return *parseTimestamp(text);
}

const Timestamp kNow = at("2026-03-10T09:00:00Z");
const Timestamp kEnd = at("2026-03-20T12:00:00Z");

ConnectedAccount account(std::string id, std::string platform = "net") {
  ConnectedAccount a;
  a.id = std::move(id);
  a.platformId = std::move(platform);
  a.displayName = "Display " + a.id;
  return a;
}

SignInStatus ending(std::optional<Timestamp> end) {
  SignInStatus s;
  s.limit = SignInLimit::date;
  s.state = SignInState::endsOn;
  s.expiresAt = end;
  return s;
}

// ---- One target -------------------------------------------------------------------------------

struct RiskCase {
  const char* name;
  bool removed = false;
  bool enabled = true;
  std::optional<Timestamp> time{};
  std::optional<SignInStatus> status{};
  bool handsOver = false;
  bool heldNow = false;
  std::optional<SignInRiskKind> kind{};
  std::string message{};
};

class OneTargetRisks : public ::testing::TestWithParam<RiskCase> {
 protected:
  testing::ScopedTimeZone zone{"UTC"};
};

TEST_P(OneTargetRisks, FirstRuleThatAppliesDecides) {
  const RiskCase& c = GetParam();
  ConnectedAccount a = account("a");
  a.enabled = c.enabled;
  const auto risk =
      signInRiskFor(c.removed ? nullptr : &a, c.time, c.removed ? "An account" : "Mastodon", kNow,
                    c.status, c.handsOver, c.heldNow);
  if (!c.kind) {
    EXPECT_EQ(risk, std::nullopt) << (risk ? risk->message : "");
    return;
  }
  ASSERT_TRUE(risk);
  EXPECT_EQ(risk->kind, *c.kind);
  EXPECT_EQ(risk->message, c.message);
  EXPECT_EQ(risk->network, c.removed ? "An account" : "Mastodon");
}

SignInStatus refused() {
  SignInStatus s = ending(kEnd);
  s.lastAuthFailure = kNow - days(1);
  return s;
}
SignInStatus endedAbout() {
  SignInStatus s = ending(kNow - days(2));
  s.about = true;
  return s;
}
SignInStatus hard() {
  SignInStatus s = ending(kEnd);
  s.isHardDeadline = true;
  return s;
}
SignInStatus renewing() {
  SignInStatus s = ending(kEnd);
  s.renewsItself = true;
  return s;
}
SignInStatus idle(std::optional<Timestamp> confirmed) {
  SignInStatus s = ending(std::nullopt);
  s.limit = SignInLimit::idleUnknown;
  s.lastConfirmedAt = confirmed;
  return s;
}
SignInStatus noConnection() {
  SignInStatus s = refused();
  s.hasConnection = false;
  return s;
}

const Timestamp kAfterEnd = kEnd + days(1);
const std::string kOn = "on 20 Mar 2026";

INSTANTIATE_TEST_SUITE_P(
    Table, OneTargetRisks,
    ::testing::Values(
        RiskCase{.name = "Removed",
                 .removed = true,
                 .kind = SignInRiskKind::accountRemoved,
                 .message = "An account of this post was removed, so the post cannot reach it. "
                            "Edit the post or connect the account again."},
        RiskCase{.name = "SwitchedOff",
                 .enabled = false,
                 .status = ending(kEnd),
                 .kind = SignInRiskKind::accountOff,
                 .message = "Mastodon is switched off, so this post skips it."},
        RiskCase{.name = "SwitchedOffButHeldEnded",
                 .enabled = false,
                 .status = refused(),
                 .heldNow = true,
                 .kind = SignInRiskKind::heldEndsFirst,
                 .message = "Mastodon holds this post, so it still goes out. But its sign-in has "
                            "ended, and TOLVARA cannot change or take back the post until you "
                            "reconnect."},
        RiskCase{.name = "SwitchedOffHeldFine", .enabled = false, .heldNow = true},
        RiskCase{.name = "NoStatus", .time = kAfterEnd},
        RiskCase{.name = "NoConnection", .time = kAfterEnd, .status = noConnection()},
        RiskCase{.name = "HeldEndsFirst",
                 .time = kAfterEnd,
                 .status = ending(kEnd),
                 .heldNow = true,
                 .kind = SignInRiskKind::heldEndsFirst,
                 .message = "Mastodon holds this post, so it still goes out. But its sign-in ends "
                            "on 20 Mar 2026, and TOLVARA cannot change or take back the post "
                            "until you reconnect."},
        RiskCase{.name = "HandedOverEndsFirst",
                 .time = kAfterEnd,
                 .status = ending(kEnd),
                 .handsOver = true,
                 .kind = SignInRiskKind::handOverEndsFirst,
                 .message = "TOLVARA will ask Mastodon to hold this post. If it agrees, the post "
                            "goes out, but TOLVARA cannot change or take it back after the "
                            "sign-in ends on 20 Mar 2026. If it does not, this post misses "
                            "Mastodon unless you reconnect."},
        RiskCase{.name = "RefusedNeverHandedOver",
                 .time = kAfterEnd,
                 .status = refused(),
                 .handsOver = true,
                 .kind = SignInRiskKind::refused,
                 .message = "Mastodon refused its sign-in. Reconnect it, or it misses this post."},
        RiskCase{.name = "EndedAbout",
                 .status = endedAbout(),
                 .kind = SignInRiskKind::ended,
                 .message = "Mastodon's sign-in has probably ended (about 8 Mar 2026). Reconnect "
                            "it, or it may miss this post."},
        RiskCase{.name = "Ended",
                 .status = ending(kNow - days(2)),
                 .kind = SignInRiskKind::ended,
                 .message = "Mastodon's sign-in ended on 8 Mar 2026. Reconnect it, or it misses "
                            "this post."},
        RiskCase{.name = "Deadline",
                 .time = kAfterEnd,
                 .status = hard(),
                 .kind = SignInRiskKind::deadlineFirst,
                 .message = "Mastodon stops accepting these keys on 20 Mar 2026, before this "
                            "post. Reconnect by browser sign-in, or it misses this post."},
        RiskCase{.name = "Renewal",
                 .time = kAfterEnd,
                 .status = renewing(),
                 .kind = SignInRiskKind::renewalEndsFirst,
                 .message = "Mastodon's sign-in ends on 20 Mar 2026, before this post, unless "
                            "TOLVARA posts with it first. Post with it or reconnect, or it misses "
                            "this post."},
        RiskCase{.name = "DueExactlyAtTheEnd",
                 .time = kEnd,
                 .status = ending(kEnd),
                 .kind = SignInRiskKind::endsFirst,
                 .message = "Mastodon's sign-in ends on 20 Mar 2026, before this post. Reconnect "
                            "it, or it misses this post."},
        RiskCase{.name = "DueJustBeforeTheEnd", .time = kEnd - seconds(1), .status = ending(kEnd)},
        RiskCase{.name = "NoTimeNeverEndsFirst", .status = hard(), .handsOver = true},
        RiskCase{.name = "IdleThreeDays", .time = kNow + days(3), .status = idle(kNow)},
        RiskCase{.name = "IdleLonger",
                 .time = kNow + days(3) + seconds(1),
                 .status = idle(kNow),
                 .kind = SignInRiskKind::idle,
                 .message = "Mastodon ends a sign-in after several days without use, on no set "
                            "date. It may need a reconnect before this post."},
        RiskCase{.name = "IdleSinceLongAgoNow",
                 .status = idle(kNow - days(4)),
                 .kind = SignInRiskKind::idle,
                 .message = "Mastodon ends a sign-in after several days without use, on no set "
                            "date. It may need a reconnect before this post."},
        RiskCase{.name = "IdleNeverConfirmedCountsFromNow",
                 .time = kNow + days(2),
                 .status = idle(std::nullopt)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Stored posts -----------------------------------------------------------------------------

class SchedulingAdapter : public testing::FakeAdapter {
 public:
  SchedulingAdapter(std::string id, std::string name, bool holds) : FakeAdapter(id, name) {
    descriptor_.supportsScheduling = holds;
  }
};

class PostRisksTest : public ::testing::Test {
 protected:
  PostRisksTest() {
    registry.add(std::make_shared<SchedulingAdapter>("net", "Net", true));
    registry.add(std::make_shared<SchedulingAdapter>("plain", "Plain", false));
    settings.delegateSchedules = true;
  }

  PostTarget target(std::string accountId, TargetStatus status = TargetStatus::pending) {
    PostTarget t;
    t.accountId = std::move(accountId);
    t.status = status;
    return t;
  }

  std::vector<SignInRiskKind> kindsOf(const std::vector<SignInRisk>& risks) {
    std::vector<SignInRiskKind> kinds;
    for (const auto& r : risks) kinds.push_back(r.kind);
    return kinds;
  }

  testing::ScopedTimeZone zone{"UTC"};
  AdapterRegistry registry;
  AppSettings settings;
  std::map<std::string, SignInStatus> statuses;
};

TEST_F(PostRisksTest, OnlyTargetsStillToGoOutAreJudged) {
  std::vector<ConnectedAccount> accounts;
  Post post;
  post.scheduledAt = kAfterEnd;
  for (auto status : {TargetStatus::published, TargetStatus::handedOff, TargetStatus::skipped,
                      TargetStatus::cancelled, TargetStatus::awaitingHandoff,
                      TargetStatus::publishing, TargetStatus::failed, TargetStatus::pending}) {
    const std::string id = "acct-" + std::to_string(accounts.size());
    accounts.push_back(account(id, "plain"));
    statuses[id] = ending(kEnd);
    post.targets.push_back(target(id, status));
  }
  const auto risks = signInRisksOfPost(post, accounts, kNow, registry, statuses, nullptr);
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(kindsOf(risks),
            (std::vector<SignInRiskKind>{SignInRiskKind::endsFirst, SignInRiskKind::endsFirst}));
  EXPECT_EQ(risks[0].network, "Plain");
}

TEST_F(PostRisksTest, NamesTimesAndHoldingPerTarget) {
  ConnectedAccount unknownNetwork = account("u", "retired");
  const std::vector<ConnectedAccount> accounts{account("n"), account("p", "plain"), unknownNetwork};
  statuses["n"] = ending(kEnd);
  statuses["p"] = ending(kEnd);
  SignInStatus refusedU = ending(kEnd);
  refusedU.lastAuthFailure = kNow;
  statuses["u"] = refusedU;

  Post post;
  post.scheduledAt = kNow + days(1);  // before the end
  PostTarget late = target("p");
  late.overrides.scheduledAt = kAfterEnd;  // its own time is after it
  post.targets = {target("gone"), target("n", TargetStatus::heldByPlatform), late, target("u")};

  auto risks = signInRisksOfPost(post, accounts, kNow, registry, statuses, &settings);
  EXPECT_EQ(kindsOf(risks),
            (std::vector<SignInRiskKind>{SignInRiskKind::accountRemoved, SignInRiskKind::endsFirst,
                                         SignInRiskKind::refused}));
  EXPECT_EQ(risks[0].network, "An account");
  EXPECT_EQ(risks[1].network, "Plain");
  EXPECT_EQ(risks[2].network, "Display u");

  // The network holds the post and its sign-in ends first.
  post.scheduledAt = kAfterEnd;
  risks = signInRisksOfPost(post, accounts, kNow, registry, statuses, &settings);
  EXPECT_EQ(risks[1].kind, SignInRiskKind::heldEndsFirst);
  EXPECT_EQ(risks[1].network, "Net");
}

TEST_F(PostRisksTest, HandingOverNeedsEveryCondition) {
  std::vector<ConnectedAccount> accounts{account("n")};
  statuses["n"] = ending(kEnd);
  Post post;
  post.scheduledAt = kAfterEnd;
  post.targets = {target("n")};
  auto kindWith = [&](const Post& p, const AppSettings* s) {
    const auto risks = signInRisksOfPost(p, accounts, kNow, registry, statuses, s);
    return risks.empty() ? std::nullopt : std::optional(risks.front().kind);
  };
  EXPECT_EQ(kindWith(post, &settings), SignInRiskKind::handOverEndsFirst);
  EXPECT_EQ(kindWith(post, nullptr), SignInRiskKind::endsFirst);
  AppSettings noDelegation = settings.copyWith({.delegateSchedules = false});
  EXPECT_EQ(kindWith(post, &noDelegation), SignInRiskKind::endsFirst);
  Post thread = post;
  thread.additionalParts = {"second part"};
  EXPECT_EQ(kindWith(thread, &settings), SignInRiskKind::endsFirst);
  accounts[0].tier = PlatformTier::handoff;
  EXPECT_EQ(kindWith(post, &settings), SignInRiskKind::endsFirst);
  accounts[0].tier = PlatformTier::openApi;
  accounts[0].platformId = "plain";  // the network cannot hold a post
  EXPECT_EQ(kindWith(post, &settings), SignInRiskKind::endsFirst);
}

TEST_F(PostRisksTest, MovingAPostShiftsTheTargetsOwnTimes) {
  Post post;
  post.status = PostStatus::partial;
  post.scheduledAt = kNow + days(1);
  PostTarget own = target("a");
  own.overrides.scheduledAt = kNow + days(2);
  PostTarget done = target("b", TargetStatus::published);
  done.overrides.scheduledAt = kNow + days(1);
  post.targets = {own, done, target("c")};

  const Post moved = rescheduledPost(post, kNow + days(4), kNow);
  EXPECT_EQ(moved.status, PostStatus::scheduled);
  EXPECT_EQ(moved.updatedAt, kNow);
  EXPECT_EQ(moved.targets[0].overrides.scheduledAt, kNow + days(5));
  EXPECT_EQ(moved.targets[1].overrides.scheduledAt, kNow + days(1));
  EXPECT_FALSE(moved.targets[2].overrides.scheduledAt);

  Post unscheduled = post;
  unscheduled.scheduledAt.reset();
  const Post simple = rescheduledPost(unscheduled, kNow + days(4), kNow);
  EXPECT_EQ(simple.scheduledAt, kNow + days(4));
  EXPECT_EQ(simple.targets[0].overrides.scheduledAt, kNow + days(2));
}

TEST_F(PostRisksTest, RescheduleJudgesTheNewTime) {
  const std::vector<ConnectedAccount> accounts{account("p", "plain")};
  statuses["p"] = ending(kEnd);
  Post post;
  post.status = PostStatus::scheduled;
  post.scheduledAt = kNow + days(1);
  post.targets = {target("p")};
  EXPECT_TRUE(signInRisksOfPost(post, accounts, kNow, registry, statuses, &settings).empty());
  const auto risks =
      signInRisksOfReschedule(post, kAfterEnd, accounts, kNow, registry, statuses, settings);
  ASSERT_EQ(risks.size(), 1u);
  EXPECT_EQ(risks[0].kind, SignInRiskKind::endsFirst);
}

// ---- The post being written ---------------------------------------------------------------------

TEST_F(PostRisksTest, ComposerRisksFollowThePreviews) {
  auto preview = [](std::string accountId, bool holds, std::size_t parts) {
    TargetPreview p;
    p.account = account(std::move(accountId));
    p.descriptor.displayName = "Net";
    p.descriptor.supportsScheduling = holds;
    p.variant.threadParts = std::vector<std::string>(parts, "part");
    return p;
  };
  statuses["a"] = ending(kEnd);
  statuses["b"] = ending(kEnd);
  statuses["c"] = ending(kEnd);
  ComposerState composer;
  composer.scheduledAt = kNow + days(1);
  composer.overrides["b"].scheduledAt = kAfterEnd;
  composer.overrides["c"].scheduledAt = kAfterEnd;

  const auto risks =
      composerSignInRisks({preview("a", true, 0), preview("b", true, 1), preview("c", true, 2)},
                          composer, settings, statuses, kNow);
  EXPECT_EQ(kindsOf(risks), (std::vector<SignInRiskKind>{SignInRiskKind::handOverEndsFirst,
                                                         SignInRiskKind::endsFirst}));

  // Without any time nothing is handed over and nothing ends first.
  ComposerState now;
  EXPECT_TRUE(composerSignInRisks({preview("a", true, 0)}, now, settings, statuses, kNow).empty());
  EXPECT_TRUE(composerSignInRisks({}, composer, settings, statuses, kNow).empty());
}

}  // namespace
}  // namespace tolvara::sign_in_risks_test
