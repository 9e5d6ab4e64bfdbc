#include "storage/json_file_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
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

// Other users of the machine must not read posts and accounts, nor open a lock file and so
// take its lock: every file a store makes, lock files and temporary files included, is
// created readable by its owner only, whatever the process's umask lets through.
TEST(JsonFileStoreTest, EveryFileItMakesIsPrivateToTheUser) {
  TempFolder dir;
  const mode_t previous = ::umask(022);
  {
    JsonFileStore store(dir.path(), Logger("storage"));
    store.accounts().upsert(account("a"));
    store.posts().upsert(post("p"));
    store.quota().record({"a", "r", at(0), 1});
    store.publishJournal().record("p");
    (void)store.signInStatus().change("a", [&](const auto&) {
      SignInStatus status;
      status.accountId = "a";
      return status;
    });
  }
  ::umask(previous);
  std::vector<std::string> checked;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // The data files are renamed temporary files, so their mode is the one those were made with.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path().filename();
    checked.push_back(entry.path().filename().string());
  }
  std::sort(checked.begin(), checked.end());
  EXPECT_EQ(checked, (std::vector<std::string>{
                         "accounts.json", "accounts.json.lock", "posts.json", "posts.json.lock",
                         "publish-journal.json", "publish-journal.json.lock", "quota.json",
                         "quota.json.lock", "sign-in-status.json", "sign-in-status.json.lock"}));
}

// Another process takes a file's lock and keeps it (hung, or a stranger's). It holds the lock
// until a byte arrives on `release`, after saying on `ready` that it has it.
class LockKeeper {
 public:
  explicit LockKeeper(const std::filesystem::path& lockFile) {
    int ready[2];
    int release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) _exit(1);
      (void)::read(release[0], &byte, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
  }
  LockKeeper(const LockKeeper&) = delete;
  LockKeeper& operator=(const LockKeeper&) = delete;
  ~LockKeeper() { release(); }

  void release() {
    if (child_ <= 0) return;
    const char byte = 1;
    (void)::write(release_, &byte, 1);
    ::close(release_);
    int status = 0;
    ::waitpid(child_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

// A save waits only so long for a lock another process keeps, then fails with a message that
// names the file and says what to do; the save is undone rather than lost silently, and the
// store saves again once the lock is free.
TEST(JsonFileStoreTest, ALockKeptElsewhereFailsTheSaveAfterABoundedWait) {
  TempFolder dir;
  std::vector<std::chrono::milliseconds> retryWaits;
  JsonFileStore::Options options;
  options.retryWait = [&](std::chrono::milliseconds delay) { retryWaits.push_back(delay); };
  options.lockWait = std::chrono::milliseconds(300);
  JsonFileStore store(dir.path(), Logger("storage"), options);
  store.posts().upsert(post("kept"));
  const std::string before = dir.read("posts.json");
  {
    LockKeeper keeper(dir / "posts.json.lock");
    try {
      store.posts().upsert(post("new"));
      ADD_FAILURE() << "the save did not fail";
    } catch (const FileLockedError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("posts.json could not be saved"), std::string::npos) << message;
      EXPECT_NE(message.find((dir / "posts.json.lock").string()), std::string::npos) << message;
      EXPECT_NE(message.find("Close any other TOLVARA"), std::string::npos) << message;
    }
    // The wait was spent once, not again for each write attempt.
    EXPECT_TRUE(retryWaits.empty());
    EXPECT_EQ(dir.read("posts.json"), before);
    EXPECT_EQ(store.posts().get("new"), std::nullopt);
    // A failed save is still a file-system failure to callers that catch only those.
    EXPECT_THROW(store.posts().upsert(post("new")), std::filesystem::filesystem_error);
  }
  store.posts().upsert(post("new"));
  EXPECT_EQ(JsonFileStore(dir.path(), Logger("storage")).posts().get("new"), post("new"));
}

// A lock that is let go while a save waits for it is taken, and the save goes through.
TEST(JsonFileStoreTest, ALockReleasedDuringTheWaitLetsTheSaveThrough) {
  TempFolder dir;
  JsonFileStore store(dir.path(), Logger("storage"));  // the application's own bound
  std::optional<LockKeeper> keeper(std::in_place, dir / "posts.json.lock");
  std::mutex mutex;
  std::condition_variable started;
  bool saving = false;
  std::thread releaser([&] {
    std::unique_lock lock(mutex);
    started.wait(lock, [&] { return saving; });
    // Give the save a moment to meet the held lock before it is let go.
    started.wait_for(lock, std::chrono::milliseconds(200), [] { return false; });
    keeper.reset();
  });
  {
    std::lock_guard lock(mutex);
    saving = true;
  }
  started.notify_all();
  store.posts().upsert(post("p"));
  releaser.join();
  EXPECT_EQ(JsonFileStore(dir.path(), Logger("storage")).posts().get("p"), post("p"));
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
