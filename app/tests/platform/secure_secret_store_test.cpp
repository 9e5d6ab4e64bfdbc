// The keychain store's rules over an in-memory keychain; the Secret Service itself is tested in
// app/tests/keychain_session.
#include <gtest/gtest.h>

#include "platform/secure_secret_store.h"

namespace tolvara {
namespace {

class SecureSecretStoreTest : public testing::Test {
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
  EXPECT_EQ(*reports.back(), "The keychain is locked.");
  keychain->failWith(std::nullopt);
  EXPECT_EQ(store.read("a"), (SecretMap{{"access_token", "old"}}));
  EXPECT_EQ(reports.back(), std::nullopt);  // answering again clears the reason
}

TEST_F(SecureSecretStoreTest, DeleteDropsTheCacheAndToleratesMissingEntries) {
  store.write("a", {{"k", "v"}});
  store.delete_("a");
  EXPECT_EQ(store.read("a"), std::nullopt);
  EXPECT_NO_THROW(store.delete_("never"));
}

TEST_F(SecureSecretStoreTest, ProbeSaysWhyTheKeychainCannotBeUsed) {
  EXPECT_EQ(store.probe(), std::nullopt);
  keychain->failWith("No Secret Service is running.");
  EXPECT_EQ(store.probe(), std::optional<std::string>("No Secret Service is running."));
}

}  // namespace
}  // namespace tolvara
