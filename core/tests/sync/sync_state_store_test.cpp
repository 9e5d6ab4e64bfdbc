#include "sync/sync_state_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {R"({"seen":{"d1":"2026-06-01T12:00:00Z"},"meeting":["d1","d2",3]})",
       with([](SyncState& s) {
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
