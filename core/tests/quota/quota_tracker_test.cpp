#include "quota/quota_tracker.h"

#include <gtest/gtest.h>

#include "storage/in_memory_quota_repository.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

Timestamp at(int minutes) {
  using namespace std::chrono;
  return Timestamp{sys_days{year{2026} / 3 / 1}} + std::chrono::minutes(minutes);
}

QuotaRule rule(const std::string& id, std::int64_t limit, std::chrono::seconds window,
               std::optional<PlatformTier> tier = std::nullopt) {
  return QuotaRule{id, limit, window, "note", tier};
}

ConnectedAccount account(PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount a;
  a.id = "acc";
  a.platformId = "net";
  a.tier = tier;
  a.displayName = "Display";
  a.createdAt = at(0);
  return a;
}

class QuotaTrackerTest : public ::testing::Test {
 protected:
  QuotaTrackerTest() {
    descriptor.quotas = {rule("net.open", 300, 300s, PlatformTier::openApi),
                         rule("net.all", 10, 3600s)};
  }
  QuotaTracker tracker() {
    return QuotaTracker(repository,
                        Logger("quota",
                               [this](LogLevel level, std::string_view name,
                                      std::string_view message, const std::exception*) {
                                 log.push_back(std::string(enumName(level)) + " " +
                                               std::string(name) + ": " + std::string(message));
                               }),
                        clock.clock());
  }

  PlatformDescriptor descriptor;
  InMemoryQuotaRepository repository;
  testing::ManualClock clock{at(60)};
  std::vector<std::string> log;
};

TEST_F(QuotaTrackerTest, OnlyRulesWithoutATierOrOfTheAccountsTierApply) {
  EXPECT_EQ(QuotaTracker::rulesFor(account(PlatformTier::byokApi), descriptor),
            (std::vector<QuotaRule>{rule("net.all", 10, 3600s)}));
  EXPECT_EQ(QuotaTracker::rulesFor(account(), descriptor).size(), 2u);
}

TEST_F(QuotaTrackerTest, RecordStoresOneEventPerRuleAtOneMoment) {
  auto t = tracker();
  t.record(account(), descriptor, 3);
  EXPECT_EQ(repository.countSince("acc", "net.open", at(60)), 3);
  EXPECT_EQ(repository.countSince("acc", "net.all", at(60)), 3);
  EXPECT_EQ(repository.oldestSince("acc", "net.all", at(0)), at(60));
  EXPECT_EQ(log, (std::vector<std::string>{"debug quota: Recorded 3 call(s) for Display"}));
}

TEST_F(QuotaTrackerTest, StatusCountsTheWindowFromSinceInclusive) {
  repository.record({"acc", "net.all", at(0), 1});   // exactly one window old: counts
  repository.record({"acc", "net.all", at(-1), 5});  // older: does not
  repository.record({"acc", "net.all", at(30), 2});
  repository.record({"other", "net.all", at(30), 7});
  const auto statuses = tracker().status(account(), descriptor);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].rule.id, "net.open");
  EXPECT_EQ(statuses[0].used, 0);
  EXPECT_EQ(statuses[0].resetsAt, std::nullopt);
  EXPECT_EQ(statuses[1].used, 3);
  EXPECT_EQ(statuses[1].limit, 10);
  EXPECT_EQ(statuses[1].resetsAt, at(60));
  EXPECT_EQ(statuses[1].toString(), "net.all: 3/10");
}

TEST_F(QuotaTrackerTest, OverridesReplaceTheLimit) {
  ConnectedAccount a = account();
  a.quotaOverrides = {{"net.open", 250}, {"net.all", 0}};
  const auto statuses = tracker().status(a, descriptor);
  EXPECT_EQ(statuses[0].limit, 250);
  EXPECT_EQ(statuses[1].limit, 0);
  EXPECT_EQ(statuses[1].fraction(), 1.0);
}

TEST_F(QuotaTrackerTest, FirstExceededLooksAheadByTheCallsNeeded) {
  descriptor.quotas = {rule("net.open", 300, 300s)};
  repository.record({"acc", "net.open", at(59), 299});
  auto t = tracker();
  EXPECT_EQ(t.firstExceeded(account(), descriptor), std::nullopt);
  const auto exceeded = t.firstExceeded(account(), descriptor, 2);
  ASSERT_TRUE(exceeded);
  EXPECT_EQ(exceeded->used, 299);
  EXPECT_EQ(exceeded->resetsAt, at(59) + 300s);
}

TEST(QuotaStatusTest, FractionIsClamped) {
  struct Case {
    std::int64_t used;
    std::int64_t limit;
    double fraction;
  };
  for (const Case& c : {Case{0, 0, 1.0}, Case{5, 0, 1.0}, Case{3, 12, 0.25}, Case{20, 10, 1.0},
                        Case{-5, 10, 0.0}}) {
    QuotaStatus status;
    status.used = c.used;
    status.limit = c.limit;
    EXPECT_EQ(status.fraction(), c.fraction) << c.used << "/" << c.limit;
  }
}

TEST(QuotaTrackerWindowTest, LongestWindowOverAllDescriptors) {
  PlatformDescriptor a;
  a.quotas = {rule("a.x", 1, 60s), rule("a.y", 1, 86400s)};
  PlatformDescriptor b;
  b.quotas = {rule("b.x", 1, 2592000s)};
  EXPECT_EQ(QuotaTracker::longestWindow({a, b, PlatformDescriptor{}}), 2592000s);
  EXPECT_EQ(QuotaTracker::longestWindow({}), 0s);
}

}  // namespace
}  // namespace tolvara
