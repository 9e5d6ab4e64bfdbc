#include "storage/json_file_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "storage/in_memory_secret_store.h"
#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The lock files beside the data files are no content.
    if (entry.path().extension() == ".lock") continue;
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

// Runs `work` in a child process; its exit status (0 when it returned).
pid_t inChild(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child != 0) return child;
  try {
    work();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child failed: %s\n", error.what());
    _exit(1);
  }
  _exit(0);
}

// Two processes on one data folder (a second start, a background run) write the same files at
// once: every change of each is kept, create marks included, and a reader never meets a file
// that is blank or half written.
TEST(JsonFileStoreTest, TwoProcessesOnOneDataFolderLoseNothing) {
  const TempFolder dir = TempFolder::inMemory();
  constexpr int kEach = 50;
  auto writer = [&](const std::string& tag) {
    JsonFileStore store(dir.path(), Logger("storage"));
    PublishJournal& journal = store.publishJournal();
    for (int i = 0; i < kEach; ++i) {
      const std::string id = tag + std::to_string(i);
      store.posts().upsert(post(id));
      store.accounts().upsert(account(id));
      journal.record(id);
      journal.beginCreate(id, "acct");
      journal.endCreate(id, "acct", true);
    }
  };
  const pid_t first = inChild([&] { writer("a"); });
  const pid_t second = inChild([&] { writer("b"); });
  int unreadable = 0;
  int running = 2;
  while (running > 0) {
    try {
      (void)JsonFile(dir / "posts.json", 1).read();
      (void)JsonFile(dir / "publish-journal.json", 1).read();
    } catch (const std::exception&) {
      ++unreadable;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // leave the writers the CPU
    for (pid_t* child : {const_cast<pid_t*>(&first), const_cast<pid_t*>(&second)}) {
      int status = 0;
      if (*child > 0 && waitpid(*child, &status, WNOHANG) == *child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        *child = -1;
        --running;
      }
    }
  }
  EXPECT_EQ(unreadable, 0);
  JsonFileStore store(dir.path(), Logger("storage"));
  EXPECT_EQ(store.posts().all().size(), 2u * kEach);
  EXPECT_EQ(store.accounts().all().size(), 2u * kEach);
  const auto entries = store.publishJournal().entries();
  EXPECT_EQ(entries.size(), 2u * kEach);
  const auto marked = std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.createdUnsaved == std::vector<std::string>{"acct"};
  });
  EXPECT_EQ(marked, 2 * kEach);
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
