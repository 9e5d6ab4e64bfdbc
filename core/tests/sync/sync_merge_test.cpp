#include "sync/sync_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "sync/sync_hash.h"

namespace tolvara {
namespace {

Timestamp instant(const char* text) {
  return *parseTimestamp(text);
}

const Timestamp kNow = instant("2026-06-01T12:00:00Z");
const Timestamp kEarly = instant("2026-06-01T09:00:00Z");
const Timestamp kLate = instant("2026-06-01T10:00:00Z");

enum class File { none, live, tombstone };
enum class Apply { nothing, store, remove };

// One key of a pass: this device's item, the file's record, the base, and what must follow.
struct KeyCase {
  const char* why;
  std::string key = "post:p1";
  const char* local = nullptr;  // JSON text; nullptr: no item here
  std::optional<Timestamp> localAt = kEarly;
  File file = File::live;
  const char* fileValue = nullptr;
  Timestamp fileAt = kEarly;
  const char* base = nullptr;  // JSON text whose hash is the base; nullptr: no base
  bool joining = false;
  bool hereSeeds = false;
  bool newDevice = false;
  bool appliesDeletions = true;

  Apply apply = Apply::nothing;
  const char* applied = nullptr;
  File written = File::none;  // none: the file's record stays as it is
  const char* writtenValue = nullptr;
  std::optional<Timestamp> writtenAt = std::nullopt;
  const char* newBase = nullptr;
  bool sent = false;
  bool conflict = false;
};

std::string hashOf(const char* text) {
  return syncHash(Json::parse(text));
}

void check(const KeyCase& c, const SyncKeyContext& context) {
  SCOPED_TRACE(c.why);
  std::optional<SyncItem> local;
  if (c.local) local = SyncItem{Json::parse(c.local), c.localAt};
  std::optional<SyncRecord> record;
  if (c.file == File::live) record = SyncRecord::of(Json::parse(c.fileValue), c.fileAt, "d2");
  if (c.file == File::tombstone) record = SyncRecord::tombstone(c.fileAt, "d2");
  std::optional<std::string> base;
  if (c.base) base = hashOf(c.base);

  SyncKeyContext withFlags = context;
  withFlags.now = kNow;
  withFlags.deviceId = "d1";
  withFlags.joining = c.joining;
  withFlags.hereSeeds = c.hereSeeds;
  withFlags.newDevice = c.newDevice;
  withFlags.appliesDeletions = c.appliesDeletions;
  const SyncKeyDecision decision =
      decideSyncKey(c.key, local ? &*local : nullptr, record ? &*record : nullptr, base, withFlags);

  switch (c.apply) {
    case Apply::nothing:
      EXPECT_FALSE(decision.apply.has_value());
      break;
    case Apply::store:
      ASSERT_TRUE(decision.apply.has_value());
      ASSERT_TRUE(decision.apply->has_value());
      EXPECT_EQ(syncHash(**decision.apply), hashOf(c.applied)) << (*decision.apply)->dump();
      break;
    case Apply::remove:
      ASSERT_TRUE(decision.apply.has_value());
      EXPECT_FALSE(decision.apply->has_value());
      break;
  }
  switch (c.written) {
    case File::none:
      EXPECT_FALSE(decision.fileRecord.has_value());
      break;
    case File::live:
      ASSERT_TRUE(decision.fileRecord.has_value());
      ASSERT_FALSE(decision.fileRecord->deleted());
      EXPECT_EQ(decision.fileRecord->hash(), hashOf(c.writtenValue))
          << decision.fileRecord->value()->dump();
      EXPECT_EQ(decision.fileRecord->by(), "d1");
      EXPECT_EQ(decision.fileRecord->at(), c.writtenAt.value_or(kNow));
      break;
    case File::tombstone:
      ASSERT_TRUE(decision.fileRecord.has_value());
      EXPECT_TRUE(decision.fileRecord->deleted());
      EXPECT_EQ(decision.fileRecord->by(), "d1");
      EXPECT_EQ(decision.fileRecord->at(), kNow);
      break;
  }
  if (c.newBase) {
    EXPECT_EQ(decision.newBase, hashOf(c.newBase));
  } else {
    EXPECT_EQ(decision.newBase, std::nullopt);
  }
  EXPECT_EQ(decision.sent, c.sent);
  EXPECT_EQ(decision.conflict, c.conflict);
}

TEST(SyncMergeTest, DecidesEachKeyWithoutLosingEditsOrResurrectingDeletions) {
  const KeyCase cases[] = {
      {.why = "same on both sides", .local = "1", .fileValue = "1", .newBase = "1"},
      {.why = "deleted on both sides", .file = File::tombstone, .base = "1"},
      {.why = "deleted here while the file lost its record: the deletion is written",
       .file = File::none,
       .base = "1",
       .written = File::tombstone,
       .sent = true},
      {.why = "known on neither side", .file = File::none},
      {.why = "only the file changed",
       .local = "1",
       .fileValue = "2",
       .base = "1",
       .apply = Apply::store,
       .applied = "2",
       .newBase = "2"},
      {.why = "an older record of a post unchanged here never takes its status back",
       .local = R"({"status":"published","t":1})",
       .localAt = kLate,
       .fileValue = R"({"status":"scheduled","t":0})",
       .base = R"({"status":"published","t":1})",
       .written = File::live,
       .writtenValue = R"({"status":"published","t":1})",
       .writtenAt = kLate,
       .newBase = R"({"status":"published","t":1})",
       .sent = true},
      {.why = "a newer record of a post unchanged here may lower its status (a retry)",
       .local = R"({"status":"failed","t":1})",
       .fileValue = R"({"status":"scheduled","t":2})",
       .fileAt = kLate,
       .base = R"({"status":"failed","t":1})",
       .apply = Apply::store,
       .applied = R"({"status":"scheduled","t":2})",
       .newBase = R"({"status":"scheduled","t":2})"},
      {.why = "only this device changed",
       .local = "2",
       .localAt = kLate,
       .fileValue = "1",
       .base = "1",
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kLate,
       .newBase = "2",
       .sent = true},
      {.why = "new here, unknown to the file",
       .local = "2",
       .localAt = std::nullopt,
       .file = File::none,
       .written = File::live,
       .writtenValue = "2",
       .newBase = "2",
       .sent = true},
      {.why = "new in the file",
       .file = File::live,
       .fileValue = "2",
       .apply = Apply::store,
       .applied = "2",
       .newBase = "2"},
      {.why = "deleted here, unchanged in the file",
       .fileValue = "1",
       .base = "1",
       .written = File::tombstone,
       .sent = true},
      {.why = "deleted in the file, unchanged here: deleted here too",
       .local = "1",
       .file = File::tombstone,
       .base = "1",
       .apply = Apply::remove},
      {.why = "deleted in the file, edited here: the edit is kept",
       .local = "2",
       .file = File::tombstone,
       .fileAt = kLate,
       .base = "1",
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kEarly,
       .newBase = "2",
       .sent = true,
       .conflict = true},
      {.why = "deleted here, edited in the file: the edit is kept",
       .fileValue = "2",
       .base = "1",
       .apply = Apply::store,
       .applied = "2",
       .newBase = "2",
       .conflict = true},
      {.why = "both edited, the file later",
       .local = "2",
       .fileValue = "3",
       .fileAt = kLate,
       .base = "1",
       .apply = Apply::store,
       .applied = "3",
       .newBase = "3",
       .conflict = true},
      {.why = "both edited, this device later",
       .local = "2",
       .localAt = kLate,
       .fileValue = "3",
       .base = "1",
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kLate,
       .newBase = "2",
       .sent = true,
       .conflict = true},
      {.why = "both edited at the same time: this device keeps its edit",
       .local = "2",
       .fileValue = "3",
       .base = "1",
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kEarly,
       .newBase = "2",
       .sent = true,
       .conflict = true},
      {.why = "both edited, no time here: the file wins",
       .local = "2",
       .localAt = std::nullopt,
       .fileValue = "3",
       .base = "1",
       .apply = Apply::store,
       .applied = "3",
       .newBase = "3",
       .conflict = true},
      {.why = "published here beats a later scheduled edit",
       .local = R"({"status":"published"})",
       .fileValue = R"({"status":"scheduled","t":1})",
       .fileAt = kLate,
       .base = "1",
       .written = File::live,
       .writtenValue = R"({"status":"published"})",
       .writtenAt = kEarly,
       .newBase = R"({"status":"published"})",
       .sent = true,
       .conflict = true},
      {.why = "failed in the file beats a later publishing state here",
       .local = R"({"status":"publishing"})",
       .localAt = kLate,
       .fileValue = R"({"status":"failed"})",
       .base = "1",
       .apply = Apply::store,
       .applied = R"({"status":"failed"})",
       .newBase = R"({"status":"failed"})",
       .conflict = true},
      {.why = "first join, the file seeds",
       .key = "setting:theme",
       .local = "2",
       .localAt = kLate,
       .fileValue = "3",
       .joining = true,
       .apply = Apply::store,
       .applied = "3",
       .newBase = "3",
       .conflict = true},
      {.why = "first join, this device seeds",
       .key = "setting:theme",
       .local = "2",
       .fileValue = "3",
       .fileAt = kLate,
       .joining = true,
       .hereSeeds = true,
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kEarly,
       .newBase = "2",
       .sent = true,
       .conflict = true},
      {.why = "first join, the file seeds, but a published post wins",
       .local = R"({"status":"published"})",
       .fileValue = R"({"status":"scheduled"})",
       .joining = true,
       .written = File::live,
       .writtenValue = R"({"status":"published"})",
       .writtenAt = kEarly,
       .newBase = R"({"status":"published"})",
       .sent = true,
       .conflict = true},
      {.why = "setting reset here under a tombstone stays",
       .key = "setting:theme",
       .local = "1",
       .file = File::tombstone,
       .base = "1",
       .appliesDeletions = false,
       .newBase = "1"},
      {.why = "setting under a tombstone is published again for a new device",
       .key = "setting:theme",
       .local = "1",
       .localAt = std::nullopt,
       .file = File::tombstone,
       .base = "1",
       .newDevice = true,
       .appliesDeletions = false,
       .written = File::live,
       .writtenValue = "1",
       .newBase = "1",
       .sent = true},
      {.why = "joining from the file: a setting under a tombstone stays here",
       .key = "setting:theme",
       .local = "2",
       .file = File::tombstone,
       .joining = true,
       .appliesDeletions = false,
       .newBase = "2"},
      {.why = "setting changed here under a tombstone is published again",
       .key = "setting:theme",
       .local = "2",
       .file = File::tombstone,
       .base = "1",
       .appliesDeletions = false,
       .written = File::live,
       .writtenValue = "2",
       .writtenAt = kEarly,
       .newBase = "2",
       .sent = true,
       .conflict = true},
  };
  for (const KeyCase& c : cases) check(c, SyncKeyContext{});
}

TEST(SyncMergeTest, SecretsGoToTheNewerSignIn) {
  const Json account = {
      {"platformId", "x"}, {"config", {{"app", 1}}}, {"createdAt", "2026-01-01T00:00:00Z"}};
  const Json sooner = R"({"token":"a","expires_at":"2026-07-01T00:00:00Z"})"_json;
  const Json later = R"({"token":"b","expires_at":"2026-08-01T00:00:00Z"})"_json;
  SyncKeyContext context;
  context.localAccount = &account;
  context.fileAccount = &account;
  check({.why = "same registration: the later expiry in the file wins over a later edit here",
         .key = "secrets:a1",
         .local = sooner.dump().c_str(),
         .localAt = kLate,
         .fileValue = later.dump().c_str(),
         .base = "1",
         .apply = Apply::store,
         .applied = later.dump().c_str(),
         .newBase = later.dump().c_str(),
         .conflict = true},
        context);
  check({.why = "same registration: the later expiry here stays",
         .key = "secrets:a1",
         .local = later.dump().c_str(),
         .fileValue = sooner.dump().c_str(),
         .fileAt = kLate,
         .base = "1",
         .written = File::live,
         .writtenValue = later.dump().c_str(),
         .writtenAt = kEarly,
         .newBase = later.dump().c_str(),
         .sent = true,
         .conflict = true},
        context);
  check({.why = "no account values: expiry decides",
         .key = "secrets:a1",
         .local = sooner.dump().c_str(),
         .localAt = kLate,
         .fileValue = later.dump().c_str(),
         .base = "1",
         .apply = Apply::store,
         .applied = later.dump().c_str(),
         .newBase = later.dump().c_str(),
         .conflict = true},
        SyncKeyContext{});
}

TEST(SyncMergeTest, AnAccountKeepsTheNewestEditAndTheNewestSignIn) {
  const char* base = R"({"id":"a1","platformId":"x","displayName":"Old","enabled":true,)"
                     R"("config":{"token":"t1"},"createdAt":"2026-01-01T00:00:00Z"})";
  // Renamed and disabled here, reconnected on the other device.
  const char* here = R"({"id":"a1","platformId":"x","displayName":"New","enabled":false,)"
                     R"("config":{"token":"t1"},"createdAt":"2026-01-01T00:00:00Z"})";
  const char* there = R"({"id":"a1","platformId":"x","displayName":"Old","enabled":true,)"
                      R"("config":{"token":"t2"},"createdAt":"2026-03-01T00:00:00Z"})";
  const char* merged = R"({"id":"a1","platformId":"x","displayName":"New","enabled":false,)"
                       R"("config":{"token":"t2"},"createdAt":"2026-03-01T00:00:00Z"})";
  check({.why = "edit here is newer",
         .key = "account:a1",
         .local = here,
         .localAt = kLate,
         .fileValue = there,
         .base = base,
         .apply = Apply::store,
         .applied = merged,
         .written = File::live,
         .writtenValue = merged,
         .newBase = merged,
         .sent = true,
         .conflict = true},
        SyncKeyContext{});

  // The same two edits with the sides swapped end in the same account.
  check({.why = "edit in the file is newer, sign-in newer here",
         .key = "account:a1",
         .local = there,
         .fileValue = here,
         .fileAt = kLate,
         .base = base,
         .apply = Apply::store,
         .applied = merged,
         .written = File::live,
         .writtenValue = merged,
         .newBase = merged,
         .sent = true,
         .conflict = true},
        SyncKeyContext{});

  // Neither sign-in newer: the plain rule, the newer edit whole.
  check({.why = "same sign-in",
         .key = "account:a1",
         .local = here,
         .fileValue = base,
         .fileAt = kLate,
         .base = R"({"other":1})",
         .apply = Apply::store,
         .applied = base,
         .newBase = base,
         .conflict = true},
        SyncKeyContext{});
}

TEST(SyncMergeTest, JoinMergeOfTheSourceDecidesWhileJoining) {
  SyncKeyContext context;
  bool askedHereWins = false;
  context.joinMerge = [&](const Json& here, const Json& there, bool hereWins) {
    askedHereWins = hereWins;
    return std::optional<Json>(Json::array({here, there}));
  };
  check({.why = "merged value goes both ways",
         .key = "mediaHosts:all",
         .local = "2",
         .fileValue = "3",
         .joining = true,
         .hereSeeds = true,
         .apply = Apply::store,
         .applied = "[2,3]",
         .written = File::live,
         .writtenValue = "[2,3]",
         .newBase = "[2,3]",
         .sent = true,
         .conflict = true},
        context);
  EXPECT_TRUE(askedHereWins);
  check({.why = "joined: no join merge",
         .key = "mediaHosts:all",
         .local = "2",
         .fileValue = "3",
         .fileAt = kLate,
         .base = "1",
         .apply = Apply::store,
         .applied = "3",
         .newBase = "3",
         .conflict = true},
        context);
}

TEST(SyncMergeTest, RanksPostStatuses) {
  const struct {
    const char* post;
    int rank;
  } cases[] = {
      {R"({"status":"published"})", 3},
      {R"({"status":"partial"})", 2},
      {R"({"status":"failed"})", 2},
      {R"({"status":"cancelled"})", 2},
      {R"({"status":"publishing"})", 1},
      {R"({"status":"scheduled"})", 0},
      {R"({"status":"Published"})", 0},
      {R"({"status":3})", 0},
      {R"({})", 0},
      {R"("published")", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(syncPostStatusRank(Json::parse(c.post)), c.rank) << c.post;
}

TEST(SyncMergeTest, PrunesExpiredEntriesAndClaimsScheduledPosts) {
  const Timestamp now = instant("2026-06-01T12:00:00Z");
  const Timestamp old = now - kSyncTombstoneLifetime - std::chrono::microseconds(1);
  const Timestamp edge = now - kSyncTombstoneLifetime;
  SyncDocument document;
  auto put = [&](const char* key, SyncRecord record) {
    document.records.insert_or_assign(key, record);
  };
  put("post:oldTombstone", SyncRecord::tombstone(old, "d2"));
  put("post:edgeTombstone", SyncRecord::tombstone(edge, "d2"));
  put("alias:old", SyncRecord::of(Json{{"into", "a1"}}, old, "d2"));
  put("account:old", SyncRecord::of(Json::object(), old, "d2"));
  put("post:scheduled", SyncRecord::of(Json{{"status", "scheduled"}}, old, "d2"));
  put("post:claimed", SyncRecord::of(Json{{"status", "scheduled"}}, now, "d2"));
  put("post:published", SyncRecord::of(Json{{"status", "published"}}, now, "d2"));
  document.leases["a1"] = SyncLease{"d2", now};                            // ended
  document.leases["a2"] = SyncLease{"d2", now + std::chrono::minutes(2)};  // live, other
  document.leases["a3"] = SyncLease{"d1", now + std::chrono::minutes(2)};  // mine, held
  document.leases["a4"] = SyncLease{"d1", now + std::chrono::minutes(2)};  // mine, not held
  document.claims["claimed"] = SyncClaim{"d3", old, false};
  document.claims["published"] = SyncClaim{"d2", old, false};
  document.claims["gone"] = SyncClaim{"d2", old, false};

  pruneSyncDocument(document, now, "d1", {"a3"});
  addDefaultSyncClaims(document, now);

  std::vector<std::string> keys;
  for (const auto& [key, record] : document.records) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"account:old", "post:claimed", "post:edgeTombstone",
                                            "post:published", "post:scheduled"}));
  std::vector<std::string> leases;
  for (const auto& [id, lease] : document.leases) leases.push_back(id);
  EXPECT_EQ(leases, (std::vector<std::string>{"a2", "a3"}));
  ASSERT_EQ(document.claims.size(), 2u);
  EXPECT_EQ(document.claims.at("claimed"), (SyncClaim{"d3", old, false}));
  EXPECT_EQ(document.claims.at("scheduled"), (SyncClaim{"d2", now, false}));
}

}  // namespace
}  // namespace tolvara
