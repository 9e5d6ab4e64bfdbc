// Sign-in warnings across days, in Berlin's days and clocks (summer time starts on 29 March).
#include <gtest/gtest.h>

#include <optional>

#include "publish/sign_in_warning_service.h"
#include "publish/sign_in_warning_text.h"
#include "publish/sign_in_warnings.h"
#include "storage/in_memory_account_repository.h"
#include "storage/sign_in_warning_store.h"
#include "support/manual_clock.h"
#include "support/scoped_time_zone.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

class BerlinTime : public ::testing::Environment {
 public:
  void SetUp() override { zone_.emplace("Europe/Berlin"); }
  void TearDown() override { zone_.reset(); }

 private:
  std::optional<testing::ScopedTimeZone> zone_;
};
[[maybe_unused]] const auto* const berlinTime = ::testing::AddGlobalTestEnvironment(new BerlinTime);

Timestamp local(int year, unsigned month, unsigned day, int hour, int minute = 0) {
  return fromLocalCivil(year, month, day, hour, minute, 0);
}

SignInStatus endingAt(Timestamp end, std::string id = "a") {
  return SignInStatus{.accountId = std::move(id), .expiresAt = end};
}

std::vector<std::int64_t> daysOf(const std::vector<SignInWarningNotice>& notices) {
  std::vector<std::int64_t> days;
  for (const auto& n : notices) days.push_back(n.daysBefore);
  return days;
}

TEST(SignInWarningMomentTest, TenOClockLocalOnCalendarDaysBefore) {
  const Timestamp end = local(2026, 3, 31, 18);
  EXPECT_EQ(signInWarningMoment(end, 0), end);
  EXPECT_EQ(signInWarningMoment(end, 1), local(2026, 3, 30, 10));
  // Across the change to summer time (29 March) the hour stays 10:00 local.
  EXPECT_EQ(signInWarningMoment(end, 3), local(2026, 3, 28, 10));
  EXPECT_EQ(signInWarningMoment(local(2026, 1, 2, 9), 7), local(2025, 12, 26, 10));
  EXPECT_EQ(signInDayKey(local(2026, 3, 5, 0, 30)), "2026-03-05");
}

TEST(AdvanceSignInWarningsTest, FirstSightPassesOverEarlierDays) {
  const Timestamp end = local(2026, 3, 10, 12);
  const auto step = advanceSignInWarnings({}, local(2026, 3, 5, 15), 0, false, {endingAt(end)});
  EXPECT_TRUE(step.toShow.empty());
  EXPECT_EQ(step.ledger.entries.at("a").fired, (std::set<std::int64_t>{14, 7}));

  // 15:00 on the 3-day warning's day, five hours after its 10:00 moment: due.
  const auto due = advanceSignInWarnings({}, local(2026, 3, 7, 15), 0, false, {endingAt(end)});
  EXPECT_EQ(daysOf(due.toShow), std::vector<std::int64_t>{3});
  EXPECT_EQ(due.toShow[0].id, "signin:a:2026-03-10:3");
}

TEST(AdvanceSignInWarningsTest, AfterALongAbsenceOnlyTheMostUrgentIsShown) {
  const Timestamp end = local(2026, 3, 10, 12);
  SignInWarningLedger ledger;
  ledger.entries["a"] = {.expiresAt = end, .firstKnownAt = local(2026, 2, 1, 9)};
  const auto step = advanceSignInWarnings(ledger, local(2026, 3, 8, 11), 0, false, {endingAt(end)});
  EXPECT_EQ(daysOf(step.toShow), std::vector<std::int64_t>{3});
  EXPECT_EQ(step.ledger.entries.at("a").fired, (std::set<std::int64_t>{14, 7, 3}));
  // The next pass the same day shows nothing again.
  const auto again =
      advanceSignInWarnings(step.ledger, local(2026, 3, 8, 12), 0, false, {endingAt(end)});
  EXPECT_TRUE(again.toShow.empty());
}

TEST(AdvanceSignInWarningsTest, AMovedEndWithdrawsOldPlansAndStartsAfresh) {
  const Timestamp end = local(2026, 3, 20, 12);
  const Timestamp now = local(2026, 3, 1, 9);
  auto step = advanceSignInWarnings({}, now, 0, true, {endingAt(end)});
  EXPECT_EQ(daysOf(step.toSchedule), (std::vector<std::int64_t>{14, 7, 3, 1, 0}));
  // Moved by two days: every planned id is withdrawn and re-planned.
  auto moved = advanceSignInWarnings(step.ledger, now + 1h, 0, true, {endingAt(end + 48h)});
  EXPECT_EQ(moved.toCancel.size(), 5u);
  EXPECT_EQ(moved.ledger.entries.at("a").firstKnownAt, now + 1h);
  // Moved by three hours on the same date: only the plan for 0 changes, under the same id.
  auto shifted = advanceSignInWarnings(step.ledger, now + 1h, 0, true, {endingAt(end + 3h)});
  EXPECT_TRUE(shifted.toCancel.empty());
  EXPECT_EQ(daysOf(shifted.toSchedule), std::vector<std::int64_t>{0});
  // Moved by three hours across midnight: every plan gets a new id.
  const Timestamp lateEnd = local(2026, 3, 20, 22);
  step = advanceSignInWarnings({}, now, 0, true, {endingAt(lateEnd)});
  auto across = advanceSignInWarnings(step.ledger, now + 1h, 0, true, {endingAt(lateEnd + 3h)});
  EXPECT_EQ(across.toCancel.size(), 5u);
  EXPECT_EQ(across.toSchedule.size(), 5u);
}

TEST(AdvanceSignInWarningsTest, SchedulingCapacityFollowsOtherPendingNotifications) {
  std::vector<SignInStatus> statuses;
  for (int i = 0; i < 10; ++i) {
    statuses.push_back(endingAt(local(2026, 4, 20 + (i % 5), 12), "acct" + std::to_string(i)));
  }
  const Timestamp now = local(2026, 3, 1, 9);
  struct Case {
    std::int64_t pending;
    std::size_t scheduled;
  };
  for (const auto& c : std::vector<Case>{{45, 15}, {60, 0}, {40, 20}, {0, 20}}) {
    EXPECT_EQ(advanceSignInWarnings({}, now, c.pending, true, statuses).toSchedule.size(),
              c.scheduled)
        << c.pending;
  }
  const auto full = advanceSignInWarnings({}, now, 0, true, statuses);
  const auto none = advanceSignInWarnings(full.ledger, now, 60, true, statuses);
  EXPECT_EQ(none.toCancel.size(), 20u);
}

TEST(AdvanceSignInWarningsTest, RefusalsAreAnnouncedOnceAndGoneAccountsAreKeptThirtyDays) {
  SignInStatus refused{.accountId = "a", .lastAuthFailure = local(2026, 3, 1, 8)};
  const Timestamp now = local(2026, 3, 1, 9);
  SignInWarningLedger ledger;
  ledger.entries["a"] = {.expiresAt = local(2026, 3, 20, 12), .firstKnownAt = now};
  ledger.entries["gone"] = {.expiresAt = now - std::chrono::days(31), .firstKnownAt = now};
  ledger.bannerClosed = {{"a", "x"}, {"gone", "y"}};
  auto step = advanceSignInWarnings(ledger, now, 0, false, {refused});
  ASSERT_EQ(step.toShow.size(), 1u);
  EXPECT_EQ(step.toShow[0].id, "signin:a:refused");
  EXPECT_TRUE(step.ledger.entries.contains("a"));  // no end any more: kept
  EXPECT_FALSE(step.ledger.entries.contains("gone"));
  EXPECT_EQ(step.ledger.bannerClosed, (std::map<std::string, std::string>{{"a", "x"}}));
  EXPECT_TRUE(advanceSignInWarnings(step.ledger, now + 1h, 0, false, {refused}).toShow.empty());
}

TEST(SignInWarningLedgerTest, ReadsTolerantlyAndWritesCompactly) {
  const Json file = Json::parse(R"({
    "entries": {
      "a": {"expiresAt": "2026-03-05T10:00:00Z", "firstKnownAt": "2026-03-01T10:00:00Z",
            "fired": [], "planned": {}},
      "bad": {"expiresAt": "soon", "firstKnownAt": "2026-03-01T10:00:00Z"}},
    "refused": {"a": "2026-03-01T10:00:00Z", "b": "never"},
    "bannerClosed": {"a": 7}})");
  const auto ledger = SignInWarningLedger::fromJson(file);
  EXPECT_EQ(ledger.entries.size(), 1u);
  EXPECT_EQ(ledger.refused.size(), 1u);
  EXPECT_EQ(ledger.bannerClosed.at("a"), "7");
  EXPECT_EQ(
      ledger.toJson().dump(),
      R"({"entries":{"a":{"expiresAt":"2026-03-05T10:00:00.000Z","firstKnownAt":"2026-03-01T10:00:00.000Z"}},"refused":{"a":"2026-03-01T10:00:00.000Z"},"bannerClosed":{"a":"7"}})");
  EXPECT_EQ(SignInWarningLedger::fromJson(Json::array()), SignInWarningLedger{});
}

TEST(SignInWarningStoreTest, UpdatesWriteOnlyChangesAndNotify) {
  int writes = 0;
  std::optional<Json> stored = Json(nullptr);
  auto notifier = std::make_shared<ChangeNotifier>();
  int events = 0;
  auto subscription = notifier->subscribe([&] { ++events; });
  SignInWarningStore store([&] { return stored; },
                           [&](const Json& value) {
                             stored = value;
                             ++writes;
                           },
                           notifier);
  store.update([](const SignInWarningLedger& l) { return l; });
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(events, 0);
  store.update([](SignInWarningLedger l) {
    l.bannerClosed["a"] = "k1";
    return l;
  });
  const auto second = store.update([](SignInWarningLedger l) {
    EXPECT_EQ(l.bannerClosed.at("a"), "k1");  // sees the first update
    l.bannerClosed["b"] = "k2";
    return l;
  });
  EXPECT_EQ(second.bannerClosed.size(), 2u);
  EXPECT_EQ(writes, 2);
  store.clear();
  store.clear();
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(events, 4);
}

TEST(SignInWarningStoreTest, DamagedFileReadsEmptyOtherErrorsFailTheUpdate) {
  bool damaged = true;
  SignInWarningStore store(
      [&]() -> std::optional<Json> {
        if (damaged) throw JsonReadError("bad");
        throw std::runtime_error("disk");
      },
      [](const Json&) {}, nullptr);
  EXPECT_EQ(store.read(), SignInWarningLedger{});
  EXPECT_NO_THROW(store.update([](const SignInWarningLedger& l) { return l; }));
  damaged = false;
  EXPECT_EQ(store.read(), SignInWarningLedger{});
  EXPECT_THROW(store.update([](const SignInWarningLedger& l) { return l; }), std::runtime_error);
}

struct RecordingSink : SignInWarningSink {
  std::vector<std::string> calls;
  std::int64_t othersPending() override { return 0; }
  void cancel(const std::string& id) override { calls.push_back("cancel " + id); }
  void schedule(const SignInWarningNotice& n) override { calls.push_back("schedule " + n.id); }
  void show(const SignInWarningNotice& n) override { calls.push_back("show " + n.id); }
};

TEST(SignInWarningServiceTest, APassWarnsEnabledConnectedAccountsOnce) {
  testing::ManualClock clock{local(2026, 3, 19, 11)};
  auto statuses = SignInStatusStore::inMemory();
  std::shared_ptr<SignInStatusStore> statusStore(std::move(statuses));
  auto accounts = std::make_shared<InMemoryAccountRepository>();
  accounts->upsert(ConnectedAccount{.id = "a", .platformId = "x"});
  accounts->upsert(ConnectedAccount{.id = "off", .platformId = "x", .enabled = false});
  statusStore->change("a", [&](std::optional<SignInStatus>) {
    return std::optional(endingAt(local(2026, 3, 20, 12)));
  });
  statusStore->change("off", [&](std::optional<SignInStatus>) {
    return std::optional(endingAt(local(2026, 3, 20, 12), "off"));
  });
  auto sink = std::make_shared<RecordingSink>();
  std::shared_ptr<SignInWarningStore> store(SignInWarningStore::inMemory());
  SignInWarningService service(store, statusStore, accounts, sink, false, Logger("sign-in"),
                               clock.clock());
  service.run();
  EXPECT_EQ(sink->calls, std::vector<std::string>{"show signin:a:2026-03-20:1"});
  service.run();
  EXPECT_EQ(sink->calls.size(), 1u);
}

TEST(SignInWarningTextTest, WordsForEachCase) {
  const Timestamp end = local(2026, 3, 5, 18);
  SignInStatus status = endingAt(end);
  const SignInWarningNotice dayBefore{status, local(2026, 3, 4, 10), 1, "id"};
  auto text = signInWarningText(dayBefore, "@ann", "Mastodon", local(2026, 3, 4, 11));
  EXPECT_EQ(text.title, "Mastodon sign-in ends tomorrow");
  EXPECT_EQ(text.body, "Mastodon (@ann): it ends on 5 Mar 2026. Reconnect it before then.");
  EXPECT_EQ(signInWarningText(dayBefore, "", "Mastodon", local(2026, 3, 4, 11)).body.substr(0, 10),
            "Mastodon: ");

  status.renewsItself = true;
  status.about = true;
  text = signInWarningText({status, local(2026, 2, 26, 10), 7, "id"}, std::nullopt, "Threads",
                           local(2026, 2, 26, 10));
  EXPECT_EQ(text.title, "Threads sign-in ends in 7 days unless you post");
  EXPECT_EQ(text.body, "Threads: a post renews it. With no post it ends about 5 Mar 2026.");

  SignInStatus keys{
      .accountId = "a", .expiresAt = end, .earlyRevocationPossible = true, .isHardDeadline = true};
  text =
      signInWarningText({keys, local(2026, 3, 2, 10), 3, "id"}, "me", "X", local(2026, 3, 2, 10));
  EXPECT_EQ(text.title, "X keys stop working in 3 days");
  EXPECT_EQ(
      text.body,
      "X (me): they stop on 5 Mar 2026 at the latest. Reconnect by browser sign-in before then.");

  text = signInWarningText({endingAt(end), end, 0, "id"}, "me", "X", end - 5min);
  EXPECT_EQ(text.title, "X sign-in ended");
  text = signInWarningText({endingAt(end), end, -1, "id"}, "me", "X", end);
  EXPECT_EQ(text.title, "X refused the sign-in");
}

TEST(SignInWarningTextTest, CalendarDaysCountDates) {
  EXPECT_EQ(signInCalendarDays(local(2026, 3, 4, 23, 59), local(2026, 3, 5, 0, 1)), 1);
  EXPECT_EQ(signInCalendarDays(local(2026, 3, 5, 0, 1), local(2026, 3, 5, 23, 59)), 0);
  EXPECT_EQ(signInCalendarDays(local(2026, 3, 5, 12), local(2026, 3, 3, 12)), -2);
}

TEST(SignInBannerTest, ItemsStepsAndClosing) {
  const Timestamp now = local(2026, 3, 1, 12);
  const SignInStatus far = endingAt(now + std::chrono::days(20), "far");
  const SignInStatus mustReconnect = endingAt(local(2026, 3, 15, 18), "m");
  SignInStatus renews = endingAt(local(2026, 3, 15, 18), "r");
  renews.renewsItself = true;
  const SignInStatus refused{.accountId = "x", .lastAuthFailure = now};
  auto items = signInBannerItems({far, mustReconnect, renews, refused}, now);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].status.accountId, "x");
  EXPECT_EQ(items[0].key, "none|refused");
  EXPECT_EQ(items[1].key, "2026-03-15|14");  // the 14-day moment has passed
  EXPECT_EQ(items[2].key, "2026-03-15|14");  // no threshold reached yet
  const auto closed = std::map<std::string, std::string>{{"m", "2026-03-15|7"}};
  auto later = signInBannerItems({mustReconnect}, local(2026, 3, 12, 11));
  EXPECT_EQ(later[0].key, "2026-03-15|3");
  EXPECT_EQ(openSignInBannerItems(later, closed).size(), 1u);
  EXPECT_TRUE(openSignInBannerItems(later, {{"m", "2026-03-15|3"}}).empty());
}

}  // namespace
}  // namespace tolvara
