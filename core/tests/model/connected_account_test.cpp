#include "model/connected_account.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long long us = 0) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{us};
}

ConnectedAccount fullAccount() {
  ConnectedAccount a;
  a.id = "acct-1";
  a.platformId = "mastodon";
  a.tier = PlatformTier::openApi;
  a.displayName = "Ada";
  a.handle = "@ada@example.social";
  a.avatarUrl = "https://example.social/a.png";
  a.profileUrl = "https://example.social/@ada";
  a.createdAt = utc(2026, 3, 1, 10, 15, 0, 250);
  a.config = Json{{"server", "https://example.social"},
                  {"postDefaults", {{"visibility", "unlisted"}}},
                  {"limits", Json::array({1, 2.5, true})}};
  a.quotaOverrides = {{"mastodon.requests_per_5min", 250}};
  a.enabled = false;
  a.lastError = "The sign-in has ended.";
  return a;
}

TEST(ConnectedAccountJson, FullRecordKeepsKeyOrderAndRoundTrips) {
  const auto account = fullAccount();
  EXPECT_EQ(
      account.toJson().dump(),
      R"({"id":"acct-1","platformId":"mastodon","tier":"openApi","displayName":"Ada",)"
      R"("createdAt":"2026-03-01T10:15:00.000250Z","handle":"@ada@example.social",)"
      R"("avatarUrl":"https://example.social/a.png","profileUrl":"https://example.social/@ada",)"
      R"("config":{"server":"https://example.social","postDefaults":{"visibility":"unlisted"},)"
      R"("limits":[1,2.5,true]},"quotaOverrides":{"mastodon.requests_per_5min":250},)"
      R"("enabled":false,"lastError":"The sign-in has ended."})");
  EXPECT_EQ(ConnectedAccount::fromJson(account.toJson()), account);
}

TEST(ConnectedAccountJson, MinimalRecordOmitsAbsentKeysAndRoundTrips) {
  ConnectedAccount account;
  account.id = "a";
  account.platformId = "bluesky";
  account.tier = PlatformTier::handoff;
  account.displayName = "B";
  account.createdAt = utc(2026, 3, 1, 10, 15, 0);
  EXPECT_EQ(account.toJson().dump(),
            R"({"id":"a","platformId":"bluesky","tier":"handoff","displayName":"B",)"
            R"("createdAt":"2026-03-01T10:15:00.000Z","config":{},"quotaOverrides":{},)"
            R"("enabled":true})");
  EXPECT_EQ(ConnectedAccount::fromJson(account.toJson()), account);
}

TEST(ConnectedAccountJson, DefaultsForAbsentOrNullKeys) {
  const Json record = {{"id", "a"},
                       {"platformId", "x"},
                       {"tier", "byokApi"},
                       {"displayName", "X"},
                       {"createdAt", "2026-03-01T10:15:00Z"},
                       {"config", nullptr},
                       {"handle", nullptr},
                       {"unknownKey", 5}};
  const auto account = ConnectedAccount::fromJson(record);
  EXPECT_TRUE(account.enabled);
  EXPECT_EQ(account.config, Json::object());
  EXPECT_TRUE(account.quotaOverrides.empty());
  EXPECT_FALSE(account.handle);
  const auto written = account.toJson();
  EXPECT_EQ(written["config"], Json::object());
  EXPECT_EQ(written["quotaOverrides"], Json::object());
  EXPECT_FALSE(written.contains("unknownKey"));
}

TEST(ConnectedAccountJson, LocalCreatedAtComesOutAsUtc) {
  // Text without an offset is local time, in whatever zone the process runs.
  const Json record = {{"id", "a"},
                       {"platformId", "x"},
                       {"tier", "openApi"},
                       {"displayName", "X"},
                       {"createdAt", "2026-03-01T11:15:00"}};
  const std::string written = ConnectedAccount::fromJson(record).toJson()["createdAt"];
  EXPECT_EQ(written, formatTimestamp(fromLocalCivil(2026, 3, 1, 11, 15, 0)));
  EXPECT_TRUE(written.ends_with(".000Z"));
}

TEST(ConnectedAccountJson, UnreadableRecords) {
  const Json good = fullAccount().toJson();
  struct Case {
    const char* name;
    const char* key;
    Json value;  // null removes the key
  };
  const Case cases[] = {
      {"tier case differs", "tier", "HandOff"},
      {"tier unknown", "tier", "api"},
      {"tier not text", "tier", 1},
      {"tier absent", "tier", nullptr},
      {"id absent", "id", nullptr},
      {"id not text", "id", 7},
      {"platformId absent", "platformId", nullptr},
      {"displayName not text", "displayName", false},
      {"createdAt absent", "createdAt", nullptr},
      {"createdAt not a date", "createdAt", "yesterday"},
      {"handle not text", "handle", 3},
      {"lastError not text", "lastError", Json::array()},
      {"config not an object", "config", Json::array({"a"})},
      {"override with fraction", "quotaOverrides", Json{{"mastodon.requests_per_5min", 250.5}}},
      {"override as text", "quotaOverrides", Json{{"mastodon.requests_per_5min", "250"}}},
      {"override past 64 bits", "quotaOverrides", Json{{"r", 18446744073709551615ull}}},
      {"overrides not an object", "quotaOverrides", 5},
      {"enabled not a bool", "enabled", "yes"},
  };
  for (const auto& c : cases) {
    Json record = good;
    if (c.value.is_null()) {
      record.erase(c.key);
    } else {
      record[c.key] = c.value;
    }
    EXPECT_THROW(ConnectedAccount::fromJson(record), JsonReadError) << c.name;
  }
  EXPECT_THROW(ConnectedAccount::fromJson(Json::array()), JsonReadError);
}

TEST(ConnectedAccountJson, ReadCopiesTheMaps) {
  Json record = fullAccount().toJson();
  const auto account = ConnectedAccount::fromJson(record);
  record["config"]["server"] = "changed";
  EXPECT_EQ(account.config["server"], "https://example.social");
  EXPECT_EQ(account.quotaOverrides.at("mastodon.requests_per_5min"), 250);
}

TEST(ConnectedAccount, CopyWithReplacesGivenFieldsAndClearWins) {
  const auto account = fullAccount();
  const auto cleared = account.copyWith({.lastError = "new", .clearLastError = true});
  EXPECT_FALSE(cleared.lastError);
  EXPECT_EQ(account.copyWith({.lastError = "new"}).lastError, "new");

  const auto renamed =
      account.copyWith({.displayName = "Ada L.", .config = Json{{"k", 1}}, .enabled = true});
  EXPECT_EQ(renamed.displayName, "Ada L.");
  EXPECT_EQ(renamed.config, (Json{{"k", 1}}));
  EXPECT_TRUE(renamed.enabled);
  EXPECT_EQ(renamed.id, account.id);
  EXPECT_EQ(renamed.quotaOverrides, account.quotaOverrides);
  EXPECT_EQ(renamed.lastError, account.lastError);
  EXPECT_EQ(account.copyWith({}), account);
  EXPECT_THROW((void)account.copyWith({.config = Json::array()}), std::invalid_argument);
}

TEST(ConnectedAccount, ConfigStringAndText) {
  const auto account = fullAccount();
  EXPECT_EQ(account.configString("server"), "https://example.social");
  EXPECT_EQ(account.configString("missing"), "");
  EXPECT_EQ(account.configString("missing", "fallback"), "fallback");
  EXPECT_THROW((void)account.configString("postDefaults"), JsonReadError);
  EXPECT_EQ(account.toString(), "ConnectedAccount(mastodon:Ada, openApi)");
}

}  // namespace
}  // namespace tolvara
