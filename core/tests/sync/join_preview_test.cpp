#include "sync/join_preview.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {
namespace preview_test {

using namespace std::chrono_literals;

const Timestamp kNow = *parseTimestamp("2026-06-01T12:00:00Z");

void live(SyncDocument& document, const std::string& key, Json value, const char* by) {
  document.records.insert_or_assign(key, SyncRecord::of(std::move(value), kNow - 1h, by));
}

SyncPreview compare(const SyncPreviewPass& pass) {
  SyncPreview preview;
  compareSyncPreview(pass, preview);
  return preview;
}

TEST(SyncJoinPreviewTest, JoiningAnEmptyFolderSendsEverythingAndReceivesNothing) {
  SyncPreviewPass pass;
  pass.deviceId = "d1";
  pass.itemsBefore = {{"post:p1", Json{{"id", "p1"}}}, {"setting:theme", "dark"}};
  pass.itemsAfter = pass.itemsBefore;
  for (const auto& [key, value] : pass.itemsBefore) live(pass.fileAfter, key, value, "d1");

  const SyncPreview preview = compare(pass);
  EXPECT_TRUE(preview.received.empty());
  EXPECT_TRUE(preview.replaced.empty());
  EXPECT_EQ(preview.sent, pass.itemsBefore);
  EXPECT_EQ(preview.overwritten, (std::map<std::string, std::optional<Json>>{
                                     {"post:p1", std::nullopt}, {"setting:theme", std::nullopt}}));
  EXPECT_TRUE(preview.devices.empty());
}

TEST(SyncJoinPreviewTest, ListsWhatChangesOnEachSideAndNotWhatBothAlreadyHold) {
  SyncPreviewPass pass;
  pass.deviceId = "d1";
  const std::string retired = "0f8fad5b-d9cb-469f-a165-70867728950e";
  pass.itemsBefore = {
      {"setting:theme", "dark"},                      // the file seeds: this device takes "light"
      {"setting:lang", "de"},                         // this device wins over the file's "en"
      {"setting:same", 1},                            // both sides agree
      {"account:" + retired, Json{{"id", retired}}},  // merged away here
      {"post:mine", Json{{"id", "mine"}}},            // the file has no such post yet
  };
  pass.itemsAfter = {
      {"setting:theme", "light"},
      {"setting:lang", "de"},
      {"setting:same", 1},
      {"account:109", Json{{"id", "109"}}},
      {"post:mine", Json{{"id", "mine"}}},
  };
  live(pass.fileBefore, "setting:theme", "light", "d2");
  live(pass.fileBefore, "setting:lang", "en", "d2");
  live(pass.fileBefore, "setting:same", 1, "d2");
  live(pass.fileBefore, "account:109", Json{{"id", "109"}}, "d2");
  pass.fileBefore.devices["d2"] = SyncDeviceInfo{"", "linux", "1", kNow};
  pass.pulled = pass.fileBefore;
  pass.fileAfter = pass.fileBefore.copy();
  live(pass.fileAfter, "setting:lang", "de", "d1");
  live(pass.fileAfter, "post:mine", Json{{"id", "mine"}}, "d1");
  pass.fileAfter.records.insert_or_assign("account:" + retired,
                                          SyncRecord::tombstone(kNow, "d1", "109"));

  SyncPreview preview = compare(pass);
  EXPECT_EQ(preview.received, (std::map<std::string, Json>{{"setting:theme", "light"},
                                                           {"account:109", {{"id", "109"}}}}));
  EXPECT_EQ(preview.replaced, (std::map<std::string, std::optional<Json>>{
                                  {"setting:theme", Json("dark")}, {"account:109", std::nullopt}}));
  EXPECT_EQ(preview.sent,
            (std::map<std::string, Json>{{"setting:lang", "de"}, {"post:mine", {{"id", "mine"}}}}));
  EXPECT_EQ(preview.overwritten, (std::map<std::string, std::optional<Json>>{
                                     {"setting:lang", Json("en")}, {"post:mine", std::nullopt}}));
  // A device without a label is named by its platform.
  EXPECT_EQ(preview.devices, (std::vector<std::string>{"linux"}));

  preview.sentKeys = {"setting:lang", "post:mine", "account:" + retired, "postscript:x"};
  EXPECT_EQ(preview.sentOf("setting"), 1);
  EXPECT_EQ(preview.sentOf("post"), 1);
  EXPECT_EQ(preview.sentOf("account"), 1);
  EXPECT_EQ(preview.receivedOf("account"), 1);
  EXPECT_EQ(preview.receivedOf("secrets"), 0);
}

TEST(SyncJoinPreviewTest, NamesTheDevicesTheIncomingRecordsComeFromMostFirst) {
  SyncPreviewPass pass;
  pass.deviceId = "d1";
  const struct {
    const char* key;
    const char* by;
  } records[] = {
      {"post:a", "laptop"}, {"post:b", "ghost1"}, {"post:c", "ghost2"},
      {"post:d", "d1"},     {"post:e", "phone"},  {"post:f", "phone"},
  };
  for (const auto& record : records) {
    pass.itemsAfter[record.key] = Json{{"id", record.key}};
    live(pass.pulled, record.key, Json{{"id", record.key}}, record.by);
  }
  pass.pulled.devices["laptop"] = SyncDeviceInfo{"Laptop", "linux", "1", kNow};
  pass.pulled.devices["phone"] = SyncDeviceInfo{"Phone", "android", "1", kNow};
  // Unlisted writers share one label; ties keep the order first met.
  EXPECT_EQ(compare(pass).devices, (std::vector<std::string>{"another device", "Phone", "Laptop"}));
}

TEST(SyncJoinPreviewTest, JoinStateRecordsTheChosenSeed) {
  EXPECT_EQ(joinSyncState(SyncSeed::thisDevice), (Json{{"preferLocal", true}}));
  EXPECT_EQ(joinSyncState(SyncSeed::file), (Json{{"preferFile", true}}));
  EXPECT_EQ(joinSyncState(std::nullopt), Json::object());
}

// The copies a store holds; it counts what reaches it.
class ListedCopies : public SyncBackend {
 public:
  explicit ListedCopies(std::vector<SyncSideCopy> copies) : copies_(std::move(copies)) {}
  bool atomicWrites() const override { return false; }
  void check() override {}
  std::optional<SyncBlob> read() override { return std::nullopt; }
  std::optional<std::string> write(std::span<const std::uint8_t>,
                                   const std::optional<std::string>&) override {
    ++writes;
    return std::nullopt;
  }
  std::vector<SyncSideCopy> conflictCopies() override { return copies_; }
  void removeConflictCopy(const SyncSideCopy&) override { ++removals; }

  int writes = 0;
  int removals = 0;

 private:
  std::vector<SyncSideCopy> copies_;
};

TEST(SimulatedSyncBackendTest, KeepsWritesInMemoryAndNeverConflicts) {
  ListedCopies store({{"TOLVARA 2.tolvarasync", {1}}, {"TOLVARA 3.tolvarasync", {2}}});
  SimulatedSyncBackend backend(SyncBlob{{7}, "real-1"}, store);
  EXPECT_EQ(backend.read()->version, "real-1");
  EXPECT_FALSE(backend.takeWritten()) << "nothing was written yet";
  EXPECT_EQ(backend.write(std::vector<std::uint8_t>{8}, std::string("stale")), "dry-run-1");
  EXPECT_EQ(backend.write(std::vector<std::uint8_t>{9}, std::nullopt), "dry-run-2");
  EXPECT_EQ(backend.read()->bytes, std::vector<std::uint8_t>{9});

  // The store's copies, of which a removed one is hidden from the dry run and kept in the store.
  std::vector<std::string> handed;
  backend.eachConflictCopy([&](SyncSideCopy& copy) {
    handed.push_back(copy.name);
    backend.removeConflictCopy(copy);
  });
  EXPECT_EQ(handed, (std::vector<std::string>{"TOLVARA 2.tolvarasync", "TOLVARA 3.tolvarasync"}));
  EXPECT_TRUE(backend.conflictCopies().empty());
  EXPECT_EQ(store.conflictCopies().size(), 2U);
  EXPECT_EQ(store.removals, 0);
  EXPECT_EQ(store.writes, 0);

  const std::optional<SyncBlob> written = backend.takeWritten();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->bytes, std::vector<std::uint8_t>{9});
  EXPECT_EQ(written->version, "dry-run-2");
}

}  // namespace preview_test
}  // namespace
}  // namespace tolvara
