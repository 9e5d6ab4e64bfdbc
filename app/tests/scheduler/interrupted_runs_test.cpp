// Settling runs that ended without their outcome: the heartbeat age, the start-up age of posts
// without a journal entry, outcomes that could not be saved, and runs another process owns.
#include <gtest/gtest.h>

#include "adapters/adapter_registry.h"
#include "publish/post_run_claims.h"
#include "publish/publish_outcome_not_saved.h"
#include "state/interrupted_runs.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "support/fake_adapter.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

// Posts whose writes can be made to fail.
class FlakyPosts : public InMemoryPostRepository {
 public:
  void upsert(const Post& post) override {
    if (failWrites > 0) {
      --failWrites;
      throw std::runtime_error("disk full");
    }
    InMemoryPostRepository::upsert(post);
  }
  int failWrites = 0;
};

class InterruptedRunsTest : public ::testing::Test {
 protected:
  InterruptedRunsTest() : clock(*parseTimestamp("2026-03-02T10:00:00Z")) {}

  void SetUp() override {
    registry->add(std::make_shared<testing::FakeAdapter>("apinet", "Apinet"));
    ConnectedAccount a;
    a.id = "a1";
    a.platformId = "apinet";
    accounts->upsert(a);
    journal = makeJournal();
    runs = std::make_unique<InterruptedRuns>(
        InterruptedRuns::Dependencies{.posts = posts,
                                      .accounts = accounts,
                                      .registry = registry,
                                      .journal = journal,
                                      .rollup =
                                          [](const Post& p) {
                                            Post rolled = p;
                                            rolled.status = PostStatus::failed;
                                            for (const auto& t : p.targets) {
                                              if (t.status == TargetStatus::published)
                                                rolled.status = PostStatus::partial;
                                            }
                                            return rolled;
                                          },
                                      .clock = clock.clock(),
                                      .log = Logger("recovery")});
  }

  // Journals over one shared file content: each one is a process of its own.
  std::shared_ptr<PublishJournal> makeJournal() {
    auto content = file;
    return std::make_shared<PublishJournal>(
        [content] { return *content; }, [content](const Json& json) { *content = json; },
        Logger("journal"), PublishJournal::FileHooks{}, clock.clock());
  }

  Post publishing(const std::string& id, std::vector<std::string> accountIds = {"a1"}) {
    Post p;
    p.id = id;
    p.status = PostStatus::publishing;
    p.updatedAt = clock.now();
    for (const auto& accountId : accountIds) {
      PostTarget t;
      t.accountId = accountId;
      t.status = TargetStatus::publishing;
      p.targets.push_back(t);
    }
    posts->upsert(p);
    return p;
  }

  testing::ManualClock clock;
  std::shared_ptr<std::optional<Json>> file = std::make_shared<std::optional<Json>>();
  std::shared_ptr<FlakyPosts> posts = std::make_shared<FlakyPosts>();
  std::shared_ptr<InMemoryAccountRepository> accounts =
      std::make_shared<InMemoryAccountRepository>();
  std::shared_ptr<AdapterRegistry> registry = std::make_shared<AdapterRegistry>();
  std::shared_ptr<PublishJournal> journal;
  std::unique_ptr<InterruptedRuns> runs;
};

TEST_F(InterruptedRunsTest, AJournalEntryIsStaleOnlyAfterTenMinutes) {
  publishing("p1");
  auto other = makeJournal();  // a process that crashed mid-create
  other->record("p1");
  other->beginCreate("p1", "a1");

  clock.advance(std::chrono::seconds(600));
  EXPECT_EQ(runs->recover({}).count, 0);
  EXPECT_EQ(posts->get("p1")->status, PostStatus::publishing);
  EXPECT_TRUE(journal->entry("p1"));

  clock.advance(std::chrono::microseconds(1));
  const auto outcome = runs->recover({});
  EXPECT_EQ(outcome.count, 1);
  const auto settled = posts->get("p1");
  EXPECT_EQ(settled->status, PostStatus::failed);
  // The create may have gone out: the user is told to look before retrying.
  const auto& error = *settled->targets[0].result->error;
  EXPECT_EQ(error.message, "TOLVARA could not confirm this. Check Apinet before retrying.");
  EXPECT_TRUE(error.outcomeUnknown);
  EXPECT_FALSE(journal->entry("p1"));
}

TEST_F(InterruptedRunsTest, PostsWithoutAnEntryAreSettledOnlyAtStartAfterTwoHours) {
  publishing("p1");
  publishing("mine");
  clock.advance(std::chrono::hours(1) + std::chrono::minutes(59));
  EXPECT_EQ(runs->recover({.atStartup = true}).count, 0);
  clock.advance(std::chrono::minutes(1));
  EXPECT_EQ(runs->recover({}).count, 0);  // the 5-minute pass never does
  EXPECT_EQ(runs->recover({.atStartup = true, .exclude = {"mine"}}).count, 1);
  // Its record is gone, so a create may have been on the wire: the user checks before a Retry.
  const PublishError error = *posts->get("p1")->targets[0].result->error;
  EXPECT_EQ(error.message, "TOLVARA could not confirm this. Check Apinet before retrying.");
  EXPECT_TRUE(error.outcomeUnknown);
  EXPECT_EQ(posts->get("mine")->status, PostStatus::publishing);
}

// A kill during a create, then the journal damaged before the next start: whatever the file
// holds now, the targets the run had not finished are never offered as unsent.
TEST_F(InterruptedRunsTest, ADamagedJournalNeverTurnsAPossibleCreateIntoAnUnsentTarget) {
  struct Damage {
    const char* name;
    std::function<void(std::optional<Json>&)> apply;
    bool setAside;  // the file is unreadable as a journal and goes aside
  };
  const std::vector<Damage> damages{
      {"control: the entry stands", [](std::optional<Json>&) {}, false},
      {"garbage", [](std::optional<Json>&) { throw JsonReadError("not JSON"); }, true},
      {"a list", [](std::optional<Json>& f) { f = Json::array({"p1"}); }, true},
      {"an empty object", [](std::optional<Json>& f) { f = Json::object(); }, false},
      {"no file", [](std::optional<Json>& f) { f.reset(); }, false},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    *file = std::nullopt;
    Post post = publishing("p1", {"a1", "a2"});
    post.targets[0].status = TargetStatus::published;  // went out and was saved
    post.targets[1].status = TargetStatus::pending;
    posts->upsert(post);
    auto crashed = makeJournal();
    crashed->record("p1");
    crashed->beginCreate("p1", "a2");
    bool throwOnRead = false;
    std::string setAsideAs;
    try {
      damage.apply(*file);
    } catch (const JsonReadError&) {
      throwOnRead = true;
    }
    auto content = file;
    auto journalHere = std::make_shared<PublishJournal>(
        [content, &throwOnRead]() -> std::optional<Json> {
          if (throwOnRead) throw JsonReadError("not JSON");
          return *content;
        },
        [content, &throwOnRead](const Json& json) {
          throwOnRead = false;
          *content = json;
        },
        Logger("journal"),
        PublishJournal::FileHooks{.setAside =
                                      [&] {
                                        throwOnRead = false;
                                        content->reset();
                                        setAsideAs = "publish-journal.json.damaged";
                                        return setAsideAs;
                                      }},
        clock.clock());
    InterruptedRuns here(InterruptedRuns::Dependencies{
        .posts = posts,
        .accounts = accounts,
        .registry = registry,
        .journal = journalHere,
        .rollup = [](const Post& p) { return p.copyWith({.status = PostStatus::partial}); },
        .clock = clock.clock(),
        .log = Logger("recovery")});
    clock.advance(std::chrono::hours(3));
    EXPECT_EQ(here.recover({.atStartup = true}).count, 1);
    const Post settled = *posts->get("p1");
    EXPECT_EQ(settled.targets[0].status, TargetStatus::published);
    const auto& error = *settled.targets[1].result->error;
    EXPECT_EQ(settled.targets[1].status, TargetStatus::failed);
    EXPECT_TRUE(error.outcomeUnknown);
    EXPECT_EQ(error.message, "TOLVARA could not confirm this. Check the network before retrying.");
    EXPECT_NE(error.message, kInterruptedMessage);
    EXPECT_EQ(!setAsideAs.empty(), damage.setAside);
  }
}

TEST_F(InterruptedRunsTest, ARunRefusedBecauseAnotherRunHoldsThePostSettlesNothing) {
  publishing("p1");
  journal->record("p1");
  runs->concludeStoppedRun("p1", std::make_exception_ptr(PublishRunInProgress("p1")));
  EXPECT_EQ(posts->get("p1")->status, PostStatus::publishing);
  EXPECT_TRUE(runs->pendingOutcomes().empty());
  EXPECT_TRUE(journal->entry("p1"));
}

TEST_F(InterruptedRunsTest, AStoppedRunOfAnotherLiveProcessIsLeftAlone) {
  publishing("p1");
  auto other = makeJournal();
  other->record("p1");
  runs->concludeStoppedRun("p1", std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(posts->get("p1")->status, PostStatus::publishing);
  EXPECT_TRUE(journal->entry("p1"));
}

TEST_F(InterruptedRunsTest, AnOutcomeThatCouldNotBeSavedIsSavedByTheNextPass) {
  Post post = publishing("p1", {"a1", "a2"});
  journal->record("p1");
  posts->failWrites = 1;
  runs->concludeStoppedRun(
      "p1", std::make_exception_ptr(std::runtime_error("at https://h.example:8443/x?sig=abc")));
  EXPECT_EQ(posts->get("p1")->status, PostStatus::publishing);
  ASSERT_EQ(runs->pendingOutcomes().size(), 1u);
  const Post kept = runs->pendingOutcomes().at("p1");
  // The stored message keeps no address, port or signed link.
  EXPECT_EQ(kept.targets[1].result->error->message,
            "Posting stopped before this was posted (at https://h.example:8443). Retry it.");

  // Meanwhile the heartbeat goes stale: the sweep does not settle it with the general message.
  clock.advance(std::chrono::minutes(11));
  EXPECT_EQ(runs->recover({}).count, 1);
  EXPECT_TRUE(runs->pendingOutcomes().empty());
  EXPECT_EQ(posts->get("p1")->targets[1].result->error->message,
            kept.targets[1].result->error->message);
  EXPECT_FALSE(journal->entry("p1"));
}

TEST_F(InterruptedRunsTest, AnUnsavedResultIsStoredAsTheRunEndedIt) {
  Post post = publishing("p1");
  journal->record("p1");
  Post finished = post;
  finished.status = PostStatus::published;
  finished.targets[0].status = TargetStatus::published;
  runs->concludeStoppedRun("p1",
                           std::make_exception_ptr(PublishOutcomeNotSaved(finished, "disk full")));
  EXPECT_EQ(posts->get("p1")->status, PostStatus::published);
  EXPECT_FALSE(journal->entry("p1"));
}

}  // namespace
}  // namespace tolvara
