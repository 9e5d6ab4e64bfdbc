#include <gtest/gtest.h>

#include <stdexcept>

#include "http/tolvara_http.h"
#include "media_hosts/fallback_media_host.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "state/media_host_config.h"
#include "storage/in_memory_secret_store.h"

namespace tolvara::media_host_config_test {
namespace {

// The keychain store of tests, able to refuse writes, reads or deletes on demand.
class FlakySecretStore : public InMemorySecretStore {
 public:
  bool failWrites = false;
  bool failReads = false;
  bool failDeletes = false;

  std::optional<SecretMap> read(const std::string& id) override {
    if (failReads) throw std::runtime_error("keychain locked");
    return InMemorySecretStore::read(id);
  }
  void write(const std::string& id, const SecretMap& values) override {
    if (failWrites) throw std::runtime_error("keychain locked");
    InMemorySecretStore::write(id, values);
  }
  void delete_(const std::string& id) override {
    if (failDeletes) throw std::runtime_error("keychain locked");
    InMemorySecretStore::delete_(id);
  }
};

const MediaHostValues kBucket{{"endpoint", "https://s3.example.test"},
                              {"bucket", "post-media"},
                              {"accessKeyId", "AKIDEXAMPLE"},
                              {"secretAccessKey", "wJalrXUtnFEMI/K7MDENG"}};
const MediaHostValues kServer{{"webdavUrl", "https://cloud.example.test/remote.php/dav/files/a/T"},
                              {"username", "alice"},
                              {"password", "app-pass-1234"}};

class MediaHostConfigTest : public ::testing::Test {
 protected:
  FlakySecretStore secrets;
  TolvaraHttp http{HttpSettings{.logger = Logger("http")}};
  AppSettings settings;
};

TEST_F(MediaHostConfigTest, StoringSplitsSecretsIntoTheKeychainAndValuesMergeThemBack) {
  const AppSettings stored = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  EXPECT_EQ(stored.mediaHostId, "s3");
  EXPECT_EQ(stored.mediaHostConfig, (AppSettings::TextMap{{"endpoint", "https://s3.example.test"},
                                                          {"bucket", "post-media"},
                                                          {"accessKeyId", "AKIDEXAMPLE"}}));
  EXPECT_EQ(secrets.read("tolvara.mediahost"),
            (SecretMap{{"secretAccessKey", "wJalrXUtnFEMI/K7MDENG"}}));
  // The secret never reaches the settings file.
  EXPECT_EQ(stored.toJson().dump().find("wJalrXUtnFEMI"), std::string::npos);
  EXPECT_EQ(mediaHostValues(stored, secrets, MediaHostSlot::main), kBucket);
  EXPECT_FALSE(stored.fallbackMediaHostId);

  const AppSettings withFallback =
      storeMediaHost(stored, secrets, "webdav", kServer, MediaHostSlot::fallback);
  EXPECT_EQ(withFallback.fallbackMediaHostId, "webdav");
  EXPECT_EQ(secrets.read("tolvara.mediahost.fallback"), (SecretMap{{"password", "app-pass-1234"}}));
  EXPECT_EQ(mediaHostValues(withFallback, secrets, MediaHostSlot::fallback), kServer);
  EXPECT_EQ(mediaHostValues(withFallback, secrets, MediaHostSlot::main), kBucket);
}

TEST_F(MediaHostConfigTest, AFailedKeychainWriteLeavesTheSettingsAlone) {
  const AppSettings before = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  secrets.failWrites = true;
  EXPECT_THROW((void)storeMediaHost(before, secrets, "webdav", kServer, MediaHostSlot::main),
               std::runtime_error);
  EXPECT_EQ(secrets.read("tolvara.mediahost"),
            (SecretMap{{"secretAccessKey", "wJalrXUtnFEMI/K7MDENG"}}));
}

TEST_F(MediaHostConfigTest, ClearingTheMainSlotPromotesTheFallbackWhole) {
  AppSettings both = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  both = storeMediaHost(both, secrets, "webdav", kServer, MediaHostSlot::fallback);

  const AppSettings promoted = clearMediaHost(both, secrets);
  EXPECT_EQ(promoted.mediaHostId, "webdav");
  EXPECT_EQ(promoted.mediaHostConfig, both.fallbackMediaHostConfig);
  EXPECT_EQ(mediaHostValues(promoted, secrets, MediaHostSlot::main), kServer);
  EXPECT_FALSE(promoted.fallbackMediaHostId);
  EXPECT_TRUE(promoted.fallbackMediaHostConfig.empty());
  EXPECT_FALSE(secrets.read("tolvara.mediahost.fallback"));

  const AppSettings empty = clearMediaHost(promoted, secrets);
  EXPECT_FALSE(empty.mediaHostId);
  EXPECT_TRUE(empty.mediaHostConfig.empty());
  EXPECT_FALSE(secrets.read("tolvara.mediahost"));
}

TEST_F(MediaHostConfigTest, ClearingTheFallbackKeepsTheMain) {
  AppSettings both = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  both = storeMediaHost(both, secrets, "webdav", kServer, MediaHostSlot::fallback);
  const AppSettings cleared = clearMediaHost(both, secrets, MediaHostSlot::fallback);
  EXPECT_EQ(cleared.mediaHostId, "s3");
  EXPECT_FALSE(cleared.fallbackMediaHostId);
  EXPECT_TRUE(secrets.read("tolvara.mediahost"));
  EXPECT_FALSE(secrets.read("tolvara.mediahost.fallback"));
}

TEST_F(MediaHostConfigTest, AKeychainFailureWhilePromotingChangesNothing) {
  AppSettings both = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  both = storeMediaHost(both, secrets, "webdav", kServer, MediaHostSlot::fallback);
  secrets.failWrites = true;
  EXPECT_THROW((void)clearMediaHost(both, secrets), std::runtime_error);
  secrets.failWrites = false;
  EXPECT_EQ(mediaHostValues(both, secrets, MediaHostSlot::main), kBucket);
  EXPECT_EQ(mediaHostValues(both, secrets, MediaHostSlot::fallback), kServer);
}

TEST_F(MediaHostConfigTest, BuildingCombinesWorkingSlotsAndSkipsBrokenOnes) {
  AppSettings both = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  both = storeMediaHost(both, secrets, "webdav", kServer, MediaHostSlot::fallback);
  auto combined = buildMediaHost(both, secrets, http, {});
  ASSERT_NE(combined, nullptr);
  auto* fallback = dynamic_cast<FallbackMediaHost*>(combined.get());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->primary().id(), "s3");
  EXPECT_EQ(fallback->fallback().id(), "webdav");

  // The main bucket lost its required secret: the fall-back serves alone, not combined.
  secrets.write("tolvara.mediahost", {});
  auto alone = buildMediaHost(both, secrets, http, {});
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(dynamic_cast<FallbackMediaHost*>(alone.get()), nullptr);
  EXPECT_EQ(alone->id(), "webdav");

  // A kind no longer registered is no host and no failure.
  AppSettings unknown = both.copyWith({.mediaHostId = std::optional<std::string>("imgur")});
  unknown = unknown.copyWith({.clearFallbackMediaHost = true});
  EXPECT_EQ(buildMediaHost(unknown, secrets, http, {}), nullptr);
  EXPECT_EQ(buildMediaHost(settings, secrets, http, {}), nullptr);
}

TEST_F(MediaHostConfigTest, BuildingPassesKeychainFailuresOn) {
  const AppSettings stored = storeMediaHost(settings, secrets, "s3", kBucket, MediaHostSlot::main);
  secrets.failReads = true;
  EXPECT_THROW((void)buildMediaHost(stored, secrets, http, {}), std::runtime_error);
}

TEST_F(MediaHostConfigTest, FallbackChoicesOmitTheMainKindUnlessItAllowsASecond) {
  auto ids = [](const std::vector<MediaHostDescriptor>& descriptors) {
    std::vector<std::string> out;
    for (const auto& d : descriptors) out.push_back(d.id);
    return out;
  };
  EXPECT_EQ(ids(mediaHostOptions()),
            (std::vector<std::string>{"litterbox", "s3", "webdav", "catbox", "manual"}));
  EXPECT_EQ(ids(fallbackOptions("catbox")),
            (std::vector<std::string>{"litterbox", "s3", "webdav", "manual"}));
  EXPECT_EQ(ids(fallbackOptions("s3")), ids(mediaHostOptions()));
  EXPECT_EQ(ids(fallbackOptions("webdav")), ids(mediaHostOptions()));
  EXPECT_EQ(ids(fallbackOptions(std::nullopt)), ids(mediaHostOptions()));
}

TEST_F(MediaHostConfigTest, TestingUnsavedValuesReportsWhatIsWrong) {
  EXPECT_EQ(createMediaHostFrom("s3", kBucket, http)->id(), "s3");
  EXPECT_THROW((void)createMediaHostFrom("imgur", {}, http), MediaHostException);
  try {
    (void)createMediaHostFrom("s3", {{"endpoint", "https://s3.example.test"}}, http);
    FAIL() << "missing fields were accepted";
  } catch (const MediaHostException& error) {
    EXPECT_NE(error.message().find("Bucket"), std::string::npos) << error.message();
  }
}

}  // namespace
}  // namespace tolvara::media_host_config_test
