#include <gtest/gtest.h>

#include "adapters/adapter_registry.h"
#include "adapters/subscription_plans.h"
#include "state/demo_workspace.h"
#include "state/sign_in_view.h"
#include "state/subscription_view.h"
#include "support/fake_adapter.h"
#include "support/scoped_time_zone.h"

namespace tolvara::sign_in_view_test {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Local Berlin time throughout, winter (UTC+1): 10:00 local on Tuesday 10 March 2026.
Timestamp local(int day, int hour, int minute = 0, unsigned month = 3) {
  return fromLocalCivil(2026, month, static_cast<unsigned>(day), hour, minute, 0);
}

class SignInViewTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone zone{"Europe/Berlin"};
  Timestamp now = local(10, 10);
};

SignInStatus status(std::string id = "a") {
  SignInStatus s;
  s.accountId = std::move(id);
  s.limit = SignInLimit::date;
  s.state = SignInState::endsOn;
  return s;
}

SignInStatus ending(Timestamp end) {
  SignInStatus s = status();
  s.expiresAt = end;
  return s;
}

// ---- Groups and urgency ------------------------------------------------------------------------

TEST_F(SignInViewTest, GroupAndUrgencyOfEachKindOfSignIn) {
  struct Case {
    const char* name;
    SignInStatus status;
    SignInGroup group;
    SignInUrgency urgency;
  };
  SignInStatus noConnection = ending(now - hours(1));
  noConnection.hasConnection = false;
  SignInStatus refused = ending(now + days(90));
  refused.lastAuthFailure = now - days(1);
  SignInStatus renewsButEnded = ending(now - minutes(1));
  renewsButEnded.renewsItself = true;
  SignInStatus hardDeadline = ending(now + days(40));
  hardDeadline.isHardDeadline = true;
  hardDeadline.renewsItself = true;
  SignInStatus renews = ending(now + days(10));
  renews.renewsItself = true;
  SignInStatus renewsNoDate = status();
  renewsNoDate.renewsItself = true;
  const std::vector<Case> cases{
      {"no connection", noConnection, SignInGroup::noEndDate, SignInUrgency::ended},
      {"refused", refused, SignInGroup::mustReconnect, SignInUrgency::ended},
      {"renews but ended", renewsButEnded, SignInGroup::mustReconnect, SignInUrgency::ended},
      {"hard deadline", hardDeadline, SignInGroup::mustReconnect, SignInUrgency::calm},
      {"renews, soon", renews, SignInGroup::renewsWhenPosting, SignInUrgency::soon},
      {"renews, no date", renewsNoDate, SignInGroup::renewsWhenPosting, SignInUrgency::calm},
      {"no date", status(), SignInGroup::noEndDate, SignInUrgency::calm},
      {"date", ending(now + days(15)), SignInGroup::mustReconnect, SignInUrgency::calm},
      {"ends at this moment", ending(now), SignInGroup::mustReconnect, SignInUrgency::ended},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signInGroupOf(c.status, now), c.group) << c.name;
    EXPECT_EQ(signInUrgencyOf(c.status, now), c.urgency) << c.name;
  }
}

class CheckableAdapter : public testing::FakeAdapter {
 public:
  using FakeAdapter::FakeAdapter;
  SignInPolicy policy = SignInPolicy::empty();
  bool checkable = false;
  SignInPolicy signInPolicyFor(const ConnectedAccount&) const override { return policy; }
  std::optional<bool> canReadSignIn(const ConnectedAccount&) const override { return checkable; }
};

ConnectedAccount account(std::string id, std::string platform) {
  ConnectedAccount a;
  a.id = std::move(id);
  a.platformId = std::move(platform);
  a.displayName = "Name " + a.id;
  return a;
}

std::vector<std::string> idsOf(const std::vector<SignInRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.account.id);
  return ids;
}

TEST_F(SignInViewTest, RowsAreGroupedAndOrderedByUrgency) {
  auto net = std::make_shared<CheckableAdapter>("net", "Net");
  net->policy = SignInPolicy{.limit = SignInLimit::date, .renewal = SignInRenewal::never};
  net->checkable = true;
  auto silent = std::make_shared<CheckableAdapter>("silent", "Silent");
  AdapterRegistry registry;
  registry.add(std::make_shared<DemoAdapter>(net));
  registry.add(silent);

  std::map<std::string, SignInStatus> statuses;
  auto put = [&](const std::string& id, SignInStatus s) {
    s.accountId = id;
    statuses[id] = s;
  };
  put("late", ending(now + days(30)));
  put("soon", ending(now + days(2)));
  SignInStatus refusedLate = ending(now + days(300));
  refusedLate.lastAuthFailure = now - days(2);
  put("refused1", refusedLate);
  put("ended", ending(now - days(1)));
  SignInStatus refusedNoDate = status();
  refusedNoDate.lastAuthFailure = now - days(1);
  put("refused2", refusedNoDate);
  SignInStatus renews = status();
  renews.renewsItself = true;
  put("renews", renews);

  const std::vector<ConnectedAccount> accounts{
      account("late", "net"),        account("soon", "net"),     account("refused1", "net"),
      account("ended", "net"),       account("refused2", "net"), account("renews", "net"),
      account("unstored", "silent"), account("orphan", "gone")};
  const SignInRowGroups groups = signInRows(accounts, statuses, registry, now);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].first, SignInGroup::mustReconnect);
  EXPECT_EQ(groups[1].first, SignInGroup::renewsWhenPosting);
  EXPECT_EQ(groups[2].first, SignInGroup::noEndDate);
  // Refused and ended first in account order, whatever their dates; then the nearest end.
  EXPECT_EQ(idsOf(groups[0].second),
            (std::vector<std::string>{"refused1", "ended", "refused2", "soon", "late"}));
  EXPECT_EQ(idsOf(groups[1].second), (std::vector<std::string>{"renews"}));
  EXPECT_EQ(idsOf(groups[2].second), (std::vector<std::string>{"unstored", "orphan"}));

  const SignInRow& demoRow = groups[0].second.front();
  EXPECT_EQ(demoRow.network, "Net");
  EXPECT_TRUE(demoRow.checkable);  // asked of the network behind the demo adapter
  const SignInRow& unstored = groups[2].second[0];
  EXPECT_FALSE(unstored.checkable);
  EXPECT_FALSE(unstored.status.hasConnection);  // derived from a network without a sign-in
  const SignInRow& orphan = groups[2].second[1];
  EXPECT_EQ(orphan.network, "gone");
  EXPECT_EQ(orphan.policy, SignInPolicy::empty());
  EXPECT_EQ(signInRowSentence(orphan, now),
            "TOLVARA stores no sign-in for this account, so there is nothing to end.");
  EXPECT_EQ(signInCardLine(orphan.status, orphan.policy, now), std::nullopt);

  const SignInRowGroups none = signInRows({}, {}, registry, now);
  ASSERT_EQ(none.size(), 3u);
  for (const auto& [group, rows] : none) EXPECT_TRUE(rows.empty());
}

// ---- Countdowns, card lines and banners ---------------------------------------------------------

TEST_F(SignInViewTest, Countdowns) {
  struct Case {
    const char* name;
    SignInStatus status;
    std::optional<std::string> text;
  };
  auto about = [](SignInStatus s) {
    s.about = true;
    return s;
  };
  SignInStatus refused = ending(now + days(3));
  refused.lastAuthFailure = now;
  const std::vector<Case> cases{
      {"refused", refused, "Refused"},
      {"no date", status(), std::nullopt},
      {"ended", ending(now - minutes(5)), "Ended"},
      {"probably ended", about(ending(now - minutes(5))), "Probably ended"},
      {"later today", ending(local(10, 23, 59)), "Ends today"},
      {"about today", about(ending(local(10, 23, 59))), "About today"},
      {"tomorrow early", ending(local(11, 0, 1)), "1 day left"},
      {"about tomorrow", about(ending(local(11, 9))), "About 1 day left"},
      {"three days", about(ending(local(13, 1))), "About 3 days left"},
      {"into April", ending(local(2, 8, 0, 4)), "23 days left"},
  };
  for (const auto& c : cases) EXPECT_EQ(signInCountdown(c.status, now), c.text) << c.name;
}

TEST_F(SignInViewTest, CardLines) {
  struct Case {
    const char* name;
    SignInStatus status;
    SignInPolicy policy;
    std::optional<std::string> line;
  };
  const Timestamp end = local(20, 12);
  SignInStatus refused = ending(end);
  refused.lastAuthFailure = now;
  SignInStatus ended = ending(now - days(1));
  ended.about = true;
  SignInStatus hard = ending(end);
  hard.isHardDeadline = true;
  hard.earlyRevocationPossible = true;
  SignInStatus renews = ending(end);
  renews.renewsItself = true;
  SignInStatus credential = status();
  credential.renewsItself = true;
  credential.usesCredential = true;
  SignInStatus renewsNoDate = status();
  renewsNoDate.renewsItself = true;
  auto limited = [](SignInLimit limit) {
    SignInStatus s = status();
    s.limit = limit;
    return s;
  };
  const SignInPolicy idle{.idleLifetime = hours(24 * 90 + 5)};
  const std::vector<Case> cases{
      {"refused", refused, {}, "Sign-in refused. Reconnect it."},
      {"ended", ended, {}, "Sign-in probably ended about 9 Mar 2026"},
      {"hard", hard, {}, "Keys stop working on 20 Mar 2026 at the latest"},
      {"renews", renews, {}, "Renews when TOLVARA posts. Unused, ends on 20 Mar 2026"},
      {"ends", ending(end), {}, "Sign-in ends on 20 Mar 2026"},
      {"credential", credential, {}, "Renews automatically"},
      {"renews idle", renewsNoDate, idle,
       "Renews when TOLVARA posts. Ends if unused for about 90 days"},
      {"renews, unknown", renewsNoDate, {}, "Renews when TOLVARA posts. No end date known"},
      {"none", limited(SignInLimit::none), {}, "No end date"},
      {"date", limited(SignInLimit::date), {}, "No end date known yet"},
      {"idle", limited(SignInLimit::idleUnknown), {}, "Ends after idle time, on no set date"},
      {"undocumented", limited(SignInLimit::undocumented), {}, "No published end date"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signInCardLine(c.status, c.policy, now), c.line) << c.name;
  }
}

TEST_F(SignInViewTest, BannerLinesAndSummary) {
  const Timestamp end = local(12, 12);
  auto item = [&](SignInStatus s, std::optional<std::int64_t> daysLeft, bool ended = false,
                  bool refused = false) {
    return SignInBannerItem{
        .status = s, .key = "", .daysLeft = daysLeft, .ended = ended, .refused = refused};
  };
  SignInStatus hard = ending(end);
  hard.isHardDeadline = true;
  SignInStatus renews = ending(end);
  renews.renewsItself = true;
  SignInStatus aboutEnded = ending(local(9, 12));
  aboutEnded.about = true;
  struct Case {
    SignInBannerItem item;
    std::string line;
  };
  const std::vector<Case> cases{
      {item(ending(end), std::nullopt, false, true),
       "Bluesky refused its sign-in. Reconnect it so posts keep going out."},
      {item(aboutEnded, 0, true), "Bluesky: the sign-in has probably ended (about 9 Mar 2026)."},
      {item(ending(local(9, 12)), 0, true), "Bluesky: the sign-in ended on 9 Mar 2026."},
      {item(ending(end), std::nullopt), "Bluesky: the sign-in ends today, on 12 Mar 2026."},
      {item(ending(end), 1), "Bluesky: the sign-in ends tomorrow, on 12 Mar 2026."},
      {item(hard, 2), "Bluesky: these keys stop working in 2 days, on 12 Mar 2026."},
      {item(renews, 2),
       "Bluesky: the sign-in ends in 2 days, on 12 Mar 2026, unless TOLVARA posts with it."},
  };
  for (const auto& c : cases) EXPECT_EQ(signInBannerLine(c.item, "Bluesky"), c.line);

  auto network = [](const SignInBannerItem&) { return std::string("Bluesky"); };
  EXPECT_EQ(signInBannerSummary({cases[1].item}, network), cases[1].line);
  EXPECT_EQ(signInBannerSummary({cases[1].item, cases[0].item}, network),
            "2 sign-ins need you: 2 ended.");
  EXPECT_EQ(signInBannerSummary({cases[3].item, cases[4].item}, network),
            "2 sign-ins need you: 2 end within 14 days.");
  EXPECT_EQ(signInBannerSummary({cases[2].item, cases[4].item, cases[5].item}, network),
            "3 sign-ins need you: 1 ended, 2 end within 14 days.");
  EXPECT_EQ(signInBannerSummary({cases[2].item, cases[0].item, cases[5].item}, network),
            "3 sign-ins need you: 2 ended, 1 ends within 14 days.");
}

// ---- Row sentences, checks and sources ---------------------------------------------------------

TEST_F(SignInViewTest, RowSentences) {
  SignInRow row;
  row.network = "Threads";
  row.status = ending(local(30, 9));
  row.status.lastAuthFailure = local(8, 23, 30);
  EXPECT_EQ(signInRowSentence(row, now),
            "Threads refused this sign-in on 8 Mar 2026. Reconnect it. Posts to it fail until you "
            "do.");
  row.status.lastAuthFailure.reset();
  EXPECT_EQ(signInRowSentence(row, now), "Ends on 30 Mar 2026, then needs reconnecting.");
  row.status.expiresAt = local(9, 9);  // passed: the lifetime says ended
  EXPECT_EQ(signInRowSentence(row, now), "Ended on 9 Mar 2026. Needs reconnecting.");
  row.status = status();
  row.status.state = SignInState::renews;
  row.status.renewsItself = true;
  row.policy.idleLifetime = days(60);
  EXPECT_EQ(signInRowSentence(row, now),
            "Renews when TOLVARA posts. It ends if nothing renews it for about 60 days.");

  const SignInLifetime lifetime = signInLifetimeOfStatus(ending(local(12, 9)), row.policy, now);
  EXPECT_EQ(lifetime.state, SignInState::endsOn);
  EXPECT_TRUE(lifetime.endsSoon);
  EXPECT_EQ(lifetime.idleLifetime, days(60));
}

TEST_F(SignInViewTest, ManualCheckWords) {
  const Timestamp started = now;
  auto after = [&](seconds readBefore, bool valid, std::optional<Timestamp> end) {
    SignInStatus s = status();
    s.expiresAt = end;
    s.serverRead = SignInServerRead{.readAt = started - readBefore, .isValid = valid};
    return s;
  };
  EXPECT_EQ(signInCheckWords("X", started, std::nullopt), "Could not check X. Nothing changed.");
  EXPECT_EQ(signInCheckWords("X", started, status()), "Could not check X. Nothing changed.");
  EXPECT_EQ(signInCheckWords("X", started, after(seconds(61), true, local(20, 9))),
            "Could not check X. Nothing changed.");
  EXPECT_EQ(signInCheckWords("X", started, after(seconds(59), true, local(20, 9))),
            "X sign-in: ends on 20 Mar 2026.");
  EXPECT_EQ(signInCheckWords("X", started, after(seconds(0), false, local(20, 9))),
            "X says this sign-in no longer works. Reconnect it.");
  EXPECT_EQ(signInCheckWords("X", started, after(seconds(0), true, std::nullopt)),
            "Checked X: no end date known.");
}

TEST_F(SignInViewTest, WhereTheEndDateComesFrom) {
  SignInRow row;
  row.network = "LinkedIn";
  row.status = status();
  EXPECT_EQ(signInSourceWords(row), std::nullopt);
  row.status.expiresAt = local(20, 9);
  const std::vector<std::pair<SignInDateSource, std::string>> cases{
      {SignInDateSource::serverReported, "Date from LinkedIn."},
      {SignInDateSource::computed, "Worked out by TOLVARA from LinkedIn's published rule."},
      {SignInDateSource::userEntered, "The end date you entered for your token."},
      {SignInDateSource::unknown,
       "Stored before TOLVARA 1.4. Where it came from was not recorded."}};
  for (const auto& [source, words] : cases) {
    row.status.source = source;
    EXPECT_EQ(signInSourceWords(row), words);
  }
  row.status.isHardDeadline = true;
  EXPECT_EQ(signInSourceWords(row), "From LinkedIn's announcement.");
  EXPECT_EQ(signInUnverifiedWords("LinkedIn"),
            "Not confirmed: LinkedIn's own documentation does not settle this.");
}

TEST_F(SignInViewTest, StatusesWorthWatching) {
  ConnectedAccount off = account("off", "net");
  off.enabled = false;
  SignInStatus none = status("none");
  none.hasConnection = false;
  const std::map<std::string, SignInStatus> statuses{
      {"b", status("b")}, {"a", status("a")}, {"off", status("off")}, {"none", none}};
  const auto watched = signInStatusesToWatch({account("b", "net"), off, account("missing", "net"),
                                              account("none", "net"), account("a", "net")},
                                             statuses);
  ASSERT_EQ(watched.size(), 2u);
  EXPECT_EQ(watched[0].accountId, "b");
  EXPECT_EQ(watched[1].accountId, "a");
}

// ---- Plan line -------------------------------------------------------------------------------

class PlanAdapter : public testing::FakeAdapter {
 public:
  PlanAdapter() : FakeAdapter("planned", "Planned") {}
  std::optional<std::string> readFrom;
  std::optional<std::string> legacy;
  bool hasPlans = true;
  std::string freeDescription = "Posts up to 300 characters";
  std::optional<SubscriptionPlans> subscriptionPlansFor(PlatformTier) const override {
    if (!hasPlans) return std::nullopt;
    SubscriptionPlans plans;
    plans.tiers = {{"free", "Free", freeDescription},
                   {"pro", "Pro", "Posts up to 2000 characters"}};
    plans.readFrom = readFrom;
    plans.defaultTierId = "free";
    return plans;
  }
  std::optional<std::string> legacySubscriptionTierId(const ConnectedAccount&) const override {
    return legacy;
  }
};

TEST_F(SignInViewTest, PlanLines) {
  PlanAdapter adapter;
  ConnectedAccount a = account("p", "planned");
  EXPECT_EQ(subscriptionCardLine(&adapter, a),
            "Not set: TOLVARA uses the free limits. Choose your plan if you pay for one. Posts up "
            "to 300 characters.");
  adapter.readFrom = "Planned";
  EXPECT_EQ(subscriptionCardLine(&adapter, a),
            "Planned has not said yet. Reconnect to ask, or choose it here. Posts up to 300 "
            "characters.");
  // A plan that says nothing, or ends its own sentence, adds no second full stop.
  adapter.freeDescription = "";
  EXPECT_EQ(subscriptionCardLine(&adapter, a),
            "Planned has not said yet. Reconnect to ask, or choose it here.");
  adapter.freeDescription = "Posts up to 300 characters.";
  EXPECT_EQ(subscriptionCardLine(&adapter, a),
            "Planned has not said yet. Reconnect to ask, or choose it here. Posts up to 300 "
            "characters.");
  adapter.legacy = "pro";
  EXPECT_EQ(subscriptionCardLine(&adapter, a), "Chosen by you. Posts up to 2000 characters.");
  adapter.legacy.reset();
  a.config = account_subscription::entries("pro", local(2, 9), SubscriptionSource::detected);
  EXPECT_EQ(subscriptionCardLine(&adapter, a),
            "Read from Planned on 2 Mar 2026. Posts up to 2000 characters.");
  a.config = account_subscription::entries("pro", std::nullopt, SubscriptionSource::detected);
  EXPECT_EQ(subscriptionCardLine(&adapter, a), "Read from Planned. Posts up to 2000 characters.");
  adapter.hasPlans = false;
  EXPECT_EQ(subscriptionCardLine(&adapter, a), "");
  EXPECT_EQ(subscriptionCardLine(nullptr, a), "");
}

}  // namespace
}  // namespace tolvara::sign_in_view_test
