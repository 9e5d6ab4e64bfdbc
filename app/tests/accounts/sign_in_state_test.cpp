// The watched sign-in state over a real workspace in a temporary data folder, with the keychain
// in memory.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"
#include "state/providers.h"
#include "state/sign_in_state.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"
#include "support/wait_until.h"

namespace tolvara::sign_in_state_test {
namespace {

using testing_support::waitUntil;

const std::string kWebhook = "https://discord.com/api/webhooks/123456789/AbCdEfGhIjKl";

class SignInStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    QString failure;
    AppServicesOptions options;
    options.keychain = keychain;
    AppServices::create(
        WorkspaceMode::real, storage, &guard,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
        [&](const QString& reason) { failure = reason; }, options);
    ASSERT_TRUE(waitUntil([&] { return services || !failure.isEmpty(); }));
    ASSERT_TRUE(services) << failure.toStdString();
  }
  void TearDown() override {
    services.reset();
    qputenv("XDG_DATA_HOME", previous);
  }

  void addDiscordAccount() {
    ConnectedAccount account;
    account.id = "d1";
    account.platformId = "discord";
    account.displayName = "Garden channel";
    account.config = Json{{"webhookName", kWebhook}};
    services->accountRepository()->upsert(account);
    services->secrets()->write("d1", {{"webhook_url", kWebhook}});
    ASSERT_TRUE(waitUntil([&] { return services->accounts()->byId("d1").has_value(); }));
  }

  QTemporaryDir home;
  QByteArray previous;
  QObject guard;
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  std::unique_ptr<AppServices> services;
};

TEST_F(SignInStateTest, StatusesFollowTheStore) {
  SignInStatusesNotifier statuses(services->signInStatus());
  ASSERT_TRUE(waitUntil([&] { return statuses.state().loaded; }));
  EXPECT_TRUE(statuses.byAccount().empty());
  SignInStatus status;
  status.accountId = "x1";
  status.expiresAt = *parseTimestamp("2026-04-01T00:00:00Z");
  services->signInStatus()->change("x1", [&](const auto&) { return status; });
  ASSERT_TRUE(waitUntil([&] { return statuses.byAccount().contains("x1"); }));
  EXPECT_EQ(statuses.byAccount().at("x1").expiresAt, status.expiresAt);
}

TEST_F(SignInStateTest, AccountConnectionIsDescribedFromTheKeychain) {
  addDiscordAccount();
  AccountConnectionNotifier connection(*services, "d1", nullptr);
  ASSERT_TRUE(waitUntil([&] { return !connection.state().loading; }));
  ASSERT_TRUE(connection.state().connection);
  const AccountConnection& described = *connection.state().connection;
  EXPECT_EQ(described.networkName, "Discord");
  EXPECT_EQ(described.keyLabels, std::vector<std::string>{"Webhook URL"});
  ASSERT_EQ(described.details.size(), 1u);
  EXPECT_TRUE(described.details[0].hidden);
  EXPECT_FALSE(connection.state().error);

  // A keychain that fails: described without its keys, and not asked again on its own.
  ConnectedAccount second = *services->accounts()->byId("d1");
  second.id = "d2";
  services->accountRepository()->upsert(second);
  ASSERT_TRUE(waitUntil([&] { return services->accounts()->byId("d2").has_value(); }));
  keychain->failWith("The keychain is locked.");
  const int readsBefore = keychain->reads();
  AccountConnectionNotifier failing(*services, "d2", nullptr);
  ASSERT_TRUE(waitUntil([&] { return !failing.state().loading; }));
  ASSERT_TRUE(failing.state().connection);
  EXPECT_TRUE(failing.state().connection->keysUnreadable);
  EXPECT_TRUE(failing.state().connection->details.empty());
  EXPECT_EQ(failing.state().error, kKeychainProblem);
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(keychain->reads(), readsBefore + 1);

  AccountConnectionNotifier missing(*services, "nobody", nullptr);
  EXPECT_FALSE(missing.state().loading);
  EXPECT_TRUE(missing.state().missing);
}

TEST(SignInLedgerNotifier, ReadsAgainAfterEveryChange) {
  std::shared_ptr<SignInWarningStore> store = SignInWarningStore::inMemory();
  SignInLedgerNotifier ledger(store);
  ASSERT_TRUE(waitUntil([&] { return ledger.state().has_value(); }));
  EXPECT_TRUE(ledger.state()->bannerClosed.empty());
  // A change written on another thread reaches the notifier through the UI thread.
  std::thread([store] {
    store->update([](SignInWarningLedger l) {
      l.bannerClosed["a"] = "2026-03-20|0";
      return l;
    });
  }).join();
  ASSERT_TRUE(waitUntil([&] { return !ledger.state()->bannerClosed.empty(); }));
  EXPECT_EQ(ledger.state()->bannerClosed.at("a"), "2026-03-20|0");
}

TEST(ComposerSignInRisksNotifier, RecomputesOnlyAfterAChange) {
  std::vector<TargetPreview> previews(1);
  previews[0].account.id = "a";
  previews[0].descriptor.displayName = "Net";
  ComposerState composer;
  composer.scheduledAt = *parseTimestamp("2026-03-30T00:00:00Z");
  AppSettings settings;
  std::map<std::string, SignInStatus> statuses;
  int reads = 0;
  ComposerSignInRisksNotifier::Inputs inputs;
  inputs.previews = [&]() -> const std::vector<TargetPreview>& { return previews; };
  inputs.composer = [&]() -> const ComposerState& { return composer; };
  inputs.settings = [&]() -> const AppSettings& { return settings; };
  inputs.statuses = [&] {
    ++reads;
    return statuses;
  };
  inputs.clock = [] { return *parseTimestamp("2026-03-10T00:00:00Z"); };
  ComposerSignInRisksNotifier risks(std::move(inputs));
  QSignalSpy changed(&risks, &ComposerSignInRisksNotifier::changed);

  EXPECT_TRUE(risks.risks().empty());
  EXPECT_TRUE(risks.risks().empty());
  EXPECT_EQ(reads, 1);

  SignInStatus ending;
  ending.accountId = "a";
  ending.expiresAt = *parseTimestamp("2026-03-20T00:00:00Z");
  statuses["a"] = ending;
  risks.inputsChanged();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(risks.risks().size(), 1u);
  EXPECT_EQ(risks.risks()[0].kind, SignInRiskKind::endsFirst);
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace tolvara::sign_in_state_test
