// The pure rules behind reminders, the tray, retention and settled runs, as tables of cases.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/app_storage.h"
#include "state/app_settings.h"
#include "state/automatic_handoff.h"
#include "state/composer/post_actions.h"
#include "state/interrupted_runs.h"
#include "state/notification_cancelling_post_repository.h"
#include "state/post_reminders.h"
#include "state/post_retention.h"
#include "state/publish_result_notices.h"
#include "state/scheduler.h"
#include "state/sign_in_notifications.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "support/fake_adapter.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

Timestamp when(const char* text) {
  return *parseTimestamp(text);
}

PostTarget targetOf(const std::string& accountId, TargetStatus status = TargetStatus::pending) {
  PostTarget t;
  t.accountId = accountId;
  t.status = status;
  return t;
}

TEST(ReminderText, CutsAtEightyUnitsWithoutSplittingACharacter) {
  const std::string eighty(80, 'a');
  const std::string emoji = "\xF0\x9F\x91\x8D";                               // one pair
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman
  struct Case {
    std::string text;
    std::string body;
  } cases[] = {
      {eighty, eighty},
      {eighty + "b", eighty + "…"},
      // The pair would end at unit 81: the cut goes before it, not through it.
      {std::string(79, 'a') + emoji + "tail", std::string(79, 'a') + "…"},
      // A joined emoji sequence stays whole or goes whole.
      {std::string(76, 'a') + family + "tail", std::string(76, 'a') + "…"},
      {std::string(75, 'a') + family + "tail", std::string(75, 'a') + family + "…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reminderBody(c.text), c.body) << c.text;
    EXPECT_LE(utf16Length(reminderBody(c.text)), 81u);
  }
}

TEST(ReminderText, JoinsNetworkNames) {
  EXPECT_EQ(joinedNetworkNames({}), "your networks");
  EXPECT_EQ(joinedNetworkNames({"A"}), "A");
  EXPECT_EQ(joinedNetworkNames({"A", "B"}), "A and B");
  EXPECT_EQ(joinedNetworkNames({"A", "B", "C"}), "A, B and C");
}

class ReminderPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto api = std::make_shared<testing::FakeAdapter>("apinet", "Apinet");
    auto hand = std::make_shared<testing::FakeAdapter>("handnet", "Handnet");
    auto draw = std::make_shared<testing::FakeAdapter>("drawnet", "Drawnet");
    auto pin = std::make_shared<testing::FakeAdapter>("pinnet", "Pinnet");
    for (const auto& a : {api, hand, draw, pin}) registry.add(a);
    add("api", "apinet", PlatformTier::openApi);
    add("hand", "handnet", PlatformTier::handoff);
    add("draw", "drawnet", PlatformTier::handoff);
    add("pin", "pinnet", PlatformTier::handoff);
  }
  void add(const std::string& id, const std::string& platform, PlatformTier tier) {
    ConnectedAccount a;
    a.id = id;
    a.platformId = platform;
    a.tier = tier;
    a.displayName = id;
    accounts.upsert(a);
  }
  Post scheduled(std::vector<PostTarget> targets) {
    Post p;
    p.id = "p1";
    p.text = "Text";
    p.status = PostStatus::scheduled;
    p.scheduledAt = when("2026-03-02T12:00:00Z");
    p.targets = std::move(targets);
    return p;
  }
  InMemoryAccountRepository accounts;
  AdapterRegistry registry;
};

TEST_F(ReminderPlanTest, NamesTheHandOffNetworksDueAtThePostsTime) {
  auto plan = reminderPlanFor(scheduled({targetOf("api"), targetOf("hand")}), accounts, registry);
  ASSERT_EQ(plan.kind, ReminderPlan::Kind::schedule);
  EXPECT_EQ(plan.reminder->key, "due:p1");
  EXPECT_EQ(plan.reminder->payload, "post:p1");
  EXPECT_EQ(plan.reminder->title, "Time to post to Handnet");
  EXPECT_EQ(plan.reminder->at, when("2026-03-02T12:00:00Z"));

  plan = reminderPlanFor(scheduled({targetOf("hand"), targetOf("draw"), targetOf("pin")}), accounts,
                         registry);
  EXPECT_EQ(plan.reminder->title, "Time to post to Handnet, Drawnet and Pinnet");

  // Own times count: a target due after the post stays out of the list, an earlier one is in.
  PostTarget later = targetOf("hand");
  later.overrides.scheduledAt = when("2026-03-02T13:00:00Z");
  PostTarget earlier = targetOf("draw");
  earlier.overrides.scheduledAt = when("2026-03-02T11:00:00Z");
  plan = reminderPlanFor(scheduled({later, earlier}), accounts, registry);
  EXPECT_EQ(plan.reminder->title, "Time to post to Drawnet");
}

TEST_F(ReminderPlanTest, WithdrawsTheReminderWhenNoHandOffNetworkIsLeft) {
  // API networks only, or hand-offs already done: the old "due:" reminder would name networks
  // the post no longer waits for.
  EXPECT_EQ(reminderPlanFor(scheduled({targetOf("api")}), accounts, registry).kind,
            ReminderPlan::Kind::cancel);
  EXPECT_EQ(
      reminderPlanFor(scheduled({targetOf("hand", TargetStatus::handedOff)}), accounts, registry)
          .kind,
      ReminderPlan::Kind::cancel);
  Post draft = scheduled({targetOf("hand")});
  draft.status = PostStatus::draft;
  EXPECT_EQ(reminderPlanFor(draft, accounts, registry).kind, ReminderPlan::Kind::leave);
}

TEST_F(ReminderPlanTest, SignInWarningsNameTheNetworkOrSayANetwork) {
  SignInWarningNotice notice;
  notice.status.accountId = "hand";
  notice.status.expiresAt = when("2026-03-05T12:00:00Z");
  notice.when = when("2026-03-02T12:00:00Z");
  notice.daysBefore = 3;
  notice.id = "signin:hand";
  const Timestamp now = when("2026-03-02T12:00:00Z");
  EXPECT_EQ(signInNotificationText(notice, accounts, registry, now),
            signInWarningText(notice, std::nullopt, "Handnet", now));
  notice.status.accountId = "deleted";
  const auto gone = signInNotificationText(notice, accounts, registry, now);
  EXPECT_EQ(gone, signInWarningText(notice, std::nullopt, "A network", now));
  EXPECT_NE(gone.title + gone.body, "");

  SilentSignInSink silent;
  EXPECT_EQ(silent.othersPending(), 0);
}

TEST(TrayStatus, CountsScheduledAndAttention) {
  EXPECT_EQ(trayStatusText(0, 0).toStdString(), "TOLVARA");
  EXPECT_EQ(trayStatusText(3, 0).toStdString(), "TOLVARA · 3 scheduled");
  EXPECT_EQ(trayStatusText(2, 1).toStdString(), "TOLVARA · 2 scheduled · 1 need you");
  EXPECT_EQ(trayStatusText(0, 4).toStdString(), "TOLVARA · 4 need you");
}

TEST(Retention, CompletionAndExpiry) {
  const Timestamp now = when("2026-03-10T10:00:00Z");
  auto postOf = [&](std::vector<PostTarget> targets, PostStatus status = PostStatus::published) {
    Post p;
    p.id = "p";
    p.status = status;
    p.updatedAt = now - std::chrono::hours(24 * 7);
    p.targets = std::move(targets);
    return p;
  };
  PostTarget heldTomorrow = targetOf("a", TargetStatus::heldByPlatform);
  heldTomorrow.result = PublishResult::scheduled("r1", now + std::chrono::hours(24));
  PostTarget heldPast = heldTomorrow;
  heldPast.result = PublishResult::scheduled("r1", now - std::chrono::hours(1));

  EXPECT_FALSE(isPostComplete(postOf({heldTomorrow}), now));
  EXPECT_TRUE(isPostComplete(postOf({heldPast}), now));
  EXPECT_FALSE(isPostComplete(postOf({targetOf("a", TargetStatus::skipped)}), now));
  EXPECT_FALSE(isPostComplete(
      postOf({targetOf("a", TargetStatus::published)}, PostStatus::publishing), now));

  const Post withSkip =
      postOf({targetOf("a", TargetStatus::published), targetOf("b", TargetStatus::skipped)});
  EXPECT_TRUE(isPostComplete(withSkip, now));
  // The hourly pass keeps a post with a skipped target under "on completion".
  EXPECT_TRUE(expiredPosts({withSkip}, PublishedPostRetention::discardOnCompletion, now).empty());
  EXPECT_EQ(expiredPosts({withSkip}, PublishedPostRetention::retainSevenDays, now).size(), 1u);
  EXPECT_TRUE(expiredPosts({withSkip}, PublishedPostRetention::retainSevenDays,
                           now - std::chrono::seconds(1))
                  .empty());
  EXPECT_TRUE(expiredPosts({withSkip}, PublishedPostRetention::retainIndefinitely, now).empty());
}

TEST(Retention, ManyExpiredPostsGoInOneChangeOfTheStore) {
  const Timestamp now = when("2026-03-10T10:00:00Z");
  QTemporaryDir folder;
  auto inner = std::make_shared<InMemoryPostRepository>();
  auto posts = std::make_shared<NotificationCancellingPostRepository>(inner, Logger("posts"));
  for (int i = 0; i < 5; ++i) {
    Post p;
    p.id = "post-" + std::to_string(i);
    p.status = i < 4 ? PostStatus::published : PostStatus::draft;
    p.targets = {targetOf("a", TargetStatus::published)};
    inner->upsert(p);
  }
  int changes = 0;
  const auto subscription = posts->changes().subscribe([&] { ++changes; });
  PostRetention retention(posts, openAppStorage(folder.path().toStdString()), Logger("retention"),
                          [now] { return now; });
  EXPECT_EQ(retention.applyRetention(PublishedPostRetention::discardOnCompletion, {}, now), 4);
  // One write and one announcement, however many posts go: every announcement reloads the lists.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(posts->all().size(), 1u);
  EXPECT_EQ(posts->all().front().id, "post-4");
}

TEST(Retention, MediaFileNamesAndGrace) {
  EXPECT_EQ(mediaFileName("C:\\Users\\me\\Photo.JPG"), "photo.jpg");
  EXPECT_EQ(mediaFileName("/data/media/photo.jpg"), "photo.jpg");
  Json root = {{"media", {{{"path", "/x/Kept.png"}}}}, {"link", "https://e.example/a/Linked.gif"}};
  const auto names = referencedFileNames({root});
  EXPECT_TRUE(names.contains("kept.png"));
  EXPECT_TRUE(names.contains("linked.gif"));

  const Timestamp now = when("2026-03-10T10:00:00Z");
  const std::vector<DatedMediaFile> files = {
      {now - std::chrono::minutes(9), "/m/young.jpg"},
      {now - std::chrono::minutes(11), "/m/old.jpg"},
      {now - std::chrono::minutes(11), "/m/KEPT.png"},
  };
  const auto stale = unreferencedMediaFiles(files, names, std::chrono::minutes(10), now);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale.front(), "/m/old.jpg");
}

TEST(SettledRuns, UnfinishedTargetsFailWithTheirOwnMessage) {
  Post post;
  post.id = "p";
  PostTarget sent = targetOf("a", TargetStatus::publishing);
  sent.attempts = 2;
  post.targets = {sent, targetOf("b"), targetOf("c", TargetStatus::published),
                  targetOf("d", TargetStatus::awaitingHandoff)};
  const Post settled = failUnfinishedTargets(post, kInterruptedMessage, {{"a", "Check A."}});
  ASSERT_EQ(settled.targets.size(), 4u);
  EXPECT_EQ(settled.targets[0].status, TargetStatus::failed);
  EXPECT_EQ(settled.targets[0].attempts, 2);
  EXPECT_EQ(settled.targets[0].result->error->message, "Check A.");
  EXPECT_TRUE(settled.targets[0].result->error->outcomeUnknown);
  EXPECT_EQ(settled.targets[1].result->error->message, kInterruptedMessage);
  EXPECT_FALSE(settled.targets[1].result->error->outcomeUnknown);
  EXPECT_FALSE(settled.targets[1].result->error->retryable);
  EXPECT_EQ(settled.targets[2], post.targets[2]);
  EXPECT_EQ(settled.targets[3], post.targets[3]);
}

TEST(Rescheduling, MovesOwnTimesByTheSameShift) {
  Post post;
  post.id = "p";
  post.status = PostStatus::scheduled;
  post.scheduledAt = when("2026-03-02T10:00:00Z");
  PostTarget a = targetOf("a");
  a.overrides.scheduledAt = when("2026-03-02T10:00:00Z");
  PostTarget b = targetOf("b");
  b.overrides.scheduledAt = when("2026-03-02T10:30:00Z");
  PostTarget done = targetOf("c", TargetStatus::published);
  done.overrides.scheduledAt = when("2026-03-02T09:00:00Z");
  post.targets = {a, b, done};
  const Timestamp now = when("2026-03-01T08:00:00Z");
  const Post moved = rescheduledPost(post, when("2026-03-02T12:00:00Z"), now);
  EXPECT_EQ(moved.targets[0].overrides.scheduledAt, when("2026-03-02T12:00:00Z"));
  EXPECT_EQ(moved.targets[1].overrides.scheduledAt, when("2026-03-02T12:30:00Z"));
  EXPECT_EQ(moved.targets[2].overrides.scheduledAt, when("2026-03-02T09:00:00Z"));
  EXPECT_EQ(moved.status, PostStatus::scheduled);
  EXPECT_EQ(moved.updatedAt, now);

  Post unscheduled = post;
  unscheduled.scheduledAt.reset();
  const Post first = rescheduledPost(unscheduled, when("2026-03-05T08:00:00Z"), now);
  EXPECT_EQ(first.scheduledAt, when("2026-03-05T08:00:00Z"));
  EXPECT_EQ(first.targets, unscheduled.targets);
}

TEST(RunNotices, OnlyTheRunsOwnCancellationSilencesIt) {
  Post post;
  post.id = "p";
  PostTarget old = targetOf("a", TargetStatus::cancelled);
  PostTarget failed = targetOf("b", TargetStatus::failed);
  PublishError error;
  error.message = "The server refused it.";
  failed.result = PublishResult::failure(error);
  post.targets = {old, failed};
  const std::map<std::string, NoticeAccount> names = {{"a", {std::nullopt, "Apinet"}},
                                                      {"b", {std::nullopt, "Othernet"}}};
  const auto fmt = [](Timestamp) { return std::string("12:00"); };
  const auto notices = publishResultNotices(post, false, fmt, names, true, {"b"});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Othernet failed");
  EXPECT_EQ(notices[0].payload, "retry:p:b");
  EXPECT_TRUE(publishResultNotices(post, false, fmt, names, true, {"a", "b"}).empty());
}

TEST(AutomaticHandoffNotes, SayWhatTheExtensionLeftBehind) {
  using P = BrowserPostState;
  using A = BrowserAutomaticState;
  struct Case {
    P posted;
    A automatic;
    std::optional<std::string> message;
    std::optional<std::string> note;
  } cases[] = {
      {P::confirmed, A::none, std::nullopt, std::nullopt},
      {P::user, A::manual, std::nullopt, std::nullopt},
      {P::pressed, A::none, std::nullopt,
       "Post was pressed on pin.example, but the post was not seen going up. Check the page "
       "before you post it again."},
      {P::none, A::countdown, std::nullopt,
       "The TOLVARA extension started posting on pin.example but did not report back. Check the "
       "page before you post it again."},
      {P::none, A::manual, "The page asked for a board",
       "Not posted automatically. The page asked for a board. It was left filled in on "
       "pin.example: if you posted it there yourself, mark it as posted."},
      {P::none, A::manual, "Sign in first!",
       "Not posted automatically. Sign in first! It was left filled in on pin.example: if you "
       "posted it there yourself, mark it as posted."},
      {P::none, A::manual, std::nullopt,
       "Not posted automatically. It was left filled in on pin.example: if you posted it there "
       "yourself, mark it as posted."},
      {P::none, A::otherPage, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    BrowserFillResult result;
    result.posted = c.posted;
    result.automatic = c.automatic;
    result.message = c.message;
    EXPECT_EQ(automaticHandoffNote(result, "pin.example"), c.note);
  }
}

TEST(AutomaticHandoffNotes, OnlyOneAccountPerNetworkIsPostedAutomatically) {
  AppSettings settings;
  settings.automaticHandoffPosting = true;
  ConnectedAccount pin;
  pin.id = "p1";
  pin.platformId = "pinterest";
  ConnectedAccount x = pin;
  x.id = "x1";
  x.platformId = "x";  // excluded by default
  EXPECT_TRUE(automaticPostingAppliesTo(true, settings, pin, {pin, x}));
  EXPECT_FALSE(automaticPostingAppliesTo(false, settings, pin, {pin}));
  EXPECT_FALSE(automaticPostingAppliesTo(true, settings, x, {x}));
  ConnectedAccount second = pin;
  second.id = "p2";
  EXPECT_FALSE(automaticPostingAppliesTo(true, settings, pin, {pin, second}));
}

}  // namespace
}  // namespace tolvara
