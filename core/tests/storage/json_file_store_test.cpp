#include "storage/json_file_store.h"

#include <gtest/gtest.h>

#include "storage/in_memory_secret_store.h"
#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(JsonFileStoreTest, EachStoreWritesItsOwnFileOnlyWhenItSavesSomething) {
  TempFolder dir;
  JsonFileStore store(dir.path(), Logger("publish"));
  EXPECT_TRUE(store.accounts().all().empty());
  EXPECT_TRUE(store.posts().all().empty());
  EXPECT_EQ(store.quota().countSince("a", "r", at(0)), 0);
  EXPECT_TRUE(store.signInStatus().all().empty());
  EXPECT_TRUE(filesIn(dir.path()).empty());

  store.accounts().upsert(account("a"));
  store.posts().upsert(post("p"));
  store.quota().record({"a", "r", at(0), 1});
  NotificationCounter statusChanges(store.signInStatus().changes());
  SignInStatus status;
  status.accountId = "a";
  (void)store.signInStatus().change("a", [&](const auto&) { return status; });
  EXPECT_EQ(statusChanges.count(), 1);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"accounts.json", "posts.json",
                                                           "quota.json", "sign-in-status.json"}));
  EXPECT_EQ(Json::parse(dir.read("sign-in-status.json")), (Json{{"a", status.toJson()}}));
  EXPECT_EQ(store.publishJournal().ownerId().size(), 36u);

  JsonFileStore reopened(dir.path(), Logger("publish"));
  EXPECT_EQ(reopened.accounts().get("a"), account("a"));
  EXPECT_EQ(reopened.posts().get("p"), post("p"));
  EXPECT_EQ(reopened.quota().countSince("a", "r", at(0)), 1);
  EXPECT_EQ(reopened.signInStatus().get("a"), status);
}

TEST(JsonFileStoreTest, ADamagedJournalIsSetAsideAndANewOneStarted) {
  TempFolder dir;
  dir.write("publish-journal.json", "{ damaged");
  JsonFileStore store(dir.path(), Logger("publish"));
  store.publishJournal().record("post-1");
  const auto files = filesIn(dir.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "publish-journal.json");
  EXPECT_TRUE(files[1].starts_with("publish-journal.json.damaged-")) << files[1];
  EXPECT_EQ(dir.read(files[1]), "{ damaged");
  ASSERT_TRUE(store.publishJournal().entry("post-1"));
}

TEST(InMemorySecretStoreTest, StoresCopiesAndForgets) {
  InMemorySecretStore store;
  SecretMap values{{"access_token", "t"}};
  store.write("a", values);
  values["access_token"] = "changed";
  EXPECT_EQ(store.read("a"), (SecretMap{{"access_token", "t"}}));
  store.write("a", {});
  EXPECT_EQ(store.read("a"), SecretMap{});
  store.delete_("a");
  store.delete_("never");
  EXPECT_EQ(store.read("a"), std::nullopt);
}

}  // namespace
}  // namespace tolvara
