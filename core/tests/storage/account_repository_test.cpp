#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "storage/in_memory_account_repository.h"
#include "storage/json_account_repository.h"
#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

// Behaviour both forms share, run against each.
class AccountRepositoryContract
    : public ::testing::TestWithParam<
          std::function<std::unique_ptr<AccountRepository>(const TempFolder&)>> {
 protected:
  TempFolder dir;
  std::unique_ptr<AccountRepository> repo = GetParam()(dir);
};

TEST_P(AccountRepositoryContract, StoresReplacesSortsAndDeletes) {
  EXPECT_TRUE(repo->all().empty());
  repo->upsert(account("b", 20));
  repo->upsert(account("a", 10));
  repo->upsert(account("c", 30));
  repo->upsert(account("b", 20, "Renamed"));
  std::vector<std::string> ids;
  for (const auto& a : repo->all()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(repo->get("b")->displayName, "Renamed");
  repo->delete_("a");
  repo->delete_("never-there");
  EXPECT_EQ(repo->get("a"), std::nullopt);
  EXPECT_EQ(repo->all().size(), 2u);
}

TEST_P(AccountRepositoryContract, FiresOneChangePerStoredChange) {
  NotificationCounter changes(repo->changes());
  repo->upsert(account("a"));
  repo->upsert(account("a", 0, "Again"));
  repo->delete_("a");
  repo->delete_("absent");
  EXPECT_EQ(changes.count(), 4);
  (void)repo->all();
  EXPECT_EQ(changes.count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Forms, AccountRepositoryContract,
                         ::testing::Values(
                             [](const TempFolder& dir) -> std::unique_ptr<AccountRepository> {
                               return std::make_unique<JsonAccountRepository>(
                                   JsonFile(dir / "accounts.json", 20));
                             },
                             [](const TempFolder&) -> std::unique_ptr<AccountRepository> {
                               return std::make_unique<InMemoryAccountRepository>();
                             }),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("Json") : std::string("Memory");
                         });

class JsonAccountRepositoryTest : public ::testing::Test {
 protected:
  JsonAccountRepository open(std::shared_ptr<int> waits = std::make_shared<int>(0)) {
    return JsonAccountRepository(JsonFile(dir / "accounts.json", 20, noWait(waits)));
  }
  Json stored() const { return Json::parse(dir.read("accounts.json")); }

  TempFolder dir;
};

TEST_F(JsonAccountRepositoryTest, AMissingFileIsEmptyAndIsCreatedOnlyByTheFirstSave) {
  auto repo = open();
  EXPECT_TRUE(repo.all().empty());
  EXPECT_EQ(repo.get("x"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "accounts.json"));
  repo.upsert(account("a"));
  EXPECT_EQ(stored(), Json::array({account("a").toJson()}));
}

TEST_F(JsonAccountRepositoryTest, ReadRulesOfTheFile) {
  struct Case {
    const char* content;
    bool loads;
    std::size_t count;
  };
  const std::string one = "[" + account("a").toJson().dump() + "]";
  const Case cases[] = {
      {"  \n \n", true, 0},
      {"null", true, 0},
      {"[]", true, 0},
      {one.c_str(), true, 1},
      {"{}", false, 0},
      {"[1]", false, 0},
      {"[{\"id\": 5}]", false, 0},
      {"[{\"id\": \"a\"}]", false, 0},  // not a readable account
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    dir.write("accounts.json", c.content);
    auto repo = open();
    if (c.loads) {
      EXPECT_EQ(repo.all().size(), c.count);
    } else {
      EXPECT_ANY_THROW((void)repo.all());
      // Nothing was cached: once the file is readable the next call loads it.
      dir.write("accounts.json", "[]");
      EXPECT_TRUE(repo.all().empty());
    }
  }
}

TEST_F(JsonAccountRepositoryTest, FileOrderIsFirstAppearanceWithNewRecordsAppended) {
  Json file = Json::array({account("a", 0, "First").toJson(), account("b").toJson(),
                           account("a", 0, "Second").toJson()});
  dir.write("accounts.json", file.dump());
  auto repo = open();
  EXPECT_EQ(repo.get("a")->displayName, "Second");
  repo.upsert(account("c"));
  repo.upsert(account("a", 0, "Third"));
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(stored()[0]["displayName"], "Third");
}

TEST_F(JsonAccountRepositoryTest, AFailedSaveIsUndoneAndLeavesTheFileAsItWas) {
  auto waits = std::make_shared<int>(0);
  auto repo = open(waits);
  repo.upsert(account("a", 0, "Kept"));
  repo.upsert(account("b"));
  const std::string before = dir.read("accounts.json");
  NotificationCounter changes(repo.changes());
  // A folder where the lock file belongs: a lasting error, so no write is retried.
  blockWrites(dir / "accounts.json");
  EXPECT_THROW(repo.upsert(account("a", 0, "Lost")), std::filesystem::filesystem_error);
  EXPECT_THROW(repo.upsert(account("new")), std::filesystem::filesystem_error);
  EXPECT_THROW(repo.delete_("a"), std::filesystem::filesystem_error);
  EXPECT_EQ(*waits, 0);
  EXPECT_EQ(repo.get("a")->displayName, "Kept");
  EXPECT_EQ(repo.get("new"), std::nullopt);
  EXPECT_EQ(dir.read("accounts.json"), before);
  EXPECT_EQ(changes.count(), 0);

  unblockWrites(dir / "accounts.json");
  repo.upsert(account("c"));
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(JsonAccountRepositoryTest, TwoStoresOverOneFolderKeepEachOthersChanges) {
  auto first = open();
  auto second = open();
  first.upsert(account("a"));
  second.upsert(account("b"));
  first.upsert(account("c"));  // must not drop "b"
  second.delete_("a");         // must not bring back a stale list
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"b", "c"}));
}

TEST_F(JsonAccountRepositoryTest, ConcurrentUpsertsFromSeveralThreadsAndStoresLoseNothing) {
  auto first = open();
  auto second = open();
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      JsonAccountRepository& repo = t % 2 == 0 ? first : second;
      for (int i = 0; i < kEach; ++i)
        repo.upsert(account(std::to_string(t) + "-" + std::to_string(i)));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored().size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(open().all().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace tolvara
