// The keychain store's rules over an in-memory keychain; the Secret Service itself is tested in
// app/tests/keychain_session.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/secure_secret_store.h"

namespace tolvara {
namespace {

class SecureSecretStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  std::vector<std::optional<std::string>> reports;
  SecureSecretStore store{keychain,
                          [this](const std::optional<std::string>& r) { reports.push_back(r); }};
};

TEST_F(SecureSecretStoreTest, StoresCompactJsonUnderThePrefixedKey) {
  store.write("tolvara.sync", {{"passphrase", "p"}, {"password", "q"}});
  EXPECT_EQ(keychain->entries().at("tolvara.acct.tolvara.sync"),
            R"({"passphrase":"p","password":"q"})");
}

TEST_F(SecureSecretStoreTest, ReadingTwiceAsksTheKeychainOnce) {
  keychain->put("tolvara.acct.a", R"({"access_token":"t"})");
  EXPECT_EQ(store.read("a"), (SecretMap{{"access_token", "t"}}));
  EXPECT_EQ(store.read("a"), (SecretMap{{"access_token", "t"}}));
  EXPECT_EQ(keychain->reads(), 1);
}

TEST_F(SecureSecretStoreTest, CallersNeverShareTheCachedMap) {
  SecretMap given{{"k", "v"}};
  store.write("a", given);
  given["k"] = "changed";
  auto read = store.read("a");
  (*read)["k"] = "changed too";
  EXPECT_EQ(store.read("a"), (SecretMap{{"k", "v"}}));
}

TEST_F(SecureSecretStoreTest, ValuesThatAreNotTextObjectsReadAsNothing) {
  keychain->put("tolvara.acct.number", R"({"expires_in":3600})");
  keychain->put("tolvara.acct.array", R"(["a"])");
  keychain->put("tolvara.acct.text", "not json");
  keychain->put("tolvara.acct.deep", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(store.read("number"), std::nullopt);
  EXPECT_EQ(store.read("array"), std::nullopt);
  EXPECT_EQ(store.read("text"), std::nullopt);
  EXPECT_EQ(store.read("deep"), std::nullopt);
  EXPECT_EQ(store.read("absent"), std::nullopt);
}

TEST_F(SecureSecretStoreTest, FailedWriteLeavesNoStaleValue) {
  keychain->put("tolvara.acct.a", R"({"access_token":"old"})");
  keychain->failWith("The keychain is locked.");
  EXPECT_THROW(store.write("a", {{"access_token", "new"}}), KeychainError);
  ASSERT_TRUE(reports.back().has_value());
  EXPECT_EQ(*reports.back(), kKeychainProblem);
  keychain->failWith(std::nullopt);
  EXPECT_EQ(store.read("a"), (SecretMap{{"access_token", "old"}}));
}

// A keyring that is locked, or has no login collection, still answers reads; only a write shows
// that sign-ins can be saved. The user is told one sentence they can act on, never the system's
// own text, while the log keeps that text.
TEST_F(SecureSecretStoreTest, OnlyAWorkingWriteClearsTheReasonAndTheUserGetsOneSentence) {
  const std::string raw = "Object does not exist at path /org/freedesktop/secrets/collection/login";
  keychain->failWritesWith(raw);
  try {
    store.write("a", {{"access_token", "t"}});
    ADD_FAILURE() << "the write did not fail";
  } catch (const KeychainError& error) {
    EXPECT_EQ(std::string(error.what()), kKeychainProblem);
    EXPECT_EQ(error.detail(), raw);
  }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::optional<std::string>(kKeychainProblem));

  // Reads and deletes answer, yet saving still fails: the reason stays.
  EXPECT_EQ(store.read("b"), std::nullopt);
  store.delete_("b");
  EXPECT_EQ(reports.back(), std::optional<std::string>(kKeychainProblem));

  keychain->failWritesWith(std::nullopt);
  store.write("a", {{"access_token", "t"}});
  EXPECT_EQ(reports.back(), std::nullopt);
}

TEST_F(SecureSecretStoreTest, DeleteDropsTheCacheAndToleratesMissingEntries) {
  store.write("a", {{"k", "v"}});
  store.delete_("a");
  EXPECT_EQ(store.read("a"), std::nullopt);
  EXPECT_NO_THROW(store.delete_("never"));
}

// A keychain that has found its answer but is slow to give it back.
class SlowAnsweringKeychain : public KeychainBackend {
 public:
  std::shared_ptr<InMemoryKeychainBackend> inner = std::make_shared<InMemoryKeychainBackend>();

  std::optional<std::string> read(const std::string& key) override {
    auto answer = inner->read(key);
    std::unique_lock lock(mutex_);
    found_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
    return answer;
  }
  void write(const std::string& key, const std::string& value) override {
    inner->write(key, value);
  }
  void remove(const std::string& key) override { inner->remove(key); }

  bool waitUntilFound() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return found_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool found_ = false;
  bool released_ = false;
};

TEST(SecureSecretStoreRaces, AReadThatAChangeOvertookDoesNotPinTheOldValue) {
  struct Case {
    const char* name;
    std::function<void(SecureSecretStore&)> change;
    std::optional<SecretMap> later;  // what reads answer once the change is made
    bool slowReadAnswersIt;          // a write is seen at once, even by a read under way
  } cases[] = {
      {"rotated token",
       [](SecureSecretStore& s) {
         s.write("a", {{"refresh_token", "new"}});
       },
       SecretMap{{"refresh_token", "new"}}, true},
      {"deleted", [](SecureSecretStore& s) { s.delete_("a"); }, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto keychain = std::make_shared<SlowAnsweringKeychain>();
    keychain->inner->put("tolvara.acct.a", R"({"refresh_token":"old"})");
    SecureSecretStore store(keychain);
    std::optional<SecretMap> slowAnswer;
    std::thread reader([&] { slowAnswer = store.read("a"); });
    const bool found = keychain->waitUntilFound();
    EXPECT_TRUE(found) << c.name;
    if (found) c.change(store);
    keychain->release();
    reader.join();
    if (c.slowReadAnswersIt) {
      EXPECT_EQ(slowAnswer, c.later) << c.name;
    }
    EXPECT_EQ(store.read("a"), c.later) << c.name;
  }
}

TEST_F(SecureSecretStoreTest, ProbeSaysWhetherSecretsCanBeSaved) {
  struct Case {
    const char* name;
    std::optional<std::string> allFail;
    std::optional<std::string> writesFail;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"working keychain", std::nullopt, std::nullopt, std::nullopt},
      {"no Secret Service", "Failed to execute child process \"dbus-launch\"", std::nullopt,
       kKeychainProblem},
      {"reads but cannot save", std::nullopt,
       "Object does not exist at path /org/freedesktop/secrets/collection/login", kKeychainProblem},
  };
  for (const auto& c : cases) {
    keychain->failWith(c.allFail);
    keychain->failWritesWith(c.writesFail);
    EXPECT_EQ(store.probe(), c.expected) << c.name;
    ASSERT_FALSE(reports.empty()) << c.name;
    EXPECT_EQ(reports.back(), c.expected) << c.name;
    EXPECT_TRUE(keychain->entries().empty()) << c.name << ": the test entry stayed behind";
  }
}

}  // namespace
}  // namespace tolvara
