// A run killed in the middle of a remote create: the next start finds the run in the journal
// and never sends that create again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine_harness.h"
#include "publish/publish_service.h"
#include "storage/json_file.h"
#include "storage/json_post_repository.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;

struct Files {
  fs::path folder;
  Files() {
    folder = fs::temp_directory_path() / ("tolvara-crash-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~Files() { fs::remove_all(folder); }

  std::shared_ptr<PublishJournal> journal(const Clock& clock) const {
    auto file = std::make_shared<JsonFile>(folder / "publish-journal.json",
                                           JsonFile::kRecordFileWriteAttempts);
    return std::make_shared<PublishJournal>(
        file->readOperation(), file->writeOperation(), Logger("publish"),
        PublishJournalFileHooks{.lock = [file] { return file->lock(); }}, clock);
  }
  std::shared_ptr<JsonPostRepository> posts() const {
    return std::make_shared<JsonPostRepository>(
        JsonFile(folder / "posts.json", JsonFile::kMainFileWriteAttempts));
  }
};

TEST(PublishCrashTest, AKilledRunIsFoundAndItsCreateIsNotRepeated) {
  Files files;
  testing::EngineHarness first;
  first.addNetwork("mastodon", "Mastodon");
  first.addNetwork("bluesky", "Bluesky");
  first.addAccount("a", "bluesky");
  first.addAccount("b", "mastodon");
  first.order = {"a", "b"};
  auto posts = files.posts();
  {
    Post post{.id = "p", .text = "Exactly once", .status = PostStatus::scheduled};
    post.targets = {PostTarget{.accountId = "a"}, PostTarget{.accountId = "b"}};
    posts->upsert(post);
  }

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The run that dies: "a" is published, then "b" hangs after its request went out.
    ::close(pipeFds[0]);
    auto deps = first.dependencies();
    deps.posts = files.posts();
    deps.journal = files.journal(first.clock.clock());
    auto mastodon =
        std::dynamic_pointer_cast<testing::FakeAdapter>(first.registry->lookup("mastodon"));
    mastodon->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                              AdapterContext& context) {
      return context.creating("Posting", [&]() -> PublishResult {
        const char sent = 'x';
        (void)!::write(pipeFds[1], &sent, 1);
        for (;;) ::pause();  // the answer never comes: the process is killed here
      });
    };
    PublishService service(deps);
    service.publish("p", false, true, false);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char sent = 0;
  ASSERT_EQ(::read(pipeFds[0], &sent, 1), 1);
  ::close(pipeFds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // The next start: a new process with its own journal object over the same files.
  testing::EngineHarness next;
  auto mastodon = next.addNetwork("mastodon", "Mastodon");
  auto bluesky = next.addNetwork("bluesky", "Bluesky");
  next.addAccount("a", "bluesky");
  next.addAccount("b", "mastodon");
  auto journal = files.journal(next.clock.clock());
  const auto entries = journal->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].postId, "p");
  EXPECT_EQ(entries[0].outcomeUnknownAccounts(), std::vector<std::string>{"b"});
  EXPECT_FALSE(journal->isAbandoned(entries[0]));
  EXPECT_TRUE(journal->isAbandoned(entries[0], next.clock.now() + std::chrono::minutes(11)));

  auto reloaded = files.posts();
  const Post interrupted = *reloaded->get("p");
  EXPECT_EQ(interrupted.targetFor("a")->status, TargetStatus::published);
  EXPECT_EQ(interrupted.targetFor("b")->status, TargetStatus::pending);

  auto deps = next.dependencies();
  deps.posts = reloaded;
  deps.journal = journal;
  PublishService service(deps);
  const Post saved = service.publish("p", false, true, false);
  EXPECT_TRUE(mastodon->published.empty());  // never sent twice
  EXPECT_TRUE(bluesky->published.empty());   // already published
  EXPECT_EQ(saved.targetFor("b")->status, TargetStatus::failed);
  EXPECT_TRUE(saved.targetFor("b")->result->error->outcomeUnknown);
  EXPECT_EQ(saved.targetFor("b")->result->error->message,
            "TOLVARA could not confirm this. Check Mastodon before retrying.");
  EXPECT_TRUE(journal->entries().empty());
}

// The disk fills up after the first network's post went out: its end mark cannot be written, and
// neither can the start mark of the next create. That create is not sent (after a crash nothing
// would show it may exist), and its target says that nothing was sent.
TEST(PublishCrashTest, ACreateWhoseStartCannotBeJournaledIsNotSent) {
  testing::EngineHarness harness;
  auto bluesky = harness.addNetwork("bluesky", "Bluesky");
  auto mastodon = harness.addNetwork("mastodon", "Mastodon");
  harness.addAccount("a", "bluesky");
  harness.addAccount("b", "mastodon");
  harness.order = {"a", "b"};
  harness.addPost("p", {"a", "b"});
  auto stored = std::make_shared<std::optional<Json>>();
  auto diskFull = std::make_shared<bool>(false);
  harness.journal = std::make_shared<PublishJournal>(
      [stored] { return *stored; },
      [stored, diskFull](const Json& value) {
        if (*diskFull) {
          throw fs::filesystem_error("cannot write", "publish-journal.json",
                                     std::make_error_code(std::errc::no_space_on_device));
        }
        *stored = value;
      },
      Logger("publish"), PublishJournalFileHooks{}, harness.clock.clock());
  bluesky->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                           AdapterContext& context) {
    return context.creating("Posting", [&] {
      *diskFull = true;
      return PublishResult::ok("bsky-1", {}, context.clock());
    });
  };
  int mastodonCreates = 0;
  mastodon->onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext& context) {
    return context.creating("Posting", [&] {
      ++mastodonCreates;
      return PublishResult::ok("masto-1", {}, context.clock());
    });
  };
  PublishService service(harness.dependencies());
  const Post saved = service.publish("p", false, true, false);
  EXPECT_EQ(mastodonCreates, 0);
  EXPECT_EQ(saved.targetFor("a")->status, TargetStatus::published);
  const PostTarget b = *saved.targetFor("b");
  EXPECT_NE(b.status, TargetStatus::published);
  ASSERT_TRUE(b.result && b.result->error);
  EXPECT_FALSE(b.result->error->outcomeUnknown);
  EXPECT_TRUE(b.result->error->message.starts_with("Nothing was sent to Mastodon"))
      << b.result->error->message;
  EXPECT_TRUE(harness.logged("the create was not sent"));
}

}  // namespace
}  // namespace tolvara
