#include "sync/sync_state_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "sync/sync_source.h"

namespace tolvara {
namespace {
namespace state_test {

Timestamp instant(const char* text) {
  return *parseTimestamp(text);
}

SyncState with(void (*fill)(SyncState&)) {
  SyncState state;
  fill(state);
  return state;
}

TEST(SyncStateTest, WritesMembersInOrderAndReadsThemBack) {
  SyncState state;
  state.base = {{"account:a1", "h1"}, {"post:p1", "h2"}};
  state.joined = true;
  state.lastSyncAt = instant("2026-06-01T12:00:00Z");
  state.claims = {{"p1", "d2"}};
  state.seen = {{"d2", instant("2026-06-01T11:50:00Z")}};
  state.aliases = {{"a9", SyncAlias{"a1", instant("2026-05-01T00:00:00Z")}}};
  state.claimsShown = {
      {"p1", SyncClaimShown{instant("2026-06-01T11:40:00Z"), instant("2026-06-01T11:41:00Z")}}};

  const Json json = state.toJson();
  std::vector<std::string> members;
  for (const auto& [key, value] : json.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"base", "joined", "lastSyncAt", "claims", "seen",
                                               "aliases", "claimsShown"}));
  EXPECT_EQ(json["lastSyncAt"], "2026-06-01T12:00:00.000Z");
  EXPECT_EQ(json["aliases"]["account:a9"]["into"], "a1");
  EXPECT_EQ(SyncState::fromJson(json), state);
}

// The notes of an unfinished pass sit after the members every version reads, and only while
// there are any.
TEST(SyncStateTest, NotesOfAnUnfinishedPassFollowTheOtherMembers) {
  SyncState state;
  state.joined = true;
  EXPECT_FALSE(state.toJson().contains("receiving"));
  EXPECT_FALSE(state.toJson().contains("sending"));
  EXPECT_FALSE(state.toJson().contains("sentDeleted"));
  state.receiving = {{"post:p1", "h1"}, {"post:p4", "h4"}};
  state.arriving = {"post:p4"};
  state.sending = {{"post:p2", "h2"}, {"setting:theme", "h3"}};
  state.sendingAt = instant("2026-06-01T12:00:00.000001Z");
  state.sentDeleted = {{"post:p5", "h5"}};
  state.retiring = {{"account:a9", "h9"}};
  state.mergedOver = {{"account:a1", "h6"}};
  state.mergedOverNothing = {"secrets:a1"};
  const Json json = state.toJson();
  EXPECT_EQ(json.dump(), R"({"base":{},"joined":true,"receiving":{"post:p1":"h1","post:p4":"h4"},)"
                         R"("arriving":["post:p4"],)"
                         R"("sending":{"post:p2":"h2","setting:theme":"h3"},)"
                         R"("sendingAt":"2026-06-01T12:00:00.000001Z",)"
                         R"("sentDeleted":{"post:p5":"h5"},"retiring":{"account:a9":"h9"},)"
                         R"("mergedOver":{"account:a1":"h6"},"mergedOverNothing":["secrets:a1"]})");
  EXPECT_EQ(SyncState::fromJson(json), state);
  Json older = json;
  for (const char* member : {"sentDeleted", "retiring", "mergedOver", "mergedOverNothing"}) {
    older.erase(member);
  }
  SyncState before = state;
  before.sentDeleted.clear();
  before.retiring.clear();
  before.mergedOver.clear();
  before.mergedOverNothing.clear();
  EXPECT_EQ(SyncState::fromJson(older), before) << "a state file from before them";
  Json odd = json;
  odd["sending"]["post:p3"] = 7;
  EXPECT_EQ(SyncState::fromJson(odd).sending, state.sending) << "a value that is not text";
  odd["arriving"] = Json{"post:p9", 3, "post:p4"};
  EXPECT_EQ(SyncState::fromJson(odd).arriving, state.arriving)
      << "only keys that are being received, as text";
}

TEST(SyncStateTest, SeedPreferenceIsWrittenOnlyBeforeTheFirstJoin) {
  SyncState state;
  state.seed = SyncSeed::file;
  EXPECT_EQ(state.toJson().dump(), R"({"base":{},"joined":false,"preferFile":true})");
  EXPECT_EQ(SyncState::fromJson(state.toJson()).seed, SyncSeed::file);
  state.seed = SyncSeed::thisDevice;
  EXPECT_EQ(state.toJson().dump(), R"({"base":{},"joined":false,"preferLocal":true})");
  state.joined = true;
  EXPECT_EQ(state.toJson().dump(), R"({"base":{},"joined":true})");
}

TEST(SyncStateTest, ReadsTolerantly) {
  const struct {
    const char* json;
    SyncState expected;
  } cases[] = {
      {"null", {}},
      {"[1]", {}},
      {R"({"joined":"true","preferLocal":1,"preferFile":"yes"})", {}},
      {R"({"base":{"post:p1":"h","post:p2":3},"claims":{"p1":true,"p2":"d1"}})",
       with([](SyncState& s) {
         s.base = {{"post:p1", "h"}};
         s.claims = {{"p2", "d1"}};
       })},
      {R"({"lastSyncAt":"yesterday","seen":{"d1":"2026-06-01T12:00:00Z","d2":"soon","d3":4}})",
       with([](SyncState& s) {
         s.seen = {{"d1", instant("2026-06-01T12:00:00Z")}};
       })},
      {R"({"seen":{"d1":"2026-06-01T12:00:00Z"},"meeting":["d1","d2",3]})", with([](SyncState& s) {
         s.seen = {{"d1", instant("2026-06-01T12:00:00Z")}};
         s.meeting = {"d1"};
       })},
      {R"({"preferLocal":true,"preferFile":true})",
       with([](SyncState& s) { s.seed = SyncSeed::thisDevice; })},
      {R"({"aliases":{"account:a2":{"into":"a1","at":"2026-06-01T12:00:00Z"},
           "account:a3":{"into":7,"at":"2026-06-01T12:00:00Z"},
           "account:a4":{"into":"a1","at":"later"},"account:a5":"a1"}})",
       with([](SyncState& s) {
         s.aliases = {{"a2", SyncAlias{"a1", instant("2026-06-01T12:00:00Z")}}};
       })},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(SyncState::fromJson(Json::parse(entry.json)), entry.expected) << entry.json;
  }
  EXPECT_EQ(SyncState::fromJson(std::nullopt), SyncState{});
}

TEST(MemorySyncStateStoreTest, StartsEmptyAndKeepsTheLastWrite) {
  MemorySyncStateStore store;
  EXPECT_FALSE(store.read());
  store.write(Json{{"joined", true}});
  store.write(Json{{"joined", false}});
  EXPECT_EQ(store.read(), (Json{{"joined", false}}));
}

// The state of a pass that is storing p1, p2 and p3, as the file store keeps it.
class FileSyncStateStoreTest : public ::testing::Test {
 protected:
  static SyncState receiving() {
    SyncState state;
    state.base = {{"post:p0", "h0"}};
    state.receiving = {{"post:p1", "h1"}, {"post:p2", "h2"}, {"post:p3", "h3"}};
    return state;
  }
  std::set<std::string> landedAsRead() { return SyncState::fromJson(store.read()).landed; }

  testing::TempFolder folder;
  FileSyncStateStore store{folder / "sync-state.json"};
};

TEST_F(FileSyncStateStoreTest, LandedKeysAreAddedBesideTheStateAndReadWithIt) {
  store.write(receiving().toJson());
  store.noteLanded("post:p1", "h1");
  store.noteLanded("post:p2", "h2");
  EXPECT_EQ(landedAsRead(), (std::set<std::string>{"post:p1", "post:p2"}));
  EXPECT_FALSE(Json::parse(folder.read("sync-state.json")).contains("landed"))
      << "the state was written whole for a landed key";

  // The next whole write holds what was added, and the record beside it goes.
  SyncState next = SyncState::fromJson(store.read());
  store.write(next.toJson());
  EXPECT_FALSE(std::filesystem::exists(store.landedPath()));
  EXPECT_EQ(landedAsRead(), (std::set<std::string>{"post:p1", "post:p2"}));
}

TEST_F(FileSyncStateStoreTest, ANoteSpeaksOnlyForTheReceivingHashItWasMadeFor) {
  store.write(receiving().toJson());
  store.noteLanded("post:p1", "h1");
  store.noteLanded("post:p2", "an older value");
  store.noteLanded("post:p9", "h9");  // received by no state
  // A death while a line was added leaves it cut short.
  std::ofstream(store.landedPath(), std::ios::app) << R"({"landed":"post:p3","ha)";
  EXPECT_EQ(landedAsRead(), (std::set<std::string>{"post:p1"}));

  // A note left by a death between a whole write and letting the record go: a later state that
  // receives the key anew with another hash does not take it for landed.
  SyncState later = receiving();
  later.receiving["post:p1"] = "h1 again";
  const std::string kept = folder.read("sync-state.json.landed");
  store.write(later.toJson());
  folder.write("sync-state.json.landed", kept);
  EXPECT_TRUE(landedAsRead().empty());
}

TEST_F(FileSyncStateStoreTest, TheKeyedStoreNotesTheHashAsItsStateKeepsIt) {
  const SyncStateKey key = SyncStateKey::generate();
  auto owned = std::make_unique<FileSyncStateStore>(folder / "keyed.json");
  FileSyncStateStore* inner = owned.get();
  KeyedSyncStateStore keyed(std::move(owned), key);
  SyncState state;
  state.receiving = {{"secrets:a1", "plain"}, {"post:p1", "h1"}};
  keyed.write(state.toJson());
  keyed.noteLanded("secrets:a1", "plain");
  keyed.noteLanded("post:p1", "h1");
  EXPECT_EQ(SyncState::fromJson(keyed.read()).landed,
            (std::set<std::string>{"post:p1", "secrets:a1"}));
  std::ifstream record(inner->landedPath());
  const std::string lines((std::istreambuf_iterator<char>(record)), {});
  EXPECT_EQ(lines.find("plain"), std::string::npos) << "a secret's plain hash reached a file";
}

// The dry run's store holds every item a large join receives: each note adds its key there,
// where reading and writing the whole state for it cost the square of the items.
TEST(MemorySyncStateStoreTest, NotesALandedKeyInTheStateItHolds) {
  struct Counted : MemorySyncStateStore {
    using MemorySyncStateStore::MemorySyncStateStore;
    std::optional<Json> read() override {
      ++wholeReads;
      return MemorySyncStateStore::read();
    }
    void write(const Json& state) override {
      ++wholeWrites;
      MemorySyncStateStore::write(state);
    }
    int wholeReads = 0;
    int wholeWrites = 0;
  };
  SyncState state;
  state.receiving = {{"post:p1", "h1"}, {"post:p2", "h2"}};
  Counted store(state.toJson());
  store.noteLanded("post:p1", "h1");
  store.noteLanded("post:p2", "h2");
  EXPECT_EQ(store.wholeReads, 0) << "the whole state was read for a note";
  EXPECT_EQ(store.wholeWrites, 0) << "the whole state was written for a note";
  const SyncState noted = SyncState::fromJson(store.read());
  EXPECT_EQ(noted.landed, (std::set<std::string>{"post:p1", "post:p2"}));
  EXPECT_EQ(noted.receiving, state.receiving);

  // A store that holds no state yet has nothing a note could belong to.
  Counted empty;
  empty.noteLanded("post:p1", "h1");
  EXPECT_EQ(empty.read(), std::nullopt);
}

TEST(CallbackSyncSourceTest, ForwardsEveryCallAndDefaultsToNoMerge) {
  std::vector<std::string> calls;
  CallbackSyncSource source(
      "setting", false,
      [] {
        return std::map<std::string, SyncItem>{{"theme", SyncItem{Json("dark"), {}}}};
      },
      [&](const std::string& id, const std::optional<Json>& value) {
        calls.push_back(id + "=" + (value ? value->dump() : "deleted"));
      },
      [](const std::string& id) { return id == "theme"; });
  EXPECT_EQ(source.prefix(), "setting");
  EXPECT_FALSE(source.appliesDeletions());
  EXPECT_TRUE(source.handles("theme"));
  EXPECT_FALSE(source.handles("token"));
  EXPECT_EQ(source.snapshot().at("theme").value, "dark");
  source.apply("theme", Json("light"));
  source.apply("theme", std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{R"(theme="light")", "theme=deleted"}));
  EXPECT_FALSE(source.joinMerge("theme", "a", "b", true));
  EXPECT_FALSE(source.remapAccountIds("theme", "a", {{"x", "y"}}));

  CallbackSyncSource merging(
      "mediaHosts", true, [] { return std::map<std::string, SyncItem>{}; },
      [](const std::string&, const std::optional<Json>&) {},
      [](const std::string&) { return true; },
      [](const std::string& id, const Json& here, const Json& there, bool hereWins) {
        return std::optional<Json>(Json{id, hereWins ? here : there});
      });
  EXPECT_EQ(merging.joinMerge("m", "here", "there", false), (Json{"m", "there"}));
}

}  // namespace state_test
}  // namespace
}  // namespace tolvara
