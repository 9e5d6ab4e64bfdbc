#include "sync/sync_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_cipher.h"
#include "backup/backup_exception.h"
#include "support/fast_backup_key.h"
#include "sync/sync_file.h"
#include "sync/sync_hash.h"
#include "util/digest.h"

namespace tolvara {
namespace {

Timestamp at(const char* text) {
  return *parseTimestamp(text);
}

using testing::fastBackupKey;

Json fileWith(Json records) {
  return Json{{"app", "TOLVARA"}, {"kind", "sync"}, {"syncVersion", 1}, {"records", records}};
}

TEST(SyncHashTest, CanonicalJsonSortsKeysAndDropsWhitespace) {
  const struct {
    const char* json;
    const char* canonical;
  } cases[] = {
      {R"({"b":1,"a":[true,"x"]})", R"({"a":[true,"x"],"b":1})"},
      {R"({ "z" : { "y" : null, "x" : 1.5 } , "a" : [ {"d":1,"c":2} ] })",
       R"({"a":[{"c":2,"d":1}],"z":{"x":1.5,"y":null}})"},
      // U+1F600 sorts before U+FF5E by UTF-16 units (0xD83D < 0xFF5E), after it by UTF-8 bytes.
      {"{\"\xEF\xBD\x9E\":2,\"\xF0\x9F\x98\x80\":1}",
       "{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\x9E\":2}"},
      {R"("quote \" back \\ tab \t nul \u0000 é")", R"("quote \" back \\ tab \t nul \u0000 é")"},
      {"[1,-2,1.0,100000000000]", "[1,-2,1.0,100000000000]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalSyncJson(Json::parse(c.json)), c.canonical) << c.json;
  }
  EXPECT_EQ(syncHash(Json::parse(R"({"b":1,"a":[true,"x"]})")),
            syncHash(Json::parse(R"({"a":[true,"x"],"b":1})")));
  EXPECT_EQ(syncHash(Json()), sha256Hex("null"));
  EXPECT_NE(syncHash(Json::parse("[1,2]")), syncHash(Json::parse("[2,1]")));
}

TEST(SyncDocumentTest, WritesTheFileMembersAndEntriesInTheirOrder) {
  SyncDocument document;
  document.devices["d1"] =
      SyncDeviceInfo{"Desk (macOS)", "macos", "1.2.0", at("2026-03-01T09:00:00.000123Z")};
  document.records.insert_or_assign(
      "post:p1", SyncRecord::of(Json{{"id", "p1"}}, at("2026-03-01T09:30:00Z"), "d1"));
  document.records.insert_or_assign(
      "account:a1", SyncRecord::tombstone(at("2026-03-02T10:00:00Z"), "d2", std::string("a2")));
  document.records.insert_or_assign("account:a3",
                                    SyncRecord::tombstone(at("2026-03-02T10:00:00Z"), "d2"));
  document.leases["renew:a1"] = SyncLease{"d1", at("2026-03-01T09:02:00Z")};
  document.claims["p1"] = SyncClaim{"d1", at("2026-03-01T09:00:00Z"), true};
  document.claims["p2"] = SyncClaim{"d2", at("2026-03-01T09:00:00Z"), false};

  EXPECT_EQ(document.toJson("d1", at("2026-03-03T00:00:00Z")).dump(),
            R"({"app":"TOLVARA","kind":"sync","syncVersion":1,"writtenBy":"d1",)"
            R"("writtenAt":"2026-03-03T00:00:00.000Z",)"
            R"j("devices":{"d1":{"label":"Desk (macOS)","platform":"macos","appVersion":"1.2.0",)j"
            R"("seenAt":"2026-03-01T09:00:00.000123Z"}},)"
            R"("records":{"account:a1":{"deleted":true,"at":"2026-03-02T10:00:00.000Z","by":"d2",)"
            R"("mergedInto":"a2"},"account:a3":{"deleted":true,"at":"2026-03-02T10:00:00.000Z",)"
            R"("by":"d2"},"post:p1":{"v":{"id":"p1"},"at":"2026-03-01T09:30:00.000Z","by":"d1"}},)"
            R"("leases":{"renew:a1":{"by":"d1","until":"2026-03-01T09:02:00.000Z"}},)"
            R"("claims":{"p1":{"by":"d1","at":"2026-03-01T09:00:00.000Z","publishing":true},)"
            R"("p2":{"by":"d2","at":"2026-03-01T09:00:00.000Z"}}})");

  EXPECT_EQ(document.contentHash(), syncHash(document.toJson("", at("2000-01-01T00:00:00.000Z"))));
  SyncDocument changed = document.copy();
  changed.claims.erase("p2");
  EXPECT_NE(changed.contentHash(), document.contentHash());

  // Read back, every entry is the same value again, hashes recomputed.
  const SyncDocument back = SyncDocument::parse(document.toJson("d1", at("2026-03-03T00:00:00Z")));
  EXPECT_EQ(back.devices, document.devices);
  EXPECT_EQ(back.leases, document.leases);
  EXPECT_EQ(back.claims, document.claims);
  EXPECT_EQ(back.contentHash(), document.contentHash());
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records.at("post:p1").hash(), syncHash(Json{{"id", "p1"}}));
  EXPECT_EQ(back.records.at("account:a1").mergedInto(), "a2");
  EXPECT_TRUE(back.records.at("account:a3").deleted());
  EXPECT_EQ(back.records.at("account:a3").hash(), "");
  EXPECT_EQ(back.records.at("account:a3").value(), nullptr);
}

// The content hash is made a record at a time; it is the hash of the whole JSON, whatever the
// document holds, so that a file and what a pass made of it compare as before.
TEST(SyncDocumentTest, TheContentHashIsTheHashOfTheWholeJson) {
  const Timestamp when = at("2026-06-01T12:00:00Z");
  std::vector<std::pair<const char*, SyncDocument>> cases;
  cases.emplace_back("empty", SyncDocument{});
  SyncDocument full;
  full.records.emplace("post:p1", SyncRecord::of(Json{{"text", "b"}, {"a", {1, 2}}}, when, "d1"));
  full.records.emplace("account:a2", SyncRecord::tombstone(when, "d2", std::string("a1")));
  // UTF-8 order and UTF-16 order differ: U+FF5E sorts before U+1F600 in bytes, after it in
  // UTF-16 code units.
  full.records.emplace("setting:\xef\xbd\x9e", SyncRecord::of(Json("wave"), when, "d1"));
  full.records.emplace("setting:\xf0\x9f\x98\x80", SyncRecord::of(Json(nullptr), when, "d1"));
  full.records.emplace("setting:records", SyncRecord::of(Json::object(), when, "d1"));
  full.devices["records"] = SyncDeviceInfo{"\"records\":{},\"syncVersion\":1,", "linux", "1", when};
  full.leases["renew:a1"] = SyncLease{"d1", when};
  full.claims["records"] = SyncClaim{"d2", when, true};
  full.lineage = SyncLineage{"l1", 2, std::string("l0"), {"l9"}};
  cases.emplace_back("every kind of entry", full);
  SyncDocument onlyRecords;
  onlyRecords.records = full.records;
  cases.emplace_back("records alone", onlyRecords);
  const Timestamp fixed = at("2000-01-01T00:00:00.000Z");
  for (const auto& [name, document] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(document.contentHash(), syncHash(document.toJson("", fixed)));
  }
  EXPECT_NE(full.contentHash(), onlyRecords.contentHash());
}

TEST(SyncDocumentTest, RefusesFilesThatAreNotAReadableSyncDocument) {
  const struct {
    const char* json;
    BackupErrorKind kind;
    const char* message;
  } cases[] = {
      {R"({"app":"TOLVARA","kind":"backup","syncVersion":1})", BackupErrorKind::invalidContent,
       "This is not a TOLVARA sync file."},
      {R"({"app":"Other","kind":"sync","syncVersion":1})", BackupErrorKind::invalidContent,
       "This is not a TOLVARA sync file."},
      {R"(["TOLVARA","sync"])", BackupErrorKind::invalidContent,
       "This is not a TOLVARA sync file."},
      {R"({"app":"TOLVARA","kind":"sync"})", BackupErrorKind::invalidContent,
       "The sync file has no version."},
      {R"({"app":"TOLVARA","kind":"sync","syncVersion":1.0})", BackupErrorKind::invalidContent,
       "The sync file has no version."},
      {R"({"app":"TOLVARA","kind":"sync","syncVersion":"1"})", BackupErrorKind::invalidContent,
       "The sync file has no version."},
      {R"({"app":"TOLVARA","kind":"sync","syncVersion":2})", BackupErrorKind::tooNew,
       "The sync file was written by a newer TOLVARA. Update TOLVARA on this device."},
      {R"({"app":"TOLVARA","kind":"sync","syncVersion":18446744073709551615})",
       BackupErrorKind::tooNew,
       "The sync file was written by a newer TOLVARA. Update TOLVARA on this device."},
  };
  for (const auto& c : cases) {
    try {
      (void)SyncDocument::parse(Json::parse(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const BackupException& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.json;
      EXPECT_STREQ(error.what(), c.message) << c.json;
    }
  }
}

TEST(SyncDocumentTest, DropsEntriesOfTheWrongShapeAndKeepsTheRest) {
  const Json file = Json::parse(R"({
    "app":"TOLVARA","kind":"sync","syncVersion":1,
    "devices":{"ok":{"seenAt":"2026-03-01T09:00:00Z","label":7},"noTime":{"label":"x"},
               "badTime":{"seenAt":"yesterday"},"list":[1]},
    "records":{
      "post:null":{"v":null,"at":"2026-03-01T09:00:00Z","by":"d1"},
      "post:stringDeletedWithValue":{"deleted":"true","v":{"a":1},"at":"2026-03-01T09:00:00Z","by":"d1"},
      "post:stringDeletedNoValue":{"deleted":"true","at":"2026-03-01T09:00:00Z","by":"d1"},
      "post:tombstoneOddMerge":{"deleted":true,"mergedInto":5,"at":"2026-03-01T09:00:00Z","by":"d1"},
      "post:noValue":{"at":"2026-03-01T09:00:00Z","by":"d1"},
      "post:numberBy":{"v":1,"at":"2026-03-01T09:00:00Z","by":3},
      "post:numberAt":{"v":1,"at":1772355600,"by":"d1"},
      "post:number":5
    },
    "leases":{"ok":{"by":"d1","until":"2026-03-01T09:02:00Z"},"noBy":{"until":"2026-03-01T09:02:00Z"}},
    "claims":{"p1":{"by":"d1","at":"2026-03-01T09:00:00Z","publishing":"yes"},"p2":{"by":"d1"}}
  })");
  const SyncDocument document = SyncDocument::parse(file);

  ASSERT_EQ(document.devices.size(), 1u);
  EXPECT_EQ(document.devices.at("ok").label, "7");
  EXPECT_EQ(document.devices.at("ok").platform, "");

  std::vector<std::string> keys;
  for (const auto& [key, record] : document.records) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"post:null", "post:stringDeletedWithValue",
                                            "post:tombstoneOddMerge"}));
  const SyncRecord& nullValue = document.records.at("post:null");
  ASSERT_NE(nullValue.value(), nullptr);
  EXPECT_TRUE(nullValue.value()->is_null());
  EXPECT_FALSE(nullValue.deleted());
  EXPECT_EQ(nullValue.hash(), sha256Hex("null"));
  EXPECT_FALSE(document.records.at("post:stringDeletedWithValue").deleted());
  EXPECT_TRUE(document.records.at("post:tombstoneOddMerge").deleted());
  EXPECT_EQ(document.records.at("post:tombstoneOddMerge").mergedInto(), std::nullopt);

  EXPECT_EQ(document.leases.size(), 1u);
  ASSERT_EQ(document.claims.size(), 1u);
  EXPECT_FALSE(document.claims.at("p1").publishing);

  for (const char* records : {R"([{"v":1,"at":"2026-03-01T09:00:00Z","by":"d1"}])",
                              R"({"post:a":1,"post:b":"x"})", R"("records")"}) {
    EXPECT_TRUE(SyncDocument::parse(fileWith(Json::parse(records))).records.empty()) << records;
  }
}

// A sync file's records are made while its text is read, one entry at a time: what comes out
// is what parsing the whole text and then the document gives, whatever repeats or is misshapen.
TEST(SyncDocumentTest, ReadingTheTextRecordByRecordGivesWhatParsingItGives) {
  const std::string head = R"({"app":"TOLVARA","kind":"sync","syncVersion":1,"writtenBy":"d1",)";
  const std::string live =
      R"({"v":{"id":"p1","records":{"x":1}},"at":"2026-03-01T09:00:00Z","by":"d1"})";
  const std::string later =
      R"({"v":{"id":"p1","text":"later"},"at":"2026-03-02T09:00:00Z","by":"d2"})";
  const std::string gone =
      R"({"deleted":true,"at":"2026-03-01T10:00:00Z","by":"d2","mergedInto":"a2"})";
  const std::string devices =
      R"("devices":{"d1":{"label":"Desk","platform":"linux","appVersion":"1","seenAt":"2026-03-01T09:00:00Z"}})";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a file of every kind of entry",
       head + devices + R"(,"records":{"post:p1":)" + live + R"(,"account:a1":)" + gone +
           R"(,"post:p2":{"v":[[{"a":[]}],null,1.5,-2,true,"s"],"at":"2026-03-01T09:00:00Z","by":"d1"}},)" +
           R"("leases":{"renew:a1":{"by":"d1","until":"2026-03-01T09:02:00Z"}},"claims":{}})"},
      {"a key given twice, the later valid", head + R"("records":{"post:p1":)" + live +
                                                 R"(,"post:p3":)" + gone + R"(,"post:p1":)" +
                                                 later + "}}"},
      {"a key given twice, the later misshapen",
       head + R"("records":{"post:p1":)" + live + R"(,"post:p1":"text"}})"},
      {"a key given twice, the earlier misshapen",
       head + R"("records":{"post:p1":[)" + live + R"(],"post:p1":)" + later + "}}"},
      {"entries that are not records",
       head + R"("records":{"a":1,"b":null,"c":[1,{"v":1,"at":"2026-03-01T09:00:00Z","by":"d"}],)" +
           R"("d":{"at":"2026-03-01T09:00:00Z"},"post:p1":)" + live + "}}"},
      {"\"records\" twice",
       head + R"("records":{"post:p1":)" + live + R"(},"records":{"post:p2":)" + later + "}}"},
      {"\"records\" twice, the later not an object",
       head + R"("records":{"post:p1":)" + live + R"(},"records":[)" + later + "]}"},
      {"\"records\" an array", head + R"("records":[)" + live + "," + later + "]}"},
      {"\"records\" inside other members", head + R"("claims":{"records":{"post:p9":)" + live +
                                               R"(}},"x":[{"records":{"post:p8":)" + live +
                                               R"(}}],"records":{"post:p1":)" + later + "}}"},
      {"a key written with escapes",
       head + R"("records":{"\u0070ost:p1":)" + live + R"(,"post:\"q\"":)" + gone + "}}"},
      {"no records", head + devices + "}"},
      {"a file of a newer version",
       R"({"app":"TOLVARA","kind":"sync","syncVersion":2,"records":{"post:p1":)" + live + "}}"},
      {"not a sync file", R"({"app":"other","records":{"post:p1":)" + live + "}}"},
      {"an array", "[" + live + "]"},
      {"not JSON", head + R"("records":{"post:p1":)" + live + ","},
      {"a number out of range", head + R"("records":{"post:p1":{"v":1e999}}})"},
  };
  const auto outcome = [](const std::function<SyncDocument()>& make) -> std::string {
    try {
      const SyncDocument document = make();
      std::string hashes;
      for (const auto& [key, record] : document.records) hashes += key + "=" + record.hash() + ";";
      return document.toJson(document.writtenBy, at("2026-03-03T00:00:00Z")).dump() + hashes;
    } catch (const BackupException& error) {
      return std::string("refused: ") + error.message();
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Json> whole = json::tryParseText(c.text);
    SyncDocumentReader reader;
    const std::optional<Json> rest = reader.read(c.text);
    ASSERT_EQ(rest.has_value(), whole.has_value());
    if (!whole) continue;
    const std::string parsed = outcome([&] { return SyncDocument::parse(*whole); });
    EXPECT_EQ(outcome([&] { return reader.finish(*rest); }), parsed);
    if (std::string_view(c.what) == "a file of every kind of entry") {
      EXPECT_NE(parsed.find("post:p2"), std::string::npos) << "the control read no records";
    }
  }
}

TEST(SyncDocumentTest, AbsorbsAnotherDocumentEntryByEntry) {
  SyncDocument mine;
  mine.records.insert_or_assign("post:tie",
                                SyncRecord::of("mine", at("2026-03-01T09:00:00Z"), "d1"));
  mine.records.insert_or_assign("post:older",
                                SyncRecord::of("mine", at("2026-03-01T09:00:00Z"), "d1"));
  mine.records.insert_or_assign("post:newer",
                                SyncRecord::of("mine", at("2026-03-01T09:00:00Z"), "d1"));
  mine.records.insert_or_assign("secrets:a",
                                SyncRecord::of("mine", at("2026-03-01T09:00:00Z"), "d1"));
  mine.records.insert_or_assign("secrets:b",
                                SyncRecord::of("mine", at("2026-03-05T09:00:00Z"), "d1"));
  mine.devices["d1"] = SyncDeviceInfo{"mine", "", "", at("2026-03-01T09:00:00Z")};
  mine.devices["d2"] = SyncDeviceInfo{"mine", "", "", at("2026-03-01T09:00:00Z")};
  mine.leases["l1"] = SyncLease{"d1", at("2026-03-01T09:05:00Z")};
  mine.claims["p1"] = SyncClaim{"d1", at("2026-03-01T09:00:00Z"), false};

  SyncDocument theirs;
  theirs.records.insert_or_assign("post:tie",
                                  SyncRecord::of("theirs", at("2026-03-01T09:00:00Z"), "d2"));
  theirs.records.insert_or_assign("post:older",
                                  SyncRecord::of("theirs", at("2026-03-01T08:00:00Z"), "d2"));
  theirs.records.insert_or_assign("post:newer",
                                  SyncRecord::tombstone(at("2026-03-01T10:00:00Z"), "d2"));
  theirs.records.insert_or_assign("post:only",
                                  SyncRecord::of("theirs", at("2026-03-01T08:00:00Z"), "d2"));
  theirs.records.insert_or_assign("secrets:a",
                                  SyncRecord::of("theirs", at("2026-03-01T08:00:00Z"), "d2"));
  theirs.records.insert_or_assign("secrets:b",
                                  SyncRecord::of("theirs", at("2026-03-06T09:00:00Z"), "d2"));
  theirs.devices["d1"] = SyncDeviceInfo{"theirs", "", "", at("2026-03-01T09:00:00Z")};
  theirs.devices["d2"] = SyncDeviceInfo{"theirs", "", "", at("2026-03-01T09:00:01Z")};
  theirs.devices["d3"] = SyncDeviceInfo{"theirs", "", "", at("2026-03-01T08:00:00Z")};
  theirs.leases["l1"] = SyncLease{"d2", at("2026-03-01T09:05:00Z")};
  theirs.leases["l2"] = SyncLease{"d2", at("2026-03-01T09:01:00Z")};
  theirs.claims["p1"] = SyncClaim{"d2", at("2026-03-02T09:00:00Z"), true};
  theirs.claims["p2"] = SyncClaim{"d2", at("2026-03-02T09:00:00Z"), false};

  const SyncDocument before = mine.copy();
  std::vector<std::string> asked;
  mine.absorb(theirs, [&](const std::string& key, const SyncRecord&, const SyncRecord&) {
    asked.push_back(key);
    // Only secrets are decided by the caller: older "secrets:a" is taken, newer "b" refused.
    if (key == "secrets:a") return std::optional<bool>(true);
    if (key == "secrets:b") return std::optional<bool>(false);
    return std::optional<bool>();
  });

  auto valueOf = [&](const char* key) {
    const SyncRecord& record = mine.records.at(key);
    return record.deleted() ? std::string("tombstone") : record.value()->get<std::string>();
  };
  EXPECT_EQ(valueOf("post:tie"), "mine");
  EXPECT_EQ(valueOf("post:older"), "mine");
  EXPECT_EQ(valueOf("post:newer"), "tombstone");
  EXPECT_EQ(valueOf("post:only"), "theirs");
  EXPECT_EQ(valueOf("secrets:a"), "theirs");
  EXPECT_EQ(valueOf("secrets:b"), "mine");
  EXPECT_EQ(asked, (std::vector<std::string>{"post:newer", "post:older", "post:tie", "secrets:a",
                                             "secrets:b"}));
  EXPECT_EQ(mine.devices.at("d1").label, "mine");
  EXPECT_EQ(mine.devices.at("d2").label, "theirs");
  EXPECT_EQ(mine.devices.at("d3").label, "theirs");
  EXPECT_EQ(mine.leases.at("l1").by, "d1");
  EXPECT_EQ(mine.leases.at("l2").by, "d2");
  EXPECT_EQ(mine.claims.at("p1"), (SyncClaim{"d1", at("2026-03-01T09:00:00Z"), false}));
  EXPECT_EQ(mine.claims.at("p2").by, "d2");

  // The copy taken before has maps of its own.
  EXPECT_EQ(before.records.size(), 5u);
  EXPECT_EQ(before.devices.size(), 2u);
  EXPECT_EQ(before.claims.size(), 1u);
}

TEST(SyncFileTest, SealsAndOpensTheDocumentAndRefusesDamagedFiles) {
  BackupCipher cipher("pw", fastBackupKey);
  SyncDocument document;
  document.records.insert_or_assign(
      "post:p1", SyncRecord::of(Json{{"text", "hello"}}, at("2026-03-01T09:00:00Z"), "d1"));
  const std::vector<std::uint8_t> bytes =
      sealSyncFile(cipher, document, "d1", at("2026-03-01T09:00:00Z"));

  BackupCipher reader("pw", fastBackupKey);
  const SyncDocument back = openSyncFile(reader, bytes);
  EXPECT_EQ(back.records.at("post:p1").hash(), document.records.at("post:p1").hash());

  auto kindOf = [](BackupCipher& opener, std::span<const std::uint8_t> file) {
    try {
      (void)openSyncFile(opener, file);
    } catch (const BackupException& error) {
      return std::optional<BackupErrorKind>(error.kind());
    }
    return std::optional<BackupErrorKind>();
  };
  const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
  EXPECT_TRUE(kindOf(reader, truncated).has_value());
  BackupCipher wrong("other", fastBackupKey);
  EXPECT_EQ(kindOf(wrong, bytes), BackupErrorKind::wrongPassphraseOrDamaged);

  // A sealed backup is a sealed object of another kind: refused with the sync file's message.
  const std::vector<std::uint8_t> backup =
      cipher.seal(Json{{"app", "TOLVARA"}, {"kind", "backup"}, {"syncVersion", 1}});
  try {
    (void)openSyncFile(reader, backup);
    ADD_FAILURE() << "a backup opened as a sync file";
  } catch (const BackupException& error) {
    EXPECT_STREQ(error.what(), "This is not a TOLVARA sync file.");
  }

  // A newer TOLVARA's envelope (its version byte raised): the sync file's sentence, which says
  // what to do on this device, not the backup's.
  std::vector<std::uint8_t> newer = bytes;
  newer[8] = static_cast<std::uint8_t>(newer[8] + 1);
  try {
    (void)openSyncFile(reader, newer);
    ADD_FAILURE() << "a newer envelope opened";
  } catch (const BackupException& error) {
    EXPECT_EQ(error.kind(), BackupErrorKind::tooNew);
    EXPECT_STREQ(error.what(), sync_messages::kTooNew);
  }
}

// A file's lineage is written only when it has one, so a file without one reads as it did in
// earlier versions; a lineage of the wrong shape is dropped and the rest of the file kept.
TEST(SyncDocumentTest, KeepsTheLineageOfAFileAndDropsOneOfTheWrongShape) {
  SyncDocument made;
  made.lineage = SyncLineage{"3f2a", 2, "9c1b"};
  const Json written = made.toJson("d1", at("2026-03-01T09:00:00Z"));
  EXPECT_EQ(written.at("lineage"), (Json{{"id", "3f2a"}, {"generation", 2}, {"after", "9c1b"}}));
  ASSERT_TRUE(SyncDocument::parse(written).lineage);
  EXPECT_EQ(*SyncDocument::parse(written).lineage, *made.lineage);
  EXPECT_FALSE(SyncDocument().toJson("d1", at("2026-03-01T09:00:00Z")).contains("lineage"));
  // The lineages it replaced besides the one it was made after, only when it names any.
  made.lineage->replaces = {"77e0", "1d4c"};
  const Json naming = made.toJson("d1", at("2026-03-01T09:00:00Z"));
  EXPECT_EQ(naming.at("lineage").at("replaces"), Json::array({"77e0", "1d4c"}));
  EXPECT_EQ(*SyncDocument::parse(naming).lineage, *made.lineage);

  const Json records = {
      {"post:p1", {{"v", {{"text", "kept"}}}, {"at", "2026-03-01T09:00:00Z"}, {"by", "d1"}}}};
  struct Case {
    const char* name;
    Json lineage;
    std::optional<SyncLineage> expected;
  };
  const std::vector<Case> cases = {
      {"a lineage made after none", Json{{"id", "a"}, {"generation", 1}}, SyncLineage{"a", 1, {}}},
      {"made after a file of no lineage", Json{{"id", "a"}, {"generation", 3}, {"after", ""}},
       SyncLineage{"a", 3, ""}},
      {"replaced lineages of the wrong shape",
       Json{{"id", "a"}, {"generation", 2}, {"replaces", Json::array({"b", 3, "", "c"})}},
       SyncLineage{"a", 2, {}, {"b", "c"}}},
      {"replaced lineages not a list", Json{{"id", "a"}, {"generation", 2}, {"replaces", "b"}},
       SyncLineage{"a", 2, {}}},
      {"generation 0", Json{{"id", "a"}, {"generation", 0}}, std::nullopt},
      {"a negative generation", Json{{"id", "a"}, {"generation", -2}}, std::nullopt},
      {"a generation as text", Json{{"id", "a"}, {"generation", "2"}}, std::nullopt},
      {"a fractional generation", Json{{"id", "a"}, {"generation", 1.5}}, std::nullopt},
      {"no id", Json{{"generation", 1}}, std::nullopt},
      {"an empty id", Json{{"id", ""}, {"generation", 1}}, std::nullopt},
      {"not an object", Json::array({"a", 1}), std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Json file = fileWith(records);
    file["lineage"] = each.lineage;
    const SyncDocument document = SyncDocument::parse(file);
    EXPECT_EQ(document.lineage, each.expected);
    EXPECT_EQ(document.records.size(), 1u);
  }
}

// The header's costs are not authenticated until a key made with them opens the tag: a sync file
// that asks for more than this application ever sets is refused before anything is derived.
TEST(SyncFileTest, RefusesCostsAboveWhatThisApplicationSetsBeforeDerivingAKey) {
  int derivations = 0;
  auto counting = [&](std::string_view passphrase, const BackupSalt& salt,
                      const BackupKdfParams& params) {
    ++derivations;
    return fastBackupKey(passphrase, salt, params);
  };
  BackupCipher writer("pw", fastBackupKey);
  SyncDocument document;
  document.records.insert_or_assign(
      "post:p1", SyncRecord::of(Json{{"text", "hello"}}, at("2026-03-01T09:00:00Z"), "d1"));
  const std::vector<std::uint8_t> sealed =
      sealSyncFile(writer, document, "d1", at("2026-03-01T09:00:00Z"));
  auto withCosts = [&](std::uint32_t memory, std::uint8_t iterations, std::uint8_t lanes) {
    std::vector<std::uint8_t> bytes = sealed;
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<std::uint8_t>(memory >> (8 * i));
    bytes[14] = iterations;
    bytes[15] = lanes;
    return bytes;
  };
  const BackupKdfParams max = kSyncFileMaxKdfCosts;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool refusedUnopened;
  };
  const std::vector<Case> cases = {
      // Within the bound the key is derived; the changed header then fails the tag.
      {"the largest costs allowed",
       withCosts(max.memory, static_cast<std::uint8_t>(max.iterations),
                 static_cast<std::uint8_t>(max.parallelism)),
       false},
      {"a gibibyte, 20 iterations and 8 lanes", withCosts(1'048'576, 20, 8), true},
      {"memory one KiB above", withCosts(max.memory + 1, 2, 1), true},
      {"one iteration more", withCosts(19'456, static_cast<std::uint8_t>(max.iterations + 1), 1),
       true},
      {"one lane more", withCosts(19'456, 2, static_cast<std::uint8_t>(max.parallelism + 1)), true},
  };

  // Control: the file as written opens, with one derivation.
  BackupCipher control("pw", counting);
  EXPECT_EQ(openSyncFile(control, sealed).records.size(), 1u);
  ASSERT_EQ(derivations, 1);

  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    BackupCipher reader("pw", counting);
    derivations = 0;
    try {
      (void)openSyncFile(reader, each.bytes);
      ADD_FAILURE() << "a file with a changed header opened";
    } catch (const BackupException& error) {
      EXPECT_EQ(error.kind(), BackupErrorKind::wrongPassphraseOrDamaged);
      EXPECT_EQ(error.message() == kSyncFileDamaged, each.refusedUnopened) << error.message();
    }
    EXPECT_EQ(derivations, each.refusedUnopened ? 0 : 1);
  }
}

}  // namespace
}  // namespace tolvara
