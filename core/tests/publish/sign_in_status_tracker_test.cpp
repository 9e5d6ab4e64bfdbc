#include "publish/sign_in_status_tracker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

#include "adapters/adapter_context.h"

#include "publish/sign_in_status_secret_store.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/storage_fixtures.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace tolvara::testing;

class FakeAdapter : public PlatformAdapter {
 public:
  PlatformDescriptor makeDescriptor() const override { return {}; }
  std::vector<ConnectSpec> connectSpecs() const override { return {ConnectSpec{}}; }
  ConnectResult connect(PlatformTier, const FormValues&, AdapterContext&) override { return {}; }
  PublishResult publishPost(const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) override {
    return {};
  }
  SignInPolicy signInPolicyFor(const ConnectedAccount&) const override { return policy; }
  std::optional<bool> canReadSignIn(const ConnectedAccount&) const override { return canRead; }
  std::optional<SignInServerRead> readSignIn(const ConnectedAccount&,
                                             const std::map<std::string, std::string>&,
                                             AdapterContext* context) override {
    std::unique_lock lock(mutex);
    ++reads;
    if (context) {
      if (++inUse[context] > 1) sharedContext = true;
      // Hold every read until `together` of them are in at once, so a shared context is seen.
      ++waiting;
      allIn.notify_all();
      allIn.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= together; });
      --inUse[context];
    }
    if (fail) throw std::runtime_error("network down");
    return answer;
  }
  int readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }

  SignInPolicy policy{.limit = SignInLimit::date, .renewal = SignInRenewal::never};
  std::optional<bool> canRead = true;
  std::optional<SignInServerRead> answer;
  bool fail = false;
  int together = 1;
  bool sharedContext = false;  // two reads ran on one context at the same time

 private:
  std::mutex mutex;
  std::condition_variable allIn;
  std::map<AdapterContext*, int> inUse;
  int waiting = 0;
  int reads = 0;
};

// A keychain whose reads of one id never answer until released.
class StuckSecretStore : public InMemorySecretStore {
 public:
  explicit StuckSecretStore(std::string stuckId) : stuckId_(std::move(stuckId)) {}
  ~StuckSecretStore() override { release(); }
  std::optional<SecretMap> read(const std::string& id) override {
    if (id == stuckId_) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return isReleased_; });
    }
    return InMemorySecretStore::read(id);
  }
  void release() {
    std::lock_guard lock(mutex_);
    isReleased_ = true;
    released_.notify_all();
  }

 private:
  std::string stuckId_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool isReleased_ = false;
};

struct LogEntry {
  LogLevel level;
  std::string message;
};

class SignInStatusTrackerTest : public ::testing::Test {
 protected:
  SignInStatusTrackerTest() { registry.add("mastodon", adapter); }

  SignInStatusTracker tracker(std::shared_ptr<SecretStore> keychain = nullptr) {
    return SignInStatusTracker(*store, accounts, registry, keychain ? keychain : secrets, logger(),
                               clock.clock());
  }
  Logger logger() {
    return Logger("sign-in", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      std::lock_guard lock(logMutex);
      log.push_back({level, std::string(message)});
    });
  }
  bool logged(LogLevel level, const std::string& message) {
    std::lock_guard lock(logMutex);
    for (const auto& entry : log) {
      if (entry.level == level && entry.message == message) return true;
    }
    return false;
  }

  ManualClock clock{at(0)};
  std::unique_ptr<SignInStatusStore> store = SignInStatusStore::inMemory();
  InMemoryAccountRepository accounts;
  AdapterRegistry registry;
  std::shared_ptr<FakeAdapter> adapter = std::make_shared<FakeAdapter>();
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  std::mutex logMutex;
  std::vector<LogEntry> log;
  const SecretMap tokens{{"access_token", "t"}, {"expires_at", "2026-06-01T00:00:00Z"}};
};

TEST_F(SignInStatusTrackerTest, TheNetworkIsAskedAtMostOnceADayUnlessForced) {
  auto t = tracker();
  secrets->write("a", tokens);
  (void)t.readFromServer(account("a"), nullptr);
  (void)t.readFromServer(account("a"), nullptr);
  EXPECT_EQ(adapter->readCount(), 1);
  (void)t.readFromServer(account("a"), nullptr, std::nullopt, /*force=*/true);
  EXPECT_EQ(adapter->readCount(), 2);
  clock.advance(std::chrono::hours(24) - std::chrono::seconds(1));
  (void)t.readFromServer(account("a"), nullptr);
  EXPECT_EQ(adapter->readCount(), 2);
  clock.advance(std::chrono::seconds(1));
  (void)t.readFromServer(account("a"), nullptr);
  EXPECT_EQ(adapter->readCount(), 3);
}

TEST_F(SignInStatusTrackerTest, AccountsWithoutSecretsAdapterOrConnectionAreNeverRead) {
  auto t = tracker();
  secrets->write("empty", {});
  EXPECT_EQ(t.readFromServer(account("empty"), nullptr), std::nullopt);
  EXPECT_EQ(t.readFromServer(account("none"), nullptr), std::nullopt);
  ConnectedAccount elsewhere = account("x");
  elsewhere.platformId = "unregistered";
  secrets->write("x", tokens);
  EXPECT_EQ(t.readFromServer(elsewhere, nullptr), std::nullopt);
  adapter->policy = SignInPolicy::empty();
  secrets->write("a", tokens);
  EXPECT_EQ(t.readFromServer(account("a"), nullptr), std::nullopt);
  EXPECT_EQ(adapter->readCount(), 0);
}

TEST_F(SignInStatusTrackerTest, AFailedReadIsLoggedAndStillCountsForTheDay) {
  auto t = tracker();
  secrets->write("a", tokens);
  adapter->fail = true;
  const auto record = t.readFromServer(account("a"), nullptr);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->serverReadAt, at(0));
  EXPECT_EQ(record->expiresAt, parseTimestamp("2026-06-01T00:00:00Z"));
  EXPECT_TRUE(logged(LogLevel::debug,
                     "Could not read the mastodon sign-in from the server (runtime_error)"));
  EXPECT_TRUE(logged(LogLevel::info, "sign-in a ends 2026-06-01T00:00:00.000Z (unknown)"));
  (void)t.readFromServer(account("a"), nullptr);
  EXPECT_EQ(adapter->readCount(), 1);
}

TEST_F(SignInStatusTrackerTest, AnInvalidServerReadIsAFailureUntilTheNextRenewal) {
  auto t = tracker();
  accounts.upsert(account("a"));
  adapter->answer = SignInServerRead{.readAt = at(0), .expiresAt = at(90), .isValid = false};
  const auto refused = t.readFromServer(account("a"), nullptr, tokens);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->lastAuthFailure, at(0));
  EXPECT_EQ(refused->expiresAt, at(90));
  EXPECT_EQ(refused->source, SignInDateSource::serverReported);

  clock.set(at(10));
  SecretMap renewed = tokens;
  renewed["last_renewed_at"] = "2026-03-01T00:10:00.000Z";
  SignInStatusSecretStore wrapper(secrets, t, logger());
  wrapper.write("a", renewed);
  EXPECT_EQ(secrets->read("a"), renewed);
  const auto after = store->get("a");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->lastAuthFailure, std::nullopt);
  EXPECT_EQ(after->lastRenewedAt, at(10));
}

TEST_F(SignInStatusTrackerTest, ConnectingStartsAFreshRecordAndForcesARead) {
  auto t = tracker();
  (void)store->change("a", [](const auto&) {
    SignInStatus old;
    old.accountId = "a";
    old.lastAuthFailure = at(-5);
    old.serverReadAt = at(-1);
    return std::optional<SignInStatus>(old);
  });
  adapter->answer = SignInServerRead{.readAt = at(0), .expiresAt = at(500)};
  const auto record = t.accountConnected(account("a"), tokens, nullptr);
  ASSERT_TRUE(record);
  EXPECT_EQ(adapter->readCount(), 1);
  EXPECT_EQ(record->lastAuthFailure, std::nullopt);
  EXPECT_EQ(record->expiresAt, at(500));
  EXPECT_EQ(record->serverReadAt, at(0));
}

TEST_F(SignInStatusTrackerTest, APublishNotesSuccessOrRefusal) {
  auto t = tracker();
  t.publishFinished(account("a"), nullptr, false, false);
  EXPECT_EQ(store->get("a"), std::nullopt);
  t.publishFinished(account("a"), nullptr, /*authFailed=*/true, false);
  EXPECT_EQ(store->get("a")->lastAuthFailure, at(0));
  clock.set(at(3));
  t.publishFinished(account("a"), nullptr, false, /*succeeded=*/true);
  EXPECT_EQ(store->get("a")->lastAuthFailure, std::nullopt);
  EXPECT_EQ(store->get("a")->lastConfirmedAt, at(3));
  EXPECT_EQ(adapter->readCount(), 0);  // no secrets in the keychain
}

TEST_F(SignInStatusTrackerTest, SeedingStopsWhenTheKeychainDoesNotAnswer) {
  auto keychain = std::make_shared<StuckSecretStore>("b");
  keychain->write("a", tokens);
  keychain->write("c", tokens);
  accounts.upsert(account("a", 1));
  accounts.upsert(account("b", 2));
  accounts.upsert(account("c", 3));
  auto t = tracker(keychain);
  t.seedMissing(std::chrono::milliseconds(50));
  EXPECT_TRUE(store->get("a"));
  EXPECT_FALSE(store->get("b"));
  EXPECT_FALSE(store->get("c"));
  EXPECT_TRUE(
      logged(LogLevel::warn, "The keychain did not answer; sign-in dates are filled in next time"));
  keychain->release();
  t.seedMissing(std::chrono::milliseconds(1000));
  EXPECT_TRUE(store->get("b"));
  EXPECT_TRUE(store->get("c"));
}

TEST_F(SignInStatusTrackerTest, RefreshingThePageReadsOnlyAccountsItCanRead) {
  accounts.upsert(account("a"));
  accounts.upsert(account("b"));
  secrets->write("a", tokens);
  secrets->write("b", tokens);
  auto t = tracker();
  t.refreshForPage(accounts.all(), {});
  EXPECT_EQ(adapter->readCount(), 2);
  EXPECT_TRUE(store->get("a")->serverReadAt);
  adapter->canRead = std::nullopt;  // counts as no
  t.refreshForPage(accounts.all(), {});
  clock.advance(std::chrono::hours(48));
  t.refreshForPage(accounts.all(), {});
  EXPECT_EQ(adapter->readCount(), 2);
}

TEST_F(SignInStatusTrackerTest, EachReadOfThePageRunsWithAContextOfItsOwn) {
  for (const char* id : {"a", "b", "c"}) {
    accounts.upsert(account(id));
    secrets->write(id, tokens);
  }
  adapter->together = 3;
  int made = 0;
  auto t = tracker();
  t.refreshForPage(accounts.all(), [&] {
    ++made;
    return std::make_unique<AdapterContext>(nullptr, TolvaraHttp({.logger = Logger("http")}),
                                            nullptr, nullptr, nullptr,
                                            AdapterContextOptions{.log = Logger("adapter")});
  });
  EXPECT_EQ(adapter->readCount(), 3);
  EXPECT_EQ(made, 3);
  EXPECT_FALSE(adapter->sharedContext);
}

TEST_F(SignInStatusTrackerTest, TheSecretStoreWrapperNeverFailsForTheRecord) {
  auto failing = std::make_unique<SignInStatusStore>(
      [] { return std::optional<Json>(); },
      [](const Json&) -> void { throw std::runtime_error("disk full"); });
  SignInStatusTracker t(*failing, accounts, registry, secrets, logger(), clock.clock());
  accounts.upsert(account("a"));
  SignInStatusSecretStore wrapper(secrets, t, logger());
  wrapper.write("a", tokens);
  EXPECT_EQ(wrapper.read("a"), tokens);
  EXPECT_TRUE(logged(LogLevel::warn, "Could not note the sign-in date of a (runtime_error)"));
  wrapper.write("not-an-account", tokens);  // other users of the store: no record
  EXPECT_EQ(secrets->read("not-an-account"), tokens);
  wrapper.delete_("a");
  EXPECT_EQ(wrapper.read("a"), std::nullopt);
}

TEST_F(SignInStatusTrackerTest, DeletingSecretsRemovesTheRecord) {
  auto t = tracker();
  accounts.upsert(account("a"));
  SignInStatusSecretStore wrapper(secrets, t, logger());
  wrapper.write("a", tokens);
  EXPECT_TRUE(store->get("a"));
  wrapper.delete_("a");
  EXPECT_EQ(store->get("a"), std::nullopt);
}

}  // namespace
}  // namespace tolvara
