#include <gtest/gtest.h>

#include "storage/in_memory_quota_repository.h"
#include "storage/json_quota_repository.h"
#include "storage_fixtures.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

QuotaEvent event(const std::string& account, const std::string& rule, int minute, int count = 1) {
  return QuotaEvent{account, rule, at(minute), count};
}

class QuotaRepositoryContract
    : public ::testing::TestWithParam<
          std::function<std::unique_ptr<QuotaRepository>(const TempFolder&, const ManualClock&)>> {
 protected:
  TempFolder dir;
  ManualClock clock{at(100)};
  std::unique_ptr<QuotaRepository> repo = GetParam()(dir, clock);
};

TEST_P(QuotaRepositoryContract, CountsAndOldestFromSinceInclusive) {
  repo->record(event("a", "r", 10));
  repo->record(event("a", "r", 20, 3));
  repo->record(event("a", "r", 30));
  repo->record(event("a", "other", 25));
  repo->record(event("b", "r", 25));
  EXPECT_EQ(repo->countSince("a", "r", at(20)), 4);
  EXPECT_EQ(repo->countSince("a", "r", at(21)), 1);
  EXPECT_EQ(repo->countSince("a", "r", at(31)), 0);
  EXPECT_EQ(repo->oldestSince("a", "r", at(11)), at(20));
  EXPECT_EQ(repo->oldestSince("a", "r", at(20)), at(20));
  EXPECT_EQ(repo->oldestSince("a", "r", at(31)), std::nullopt);
  EXPECT_EQ(repo->oldestSince("c", "r", at(0)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QuotaRepositoryContract,
    ::testing::Values(
        [](const TempFolder& dir, const ManualClock& clock) -> std::unique_ptr<QuotaRepository> {
          return std::make_unique<JsonQuotaRepository>(JsonFile(dir / "quota.json", 20),
                                                       clock.clock());
        },
        [](const TempFolder&, const ManualClock&) -> std::unique_ptr<QuotaRepository> {
          return std::make_unique<InMemoryQuotaRepository>();
        }),
    [](const auto& info) { return info.index == 0 ? std::string("Json") : std::string("Memory"); });

TEST(QuotaEventTest, JsonKeysAndReadRules) {
  const QuotaEvent e{"acc", "x.posts_per_month", at(0), 2};
  EXPECT_EQ(
      e.toJson().dump(),
      R"({"accountId":"acc","ruleId":"x.posts_per_month","at":"2026-03-01T00:00:00.000Z","count":2})");
  EXPECT_EQ(QuotaEvent::fromJson(e.toJson()), e);
  Json noCount = e.toJson();
  noCount.erase("count");
  EXPECT_EQ(QuotaEvent::fromJson(noCount).count, 1);
  noCount["count"] = nullptr;
  EXPECT_EQ(QuotaEvent::fromJson(noCount).count, 1);
  for (const char* key : {"accountId", "ruleId", "at"}) {
    Json broken = e.toJson();
    broken.erase(key);
    EXPECT_THROW((void)QuotaEvent::fromJson(broken), JsonReadError) << key;
  }
  Json badTime = e.toJson();
  badTime["at"] = "yesterday";
  EXPECT_THROW((void)QuotaEvent::fromJson(badTime), JsonReadError);
}

class JsonQuotaRepositoryTest : public ::testing::Test {
 protected:
  JsonQuotaRepository open(std::chrono::seconds retention = std::chrono::hours(24)) {
    return JsonQuotaRepository(JsonFile(dir / "quota.json", 20, noWait()), clock.clock(),
                               retention);
  }
  Json stored() const { return Json::parse(dir.read("quota.json")); }
  TempFolder dir;
  ManualClock clock{at(0)};
};

TEST_F(JsonQuotaRepositoryTest, EventsOlderThanTheLongestWindowAreDroppedWhenSaving) {
  auto repo = open(std::chrono::hours(1));
  repo.record(event("a", "r", 0));
  repo.record(event("a", "r", 30));
  clock.set(at(60));
  repo.record(event("a", "r", 60));  // the event of minute 0 is exactly one window old: kept
  EXPECT_EQ(stored().size(), 3u);
  clock.set(at(61));
  repo.record(event("a", "r", 61));
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(stored()[0]["at"], "2026-03-01T00:30:00.000Z");
  EXPECT_EQ(repo.countSince("a", "r", at(0)), 3);
}

TEST_F(JsonQuotaRepositoryTest, TwoStoresOverOneFolderKeepEachOthersEvents) {
  auto first = open();
  auto second = open();
  first.record(event("a", "r", 0));
  second.record(event("a", "r", 1));
  first.record(event("a", "r", 2));
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(open().countSince("a", "r", at(0)), 3);
}

TEST_F(JsonQuotaRepositoryTest, AFailedSaveIsUndoneAndAnUnreadableFileIsNotReplaced) {
  auto repo = open();
  repo.record(event("a", "r", 0));
  blockWrites(dir / "quota.json");
  EXPECT_THROW(repo.record(event("a", "r", 1)), std::filesystem::filesystem_error);
  EXPECT_EQ(repo.countSince("a", "r", at(0)), 1);
  EXPECT_EQ(stored().size(), 1u);

  dir.write("quota.json", "{}");
  unblockWrites(dir / "quota.json");
  auto fresh = open();
  EXPECT_THROW((void)fresh.countSince("a", "r", at(0)), JsonReadError);
  EXPECT_THROW(fresh.record(event("a", "r", 2)), JsonReadError);
  EXPECT_EQ(dir.read("quota.json"), "{}");
}

}  // namespace
}  // namespace tolvara
