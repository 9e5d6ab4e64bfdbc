#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "adapters/builtin/builtin_adapters.h"
#include "state/account_connection.h"
#include "state/demo_workspace.h"
#include "storage/in_memory_secret_store.h"
#include "support/fake_adapter.h"
#include "support/scoped_time_zone.h"

namespace tolvara::account_connection_test {
namespace {

using testing::FakeAdapter;

Timestamp at(const char* text) {
  return *parseTimestamp(text);
}

// ---- SecretGuard -------------------------------------------------------------------------------

struct GuardCase {
  const char* name;
  ConnectionSecrets secrets;
  std::string value;
  bool reveals;
  bool isKey;
};

class SecretGuardCases : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SecretGuardCases, HidesKeysAndPiecesOfKeys) {
  const GuardCase& c = GetParam();
  const SecretGuard guard(c.secrets);
  EXPECT_EQ(guard.reveals(c.value), c.reveals) << c.value;
  EXPECT_EQ(guard.isKey(c.value), c.isKey) << c.value;
}

const std::string kWebhook = "https://discord.com/api/webhooks/123456789/AbCdEfGhIjKl";

INSTANTIATE_TEST_SUITE_P(
    Table, SecretGuardCases,
    ::testing::Values(
        GuardCase{"ShortKeyShownWhole", {{"pin", "abc"}}, "abc", true, true},
        GuardCase{"ShortKeyWithBlanks", {{"pin", "abc"}}, "  abc ", true, true},
        GuardCase{"ShortKeyInsideLongerValue", {{"pin", "x9z"}}, "id-x9z-end", true, false},
        GuardCase{"OneCharacterKey", {{"pin", "7"}}, "7", true, true},
        GuardCase{"ShortValueOfALongKey", {{"token", "abcdef"}}, "abc", false, false},
        GuardCase{"SharesFourCharacters", {{"token", "s3cr3tT0ken"}}, "my s3cr.", true, false},
        GuardCase{"SharesOnlyThree", {{"token", "s3cr3tT0ken"}}, "my s3c.", false, false},
        GuardCase{"UnrelatedValue", {{"token", "s3cr3tT0ken"}}, "Mastodon", false, false},
        GuardCase{"KeyPercentEncodedInValue",
                  {{"token", "tok/en+42=="}},
                  "https://x.test/?t=tok%2Fen%2B42%3D%3D",
                  true,
                  false},
        GuardCase{"EncodedKeyShownDecoded", {{"token", "abc%2Fdefg"}}, "abc/defg", true, true},
        GuardCase{"ShortKeyPercentEncoded", {{"pin", "a/b"}}, "see a%2Fb", true, false},
        GuardCase{"BookkeepingIsNoKey", {{"scope", "read write"}}, "read write", false, false},
        GuardCase{"BlankKeyIsNoKey", {{"token", "   "}}, "   ", false, false},
        GuardCase{"WholeWebhookAddress", {{"webhook_url", kWebhook}}, kWebhook, true, true},
        GuardCase{"WebhookToken", {{"webhook_url", kWebhook}}, "AbCdEfGhIjKl", true, false},
        GuardCase{"WebhookHostIsPublic", {{"webhook_url", kWebhook}}, "discord.com", false, false},
        GuardCase{"WebhookPathIsPublic", {{"webhook_url", kWebhook}}, "api/webhooks", false, false},
        GuardCase{"PasswordInAddress",
                  {{"url", "https://bob:hunter2pw@dav.example.test/files"}},
                  "hunter2pw",
                  true,
                  false},
        GuardCase{"NoSecretsNothingHidden", {}, "anything", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecretGuard, PartsOfAnAddress) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(SecretGuard::secretParts("plain-key"), Parts{"plain-key"});
  EXPECT_EQ(SecretGuard::secretParts("ftp://host.test/secret"), Parts{"ftp://host.test/secret"});
  EXPECT_EQ(SecretGuard::secretParts(kWebhook), (Parts{"123456789", "AbCdEfGhIjKl"}));
  EXPECT_EQ(SecretGuard::secretParts("https://u:p@h.test/a%20b?k=v%2B1&z=2#t=frag&solo"),
            (Parts{"h.test", "u:p", "a b", "a%20b", "v+1", "2", "v%2B1", "frag", "solo"}));
  EXPECT_EQ(SecretGuard::secretParts("https://h.test/?rawtoken%21"),
            (Parts{"h.test", "rawtoken%21", "rawtoken!"}));
}

// ---- Connection details ----------------------------------------------------------------------

class TestNetwork : public FakeAdapter {
 public:
  TestNetwork() : FakeAdapter("testnet", "Test Network") {
    specs = {ConnectSpec{
                 .tier = PlatformTier::openApi,
                 .fields = {{.key = "instance", .label = "Server address", .kind = FieldKind::url},
                            {.key = "client_secret",
                             .label = "Client secret (only for a Confidential app)",
                             .kind = FieldKind::password,
                             .secret = true},
                            {.key = "format", .label = "Post format", .kind = FieldKind::select},
                            {.key = "scopes", .label = "Scopes (advanced)"},
                            {.key = "username", .label = "Username"},
                            {.key = "redirectUri", .label = "Redirect URI"}}},
             ConnectSpec{
                 .tier = PlatformTier::byokApi,
                 .fields = {{.key = "instance", .label = "Other label"},
                            {.key = "blog", .label = "Blog"},
                            {.key = "draft", .label = "Save as draft", .kind = FieldKind::boolean},
                            {.key = "api_token",
                             .label = "API token (optional)",
                             .kind = FieldKind::password,
                             .secret = true}}}};
  }
  SignInPolicy policy = SignInPolicy::empty();
  SignInPolicy signInPolicyFor(const ConnectedAccount&) const override { return policy; }
};

ConnectedAccount testAccount() {
  ConnectedAccount account;
  account.id = "acct-1";
  account.platformId = "testnet";
  account.tier = PlatformTier::openApi;
  account.displayName = "Alice Example";
  account.handle = "@alice@example.social";
  account.createdAt = at("2025-11-02T08:00:00Z");
  account.config = Json{{"instance", "https://example.social"},
                        {"format", "markdown"},
                        {"scopes", "read, ,write,"},
                        {"username", "alice"},
                        {"redirectUri", "http://127.0.0.1:52771/callback"},
                        {"blog", " alice EXAMPLE "},
                        {"draft", "true"},
                        {"pds", "https://pds.example"},
                        {"software", "GoToSocial"},
                        {"clientKey", "tok"},
                        {"channelId", "UC123"},
                        {"botUsername", "@ALICE@example.social"},
                        {"npub", "npub1xx9f8e7d"},
                        {"authMode", "oauth2"},
                        {"tokenSource", "password"}};
  return account;
}

const ConnectionSecrets kTestSecrets{{"client_secret", "cs-9f8e7d6c5b"}, {"access_token", "tok"}};

std::vector<std::string> printed(const std::vector<ConnectionDetail>& details) {
  std::vector<std::string> lines;
  for (const auto& d : details) lines.push_back(d.printed());
  return lines;
}

TEST(ConnectionDetails, GroupsFiltersAndHidesTheAccountSettings) {
  const TestNetwork adapter;
  const auto details = connectionDetails(testAccount(), &adapter, kTestSecrets);
  EXPECT_EQ(printed(details),
            (std::vector<std::string>{
                "Server address: https://example.social",
                "PDS (data server): https://pds.example",
                "Server software: GoToSocial",
                "Scopes: read, write",
                "Client key: Not shown: it is one of the stored keys",
                "Public key (npub): Not shown: it shares characters with a stored key",
                "Post format: Markdown",
                "Save as draft: Yes",
                "Sign-in method: Browser sign-in (OAuth 2.0)",
            }));
  EXPECT_TRUE(details[4].hidden);
  EXPECT_TRUE(details[5].hidden);
  EXPECT_FALSE(details[0].hidden);
}

TEST(ConnectionDetails, RedirectAddressesOnlyForNetworksThatRegisterThem) {
  TestNetwork adapter;
  adapter.descriptor_.id = "x";
  ConnectedAccount account = testAccount();
  account.platformId = "x";
  const auto lines = printed(connectionDetails(account, &adapter, kTestSecrets));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Redirect URI: http://127.0.0.1:52771/callback"),
            lines.end());
}

TEST(ConnectionDetails, WithoutAnAdapterOnlyKnownSettingsShow) {
  ConnectedAccount account = testAccount();
  account.platformId = "matrix";
  account.handle = std::nullopt;
  account.config = Json{{"roomName", " Garden "},
                        {"roomAlias", "#garden:m.test"},
                        {"siteTitle", ""},
                        {"chatTitle", Json::array({"a", 2, " "})},
                        {"webhookName", Json::object()},
                        {"authMethod", "unknown"},
                        {"token_source", "pasted"}};
  EXPECT_EQ(printed(connectionDetails(account, nullptr, {})),
            (std::vector<std::string>{"Channel or group: a, 2", "Room: Garden (#garden:m.test)",
                                      "Sign-in method: Access token pasted from the developer "
                                      "dashboard"}));
}

TEST(ConnectionDetails, DiscordWebhookNeverShows) {
  const auto registry = builtinRegistry();
  const auto discord = registry->require("discord");
  ConnectedAccount account;
  account.id = "d1";
  account.platformId = "discord";
  account.displayName = "Garden channel";
  account.config = Json{{"webhookName", kWebhook},
                        {"username", "poster-AbCdEfGhIjKl"},
                        {"forum", false},
                        {"channelId", "42"}};
  const auto details = connectionDetails(account, discord.get(), {{"webhook_url", kWebhook}});
  EXPECT_EQ(printed(details),
            (std::vector<std::string>{"Webhook: Not shown: it is one of the stored keys",
                                      "Post as: Not shown: it shares characters with a stored key",
                                      "Forum or media channel: No"}));
}

TEST(ConnectionDetails, MastodonServerSoftwareInWords) {
  const auto registry = builtinRegistry();
  ConnectedAccount account;
  account.id = "m1";
  account.platformId = "mastodon";
  account.displayName = "Me";
  account.config = Json{{"software", "glitchsoc"}};
  const auto lines = printed(connectionDetails(account, registry->lookup("mastodon").get(), {}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Server software: glitch-soc"), lines.end());
}

TEST(ConnectionDetails, ArtSitesShowWhoTheAccountIs) {
  const auto registry = builtinRegistry();
  struct Case {
    std::string platform;
    Json config;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases{
      {"deviantart",
       Json{{"clientId", "41234"}, {"userId", "5B1A-77"}},
       {"Client ID: 41234", "User ID: 5B1A-77"}},
      {"dribbble", Json{{"canUploadShot", false}}, {"May upload shots: No"}},
      {"flickr",
       Json{{"userNsid", "12345678@N01"}, {"username", "adalens"}},
       {"Flickr user ID (NSID): 12345678@N01", "Flickr user name: adalens"}},
  };
  for (const Case& c : cases) {
    ConnectedAccount account;
    account.id = c.platform + ":1";
    account.platformId = c.platform;
    account.tier = PlatformTier::byokApi;
    account.displayName = "Ada";
    account.config = c.config;
    const auto lines = printed(connectionDetails(account, registry->lookup(c.platform).get(), {}));
    for (const std::string& line : c.shown) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << c.platform << ": " << line;
    }
  }
}

// ---- Key names and key lines -----------------------------------------------------------------

TEST(StoredKeys, NamesInTableOrderThenByCharacterCodes) {
  const TestNetwork adapter;
  const ConnectionSecrets secrets{
      {"zeta_key", "z"},      {"refresh_token", "r"}, {"access_token", "a"},
      {"jwt", "j"},           {"expires_at", "2026"}, {"apiKey", "k"},
      {"client_secret", "c"}, {"api_token", "t"},     {"empty", "  "}};
  EXPECT_EQ(storedKeyLabels(secrets, &adapter),
            (std::vector<std::string>{"Access token", "Refresh token", "Client secret", "API token",
                                      "Api key", "Zeta key"}));
}

TEST(StoredKeys, HumanizedNames) {
  EXPECT_EQ(humanizeKey("apiKey"), "Api key");
  EXPECT_EQ(humanizeKey("client_secret"), "Client secret");
  EXPECT_EQ(humanizeKey("oauth2Token--value"), "Oauth2 token value");
  EXPECT_EQ(humanizeKey("__"), "__");
}

struct KeysCase {
  const char* name;
  PlatformTier tier;
  Json config;
  ConnectionSecrets secrets;
  bool unreadable;
  KeysTravel travel;
  std::string line;
  std::string sentence;
};

class StoredKeysLines : public ::testing::TestWithParam<KeysCase> {};

TEST_P(StoredKeysLines, SayWhatThisDeviceHolds) {
  const KeysCase& c = GetParam();
  const TestNetwork adapter;
  ConnectedAccount account = testAccount();
  account.tier = c.tier;
  account.config = c.config;
  const AccountConnection connection = describeAccountConnection(
      account, &adapter, at("2026-03-01T00:00:00Z"),
      {.keysUnreadable = c.unreadable, .secrets = c.secrets, .serverRead = std::nullopt});
  EXPECT_EQ(storedKeysLine(connection, c.travel), c.line);
  EXPECT_EQ(noStoredKeysText(connection), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredKeysLines,
    ::testing::Values(
        KeysCase{"Handoff",
                 PlatformTier::handoff,
                 Json::object(),
                 {},
                 false,
                 KeysTravel::synced,
                 "None needed",
                 "None needed: hand-off opens the app or website, where you are signed in."},
        KeysCase{"Demo",
                 PlatformTier::openApi,
                 Json{{"demo", true}},
                 {},
                 false,
                 KeysTravel::synced,
                 "None (demo account)",
                 "None: this is a demo account."},
        KeysCase{"Missing",
                 PlatformTier::openApi,
                 Json::object(),
                 {},
                 false,
                 KeysTravel::thisDeviceOnly,
                 "None stored on this device",
                 "None stored on this device. Reconnect the account here, or bring its keys "
                 "over with Sync or Move to another device."},
        KeysCase{"Unreadable",
                 PlatformTier::openApi,
                 Json::object(),
                 {{"access_token", "a"}},
                 true,
                 KeysTravel::synced,
                 "Could not be read on this device",
                 "Could not read this account's keys on this device."},
        KeysCase{"Synced",
                 PlatformTier::openApi,
                 Json::object(),
                 {{"access_token", "a"}, {"jwt", "b"}},
                 false,
                 KeysTravel::synced,
                 "Access token (Synced)",
                 "None needed: this way of posting uses no keys."},
        KeysCase{"SyncBroken",
                 PlatformTier::openApi,
                 Json::object(),
                 {{"client_secret", "c"}},
                 false,
                 KeysTravel::syncNotWorking,
                 "Client secret (Sync is not working)",
                 "None needed: this way of posting uses no keys."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeConnection, UsesTheNetworkBehindADemoAccount) {
  auto real = std::make_shared<TestNetwork>();
  real->rotates = true;
  real->policy = SignInPolicy{.limit = SignInLimit::date, .renewal = SignInRenewal::never};
  const DemoAdapter demo(real);
  ConnectedAccount account = testAccount();
  account.config = Json{{"demo", true}};
  const AccountConnection connection = describeAccountConnection(
      account, &demo, at("2026-03-01T00:00:00Z"),
      {.keysUnreadable = false,
       .secrets = {{"access_token", "a"}, {"expires_at", "2026-04-01T00:00:00Z"}},
       .serverRead = std::nullopt});
  EXPECT_EQ(connection.networkName, "Test Network");
  EXPECT_EQ(connection.method, "Automatically, through the open Test Network API");
  EXPECT_TRUE(connection.rotatesRefreshTokens);
  EXPECT_TRUE(connection.isDemo);
  EXPECT_TRUE(connection.storesKeys);
  EXPECT_EQ(connection.connectedAt, account.createdAt);
  ASSERT_TRUE(connection.signIn);
  EXPECT_EQ(connection.signIn->end, at("2026-04-01T00:00:00Z"));

  // No keys, no adapter or a network without a sign-in: no lifetime.
  EXPECT_FALSE(describeAccountConnection(account, &demo, at("2026-03-01T00:00:00Z")).signIn);
  EXPECT_FALSE(describeAccountConnection(account, nullptr, at("2026-03-01T00:00:00Z"),
                                         {.secrets = {{"access_token", "a"}}})
                   .signIn);
  real->policy = SignInPolicy::empty();
  EXPECT_FALSE(describeAccountConnection(account, &demo, at("2026-03-01T00:00:00Z"),
                                         {.secrets = {{"access_token", "a"}}})
                   .signIn);
}

TEST(DescribeConnection, MethodTexts) {
  EXPECT_EQ(connectionMethodText(PlatformTier::byokApi, "X"),
            "Automatically, through the official X API and your own developer app");
  EXPECT_EQ(connectionMethodText(PlatformTier::handoff, "Snapchat"),
            "Hand-off: TOLVARA prepares the post and opens Snapchat, you click Post");
  EXPECT_EQ(connectionMethodText(PlatformTier::webSession, "Cara"),
            "Through the Cara website you are signed into (experimental)");
}

// ---- Sign-in sentence and names --------------------------------------------------------------

struct SignInTextCase {
  const char* name;
  SignInLifetime lifetime;
  std::string text;
};

class SignInTexts : public ::testing::TestWithParam<SignInTextCase> {};

TEST_P(SignInTexts, OneSentencePerLifetime) {
  EXPECT_EQ(signInText(GetParam().lifetime, connectionCopyMoment), GetParam().text);
}

using std::chrono::hours;
const auto kEnd = at("2026-05-07T09:30:00Z");

INSTANTIATE_TEST_SUITE_P(
    Table, SignInTexts,
    ::testing::Values(
        SignInTextCase{"Credential",
                       {.state = SignInState::renews, .note = "ignored", .usesCredential = true},
                       "Renews automatically while the app password is valid."},
        SignInTextCase{"RenewsIdle",
                       {.state = SignInState::renews, .idleLifetime = hours(90 * 24 + 23)},
                       "Renews when TOLVARA posts. It ends if nothing renews it for about 90 "
                       "days."},
        SignInTextCase{"RenewsNoIdle",
                       {.state = SignInState::renews, .note = "Say so."},
                       "Renews when TOLVARA posts. No end date is known. Say so."},
        SignInTextCase{
            "RenewsItselfIdle",
            {.state = SignInState::noDate, .renewsItself = true, .idleLifetime = hours(60 * 24)},
            "Ends within 60 days of its last renewal. The date shows after TOLVARA "
            "first renews it."},
        SignInTextCase{
            "NoneNoNote", {.limit = SignInLimit::none}, "No end date. Ends only if revoked."},
        SignInTextCase{"NoneNote",
                       {.limit = SignInLimit::none, .note = "Revoke in settings."},
                       "No end date. Revoke in settings."},
        SignInTextCase{"Date", {.limit = SignInLimit::date}, "No date is known yet."},
        SignInTextCase{"Idle", {.limit = SignInLimit::idleUnknown}, "Ends after idle time."},
        SignInTextCase{
            "Undocumented", {.limit = SignInLimit::undocumented}, "No published end date."},
        SignInTextCase{"RenewsUntilAbout",
                       {.state = SignInState::renewsUntil, .end = kEnd, .about = true},
                       "Renews when TOLVARA posts. Unused, it ends about 2026-05-07T09:30Z."},
        SignInTextCase{
            "RenewsUntilLatest",
            {.state = SignInState::renewsUntil, .end = kEnd, .earlyRevocationPossible = true},
            "Renews when TOLVARA posts, until 2026-05-07T09:30Z at the latest, then "
            "needs reconnecting."},
        SignInTextCase{"WhenUsed",
                       {.state = SignInState::renewsWhenUsed, .end = kEnd},
                       "Renews when TOLVARA posts with it. Unused, it ends on "
                       "2026-05-07T09:30Z."},
        SignInTextCase{"EndedAbout",
                       {.state = SignInState::ended, .end = kEnd, .about = true},
                       "It probably ended about 2026-05-07T09:30Z. If a post is refused, "
                       "reconnect it."},
        SignInTextCase{"Ended",
                       {.state = SignInState::ended, .end = kEnd},
                       "Ended on 2026-05-07T09:30Z. Needs reconnecting."},
        SignInTextCase{"EndsOn",
                       {.state = SignInState::endsOn, .end = kEnd, .note = "Note."},
                       "Ends on 2026-05-07T09:30Z, then needs reconnecting. Note."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionNames, HandleAddedUnlessTheNameShowsIt) {
  struct Case {
    std::string name;
    std::optional<std::string> handle;
    std::string shown;
  };
  const std::vector<Case> cases{
      {" Alice ", std::nullopt, "Alice"},
      {"Alice", " ", "Alice"},
      {"Alice (@alice@m.test)", "@Alice@m.test", "Alice (@alice@m.test)"},
      {"Alice (m.test)", "@alice@m.test", "Alice (@alice@m.test)"},
      {"Alice (work)", "@alice@m.test", "Alice (work) (@alice@m.test)"},
      {"Alice", "@alice@m.test", "Alice (@alice@m.test)"},
  };
  for (const auto& c : cases) {
    ConnectedAccount account;
    account.displayName = c.name;
    account.handle = c.handle;
    EXPECT_EQ(connectionAccountName(account), c.shown) << c.name;
  }
}

TEST(ConnectionDates, CopyFormsArePadded) {
  const testing::ScopedTimeZone zone("Pacific/Auckland");
  const Timestamp t = at("2026-03-05T19:07:09Z");
  EXPECT_EQ(connectionCopyDate(t), "2026-03-05");
  EXPECT_EQ(connectionCopyMoment(t), "2026-03-05T19:07Z");
  EXPECT_EQ(connectionLocalDate(t), "2026-03-06");
  EXPECT_EQ(connectionCopyHeader("studio (Linux)", t),
            "Setup copied from studio (Linux) on 2026-03-06");
  EXPECT_EQ(connectionCopyDate(at("0987-01-02T00:00:00Z")), "0987-01-02");
}

// ---- Copying setups --------------------------------------------------------------------------

TEST(ConnectionSetup, OneAccountAsPlainText) {
  const auto registry = builtinRegistry();
  ConnectedAccount account;
  account.id = "d1";
  account.platformId = "discord";
  account.displayName = "Garden channel";
  account.createdAt = at("2025-12-24T23:30:00Z");
  account.config = Json{{"webhookName", "Garden\nbot"}, {"forum", true}};
  const auto connection = describeAccountConnection(account, registry->lookup("discord").get(),
                                                    at("2026-03-01T00:00:00Z"),
                                                    {.secrets = {{"webhook_url", kWebhook}}});
  EXPECT_EQ(connectionSetupText(account, connection, KeysTravel::thisDeviceOnly),
            "Discord: Garden channel\n"
            "How it posts: Automatically, through the open Discord API\n"
            "Webhook: Garden, bot\n"
            "Forum or media channel: Yes\n"
            "Sign-in: No published end date.\n"
            "Keys on this device: Webhook URL (Only on this device)\n"
            "Connected: 2025-12-24");
}

// A keychain whose first read hangs until the test lets it go.
class HangingSecretStore : public InMemorySecretStore {
 public:
  std::atomic<int> reads{0};
  std::optional<SecretMap> read(const std::string& id) override {
    ++reads;
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return released; });
    return InMemorySecretStore::read(id);
  }
  void release() {
    std::lock_guard lock(mutex_);
    released = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool released = false;
};

class ThrowingSecretStore : public InMemorySecretStore {
 public:
  std::optional<SecretMap> read(const std::string& id) override {
    if (id == "b") throw std::runtime_error("locked");
    return InMemorySecretStore::read(id);
  }
};

std::vector<ConnectedAccount> threeAccounts() {
  std::vector<ConnectedAccount> accounts;
  for (const char* id : {"a", "b", "c"}) {
    ConnectedAccount account;
    account.id = id;
    account.platformId = "discord";
    account.displayName = std::string("Channel ") + id;
    account.createdAt = at("2026-01-01T00:00:00Z");
    accounts.push_back(account);
  }
  return accounts;
}

TEST(ConnectionSetup, AKeychainThatHangsMarksTheRestUnreadable) {
  const auto registry = builtinRegistry();
  auto store = std::make_shared<HangingSecretStore>();
  const ConnectionSetups setups = allConnectionSetupsText(
      threeAccounts(), "studio (Linux)", *registry, store, {}, KeysTravel::synced,
      at("2026-03-01T12:00:00Z"), std::chrono::milliseconds(50));
  store->release();
  EXPECT_TRUE(setups.timedOut);
  EXPECT_EQ(setups.unreadable, 3);
  EXPECT_EQ(store->reads.load(), 1);
  std::size_t blocks = 0;
  std::size_t unreadable = 0;
  for (std::size_t pos = 0; (pos = setups.text.find("\n\n", pos)) != std::string::npos; pos += 2) {
    ++blocks;
  }
  for (std::size_t pos = 0;
       (pos = setups.text.find("Keys on this device: Could not be read on this device", pos)) !=
       std::string::npos;
       ++pos) {
    ++unreadable;
  }
  EXPECT_EQ(blocks, 3u);
  EXPECT_EQ(unreadable, 3u);
}

TEST(ConnectionSetup, AFailedReadMarksOnlyThatAccount) {
  const testing::ScopedTimeZone zone("UTC");
  const auto registry = builtinRegistry();
  auto store = std::make_shared<ThrowingSecretStore>();
  store->write("a", {{"webhook_url", kWebhook}});
  const ConnectionSetups setups =
      allConnectionSetupsText(threeAccounts(), "studio (Linux)", *registry, store, {},
                              KeysTravel::synced, at("2026-03-01T12:00:00Z"));
  EXPECT_FALSE(setups.timedOut);
  EXPECT_EQ(setups.unreadable, 1);
  EXPECT_TRUE(
      setups.text.starts_with("Setup copied from studio (Linux) on 2026-03-01\n\n"
                              "Discord: Channel a\n"))
      << setups.text;
  EXPECT_NE(setups.text.find("Keys on this device: Webhook URL (Synced)"), std::string::npos);
  EXPECT_NE(setups.text.find("Keys on this device: None stored on this device"), std::string::npos);
  EXPECT_EQ(setups.text.find("AbCdEfGhIjKl"), std::string::npos);
}

}  // namespace
}  // namespace tolvara::account_connection_test
