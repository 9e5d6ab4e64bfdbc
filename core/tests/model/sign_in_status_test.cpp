#include "model/sign_in_status.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using namespace std::chrono;

const Timestamp kStatusNow = Timestamp{sys_days{year{2026} / 6 / 1}} + hours{12};

SignInStatus fullStatus() {
  SignInStatus s;
  s.accountId = "acct-1";
  s.expiresAt = kStatusNow + days{30};
  s.source = SignInDateSource::computed;
  s.limit = SignInLimit::date;
  s.renewsItself = true;
  s.state = SignInState::renewsUntil;
  s.lastConfirmedAt = kStatusNow - hours{1};
  s.lastAuthFailure = kStatusNow - days{2};
  s.lastRenewedAt = kStatusNow - days{3} + microseconds{250};
  s.about = true;
  s.earlyRevocationPossible = true;
  s.unverified = true;
  s.isHardDeadline = true;
  s.usesCredential = true;
  s.hasConnection = false;
  SignInServerRead read;
  read.readAt = kStatusNow - days{1};
  read.expiresAt = kStatusNow + days{40};
  read.dataAccessExpiresAt = kStatusNow + days{90};
  read.accessExpiresAt = kStatusNow + hours{2};
  read.isValid = false;
  s.serverRead = read;
  s.serverReadAt = kStatusNow - days{1};
  s.note = "Renew in the app.";
  return s;
}

TEST(SignInStatusJson, FullRecordKeepsKeyOrderAndRoundTrips) {
  const auto status = fullStatus();
  EXPECT_EQ(
      status.toJson().dump(),
      R"({"limit":"date","source":"computed","renewsItself":true,"state":"renewsUntil",)"
      R"("expiresAt":"2026-07-01T12:00:00.000Z","lastConfirmedAt":"2026-06-01T11:00:00.000Z",)"
      R"("lastAuthFailure":"2026-05-30T12:00:00.000Z",)"
      R"("lastRenewedAt":"2026-05-29T12:00:00.000250Z","about":true,)"
      R"("earlyRevocationPossible":true,"unverified":true,"isHardDeadline":true,)"
      R"("usesCredential":true,"hasConnection":false,)"
      R"("serverRead":{"readAt":"2026-05-31T12:00:00.000Z",)"
      R"("expiresAt":"2026-07-11T12:00:00.000Z",)"
      R"("dataAccessExpiresAt":"2026-08-30T12:00:00.000Z",)"
      R"("accessExpiresAt":"2026-06-01T14:00:00.000Z","isValid":false},)"
      R"("serverReadAt":"2026-05-31T12:00:00.000Z","note":"Renew in the app."})");
  EXPECT_EQ(SignInStatus::fromJson("acct-1", status.toJson()), status);
}

TEST(SignInStatusJson, DefaultRecordWritesOnlyTheFourAlwaysKeys) {
  SignInStatus status;
  status.accountId = "a";
  EXPECT_EQ(status.toJson().dump(),
            R"({"limit":"undocumented","source":"unknown","renewsItself":false,"state":"noDate"})");
  EXPECT_EQ(SignInStatus::fromJson("a", status.toJson()), status);
  EXPECT_EQ(SignInStatus::fromJson("a", Json::object()), status);
}

TEST(SignInStatusJson, FallsBackOnUnknownNamesAndUnreadableDates) {
  const Json record = {
      {"limit", "forever"},      {"source", "guess"},        {"state", "sleeping"},
      {"expiresAt", "soon"},     {"lastConfirmedAt", 5},     {"serverRead", "not an object"},
      {"renewsItself", nullptr}, {"hasConnection", nullptr}, {"extra", true}};
  const auto status = SignInStatus::fromJson("a", record);
  EXPECT_EQ(status.limit, SignInLimit::undocumented);
  EXPECT_EQ(status.source, SignInDateSource::unknown);
  EXPECT_EQ(status.state, SignInState::noDate);
  EXPECT_FALSE(status.expiresAt);
  EXPECT_FALSE(status.lastConfirmedAt);
  EXPECT_FALSE(status.serverRead);
  EXPECT_FALSE(status.renewsItself);
  EXPECT_TRUE(status.hasConnection);
  EXPECT_EQ(status.accountId, "a");

  EXPECT_EQ(SignInStatus::fromJson("a", Json{{"state", 3}}).state, SignInState::noDate);
  EXPECT_EQ(SignInStatus::fromJson("a", Json{{"limit", "idleUnknown"}}).limit,
            SignInLimit::idleUnknown);
}

TEST(SignInStatusJson, WrongTypesFail) {
  const char* boolKeys[] = {"renewsItself", "about",          "earlyRevocationPossible",
                            "unverified",   "isHardDeadline", "usesCredential",
                            "hasConnection"};
  for (const char* key : boolKeys) {
    EXPECT_THROW(SignInStatus::fromJson("a", Json{{key, "true"}}), JsonReadError) << key;
  }
  EXPECT_THROW(SignInStatus::fromJson("a", Json{{"limit", 1}}), JsonReadError);
  EXPECT_THROW(SignInStatus::fromJson("a", Json{{"source", false}}), JsonReadError);
  EXPECT_THROW(SignInStatus::fromJson("a", Json{{"note", 1}}), JsonReadError);
  EXPECT_THROW(SignInStatus::fromJson("a", Json::array()), JsonReadError);
}

TEST(SignInServerReadJson, ReadRules) {
  SignInServerRead read;
  read.readAt = kStatusNow;
  EXPECT_EQ(read.toJson().dump(), R"({"readAt":"2026-06-01T12:00:00.000Z"})");
  EXPECT_EQ(SignInServerRead::fromJson(read.toJson()), read);

  const auto lenient = SignInServerRead::fromJson(
      Json{{"readAt", "2026-06-01T12:00:00Z"}, {"expiresAt", "never"}, {"accessExpiresAt", 3}});
  EXPECT_FALSE(lenient.expiresAt);
  EXPECT_FALSE(lenient.accessExpiresAt);
  EXPECT_TRUE(lenient.isValid);

  EXPECT_THROW(SignInServerRead::fromJson(Json::object()), JsonReadError);
  EXPECT_THROW(SignInServerRead::fromJson(Json{{"readAt", "now"}}), JsonReadError);
  // A server read that cannot be read fails the status that holds it.
  EXPECT_THROW(SignInStatus::fromJson("a", Json{{"serverRead", Json{{"readAt", 1}}}}),
               JsonReadError);
}

TEST(SignInServerRead, EarliestEndIgnoresAccessExpiry) {
  SignInServerRead read;
  read.accessExpiresAt = kStatusNow;
  EXPECT_FALSE(read.earliestEnd());
  read.dataAccessExpiresAt = kStatusNow + days{9};
  EXPECT_EQ(read.earliestEnd(), kStatusNow + days{9});
  read.expiresAt = kStatusNow + days{10};
  EXPECT_EQ(read.earliestEnd(), kStatusNow + days{9});
  read.expiresAt = kStatusNow + days{8};
  EXPECT_EQ(read.earliestEnd(), kStatusNow + days{8});
  read.dataAccessExpiresAt.reset();
  EXPECT_EQ(read.earliestEnd(), kStatusNow + days{8});
}

TEST(SignInStatus, EndsSoonAndHasEndedBoundaries) {
  SignInStatus status;
  EXPECT_FALSE(status.hasEnded(kStatusNow));
  EXPECT_FALSE(status.endsSoon(kStatusNow));
  const Timestamp end = kStatusNow + days{30};
  status.expiresAt = end;
  EXPECT_FALSE(status.endsSoon(end - days{14}));
  EXPECT_TRUE(status.endsSoon(end - days{14} + seconds{1}));
  EXPECT_TRUE(status.endsSoon(end - microseconds{1}));
  EXPECT_FALSE(status.endsSoon(end));
  EXPECT_FALSE(status.hasEnded(end - microseconds{1}));
  EXPECT_TRUE(status.hasEnded(end));
  EXPECT_TRUE(status.hasEnded(end + days{1}));
}

TEST(SignInStatus, FromLifetimeAndCopyWith) {
  SignInLifetime life;
  life.state = SignInState::endsOn;
  life.end = kStatusNow + days{3};
  life.source = SignInDateSource::serverReported;
  life.limit = SignInLimit::date;
  life.renewsItself = true;
  life.about = true;
  life.endsSoon = true;
  life.earlyRevocationPossible = true;
  life.unverified = true;
  life.isHardDeadline = true;
  life.usesCredential = true;
  life.note = "n";
  SignInServerRead read;
  read.readAt = kStatusNow;
  const auto status = SignInStatus::fromLifetime("acct", life, false,
                                                 {.lastAuthFailure = kStatusNow - days{1},
                                                  .lastConfirmedAt = kStatusNow - days{2},
                                                  .lastRenewedAt = kStatusNow - days{3},
                                                  .serverRead = read,
                                                  .serverReadAt = kStatusNow});

  SignInStatus expected;
  expected.accountId = "acct";
  expected.expiresAt = life.end;
  expected.source = SignInDateSource::serverReported;
  expected.limit = SignInLimit::date;
  expected.renewsItself = true;
  expected.state = SignInState::endsOn;
  expected.lastConfirmedAt = kStatusNow - days{2};
  expected.lastAuthFailure = kStatusNow - days{1};
  expected.lastRenewedAt = kStatusNow - days{3};
  expected.about = true;
  expected.earlyRevocationPossible = true;
  expected.unverified = true;
  expected.isHardDeadline = true;
  expected.usesCredential = true;
  expected.hasConnection = false;
  expected.serverRead = read;
  expected.serverReadAt = kStatusNow;
  expected.note = "n";
  EXPECT_EQ(status, expected);

  const auto cleared = status.copyWith(
      {.lastAuthFailure = kStatusNow, .lastConfirmedAt = kStatusNow, .clearLastAuthFailure = true});
  EXPECT_FALSE(cleared.lastAuthFailure);
  EXPECT_EQ(cleared.lastConfirmedAt, kStatusNow);
  EXPECT_EQ(cleared.serverReadAt, kStatusNow);
  EXPECT_EQ(status.copyWith({.lastAuthFailure = kStatusNow + hours{1}}).lastAuthFailure,
            kStatusNow + hours{1});
  EXPECT_EQ(status.copyWith({.serverReadAt = kStatusNow + hours{1}}).serverReadAt,
            kStatusNow + hours{1});
  EXPECT_EQ(status.copyWith({}), status);
}

}  // namespace
}  // namespace tolvara
