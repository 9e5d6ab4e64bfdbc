#include "sync/account_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {
namespace merge_test {

using namespace std::chrono_literals;

const Timestamp kNow = *parseTimestamp("2026-06-01T12:00:00Z");
const Timestamp kEarlier = kNow - 1h;

constexpr const char* kMadeA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kMadeB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// A Mastodon account; without `remote` it has no natural key.
Json account(const std::string& id, const char* remote = "109", const char* created = nullptr) {
  Json config{{"domain", "example.social"}};
  if (remote) config["remoteAccountId"] = remote;
  Json value{{"id", id}, {"platformId", "mastodon"}, {"handle", "ann"}, {"config", config}};
  if (created) value["createdAt"] = created;
  return value;
}

Json handoff(const std::string& id) {
  return Json{{"id", id},
              {"platformId", "vero"},
              {"tier", "handoff"},
              {"displayName", "Ann"},
              {"config", {{"site", "https://vero.co"}}}};
}

TEST(SyncTwinsTest, PairsDuplicatesAndChoosesTheSurvivor) {
  const std::string handoffHere = std::string("vero:handoff:") + kMadeA;
  const std::string handoffFile = std::string("vero:handoff:") + kMadeB;
  const struct {
    const char* why;
    std::map<std::string, Json> accounts;
    SyncAccountLinks links;
    bool joining;
    std::set<std::string> inFile;
    std::set<std::string> fresh;  // new besides those not in the file
    std::set<std::string> local;
    SyncAccountLinks twins;
  } cases[] = {
      {"network id survives a device-made one",
       {{kMadeA, account(kMadeA)}, {"109", account("109")}},
       {},
       false,
       {kMadeA, "109"},
       {},
       {},
       {{kMadeA, "109"}}},
      {"two device-made ids: the smaller survives",
       {{kMadeA, account(kMadeA)}, {kMadeB, account(kMadeB)}},
       {},
       false,
       {},
       {},
       {},
       {{kMadeB, kMadeA}}},
      {"the one the file held before survives",
       {{kMadeA, account(kMadeA)}, {kMadeB, account(kMadeB)}},
       {},
       false,
       {kMadeB},
       {},
       {},
       {{kMadeA, kMadeB}}},
      {"a recorded link decides against every other rule",
       {{kMadeA, account(kMadeA)}, {"109", account("109")}},
       {{"109", "x"}, {"x", kMadeA}},
       false,
       {kMadeA, "109"},
       {},
       {},
       {{"109", kMadeA}}},
      {"no natural key and neither new: left alone",
       {{kMadeA, account(kMadeA, nullptr)}, {kMadeB, account(kMadeB, nullptr)}},
       {},
       false,
       {kMadeA, kMadeB},
       {},
       {},
       {}},
      {"no natural key but one is new",
       {{kMadeA, account(kMadeA, nullptr)}, {kMadeB, account(kMadeB, nullptr)}},
       {},
       false,
       {kMadeA, kMadeB},
       {kMadeB},
       {},
       {{kMadeB, kMadeA}}},
      {"another remote account is not a twin",
       {{kMadeA, account(kMadeA, "110")}, {"109", account("109")}},
       {},
       false,
       {},
       {},
       {},
       {}},
      {"hand-off: this device's is retired into the file's while joining",
       {{handoffHere, handoff(handoffHere)}, {handoffFile, handoff(handoffFile)}},
       {},
       true,
       {handoffFile},
       {},
       {handoffHere},
       {{handoffHere, handoffFile}}},
      {"hand-off: nothing merges outside a join",
       {{handoffHere, handoff(handoffHere)}, {handoffFile, handoff(handoffFile)}},
       {},
       false,
       {handoffFile},
       {},
       {handoffHere},
       {}},
      {"hand-off: both local, nothing merges",
       {{handoffHere, handoff(handoffHere)}, {handoffFile, handoff(handoffFile)}},
       {},
       true,
       {handoffFile},
       {},
       {handoffHere, handoffFile},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto inFile = [&](const std::string& id) { return c.inFile.contains(id); };
    auto isNew = [&](const std::string& id) { return !inFile(id) || c.fresh.contains(id); };
    EXPECT_EQ(pairSyncTwins(c.accounts, c.links, c.joining, isNew, inFile, c.local), c.twins);
  }
}

class SyncDuplicateMergeTest : public ::testing::Test {
 protected:
  void live(std::map<std::string, SyncRecord>& records, const std::string& key, Json value,
            Timestamp at = kEarlier) {
    records.insert_or_assign(key, SyncRecord::of(std::move(value), at, "d2"));
  }
  SyncDuplicateMerge merge() {
    SyncDuplicateMergeInput input;
    input.now = kNow;
    input.deviceId = "d1";
    input.pulled = &pulled;
    input.localAccountIds = local;
    input.rememberedLinks = remembered;
    // Posts name their account under "accountId".
    input.remapAccountIds = [](const std::string& key, const Json& value,
                               const SyncAccountLinks& resolved) -> std::optional<Json> {
      if (syncKeyPrefix(key) != "post") return std::nullopt;
      auto to = resolved.find(value.value("accountId", ""));
      if (to == resolved.end()) return std::nullopt;
      Json changed = value;
      changed["accountId"] = to->second;
      return changed;
    };
    return mergeSyncDuplicates(document, input, sent);
  }

  SyncDocument document;
  std::map<std::string, SyncRecord> pulled;
  std::set<std::string> local;
  SyncAccountLinks remembered;
  std::set<std::string> sent;
};

TEST_F(SyncDuplicateMergeTest, RetiresTheDeviceMadeIdKeepingTheNewerSecretsAndRewritingPosts) {
  const std::string retired = kMadeA;
  live(pulled, "account:" + retired, account(retired, "109", "2026-05-02T00:00:00Z"));
  live(pulled, "account:109", account("109", "109", "2026-05-01T00:00:00Z"));
  live(pulled, "secrets:" + retired, Json{{"access_token", "new"}});
  live(pulled, "post:p1", Json{{"id", "p1"}, {"accountId", retired}}, kEarlier - 1h);
  document.records = pulled;

  const SyncDuplicateMerge result = merge();

  EXPECT_EQ(result.merges, (SyncAccountLinks{{retired, "109"}}));
  EXPECT_TRUE(result.localLinks.empty());
  // The retired side's connection is newer: it survives under the network id, with its keys.
  const SyncRecord& survivor = document.records.at("account:109");
  EXPECT_EQ(survivor.value()->at("id"), "109");
  EXPECT_EQ(survivor.value()->at("createdAt"), "2026-05-02T00:00:00Z");
  EXPECT_EQ(*document.records.at("secrets:109").value(), (Json{{"access_token", "new"}}));
  const SyncRecord& tombstone = document.records.at("account:" + retired);
  EXPECT_TRUE(tombstone.deleted());
  EXPECT_EQ(tombstone.mergedInto(), "109");
  EXPECT_EQ(*document.records.at("alias:" + retired).value(), (Json{{"into", "109"}}));
  EXPECT_TRUE(document.records.at("secrets:" + retired).deleted());
  EXPECT_FALSE(document.records.at("secrets:" + retired).mergedInto());
  // The post follows the survivor and keeps its own time.
  const SyncRecord& post = document.records.at("post:p1");
  EXPECT_EQ(post.value()->at("accountId"), "109");
  EXPECT_EQ(post.at(), kEarlier - 1h);

  EXPECT_EQ(sent, (std::set<std::string>{"account:109", "secrets:109", "account:" + retired,
                                         "alias:" + retired, "secrets:" + retired, "post:p1"}));
  EXPECT_EQ(result.writes.at("account:" + retired), std::nullopt);
  EXPECT_EQ(result.writes.at("secrets:" + retired), std::nullopt);
  EXPECT_EQ(result.writes.at("secrets:109"), (Json{{"access_token", "new"}}));
  EXPECT_EQ(result.recordedLinks.at(retired), std::make_pair(kNow, std::string("109")));
}

// Both connections hold keys: the survivor gets the keys of the newer sign-in, whichever side
// holds it, and never the older ones.
TEST_F(SyncDuplicateMergeTest, BothSidesHoldKeysAndTheNewerSignInsKeysSurvive) {
  const std::string retired = kMadeA;
  const struct {
    const char* why;
    const char* retiredCreated;
    const char* survivorCreated;
    const char* kept;
  } cases[] = {
      {"the retired id connected later", "2026-05-02T00:00:00Z", "2026-05-01T00:00:00Z", "retired"},
      {"the surviving id connected later", "2026-05-01T00:00:00Z", "2026-05-02T00:00:00Z",
       "survivor"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    pulled.clear();
    sent.clear();
    live(pulled, "account:" + retired, account(retired, "109", c.retiredCreated));
    live(pulled, "account:109", account("109", "109", c.survivorCreated));
    live(pulled, "secrets:" + retired, Json{{"access_token", "retired"}});
    live(pulled, "secrets:109", Json{{"access_token", "survivor"}});
    document.records = pulled;

    const SyncDuplicateMerge result = merge();

    ASSERT_EQ(result.merges, (SyncAccountLinks{{retired, "109"}}));
    EXPECT_EQ(*document.records.at("secrets:109").value(), (Json{{"access_token", c.kept}}));
    EXPECT_EQ(document.records.at("account:109").value()->at("createdAt"),
              std::string(c.kept) == "retired" ? c.retiredCreated : c.survivorCreated);
  }
}

TEST_F(SyncDuplicateMergeTest, AnAccountOnlyThisDeviceKnewNeverReachesTheFile) {
  const std::string retired = kMadeA;
  live(pulled, "account:109", account("109"));
  document.records = pulled;
  live(document.records, "account:" + retired, account(retired));
  live(document.records, "secrets:" + retired, Json{{"access_token", "mine"}});
  sent = {"account:" + retired, "secrets:" + retired};

  const SyncDuplicateMerge result = merge();

  EXPECT_EQ(result.localLinks, (SyncAccountLinks{{retired, "109"}}));
  EXPECT_FALSE(document.records.contains("account:" + retired));
  EXPECT_FALSE(document.records.contains("secrets:" + retired));
  EXPECT_FALSE(document.records.contains("alias:" + retired));
  // The survivor had no keys: the retired account's keys are not lost.
  EXPECT_EQ(*document.records.at("secrets:109").value(), (Json{{"access_token", "mine"}}));
  EXPECT_EQ(sent, (std::set<std::string>{"secrets:109"}));
  EXPECT_EQ(result.writes.at("account:" + retired), std::nullopt);
}

TEST_F(SyncDuplicateMergeTest, LateArrivalsFollowAliasesAndChainsButNotLoops) {
  live(pulled, "account:c", account("c"));
  live(pulled, "alias:b", Json{{"into", "c"}});
  live(pulled, "post:p1", Json{{"accountId", "a"}});
  live(pulled, "post:p2", Json{{"accountId", "x"}});
  live(pulled, "post:p3", Json{{"accountId", "c"}});
  document.records = pulled;
  remembered = {{"a", "b"}, {"x", "y"}, {"y", "x"}};

  const SyncDuplicateMerge result = merge();

  EXPECT_EQ(document.records.at("post:p1").value()->at("accountId"), "c");
  EXPECT_EQ(document.records.at("post:p2").value()->at("accountId"), "x");
  EXPECT_EQ(sent, (std::set<std::string>{"post:p1"}));
  EXPECT_TRUE(result.merges.empty());
  EXPECT_EQ(result.recordedLinks.at("b"), std::make_pair(kEarlier, std::string("c")));
}

TEST(SyncConflictCopyAccountTest, KeepsTheNewerSignInAndTheLaterEdits) {
  auto withName = [](const char* created, const char* name) {
    Json value = account("109", "109", created);
    value["displayName"] = name;
    value["enabled"] = true;
    return value;
  };
  SyncDocument before;
  before.records.insert_or_assign(
      "account:109", SyncRecord::of(withName("2026-05-01T00:00:00Z", "Ann (renamed)"), kNow, "d1"));
  SyncDocument theirs;
  theirs.records.insert_or_assign(
      "account:109", SyncRecord::of(withName("2026-05-03T00:00:00Z", "Ann"), kEarlier, "d2"));

  EXPECT_EQ(preferSyncCopy("account:109", before, theirs), true);
  EXPECT_EQ(preferSyncCopy("secrets:109", before, theirs), true);
  EXPECT_EQ(preferSyncCopy("account:109", theirs, before), false);
  EXPECT_EQ(preferSyncCopy("post:109", before, theirs), std::nullopt);
  EXPECT_EQ(preferSyncCopy("account:other", before, theirs), std::nullopt);

  SyncDocument document = before.copy();
  document.absorb(theirs);
  mergeSyncAccountEdits(document, before, theirs);
  const SyncRecord& merged = document.records.at("account:109");
  EXPECT_EQ(merged.value()->at("createdAt"), "2026-05-03T00:00:00Z");
  EXPECT_EQ(merged.value()->at("displayName"), "Ann (renamed)");
  EXPECT_EQ(merged.at(), kNow);
  EXPECT_EQ(merged.by(), "d2");
}

}  // namespace merge_test
}  // namespace
}  // namespace tolvara
