#include "sync/sign_in_renewal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/in_memory_secret_store.h"

namespace tolvara {
namespace {
namespace renewal_test {

using namespace std::chrono_literals;

const Timestamp kNow = *parseTimestamp("2026-06-01T12:00:00Z");

// The sync file in memory; `onPass` runs at the start of each pass, as if another device's
// changes arrived with it.
class FakeSteps : public SyncFileSteps {
 public:
  std::mutex& lock() override { return mutex_; }
  SyncDocument pass() override {
    ++passes;
    if (onPass) onPass();
    if (failing) throw SyncBackendException("The sync folder is not reachable.", true);
    cached = file;
    return file;
  }
  SyncDocument pull() override {
    if (failing) throw SyncBackendException("The sync folder is not reachable.", true);
    cached = file;
    return file;
  }
  void write(const SyncDocument& document) override {
    file = document;
    cached = document;
  }
  void forgetVersion() override {}
  std::optional<SyncDocument> cachedDocument() const override { return cached; }
  std::optional<RememberedClaim> rememberedClaim(const std::string&) const override {
    return std::nullopt;
  }

  SyncDocument file;
  std::optional<SyncDocument> cached;
  std::function<void()> onPass;
  bool failing = false;
  int passes = 0;

 private:
  std::mutex mutex_;
};

SecretMap keys(const char* token, Timestamp expires) {
  return {{"access_token", token},
          {"refresh_token", std::string("r-") + token},
          {"expires_at", formatTimestamp(expires)}};
}

AdapterException refused(PublishErrorKind kind) {
  PublishError error;
  error.kind = kind;
  error.message = "The sign-in was refused.";
  error.statusCode = 400;
  error.raw = "invalid_grant";
  return AdapterException(error);
}

class SyncSignInRenewalTest : public ::testing::Test {
 protected:
  SyncSignInRenewalTest() {
    account.id = "acc";
    account.platformId = "x";
    account.displayName = "Ann on X";
  }
  SyncSignInRenewal renewal(bool atomicWrites = false) {
    return SyncSignInRenewal(
        steps, &store, [atomicWrites] { return atomicWrites; }, "d1", [this] { return now; },
        Logger("sync.test", [this](LogLevel, std::string_view, std::string_view message,
                                   const std::exception*) { logged.emplace_back(message); }),
        [this](std::chrono::seconds wait) {
          waits.push_back(wait);
          now += wait;
          if (onWait) onWait();
        });
  }
  // Due while the token is "old" or "older".
  static bool dueWhenOld(const SecretMap& keys) {
    return keys.at("access_token").starts_with("old");
  }

  Timestamp now = kNow;
  FakeSteps steps;
  InMemorySecretStore store;
  ConnectedAccount account;
  std::vector<std::string> logged;
  std::vector<std::chrono::seconds> waits;
  std::function<void()> onWait;
  int networkCalls = 0;
};

TEST_F(SyncSignInRenewalTest, RenewsUnderItsOwnLeaseAndStoresTheNewKeys) {
  const SecretMap old = keys("old", kNow + 10min);
  store.write("acc", old);
  auto result = renewal().renew(
      account, old,
      [&](const SecretMap& with) -> std::optional<SecretMap> {
        ++networkCalls;
        EXPECT_EQ(with, old);
        EXPECT_EQ(steps.file.leases.at("acc"), (SyncLease{"d1", kNow + 2min}));
        return keys("new", kNow + 1h);
      },
      dueWhenOld);
  EXPECT_EQ(result, keys("new", kNow + 1h));
  EXPECT_EQ(store.read("acc"), keys("new", kNow + 1h));
  EXPECT_EQ(networkCalls, 1);
  EXPECT_TRUE(waits.empty());
}

TEST_F(SyncSignInRenewalTest, WaitsForAnotherDevicesRenewalAndTakesItsKeys) {
  const SecretMap old = keys("old", kNow + 10min);
  store.write("acc", old);
  steps.file.leases["acc"] = SyncLease{"d2", kNow + 2min};
  // The other device's keys arrive with the pass after the second wait.
  onWait = [&] {
    if (waits.size() == 2) store.write("acc", keys("theirs", kNow + 1h));
  };
  SyncSignInRenewal renewing = renewal();
  auto result = renewing.renew(
      account, old,
      [&](const SecretMap&) -> std::optional<SecretMap> {
        ++networkCalls;
        return keys("mine", kNow + 1h);
      },
      dueWhenOld);
  EXPECT_EQ(result, keys("theirs", kNow + 1h));
  EXPECT_EQ(networkCalls, 0);
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{5s, 5s}));
  EXPECT_TRUE(renewing.heldRenewals().empty());
}

TEST_F(SyncSignInRenewalTest, AfterAMinuteOnlyExpiredKeysAreRenewedDespiteTheLease) {
  for (const bool expiredKeys : {false, true}) {
    SCOPED_TRACE(expiredKeys ? "expired" : "merely due");
    now = kNow;
    waits.clear();
    networkCalls = 0;
    const SecretMap old = keys("old", expiredKeys ? kNow - 1s : kNow + 10min);
    store.write("acc", old);
    steps.file.leases["acc"] = SyncLease{"d2", kNow + 10min};
    auto result = renewal().renew(
        account, old,
        [&](const SecretMap&) -> std::optional<SecretMap> {
          ++networkCalls;
          return keys("new", kNow + 1h);
        },
        dueWhenOld);
    EXPECT_EQ(waits.size(), 12U);
    EXPECT_EQ(networkCalls, expiredKeys ? 1 : 0);
    EXPECT_EQ(result, expiredKeys ? std::optional(keys("new", kNow + 1h)) : std::nullopt);
  }
  EXPECT_EQ(logged.front(),
            "Ann on X: another device is renewing the sign-in; waiting for its keys");
}

TEST_F(SyncSignInRenewalTest, WithoutTheFileOnlyExpiredKeysAreRenewed) {
  steps.failing = true;
  for (const bool expiredKeys : {false, true}) {
    const SecretMap old = keys("old", expiredKeys ? kNow - 1s : kNow + 10min);
    store.write("acc", old);
    networkCalls = 0;
    auto result = renewal().renew(
        account, old,
        [&](const SecretMap&) -> std::optional<SecretMap> {
          ++networkCalls;
          return keys("new", kNow + 1h);
        },
        dueWhenOld);
    EXPECT_EQ(networkCalls, expiredKeys ? 1 : 0);
    EXPECT_EQ(result.has_value(), expiredKeys);
  }
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "Not renewing Ann on X early without the sync file (SyncBackendException)"),
            logged.end());
}

TEST_F(SyncSignInRenewalTest, ARefusedTokenOnALaggingFolderIsARetryableNetworkProblem) {
  const SecretMap old = keys("old", kNow + 10min);
  const struct {
    const char* why;
    bool atomic;
    bool otherSeen;
    PublishErrorKind kind;
  } cases[] = {
      {"folder with an active device", false, true, PublishErrorKind::network},
      {"atomic backend", true, true, PublishErrorKind::auth},
      {"no other active device", false, false, PublishErrorKind::auth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    store.write("acc", old);
    steps.file = SyncDocument{};
    if (c.otherSeen)
      steps.file.devices["d2"] = SyncDeviceInfo{"Phone", "android", "1", kNow - 5min};
    try {
      (void)renewal(c.atomic).renew(
          account, old,
          [&](const SecretMap&) -> std::optional<SecretMap> {
            throw refused(PublishErrorKind::auth);
          },
          dueWhenOld);
      ADD_FAILURE() << "no refusal";
    } catch (const AdapterException& error) {
      EXPECT_EQ(error.error().kind, c.kind);
      EXPECT_EQ(error.error().statusCode, 400);
      EXPECT_EQ(error.error().retryable, c.kind == PublishErrorKind::network);
      if (c.kind == PublishErrorKind::network) {
        EXPECT_TRUE(error.error().message.starts_with("X refused the saved sign-in, probably"));
      }
    }
  }
}

TEST_F(SyncSignInRenewalTest, ARefusalAfterAnotherDeviceRenewedAnswersItsKeys) {
  const SecretMap old = keys("old", kNow + 10min);
  store.write("acc", old);
  auto result = renewal().renew(
      account, old,
      [&](const SecretMap&) -> std::optional<SecretMap> {
        ++networkCalls;
        // The other device's keys arrive with the next pass.
        steps.onPass = [&] { store.write("acc", keys("theirs", kNow + 1h)); };
        throw refused(PublishErrorKind::auth);
      },
      dueWhenOld);
  EXPECT_EQ(result, keys("theirs", kNow + 1h));
  EXPECT_EQ(networkCalls, 1);
}

TEST_F(SyncSignInRenewalTest, KeysThatAreNotDueGoStraightToTheNetwork) {
  const SecretMap fine = keys("fine", kNow + 1h);
  auto result = renewal().renew(
      account, fine, [&](const SecretMap&) -> std::optional<SecretMap> { return std::nullopt; },
      dueWhenOld);
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(steps.passes, 0);
  EXPECT_EQ(syncKeysDiffer(fine, fine), std::nullopt);
  EXPECT_EQ(syncKeysDiffer(fine, {}), fine);
}

TEST(SyncNetworkNameTest, NamesNetworksAsTheirOwnersWriteThem) {
  EXPECT_EQ(syncNetworkName("x"), "X");
  EXPECT_EQ(syncNetworkName("tiktok"), "TikTok");
  EXPECT_EQ(syncNetworkName("deviantart"), "DeviantArt");
  EXPECT_EQ(syncNetworkName("mastodon"), "mastodon");
}

}  // namespace renewal_test
}  // namespace
}  // namespace tolvara
