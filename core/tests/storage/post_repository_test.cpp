#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "storage/in_memory_post_repository.h"
#include "storage/json_post_repository.h"
#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

Post scheduled(const std::string& id, std::optional<int> minute,
               PostStatus status = PostStatus::scheduled) {
  Post p = post(id);
  p.status = status;
  if (minute) p.scheduledAt = at(*minute);
  return p;
}

std::vector<std::string> idsOf(const std::vector<Post>& posts) {
  std::vector<std::string> ids;
  for (const Post& p : posts) ids.push_back(p.id);
  return ids;
}

class PostRepositoryContract
    : public ::testing::TestWithParam<
          std::function<std::unique_ptr<PostRepository>(const TempFolder&)>> {
 protected:
  TempFolder dir;
  std::unique_ptr<PostRepository> repo = GetParam()(dir);
};

TEST_P(PostRepositoryContract, AllIsNewestFirstAndDueIsScheduledUpToNowEarliestFirst) {
  repo->upsert(post("old", 1));
  repo->upsert(post("new", 9));
  repo->upsert(post("mid", 5));
  EXPECT_EQ(idsOf(repo->all()), (std::vector<std::string>{"new", "mid", "old"}));

  repo->upsert(scheduled("later", 70));
  repo->upsert(scheduled("exactly-now", 60));
  repo->upsert(scheduled("earlier", 30));
  repo->upsert(scheduled("no-time", std::nullopt));
  repo->upsert(scheduled("draft", 10, PostStatus::draft));
  repo->upsert(scheduled("failed", 10, PostStatus::failed));
  EXPECT_EQ(idsOf(repo->due(at(60))), (std::vector<std::string>{"earlier", "exactly-now"}));
}

TEST_P(PostRepositoryContract, DeleteRemovesAndAlwaysAnnounces) {
  NotificationCounter changes(repo->changes());
  repo->upsert(post("a"));
  repo->delete_("a");
  repo->delete_("a");
  EXPECT_EQ(repo->get("a"), std::nullopt);
  EXPECT_EQ(changes.count(), 3);
}

TEST_P(PostRepositoryContract, DeleteManyRemovesTheListedPostsInOneAnnouncedChange) {
  for (const char* id : {"a", "b", "c", "d"}) repo->upsert(post(id));
  NotificationCounter changes(repo->changes());
  repo->deleteMany({"d", "absent", "b"});
  EXPECT_EQ(changes.count(), 1);
  std::vector<std::string> left = idsOf(repo->all());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a", "c"}));
  repo->deleteMany({});
  EXPECT_EQ(changes.count(), 1);  // nothing asked, nothing announced
}

// Sync stores what it decided only while the post is still as it saw it.
TEST_P(PostRepositoryContract, ReplaceIfStoresOnlyWhileThePostIsAsExpected) {
  repo->upsert(scheduled("p", 30));
  const auto stillScheduled = [](const std::optional<Post>& now) {
    return now && now->status == PostStatus::scheduled;
  };
  Post edited = scheduled("p", 40);
  EXPECT_TRUE(repo->replaceIf("p", stillScheduled, edited));
  EXPECT_EQ(repo->get("p")->scheduledAt, at(40));

  repo->upsert(scheduled("p", 40, PostStatus::published));
  EXPECT_FALSE(repo->replaceIf("p", stillScheduled, scheduled("p", 50)));
  EXPECT_EQ(repo->get("p")->status, PostStatus::published);
  EXPECT_FALSE(repo->replaceIf("p", stillScheduled, std::nullopt));
  EXPECT_TRUE(repo->get("p"));

  const auto absent = [](const std::optional<Post>& now) { return !now.has_value(); };
  EXPECT_TRUE(repo->replaceIf("new", absent, post("new")));
  EXPECT_FALSE(repo->replaceIf("new", absent, post("new")));
  EXPECT_TRUE(repo->replaceIf(
      "new", [](const std::optional<Post>&) { return true; }, std::nullopt));
  EXPECT_FALSE(repo->get("new"));
}

INSTANTIATE_TEST_SUITE_P(Forms, PostRepositoryContract,
                         ::testing::Values(
                             [](const TempFolder& dir) -> std::unique_ptr<PostRepository> {
                               return std::make_unique<JsonPostRepository>(
                                   JsonFile(dir / "posts.json", 20));
                             },
                             [](const TempFolder&) -> std::unique_ptr<PostRepository> {
                               return std::make_unique<InMemoryPostRepository>();
                             }),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("Json") : std::string("Memory");
                         });

class JsonPostRepositoryTest : public ::testing::Test {
 protected:
  JsonPostRepository open() {
    return JsonPostRepository(JsonFile(dir / "posts.json", 20, noWait()));
  }
  Json stored() const { return Json::parse(dir.read("posts.json")); }
  TempFolder dir;
};

TEST_F(JsonPostRepositoryTest, DuplicateIdsYieldTheLaterContentInTheEarlierPlace) {
  dir.write("posts.json", Json::array({post("a", 0, "first").toJson(), post("b").toJson(),
                                       post("a", 0, "second").toJson()})
                              .dump());
  auto repo = open();
  EXPECT_EQ(repo.all().size(), 2u);
  EXPECT_EQ(repo.get("a")->text, "second");
  repo.upsert(post("c"));
  repo.upsert(post("b", 3, "changed"));
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(JsonPostRepositoryTest, OwnSavesAndOutsideChangesAreAnnouncedOnce) {
  auto repo = open();
  EXPECT_TRUE(repo.all().empty());  // first load announces nothing
  NotificationCounter changes(repo.changes());
  repo.upsert(post("a"));
  EXPECT_EQ(changes.count(), 1);
  (void)repo.all();
  (void)repo.get("a");
  EXPECT_EQ(changes.count(), 1);

  // Another program replaces the file: seen, and announced once, at the next read.
  dir.write("posts.json", Json::array({post("x").toJson(), post("y").toJson()}).dump());
  EXPECT_EQ(idsOf(repo.all()).size(), 2u);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(repo.get("a"), std::nullopt);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(JsonPostRepositoryTest, ReloadPicksUpAnOutsideChange) {
  auto repo = open();
  repo.upsert(post("a"));
  NotificationCounter changes(repo.changes());
  dir.write("posts.json", "[]");
  repo.reload();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(repo.all().empty());
}

TEST_F(JsonPostRepositoryTest, WhenEveryWriteFailsTheOldRecordStays) {
  auto repo = open();
  repo.upsert(post("a", 0, "old"));
  const std::string before = dir.read("posts.json");
  blockWrites(dir / "posts.json");
  (void)repo.get("a");  // the lock file's write count is gone: read the file again
  NotificationCounter changes(repo.changes());
  EXPECT_THROW(repo.upsert(post("a", 0, "new")), std::filesystem::filesystem_error);
  EXPECT_THROW(repo.delete_("a"), std::filesystem::filesystem_error);
  EXPECT_EQ(repo.get("a")->text, "old");
  EXPECT_EQ(dir.read("posts.json"), before);
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(JsonPostRepositoryTest, DeleteManyWritesOnceAndAFailedWriteKeepsEveryPostInItsPlace) {
  auto repo = open();
  for (const char* id : {"a", "b", "c", "d", "e"}) repo.upsert(post(id));
  const std::string before = dir.read("posts.json");
  blockWrites(dir / "posts.json");
  (void)repo.get("a");  // the lock file's write count is gone: read the file again
  // Listed out of file order, one twice and one unknown: all put back where they stood.
  EXPECT_THROW(repo.deleteMany({"e", "b", "absent", "d", "b"}), std::filesystem::filesystem_error);
  EXPECT_EQ(dir.read("posts.json"), before);

  // Writable again: the next save shows every post back in its place.
  unblockWrites(dir / "posts.json");
  repo.upsert(post("f"));
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  repo.deleteMany({"b", "d"});
  EXPECT_EQ(idsIn(stored()), (std::vector<std::string>{"a", "c", "e", "f"}));
}

// A batch is one write: when the disk fills part-way through it, none of the batch is stored,
// and the store holds the old posts again, so that its next write saves them as they were. Run
// in a child, since a file-size limit holds for the whole process.
TEST_F(JsonPostRepositoryTest, ABatchWhoseWriteFailsPartWayIsTakenBackWhole) {
  {
    auto repo = open();
    for (const char* id : {"a", "b", "c"}) repo.upsert(post(id, 0, std::string("old ") + id));
  }
  const Json before = stored();
  const auto written = std::filesystem::file_size(dir / "posts.json");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    auto repo = open();
    (void)repo.all();
    int announced = 0;
    const auto subscription = repo.changes().subscribe([&] { ++announced; });
    // Room for the old file and a little more: the batch's file is cut off part-way.
    const rlimit full{static_cast<rlim_t>(written + 256), RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &full) != 0) _exit(10);
    const auto always = [](const std::optional<Post>&) { return true; };
    const auto absent = [](const std::optional<Post>& now) { return !now; };
    const auto never = [](const std::optional<Post>&) { return false; };
    try {
      (void)repo.putAllIf({
          {"a", always, post("a", 1, std::string(4096, 'x'))},
          {"n", absent, post("n", 1, "new")},
          {"b", never, post("b", 1, "refused")},
          {"c", always, post("c", 1, "new c")},
      });
      _exit(11);
    } catch (const std::filesystem::filesystem_error& error) {
      if (error.code() != std::errc::file_too_large) _exit(12);
    }
    if (announced != 0) _exit(13);
    if (repo.get("a")->text != "old a" || repo.get("n") || repo.get("c")->text != "old c")
      _exit(14);
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &room) != 0) _exit(10);
    repo.upsert(post("d", 0, "after"));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 11: the batch was stored; 12: it failed otherwise; 13: a change was announced; 14: the
  // store kept some of the batch.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Json expected = before;
  expected.push_back(post("d", 0, "after").toJson());
  EXPECT_EQ(stored(), expected) << "the file does not hold exactly the old posts";
}

TEST_F(JsonPostRepositoryTest, AnUnreadableFileFailsEachCallUntilItIsRepaired) {
  dir.write("posts.json", "{}");
  auto repo = open();
  EXPECT_THROW((void)repo.all(), JsonReadError);
  EXPECT_THROW(repo.upsert(post("a")), JsonReadError);
  EXPECT_EQ(dir.read("posts.json"), "{}");  // never replaced by an empty list
  dir.write("posts.json", "null");
  EXPECT_TRUE(repo.all().empty());
}

TEST_F(JsonPostRepositoryTest, ConcurrentUpsertsFromSeveralThreadsAndStoresLoseNothing) {
  auto first = open();
  auto second = open();
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      JsonPostRepository& repo = t % 2 == 0 ? first : second;
      for (int i = 0; i < kEach; ++i) {
        repo.upsert(post(std::to_string(t) + "-" + std::to_string(i)));
        (void)repo.get(std::to_string(t) + "-0");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stored().size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(first.all().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace tolvara
