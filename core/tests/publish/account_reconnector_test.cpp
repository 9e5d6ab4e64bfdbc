#include "publish/account_reconnector.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "engine_harness.h"

namespace tolvara {
namespace {

class AccountReconnectorTest : public ::testing::Test {
 protected:
  testing::EngineHarness h;
  std::shared_ptr<testing::FakeAdapter> net = h.addNetwork("mastodon", "Mastodon");
  SignInRenewalOutcome renewal{};
  std::vector<std::string> connectedNotes;
  std::unique_ptr<AccountReconnector> reconnector;
  std::unique_ptr<AdapterContext> context = std::make_unique<AdapterContext>(
      nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, nullptr, nullptr,
      AdapterContextOptions{.log = Logger("adapter")});

  void SetUp() override {
    net->specs = {ConnectSpec{.tier = PlatformTier::openApi,
                              .fields = {{.key = "instance", .required = true}},
                              .usesBrowser = true,
                              .loopbackRedirect = true}};
    ConnectedAccount account = h.addAccount("a", "mastodon");
    account.handle = "@Ann@m.example ";
    account.config = Json{{"instance", "m.example"}, {"kept", 1}};
    account.lastError = "Reconnect the account.";
    h.accounts->upsert(account);
    reconnector = std::make_unique<AccountReconnector>(AccountReconnectorDependencies{
        .registry = h.registry,
        .accounts = h.accounts,
        .secrets = h.secrets,
        .renew = [this](const std::string&) { return renewal; },
        .onConnected = [this](const ConnectedAccount& a,
                              const AccountSecrets&) { connectedNotes.push_back(a.id); },
        .chooseRedirect =
            [](bool, bool, const std::optional<std::string>&) {
              return std::string("http://127.0.0.1:52771/callback");
            },
        .clock = h.clock.clock(),
        .log = Logger("reconnect")});
  }
  ConnectResult signedInAs(std::optional<std::string> handle, std::string id = "new-id") {
    return ConnectResult{.account = {.id = id,
                                     .platformId = "mastodon",
                                     .displayName = "Ann",
                                     .handle = handle,
                                     .config = Json{{"instance", "m.example"}, {"fresh", true}}},
                         .secrets = {{"access_token", "fresh"}}};
  }
};

TEST_F(AccountReconnectorTest, RenewedWithStoredKeysClearsTheWarning) {
  renewal.renewed = true;
  const auto outcome = reconnector->reconnect("a", *context);
  EXPECT_EQ(outcome.result, ReconnectResult::renewed);
  EXPECT_FALSE(h.accounts->get("a")->lastError);
}

TEST_F(AccountReconnectorTest, UnreachableRenewalChangesNothing) {
  renewal.error =
      PublishError{.kind = PublishErrorKind::network, .message = "x", .retryable = true};
  const auto outcome = reconnector->reconnect("a", *context);
  EXPECT_EQ(outcome.result, ReconnectResult::unreachable);
  EXPECT_EQ(outcome.message,
            "Could not reach Mastodon right now. Nothing was changed. Try again in a moment.");
}

TEST_F(AccountReconnectorTest, RefusedRenewalGoesOnThroughTheBrowser) {
  renewal.error = PublishError{.kind = PublishErrorKind::auth, .message = "Refused."};
  FormValues given;
  net->onConnect = [&](PlatformTier, const FormValues& values) {
    given = values;
    return signedInAs(" @ann@M.example");
  };
  const auto outcome = reconnector->reconnect("a", *context);
  EXPECT_EQ(outcome.result, ReconnectResult::reconnected);
  EXPECT_EQ(given, (FormValues{{"instance", "m.example"}}));
  const auto saved = *h.accounts->get("a");
  EXPECT_EQ(saved.id, "a");
  EXPECT_EQ(saved.config, (Json{{"instance", "m.example"}, {"kept", 1}, {"fresh", true}}));
  EXPECT_FALSE(saved.lastError);
  EXPECT_EQ(h.secrets->read("a")->at("access_token"), "fresh");
  EXPECT_EQ(connectedNotes, std::vector<std::string>{"a"});
}

TEST_F(AccountReconnectorTest, AnotherAccountIsRevokedAndNothingStored) {
  net->onConnect = [&](PlatformTier, const FormValues&) { return signedInAs("@bob@m.example"); };
  const auto outcome = reconnector->reconnect("a", *context);
  EXPECT_EQ(outcome.result, ReconnectResult::otherAccount);
  EXPECT_EQ(outcome.message,
            "You signed in to Mastodon as @bob@m.example. Sign in as @Ann@m.example  to "
            "reconnect this account. Nothing was changed.");
  EXPECT_EQ(net->disconnected, std::vector<std::string>{"new-id"});
  EXPECT_EQ(h.secrets->read("a")->at("access_token"), "token-a");
}

TEST_F(AccountReconnectorTest, FormCasesAndFailures) {
  auto handoff = h.addAccount("h", "mastodon", PlatformTier::handoff);
  EXPECT_EQ(reconnector->reconnect("h", *context).result, ReconnectResult::needsForm);
  EXPECT_EQ(reconnector->reconnect("gone", *context).message,
            "This account is no longer in TOLVARA.");
  net->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult { throw AuthCancelled(); };
  EXPECT_EQ(reconnector->reconnect("a", *context).result, ReconnectResult::cancelled);
  net->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult {
    throw OAuthException("refused", "access_denied");
  };
  EXPECT_EQ(reconnector->reconnect("a", *context).message,
            "The Mastodon sign-in failed: access_denied");
  auto account = *h.accounts->get("a");
  account.config["authMethod"] = "token";
  h.accounts->upsert(account);
  EXPECT_EQ(reconnector->reconnect("a", *context).result, ReconnectResult::needsForm);
}

TEST_F(AccountReconnectorTest, AccountsWithoutHandlesCountAsTheSame) {
  auto account = *h.accounts->get("a");
  account.handle.reset();
  h.accounts->upsert(account);
  net->onConnect = [&](PlatformTier, const FormValues&) { return signedInAs(std::nullopt); };
  EXPECT_EQ(reconnector->reconnect("a", *context).result, ReconnectResult::reconnected);
}

TEST(AccountReconnectorSameAccount, HandlesAreComparedTrimmedInUnicodeLowerCase) {
  struct Case {
    std::optional<std::string> stored, fresh;
    bool same;
  };
  const std::vector<Case> cases = {
      {"@Anna@Example.Social", " @anna@example.social ", true},
      {"@ÉMILIE@mastodon.test", "@émilie@mastodon.test", true},
      {"@ΣΟΦΙΑ", "@σοφια", true},
      {"@ДАРЬЯ", "@дарья", true},
      {"@émilie", "@emilie", false},
      {"@anna", "@anne", false},
      {std::nullopt, "  ", true},
      {std::nullopt, "@anna", false},
      {"@anna", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const ConnectedAccount stored{.id = "old", .handle = c.stored};
    const ConnectedAccount fresh{.id = "new", .handle = c.fresh};
    EXPECT_EQ(AccountReconnector::sameAccount(stored, fresh), c.same)
        << c.stored.value_or("(none)") << " / " << c.fresh.value_or("(none)");
  }
  EXPECT_TRUE(AccountReconnector::sameAccount({.id = "x", .handle = "@a"}, {.id = "x"}));
}

}  // namespace
}  // namespace tolvara
