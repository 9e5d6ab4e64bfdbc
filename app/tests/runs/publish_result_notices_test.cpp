// The notifications of a finished run for every outcome, the interrupted-run notice, retry
// permission, changed targets, the delivery choice and the unseen-results file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "platform/app_storage.h"
#include "state/publish_result_notices.h"
#include "util/base64.h"

namespace tolvara {
namespace {

const Timestamp kNoticeNow = Timestamp{} + std::chrono::hours(24 * 20000);

PostTarget noticeTarget(std::string account, TargetStatus status,
                        std::optional<PublishResult> result = std::nullopt) {
  PostTarget t;
  t.accountId = std::move(account);
  t.status = status;
  t.result = std::move(result);
  return t;
}

Post noticePost(std::vector<PostTarget> targets) {
  Post post;
  post.id = "p1";
  post.text = "Hello";
  post.targets = std::move(targets);
  return post;
}

PublishError noticeError(std::string message, bool unknown = false) {
  PublishError e;
  e.kind = PublishErrorKind::platform;
  e.message = std::move(message);
  e.outcomeUnknown = unknown;
  return e;
}

const std::map<std::string, NoticeAccount> kNoticeAccounts = {
    {"m", {"@me@social.example", "Mastodon"}},
    {"b", {"me.bsky.social", "Bluesky"}},
    {"t", {std::nullopt, "Tumblr"}},
};

std::string noticeTime(Timestamp) {
  return "9 Mar 2026, 10:00";
}

std::vector<ResultNotice> noticesFor(const Post& post, std::set<std::string> changed,
                                     bool notify = true, bool discarded = false) {
  return publishResultNotices(post, discarded, noticeTime, kNoticeAccounts, notify, changed);
}

TEST(PublishResultNotices, TwoPostedNetworksAreGroupedUnderASummary) {
  const std::string link = "https://social.example/@me/1";
  const auto post = noticePost(
      {noticeTarget("m", TargetStatus::published, PublishResult::ok("1", {.remoteUrl = link})),
       noticeTarget("b", TargetStatus::published, PublishResult::ok("2"))});
  const auto notices = noticesFor(post, {"m", "b"});
  ASSERT_EQ(notices.size(), 3U);
  EXPECT_EQ(notices[0].key, "result:p1:m");
  EXPECT_EQ(notices[0].title, "Posted to Mastodon");
  EXPECT_EQ(notices[0].body, "@me@social.example");
  EXPECT_EQ(notices[0].payload, "posted:p1:" + base64UrlEncode(link));
  EXPECT_EQ(notices[0].action, ResultNoticeAction::openLink);
  EXPECT_EQ(notices[1].payload, "post:p1");  // no link: open the post
  EXPECT_EQ(notices[1].action, ResultNoticeAction::none);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(notices[i].group, "tolvara.result.p1");
    EXPECT_EQ(notices[i].threadIdentifier, "p1");
    EXPECT_FALSE(notices[i].sound);
    EXPECT_FALSE(notices[i].summary);
  }
  const auto& summary = notices[2];
  EXPECT_EQ(summary.key, "result:p1");
  EXPECT_EQ(summary.title, "Posted to 2 networks");
  EXPECT_EQ(summary.body, "Posted to Mastodon \u00b7 Posted to Bluesky");
  EXPECT_EQ(summary.lines, (std::vector<std::string>{"Posted to Mastodon", "Posted to Bluesky"}));
  EXPECT_TRUE(summary.summary);
  EXPECT_TRUE(summary.sound);
  EXPECT_EQ(summary.payload, "post:p1");
  EXPECT_EQ(summary.group, "tolvara.result.p1");
}

TEST(PublishResultNotices, FailuresRetryUnlessTheNetworkMayHaveIt) {
  const auto failed = noticePost({noticeTarget(
      "m", TargetStatus::failed,
      PublishResult::failure(noticeError(
          "Mastodon refused the upload at https://user:pw@files.example/up?X-Amz-Signature=abc "
          "Try again later.")))});
  const auto one = noticesFor(failed, {"m"});
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].title, "Mastodon failed");
  EXPECT_EQ(one[0].payload, "retry:p1:m");
  EXPECT_EQ(one[0].action, ResultNoticeAction::retry);
  EXPECT_EQ(one[0].threadIdentifier, "p1");
  EXPECT_EQ(one[0].group, std::nullopt);
  EXPECT_TRUE(one[0].sound);
  // The server's address keeps only its host: the credential, path and signature go.
  EXPECT_EQ(one[0].body, "Mastodon refused the upload at https://files.example Try again later.");

  const auto unknown =
      noticePost({noticeTarget("m", TargetStatus::failed,
                               PublishResult::failure(noticeError("The answer was lost.", true)))});
  const auto check = noticesFor(unknown, {"m"});
  ASSERT_EQ(check.size(), 1U);
  EXPECT_EQ(check[0].title, "Mastodon: check before retrying");
  EXPECT_EQ(check[0].body, "The answer was lost.");
  EXPECT_EQ(check[0].payload, "post:p1");
  EXPECT_EQ(check[0].action, ResultNoticeAction::none);
}

TEST(PublishResultNotices, PartlyPostedThreads) {
  struct Case {
    const char* what;
    std::vector<std::string> live;
    int extraParts;
    bool resumable;
    std::string title;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"2 of 4 resumable",
       {"r1", "r2"},
       3,
       true,
       "Bluesky: 2 of 4 parts posted",
       "Retry posts the rest."},
      {"2 of 4 to check",
       {"r1", "r2"},
       3,
       false,
       "Bluesky: 2 of 4 parts posted",
       "Check it before posting again."},
      {"a single post with a live part",
       {"r1"},
       0,
       false,
       "Bluesky: partly posted",
       "Check it before posting again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PublishPartialDetails details;
    details.threadRemoteIds = c.live;
    details.resumable = c.resumable;
    auto post = noticePost(
        {noticeTarget("b", TargetStatus::failed,
                      PublishResult::partialFailure(noticeError("Part 3 of 4 failed: refused."),
                                                    std::nullopt, std::nullopt, details))});
    post.additionalParts.assign(static_cast<std::size_t>(c.extraParts), "more");
    const auto notices = noticesFor(post, {"b"});
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].title, c.title);
    EXPECT_EQ(notices[0].body, c.body);
    EXPECT_EQ(notices[0].action, ResultNoticeAction::none);
  }
}

TEST(PublishResultNotices, HandOffsAloneWhenResultsAreSwitchedOff) {
  auto waitingM = noticeTarget("m", TargetStatus::awaitingHandoff);
  waitingM.handoffNote = std::string(100, 'x') + "\nsecond line";
  const auto post =
      noticePost({waitingM, noticeTarget("gone", TargetStatus::awaitingHandoff),
                  noticeTarget("b", TargetStatus::published, PublishResult::ok("1"))});
  const auto notices = noticesFor(post, {"m", "gone", "b"}, /*notify=*/false);
  ASSERT_EQ(notices.size(), 3U);
  EXPECT_EQ(notices[0].key, "handoff:p1:m");
  EXPECT_EQ(notices[0].payload, "handoff:p1:m");
  EXPECT_EQ(notices[0].title, "Time to post to Mastodon");
  EXPECT_EQ(notices[0].body, std::string(90, 'x') + "\u2026");
  EXPECT_EQ(notices[1].title, "Time to post to A removed account");
  EXPECT_EQ(notices[1].body, "Click to finish in the app.");
  EXPECT_EQ(notices[2].title, "Time to post to Mastodon and A removed account");
}

TEST(PublishResultNotices, SummaryTitles) {
  struct Case {
    const char* what;
    std::vector<PostTarget> targets;
    std::string title;
  };
  const auto posted = [](std::string a) {
    return noticeTarget(std::move(a), TargetStatus::published, PublishResult::ok("1"));
  };
  const auto failed = [](std::string a) {
    return noticeTarget(std::move(a), TargetStatus::failed,
                        PublishResult::failure(noticeError("No.")));
  };
  const std::vector<Case> cases = {
      {"one of two settled posted", {posted("m"), failed("b")}, "Posted to 1 of 2"},
      {"nothing posted, a hand-off waits",
       {failed("m"), noticeTarget("b", TargetStatus::awaitingHandoff)},
       "Time to post to Bluesky"},
      {"nothing posted, held by the network",
       {failed("m"), noticeTarget("b", TargetStatus::heldByPlatform)},
       "Scheduled on its networks"},
      {"nothing posted", {failed("m"), failed("b")}, "Not posted"},
      {"pending targets do not count as settled",
       {posted("m"), failed("b"), noticeTarget("t", TargetStatus::pending)},
       "Posted to 1 of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notices = noticesFor(noticePost(c.targets), {"m", "b"});
    ASSERT_GE(notices.size(), 3U);
    EXPECT_EQ(notices.back().title, c.title);
  }
}

TEST(PublishResultNotices, CancelledRunsAreQuietButAnEarlierCancelDoesNotHideFailures) {
  const auto post = noticePost(
      {noticeTarget("m", TargetStatus::cancelled),
       noticeTarget("b", TargetStatus::failed, PublishResult::failure(noticeError("Refused.")))});
  EXPECT_TRUE(noticesFor(post, {"m", "b"}).empty());  // this run was cancelled

  const auto later = noticesFor(post, {"b"});  // "m" was cancelled by an earlier run
  ASSERT_EQ(later.size(), 1U);
  EXPECT_EQ(later[0].title, "Bluesky failed");
}

TEST(PublishResultNotices, SwitchedOffAccountsDiscardedPostsAndHeldCopies) {
  const auto skipped = noticePost({noticeTarget("m", TargetStatus::skipped)});
  const auto off = noticesFor(skipped, {});
  ASSERT_EQ(off.size(), 1U);
  EXPECT_EQ(off[0].title, "Not posted");
  EXPECT_EQ(off[0].body, "The accounts for this post are switched off. It stays in Activity.");
  EXPECT_EQ(off[0].key, "result:p1");
  EXPECT_EQ(off[0].payload, "post:p1");
  EXPECT_TRUE(noticesFor(skipped, {}, /*notify=*/false).empty());

  const std::string link = "https://social.example/@me/1";
  const auto discarded = noticesFor(
      noticePost(
          {noticeTarget("m", TargetStatus::published, PublishResult::ok("1", {.remoteUrl = link})),
           noticeTarget("b", TargetStatus::published, PublishResult::ok("2"))}),
      {"m", "b"}, true, /*discarded=*/true);
  ASSERT_EQ(discarded.size(), 3U);
  EXPECT_EQ(discarded[0].payload, "posted::" + base64UrlEncode(link));
  EXPECT_EQ(discarded[1].payload, "");
  EXPECT_EQ(discarded[2].payload, "");

  const auto held = noticesFor(noticePost({noticeTarget("m", TargetStatus::heldByPlatform,
                                                        PublishResult::scheduled("1", kNoticeNow)),
                                           noticeTarget("t", TargetStatus::heldByPlatform)}),
                               {"m", "t"});
  ASSERT_EQ(held.size(), 3U);
  EXPECT_EQ(held[0].title, "Mastodon has it for 9 Mar 2026, 10:00");
  EXPECT_EQ(held[1].title, "Tumblr has it scheduled");
  EXPECT_EQ(held[2].title, "Scheduled on its networks");

  // A link that is not a web address opens the post instead.
  const auto odd = noticesFor(
      noticePost({noticeTarget("m", TargetStatus::published,
                               PublishResult::ok("1", {.remoteUrl = "at://did:plc:x/post/1"}))}),
      {"m"});
  ASSERT_EQ(odd.size(), 1U);
  EXPECT_EQ(odd[0].payload, "post:p1");
  EXPECT_EQ(odd[0].action, ResultNoticeAction::none);
}

TEST(PublishInterruptedNotice, UnknownOutcomeFirstMessageOrFallback) {
  const auto unknown = publishInterruptedNotice(
      noticePost({noticeTarget("m", TargetStatus::failed,
                               PublishResult::failure(noticeError("First.", false))),
                  noticeTarget("b", TargetStatus::failed,
                               PublishResult::failure(noticeError("Lost.", true)))}),
      "fallback");
  EXPECT_EQ(unknown.key, "result:p1");
  EXPECT_EQ(unknown.title, "Posting stopped");
  EXPECT_EQ(unknown.body, "A network may have it. Check before you retry.");
  EXPECT_EQ(unknown.payload, "post:p1");
  EXPECT_TRUE(unknown.sound);

  const auto first = publishInterruptedNotice(
      noticePost({noticeTarget("m", TargetStatus::published, PublishResult::ok("1")),
                  noticeTarget("b", TargetStatus::failed,
                               PublishResult::failure(noticeError(
                                   "Upload to https://cdn.example/x?token=secret failed.")))}),
      "fallback");
  EXPECT_EQ(first.body.find("token"), std::string::npos) << first.body;
  EXPECT_EQ(first.body.find("Upload to"), 0U);

  EXPECT_EQ(publishInterruptedNotice(noticePost({noticeTarget("m", TargetStatus::pending)}),
                                     "TOLVARA was closed before this was posted. Retry it.")
                .body,
            "TOLVARA was closed before this was posted. Retry it.");
}

TEST(NotificationRetryAllowed, OnlyPlainFailures) {
  PublishPartialDetails live;
  live.threadRemoteIds = {"r1"};
  const auto post = noticePost(
      {noticeTarget("plain", TargetStatus::failed, PublishResult::failure(noticeError("No."))),
       noticeTarget("unknown", TargetStatus::failed,
                    PublishResult::failure(noticeError("Lost.", true))),
       noticeTarget("partly", TargetStatus::failed,
                    PublishResult::partialFailure(noticeError("Part 2 of 2 failed: no."),
                                                  std::nullopt, std::nullopt, live)),
       noticeTarget("posted", TargetStatus::published, PublishResult::ok("1"))});
  EXPECT_TRUE(notificationRetryAllowed(post, "plain"));
  EXPECT_FALSE(notificationRetryAllowed(post, "unknown"));
  EXPECT_FALSE(notificationRetryAllowed(post, "partly"));
  EXPECT_FALSE(notificationRetryAllowed(post, "posted"));
  EXPECT_FALSE(notificationRetryAllowed(post, "missing"));
  EXPECT_FALSE(notificationRetryAllowed(std::nullopt, "plain"));
}

TEST(TargetsChangedByRun, StatusChangesAndNewTargets) {
  const auto before = noticePost(
      {noticeTarget("m", TargetStatus::pending), noticeTarget("b", TargetStatus::cancelled)});
  const auto after = noticePost({noticeTarget("m", TargetStatus::published),
                                 noticeTarget("b", TargetStatus::cancelled),
                                 noticeTarget("t", TargetStatus::pending)});
  EXPECT_EQ(targetsChangedByRun(before, after), (std::set<std::string>{"m", "t"}));
  EXPECT_EQ(targetsChangedByRun(std::nullopt, after), (std::set<std::string>{"m", "b", "t"}));
}

TEST(TappedRunDelivery, SheetAndWindow) {
  using L = AppLifecycleState;
  struct Case {
    std::optional<L> state;
    bool sheet;
    RunEndDelivery delivery;
  };
  const std::vector<Case> cases = {
      {L::resumed, true, RunEndDelivery::none},
      {L::inactive, true, RunEndDelivery::none},
      {std::nullopt, true, RunEndDelivery::none},
      {L::hidden, true, RunEndDelivery::notify},
      {L::resumed, false, RunEndDelivery::notify},
      {L::hidden, false, RunEndDelivery::notifyAndRemember},
      {L::paused, false, RunEndDelivery::notifyAndRemember},
  };
  for (const auto& c : cases) EXPECT_EQ(tappedRunDelivery(c.state, c.sheet), c.delivery);
}

class UnseenResultsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::shared_ptr<AppStorage> storage =
      std::make_shared<AppStorage>(dir.path().toStdString(), [](std::chrono::milliseconds) {});
  std::vector<std::string> logged;
  UnseenResults results{
      storage, Logger("unseen", [this](LogLevel, std::string_view, std::string_view m,
                                       const std::exception*) { logged.emplace_back(m); })};
  UnseenResult entry(int i) {
    return UnseenResult{"p" + std::to_string(i),
                        kNoticeNow + std::chrono::seconds(i),
                        "Posted to " + std::to_string(i),
                        {"line"}};
  }
  void writeFile(const std::string& text) {
    std::ofstream(dir.filePath("unseen-results.json").toStdString()) << text;
  }
};

TEST_F(UnseenResultsTest, KeepsTheLastTwentyOnePerPost) {
  EXPECT_TRUE(results.read().entries.empty());
  EXPECT_FALSE(results.read().lastAt);
  for (int i = 1; i <= 21; ++i) results.add(entry(i));
  auto content = results.read();
  ASSERT_EQ(content.entries.size(), 20U);
  EXPECT_EQ(content.entries.front().postId, "p2");  // the oldest went
  EXPECT_EQ(content.lastAt, entry(21).at);

  auto again = entry(5);
  again.title = "Posted to 5 networks";
  again.at = kNoticeNow + std::chrono::hours(1);
  results.add(again);
  content = results.read();
  ASSERT_EQ(content.entries.size(), 20U);
  EXPECT_EQ(content.entries.back(), again);  // replaced and moved to the end
  EXPECT_EQ(std::count_if(content.entries.begin(), content.entries.end(),
                          [](const auto& e) { return e.postId == "p5"; }),
            1);

  const Json file = *storage->readJson("unseen-results.json");
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"lastAt", "entries"}));
  EXPECT_EQ(file["lastAt"], formatTimestamp(again.at));  // UTC, with "Z"
  std::vector<std::string> entryKeys;
  for (const auto& [key, value] : file["entries"][0].items()) entryKeys.push_back(key);
  EXPECT_EQ(entryKeys, (std::vector<std::string>{"postId", "at", "title", "lines"}));
}

TEST_F(UnseenResultsTest, ClearKeepsTheTimeAndDeleteAllKeepsNothing) {
  results.add(entry(1));
  results.clearEntries();
  auto content = results.read();
  EXPECT_TRUE(content.entries.empty());
  EXPECT_EQ(content.lastAt, entry(1).at);
  results.deleteAll();
  const Json expected = Json{{"entries", Json::array()}};
  EXPECT_EQ(*storage->readJson("unseen-results.json"), expected);
}

TEST_F(UnseenResultsTest, ReadsLeniently) {
  writeFile(R"({"lastAt": "yesterday", "entries": [
      {"postId": "a", "at": "2026-03-01T10:00:00Z", "title": "T", "lines": ["x", 3]},
      "not an object",
      {"at": 7}
  ]})");
  const auto content = results.read();
  EXPECT_FALSE(content.lastAt);
  ASSERT_EQ(content.entries.size(), 2U);
  EXPECT_EQ(content.entries[0].lines, std::vector<std::string>{"x"});
  EXPECT_EQ(content.entries[1].postId, "");
  EXPECT_EQ(content.entries[1].title, "");
  EXPECT_EQ(content.entries[1].at, fromLocalCivil(1970, 1, 1, 0, 0, 0));
  EXPECT_TRUE(content.entries[1].lines.empty());

  writeFile("not json");
  EXPECT_TRUE(results.read().entries.empty());
}

TEST_F(UnseenResultsTest, FailuresAreLoggedNotThrown) {
  // A folder in the file's place: reading and writing both fail.
  std::filesystem::create_directories(dir.filePath("unseen-results.json").toStdString() + "/x");
  EXPECT_NO_THROW(results.add(entry(1)));
  EXPECT_TRUE(results.read().entries.empty());
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
    return line.starts_with("Could not write unseen-results.json: ");
  }));
}

}  // namespace
}  // namespace tolvara
