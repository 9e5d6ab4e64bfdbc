#include "storage/publish_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

Timestamp timeAt(std::string_view text) {
  return *parseTimestamp(text);
}

// A journal file held in memory, with counters and scripted failures.
struct FakeFile {
  std::optional<Json> content;
  int writes = 0;
  bool failRead = false;
  bool damaged = false;
  std::vector<Json> setAside;
  std::vector<Json> kept;  // copies taken before a rewrite dropped damaged parts
  std::vector<std::string> warnings;
  FileLock mutex;

  PublishJournal journal(const Clock& clock) {
    return PublishJournal(
        [this]() -> std::optional<Json> {
          if (failRead) throw std::runtime_error("disk busy");
          if (damaged) throw JsonReadError("not JSON");
          return content;
        },
        [this](const Json& value) {
          content = value;
          ++writes;
        },
        Logger("publish",
               [this](LogLevel level, std::string_view, std::string_view message,
                      const std::exception*) {
                 if (level == LogLevel::warn) warnings.emplace_back(message);
               }),
        PublishJournal::FileHooks{.lock = [this] { return std::unique_lock<FileLock>(mutex); },
                                  .setAside =
                                      [this] {
                                        setAside.push_back(content.value_or(Json()));
                                        damaged = false;
                                        content.reset();
                                        return std::string("publish-journal.json.damaged");
                                      },
                                  .keepCopy =
                                      [this] {
                                        kept.push_back(content.value_or(Json()));
                                        return std::string("publish-journal.json.damaged-copy");
                                      }},
        clock);
  }
};

class PublishJournalTest : public ::testing::Test {
 protected:
  testing::ManualClock clock{timeAt("2026-03-05T10:00:00Z")};
  FakeFile file;
  PublishJournal journal = file.journal(clock.clock());
};

TEST_F(PublishJournalTest, RecordTwiceKeepsStartMovesHeartbeatAndWritesKeysInOrder) {
  journal.record("p1");
  clock.advance(60s);
  journal.record("p1");
  auto entry = journal.entry("p1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->startedAt, timeAt("2026-03-05T10:00:00Z"));
  EXPECT_EQ(entry->heartbeatAt, timeAt("2026-03-05T10:01:00Z"));
  EXPECT_EQ(
      file.content->dump(),
      R"({"p1":{"owner":")" + journal.ownerId() +
          R"(","startedAt":"2026-03-05T10:00:00.000Z","heartbeatAt":"2026-03-05T10:01:00.000Z"}})");
}

TEST_F(PublishJournalTest, RecordTakesOverAnotherOwnersRunKeepingItsCreateMarks) {
  file.content = Json::parse(R"({"p1":{"owner":"other","startedAt":"2026-03-01T00:00:00Z",
      "heartbeatAt":"2026-03-01T00:00:00Z","inFlightCreate":{"accountId":"b"},
      "createdUnsaved":["a"],"process":"bg"}})");
  journal.record("p1");
  auto entry = *journal.entry("p1");
  EXPECT_EQ(entry.owner, journal.ownerId());
  EXPECT_EQ(entry.startedAt, clock.now());
  EXPECT_EQ(entry.inFlightCreate, "b");
  EXPECT_EQ(entry.createdUnsaved, std::vector<std::string>{"a"});
  EXPECT_FALSE(entry.process);
  EXPECT_EQ(entry.outcomeUnknownAccounts(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(PublishJournalTest, CreateMarksAndTheirNoOps) {
  journal.record("p1");
  const int afterRecord = file.writes;
  journal.beginCreate("p1", "a");
  EXPECT_EQ(journal.entry("p1")->inFlightCreate, "a");
  journal.beginCreate("p1", "a");  // unchanged: no write
  EXPECT_EQ(file.writes, afterRecord + 1);
  journal.endCreate("p1", "a", false);
  EXPECT_FALSE(journal.entry("p1")->inFlightCreate);
  EXPECT_TRUE(journal.entry("p1")->createdUnsaved.empty());
  journal.beginCreate("p1", "a");
  journal.endCreate("p1", "a", true);
  EXPECT_EQ(journal.entry("p1")->createdUnsaved, std::vector<std::string>{"a"});
  EXPECT_FALSE(file.content->at("p1").contains("inFlightCreate"));
  journal.clearCreate("p1");
  EXPECT_FALSE(file.content->at("p1").contains("createdUnsaved"));
  const int writes = file.writes;
  journal.clearCreate("p1");  // nothing to clear
  journal.remove({});
  EXPECT_EQ(file.writes, writes);
  // A post whose record failed still gets its mark: no create goes out unmarked.
  journal.beginCreate("missing", "a");
  EXPECT_EQ(journal.entry("missing")->inFlightCreate, "a");
  EXPECT_EQ(journal.entry("missing")->owner, journal.ownerId());
  // Create marks never move the heartbeat.
  EXPECT_EQ(journal.entry("p1")->heartbeatAt, clock.now());
}

TEST_F(PublishJournalTest, ReleaseOnlyRemovesOwnRecordAndRemoveTakesAnyOwner) {
  file.content = Json::parse(R"({"theirs":{"owner":"other","startedAt":"2026-03-01T00:00:00Z",
      "heartbeatAt":"2026-03-01T00:00:00Z"}})");
  journal.release("theirs");
  EXPECT_EQ(file.writes, 0);
  journal.record("mine");
  journal.release("mine");
  EXPECT_FALSE(journal.entry("mine"));
  journal.remove({"theirs", "unknown"});
  EXPECT_TRUE(journal.entries().empty());
}

// A damaged member keeps what can be read, its create marks above all (they are what stops a
// second post after a restart); the first change copies the original aside before the rewrite.
TEST_F(PublishJournalTest, DamagedMembersKeepTheirCreateMarksAndTheOriginalIsCopiedFirst) {
  file.content = Json::parse(R"({
    "ok":{"owner":"o","startedAt":"2026-03-01T00:00:00Z","heartbeatAt":"2026-03-01T00:00:00Z"},
    "badDate":{"owner":"o","startedAt":"soon","heartbeatAt":"2026-03-05T09:59:00Z",
               "inFlightCreate":{"accountId":"b"}},
    "badList":{"owner":"o","startedAt":"2026-03-01T00:00:00Z","heartbeatAt":"2026-03-01T00:00:00Z",
               "createdUnsaved":["a",7,"c"]},
    "badOwner":{"owner":5,"startedAt":"2026-03-01T00:00:00Z","heartbeat":"x",
                "createdUnsaved":["d"]},
    "notObject":[1]})");
  const Json original = *file.content;
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].inFlightCreate, "b");
  EXPECT_EQ(entries[2].createdUnsaved, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(entries[3].createdUnsaved, std::vector<std::string>{"d"});
  // An unreadable time counts as long ago, so recovery treats the run as interrupted.
  EXPECT_TRUE(journal.isAbandoned(entries[3]));
  EXPECT_TRUE(file.kept.empty());  // reading alone changes nothing

  journal.record("p1");
  ASSERT_EQ(file.kept.size(), 1u);
  EXPECT_EQ(file.kept[0], original);
  ASSERT_FALSE(file.warnings.empty());
  EXPECT_NE(file.warnings.back().find("badDate, badList, badOwner, notObject"), std::string::npos)
      << file.warnings.back();
  EXPECT_EQ(journal.entry("badDate")->inFlightCreate, "b");
  EXPECT_EQ(journal.entry("badList")->createdUnsaved, (std::vector<std::string>{"a", "c"}));
  journal.record("p2");
  EXPECT_EQ(file.kept.size(), 1u);  // the rewrite mended the file
}

TEST_F(PublishJournalTest, DamagedMembersAreNeverRewrittenWithoutACopy) {
  const Json damaged = Json::parse(R"({"p":{"owner":"o","startedAt":"x","heartbeatAt":"y",
      "createdUnsaved":["a",1]}})");
  PublishJournal bare([&]() -> std::optional<Json> { return damaged; },
                      [](const Json&) { FAIL() << "must not write"; }, Logger("publish"));
  EXPECT_THROW(bare.record("q"), std::runtime_error);
  EXPECT_EQ(bare.entry("p")->createdUnsaved, std::vector<std::string>{"a"});
}

TEST_F(PublishJournalTest, AbandonedOnlyAfterMoreThanTenMinutes) {
  PublishJournalEntry entry{.postId = "p", .owner = "o", .heartbeatAt = clock.now()};
  EXPECT_FALSE(journal.isAbandoned(entry, clock.now() + 10min));
  EXPECT_TRUE(journal.isAbandoned(entry, clock.now() + 10min + 1us));
}

// A transient read failure must not turn into an empty journal that the next write would store,
// erasing other posts' create marks.
TEST_F(PublishJournalTest, ReadFailureFailsTheChangeWithoutWriting) {
  journal.record("other");
  journal.beginCreate("other", "a");
  const Json before = *file.content;
  const int writes = file.writes;
  file.failRead = true;
  EXPECT_THROW(journal.record("p2"), std::runtime_error);
  EXPECT_THROW((void)journal.entries(), std::runtime_error);
  EXPECT_EQ(file.writes, writes);
  EXPECT_EQ(*file.content, before);
  file.failRead = false;
  journal.record("p2");
  EXPECT_EQ(journal.entry("other")->inFlightCreate, "a");
}

TEST_F(PublishJournalTest, DamagedFileIsSetAsideBeforeANewOneIsWritten) {
  file.damaged = true;
  EXPECT_TRUE(journal.entries().empty());  // reading alone keeps the file where it is
  EXPECT_TRUE(file.setAside.empty());
  journal.record("p1");
  EXPECT_EQ(file.setAside.size(), 1u);
  EXPECT_TRUE(journal.entry("p1"));
}

TEST_F(PublishJournalTest, ContentThatIsNotAnObjectIsAlsoKeptAside) {
  file.content = Json::array({1, 2});
  EXPECT_TRUE(journal.entries().empty());
  journal.record("p1");
  ASSERT_EQ(file.setAside.size(), 1u);
  EXPECT_EQ(file.setAside[0], Json::array({1, 2}));
}

TEST_F(PublishJournalTest, DamagedFileWithoutASetAsideRouteIsNeverOverwritten) {
  PublishJournal bare([]() -> std::optional<Json> { throw JsonReadError("bad"); },
                      [](const Json&) { FAIL() << "must not write"; }, Logger("publish"));
  EXPECT_THROW(bare.record("p"), std::runtime_error);
}

// Two journals over one file (the background engine builds its own) share one change queue, so
// neither overwrites the other's marks.
TEST(PublishJournalSharing, TwoJournalsOverOneFileNeverLoseEachOthersChanges) {
  FakeFile file;
  std::atomic<bool> slowWrite{true};
  auto makeJournal = [&] {
    return PublishJournal([&]() -> std::optional<Json> { return file.content; },
                          [&](const Json& value) {
                            if (slowWrite)
                              std::this_thread::sleep_for(1ms);  // widen the race window
                            file.content = value;
                          },
                          Logger("publish"), PublishJournal::FileHooks{.lock = [&] {
                            return std::unique_lock<FileLock>(file.mutex);
                          }});
  };
  PublishJournal a = makeJournal();
  PublishJournal b = makeJournal();
  std::thread ta([&] {
    for (int i = 0; i < 20; ++i) a.record("a" + std::to_string(i));
  });
  std::thread tb([&] {
    for (int i = 0; i < 20; ++i) b.record("b" + std::to_string(i));
  });
  ta.join();
  tb.join();
  EXPECT_EQ(a.entries().size(), 40u);
}

TEST(PublishJournalMemory, InMemoryStartsEmptyAndKeepsWhatWasWritten) {
  auto journal = PublishJournal::inMemory(Logger("publish"));
  EXPECT_TRUE(journal->entries().empty());
  journal->record("p");
  EXPECT_EQ(journal->entries().size(), 1u);
  EXPECT_NE(PublishJournal::inMemory(Logger("publish"))->ownerId(), journal->ownerId());
}

}  // namespace
}  // namespace tolvara
