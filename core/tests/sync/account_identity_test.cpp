#include "sync/account_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

Json parse(const char* text) {
  return Json::parse(text);
}

TEST(AccountIdentityTest, RecognisesDeviceMadeIds) {
  const struct {
    std::string id;
    bool deviceMade;
  } cases[] = {
      {kUuid, true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {std::string("threads:handoff:") + kUuid, true},
      {std::string("vero-handoff-") + kUuid, true},
      {std::string("cara-app-handoff:") + kUuid, false},  // "-" is not part of a network id
      {std::string("cara_app2-handoff:") + kUuid, true},
      {std::string(":handoff:") + kUuid, false},
      {std::string("Threads:handoff:") + kUuid, false},
      {std::string("mastodon:") + kUuid, false},
      {std::string(kUuid) + "x", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950", false},
      {"0f8fad5bxd9cb-469f-a165-70867728950e", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
      {"nostr-handoff-1772355600000", true},
      {"nostr-handoff-", false},
      {"nostr-handoff-abc", false},
      {"nostr-handoff-12a", false},
      {"109876543210", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDeviceMadeAccountId(c.id), c.deviceMade) << c.id;
}

TEST(AccountIdentityTest, FindsServerSiteHandleAndNaturalKey) {
  const struct {
    const char* account;
    std::optional<std::string> server;
    std::optional<std::string> site;
    std::optional<std::string> key;
  } cases[] = {
      {R"({"config":{"domain":" Example.SOCIAL ","instance":"https://other.example"}})",
       "example.social", "other.example", std::nullopt},
      {R"({"config":{"instance":"mastodon.example"}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"config":{"instance":"https://Mastodon.EXAMPLE/","remoteAccountId":1234}})",
       "mastodon.example", "mastodon.example", "remote:1234@mastodon.example"},
      {R"({"config":{"instance":"","site":"https://Blog.example/Folder///","host":"h.example"}})",
       "blog.example", "blog.example/Folder", std::nullopt},
      {R"({"config":{"instance":"https://a.example","site":"https://b.example/x"}})", "a.example",
       "b.example/x", std::nullopt},
      {R"({"config":{"baseUrl":"http://[bad","host":" Host.Example "}})", "host.example",
       std::nullopt, std::nullopt},
      {R"({"config":{"openId":"o1","clientKey":"c1","remoteAccountId":"r","domain":"d.example"}})",
       "d.example", "d.example", "openId:o1@c1"},
      {R"({"config":{"openId":"o1","remoteAccountId":"r","domain":"d.example"}})", "d.example",
       "d.example", std::nullopt},
      {R"({"config":{"openId":"  ","remoteAccountId":"r","domain":"d.example"}})", "d.example",
       "d.example", "remote:r@d.example"},
      {R"({"config":{"remoteAccountId":"r"}})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"config":"https://a.example"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"config":{"domain":true,"host":5}})", "5", std::nullopt, std::nullopt},
      {R"([1])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const Json account = parse(c.account);
    EXPECT_EQ(accountServer(account), c.server) << c.account;
    EXPECT_EQ(handoffSite(account), c.site) << c.account;
    EXPECT_EQ(naturalAccountKey(account), c.key) << c.account;
  }

  const struct {
    Json value;
    std::optional<std::string> handle;
  } handles[] = {
      {"  @@Name ", "name"},          {"@Jürgen", "jürgen"}, {"@@@", std::nullopt},
      {"   ", std::nullopt},          {12345, std::nullopt}, {Json(), std::nullopt},
      {"a@B.example", "a@b.example"},
  };
  for (const auto& c : handles) {
    EXPECT_EQ(normalizedAccountHandle(c.value), c.handle) << c.value.dump();
  }
}

TEST(AccountIdentityTest, DecidesWhetherTwoRecordsAreOneConnectedAccount) {
  const std::string uuid = kUuid;
  const std::string handoffId = std::string("vero:handoff:") + kUuid;
  const struct {
    const char* why;
    Json a;
    Json b;
    bool same;
  } cases[] = {
      {"same network-made id on both devices",
       {{"id", "1001"}, {"platformId", "mastodon"}, {"handle", "me"}},
       {{"id", "1001"}, {"platformId", "mastodon"}, {"handle", "me"}},
       false},
      {"device-made id, same handle",
       {{"id", uuid}, {"platformId", "mastodon"}, {"handle", "@Me"}},
       {{"id", "1001"}, {"platformId", "mastodon"}, {"handle", "me"}},
       true},
      {"other network",
       {{"id", uuid}, {"platformId", "mastodon"}, {"handle", "me"}},
       {{"id", uuid}, {"platformId", "misskey"}, {"handle", "me"}},
       false},
      {"platform id not a string",
       {{"id", uuid}, {"platformId", 1}, {"handle", "me"}},
       {{"id", uuid}, {"platformId", 1}, {"handle", "me"}},
       false},
      {"one hand-off, one not",
       {{"id", uuid}, {"platformId", "vero"}, {"tier", "handoff"}, {"handle", "me"}},
       {{"id", uuid}, {"platformId", "vero"}, {"handle", "me"}},
       false},
      {"other servers",
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "me"},
        {"config", {{"domain", "a.example"}}}},
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "me"},
        {"config", {{"domain", "b.example"}}}},
       false},
      {"natural keys decide over handles",
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "me"},
        {"config", {{"domain", "a.example"}, {"remoteAccountId", "1"}}}},
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "me"},
        {"config", {{"domain", "a.example"}, {"remoteAccountId", "2"}}}},
       false},
      {"equal natural keys, other handles",
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "old"},
        {"config", {{"domain", "a.example"}, {"remoteAccountId", "1"}}}},
       {{"id", uuid},
        {"platformId", "mastodon"},
        {"handle", "new"},
        {"config", {{"domain", "A.example"}, {"remoteAccountId", 1}}}},
       true},
      {"no key and no handle",
       {{"id", uuid}, {"platformId", "mastodon"}},
       {{"id", uuid}, {"platformId", "mastodon"}},
       false},
      {"hand-off, same display name",
       {{"id", handoffId}, {"platformId", "vero"}, {"tier", "handoff"}, {"displayName", "Vero"}},
       {{"id", "x"}, {"platformId", "vero"}, {"tier", "handoff"}, {"displayName", "Vero"}},
       true},
      {"hand-off, same display name, other handles",
       {{"id", handoffId},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"displayName", "Vero"},
        {"handle", "a"}},
       {{"id", "x"},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"displayName", "Vero"},
        {"handle", "b"}},
       false},
      {"hand-off, same display name, other sites",
       {{"id", handoffId},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"displayName", "Vero"},
        {"config", {{"site", "https://a.example/me/"}}}},
       {{"id", "x"},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"displayName", "Vero"},
        {"config", {{"site", "https://a.example/you"}}}},
       false},
      {"hand-off, same site path after trailing slashes",
       {{"id", handoffId},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"handle", "me"},
        {"config", {{"site", "https://A.example/me///"}}}},
       {{"id", "x"},
        {"platformId", "vero"},
        {"tier", "handoff"},
        {"handle", "@ME"},
        {"config", {{"site", "https://a.example/me"}}}},
       true},
      {"hand-off, display name null on both",
       {{"id", handoffId}, {"platformId", "vero"}, {"tier", "handoff"}, {"displayName", nullptr}},
       {{"id", "x"}, {"platformId", "vero"}, {"tier", "handoff"}, {"displayName", nullptr}},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSameConnectedAccount(c.a, c.b), c.same) << c.why;
    EXPECT_EQ(isSameConnectedAccount(c.b, c.a), c.same) << c.why << " (swapped)";
  }
}

TEST(AccountIdentityTest, PicksTheNewerSignIn) {
  const Json early = {
      {"platformId", "x"}, {"config", {{"k", 1}}}, {"createdAt", "2026-01-01T00:00:00Z"}};
  const Json late = {
      {"platformId", "x"}, {"config", {{"k", 1}}}, {"createdAt", "2026-02-01T00:00:00Z"}};
  const Json lateOtherApp = {
      {"platformId", "x"}, {"config", {{"k", 2}}}, {"createdAt", "2026-02-01T00:00:00Z"}};
  const Json undated = {{"platformId", "x"}, {"config", {{"k", 1}}}, {"createdAt", 17}};
  const Json expiresSoon = {{"expires_at", "2026-03-01T00:00:00Z"}};
  const Json expiresLater = {{"expires_at", "2026-04-01T00:00:00Z"}};

  EXPECT_LT(compareConnections(early, late), 0);
  EXPECT_GT(compareConnections(late, early), 0);
  EXPECT_EQ(compareConnections(early, undated), 0);
  EXPECT_EQ(compareConnections(early, Json("text")), 0);

  EXPECT_TRUE(sharesRegistration(early, late));
  EXPECT_FALSE(sharesRegistration(early, lateOtherApp));
  EXPECT_TRUE(sharesRegistration(Json{{"platformId", "x"}},
                                 Json{{"platformId", "x"}, {"config", Json::object()}}));
  EXPECT_FALSE(sharesRegistration(Json{{"platformId", "x"}, {"tier", "handoff"}},
                                  Json{{"platformId", "x"}}));

  const struct {
    const char* why;
    const Json& accountA;
    const Json* secretsA;
    const Json& accountB;
    const Json* secretsB;
    bool newer;
  } cases[] = {
      {"same registration: later expiry wins over earlier connection", early, &expiresLater, late,
       &expiresSoon, true},
      {"same registration: no expiry, later connection", late, nullptr, early, &expiresSoon, true},
      {"other registration: later connection wins over expiry", lateOtherApp, &expiresSoon, early,
       &expiresLater, true},
      {"other registration: equal connection, later expiry", late, &expiresLater, lateOtherApp,
       &expiresSoon, true},
      {"exact tie", early, nullptr, early, nullptr, false},
      {"secrets that are not maps", early, &early, early, &expiresSoon, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holdsNewerSignIn(c.accountA, c.secretsA, c.accountB, c.secretsB), c.newer) << c.why;
    if (c.newer) {
      EXPECT_FALSE(holdsNewerSignIn(c.accountB, c.secretsB, c.accountA, c.secretsA)) << c.why;
    }
  }
}

TEST(AccountIdentityTest, ChoosesTheSideThatSeedsAFirstJoin) {
  const Timestamp jan = *parseTimestamp("2026-01-01T00:00:00Z");
  const Timestamp feb = *parseTimestamp("2026-02-01T00:00:00Z");
  const struct {
    SyncSideSummary file;
    SyncSideSummary here;
    SyncSeed seed;
  } cases[] = {
      {{2, jan}, {3, feb}, SyncSeed::thisDevice}, {{3, feb}, {2, jan}, SyncSeed::file},
      {{3, jan}, {3, jan}, SyncSeed::file},       {{3, feb}, {3, jan}, SyncSeed::thisDevice},
      {{3, jan}, {3, feb}, SyncSeed::file},       {{0, {}}, {0, {}}, SyncSeed::file},
      {{1, {}}, {1, jan}, SyncSeed::thisDevice},  {{1, jan}, {1, {}}, SyncSeed::file},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseSyncSeed(c.file, c.here), c.seed)
        << c.file.toString() << " / " << c.here.toString();
  }

  const SyncSideSummary summary = SyncSideSummary::ofAccounts(
      {parse(R"({"createdAt":"2026-02-01T00:00:00Z"})"),
       parse(R"({"createdAt":"2026-01-01T00:00:00.000250Z"})"), parse(R"({"createdAt":"soon"})"),
       parse(R"({})"), parse(R"("not an account")"), Json()});
  EXPECT_EQ(summary, (SyncSideSummary{4, *parseTimestamp("2026-01-01T00:00:00.000250Z")}));
  EXPECT_EQ(summary.toString(), "SyncSideSummary(4 accounts, oldest 2026-01-01 00:00:00.000250Z)");
  EXPECT_EQ(SyncSideSummary::ofAccounts({}).toString(), "SyncSideSummary(0 accounts, oldest null)");
}

}  // namespace
}  // namespace tolvara
