#include "storage/sign_in_status_store.h"

#include <gtest/gtest.h>

#include "storage/json_file.h"
#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

SignInStatus status(const std::string& id, int expiresMinute) {
  SignInStatus s;
  s.accountId = id;
  s.expiresAt = at(expiresMinute);
  s.limit = SignInLimit::date;
  s.state = SignInState::endsOn;
  return s;
}

SignInStatusStore::Update to(std::optional<SignInStatus> next) {
  return [next](const std::optional<SignInStatus>&) { return next; };
}

class SignInStatusStoreTest : public ::testing::Test {
 protected:
  SignInStatusStoreTest() : file(dir / "sign-in-status.json", 3, noWait(waits)) {}

  SignInStatusStore open() {
    // Counts the writes that reach the file.
    return SignInStatusStore(file.readOperation(), [this](const Json& value) {
      ++writes;
      file.write(value);
    });
  }
  Json stored() const { return Json::parse(dir.read("sign-in-status.json")); }

  TempFolder dir;
  std::shared_ptr<int> waits = std::make_shared<int>(0);
  JsonFile file;
  int writes = 0;
};

TEST_F(SignInStatusStoreTest, AnArrayIsNoRecordsAndMalformedJsonIsUnreadable) {
  auto store = open();
  dir.write("sign-in-status.json", "[1, 2]");
  ASSERT_TRUE(store.allIfReadable());
  EXPECT_TRUE(store.allIfReadable()->empty());
  dir.write("sign-in-status.json", "{\"a\": ");
  EXPECT_EQ(store.allIfReadable(), std::nullopt);
  EXPECT_TRUE(store.all().empty());
  // The next change replaces the unreadable file with what is known from then on.
  (void)store.change("b", to(status("b", 5)));
  EXPECT_EQ(stored(), Json({{"b", status("b", 5).toJson()}}));
}

TEST_F(SignInStatusStoreTest, AFileTheSystemCannotReadIsNotOverwritten) {
  std::filesystem::create_directory(dir / "sign-in-status.json");  // reading it fails
  auto store = open();
  EXPECT_EQ(store.allIfReadable(), std::nullopt);
  EXPECT_THROW((void)store.change("a", to(status("a", 1))), std::filesystem::filesystem_error);
  EXPECT_EQ(writes, 0);
}

TEST_F(SignInStatusStoreTest, UnreadableMembersAreSkippedAndDroppedAtTheNextChange) {
  Json file = Json::object();
  file["good"] = status("good", 1).toJson();
  file["not-object"] = 5;
  file["bad-field"] = Json{{"limit", 7}};
  file["also-good"] = status("also-good", 2).toJson();
  dir.write("sign-in-status.json", file.dump());
  auto store = open();
  const auto records = store.all();
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(store.get("also-good"), status("also-good", 2));
  (void)store.change("new", to(status("new", 3)));
  std::vector<std::string> keys;
  const Json written = stored();
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"good", "also-good", "new"}));
}

TEST_F(SignInStatusStoreTest, OnlyRealChangesAreWrittenAndAnnounced) {
  auto store = open();
  NotificationCounter changes(store.changes());
  store.clear();
  store.remove("absent");
  EXPECT_EQ(store.change("absent", to(std::nullopt)), std::nullopt);
  EXPECT_EQ(writes, 0);

  EXPECT_EQ(store.change("a", to(status("a", 1))), status("a", 1));
  EXPECT_EQ(writes, 1);
  // An update that answers the very record it was given changes nothing.
  EXPECT_EQ(store.change("a", [](const auto& current) { return current; }), status("a", 1));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(changes.count(), 1);

  (void)store.change("a", to(status("a", 2)));
  store.remove("a");
  EXPECT_EQ(store.get("a"), std::nullopt);
  (void)store.change("b", to(status("b", 2)));
  store.clear();
  EXPECT_TRUE(store.all().empty());
  EXPECT_EQ(writes, 5);
  EXPECT_EQ(changes.count(), 5);
}

TEST_F(SignInStatusStoreTest, AFailedWriteAnnouncesNothingAndTheQueueGoesOn) {
  auto store = open();
  (void)store.change("a", to(status("a", 1)));
  blockWrites(dir / "sign-in-status.json");
  NotificationCounter changes(store.changes());
  EXPECT_THROW((void)store.change("a", to(status("a", 2))), std::filesystem::filesystem_error);
  EXPECT_EQ(*waits, 0);  // a lasting error: not retried
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(store.get("a"), status("a", 1));
  unblockWrites(dir / "sign-in-status.json");
  (void)store.change("a", to(status("a", 3)));  // the queue goes on
  EXPECT_EQ(store.get("a"), status("a", 3));
}

TEST(SignInStatusStoreMemoryTest, HoldsRecordsWithoutAFile) {
  auto store = SignInStatusStore::inMemory();
  EXPECT_TRUE(store->allIfReadable()->empty());
  (void)store->change("a", to(status("a", 1)));
  EXPECT_EQ(store->get("a"), status("a", 1));
  store->clear();
  EXPECT_TRUE(store->all().empty());
}

}  // namespace
}  // namespace tolvara
