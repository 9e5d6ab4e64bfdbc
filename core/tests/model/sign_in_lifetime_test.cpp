#include "model/sign_in_lifetime.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using namespace std::chrono;
using State = SignInState;
using Source = SignInDateSource;

const Timestamp kNow = Timestamp{sys_days{year{2026} / 6 / 1}} + hours{12};

std::string at(Timestamp t) {
  return formatTimestamp(t);
}

SignInPolicy datedPolicy() {
  SignInPolicy policy;
  policy.limit = SignInLimit::date;
  policy.renewal = SignInRenewal::onUse;
  policy.earlyRevocationPossible = true;
  policy.note = "Renew before it ends.";
  return policy;
}

SignInPolicy idlePolicy(bool renewsWhenUsed = false) {
  auto policy = datedPolicy();
  policy.idleLifetime = days{90};
  policy.tokenLifetime = hours{1};
  policy.renewsWhenUsed = renewsWhenUsed;
  return policy;
}

struct Expected {
  State state;
  std::optional<Timestamp> end{};
  Source source = Source::unknown;
  bool renewsItself = false;
  bool about = false;
  bool usesCredential = false;
  bool isHardDeadline = false;
};

struct Case {
  const char* name;
  SignInPolicy policy;
  SignInSecrets secrets;
  std::optional<SignInServerRead> read;
  Expected expected;
};

SignInServerRead readAt(Timestamp when, std::optional<Timestamp> expires,
                        std::optional<Timestamp> dataAccess = std::nullopt) {
  SignInServerRead read;
  read.readAt = when;
  read.expiresAt = expires;
  read.dataAccessExpiresAt = dataAccess;
  read.accessExpiresAt = kNow + days{1};  // never counts as an end
  return read;
}

TEST(DeriveSignInLifetime, Table) {
  auto deadlinePolicy = idlePolicy();
  deadlinePolicy.hardDeadline = kNow + days{20};
  auto passedDeadline = datedPolicy();
  passedDeadline.hardDeadline = kNow - days{1};
  auto laterDeadline = datedPolicy();
  laterDeadline.hardDeadline = kNow + days{400};

  const Case cases[] = {
      {"empty policy ignores secrets and server read",
       SignInPolicy::empty(),
       {{"refresh_token", "r"}, {"refresh_expires_at", at(kNow + days{3})}},
       readAt(kNow, kNow + days{2}),
       {State::noDate}},
      {"app password with access token renews by credential",
       datedPolicy(),
       {{"app_password", "pw"}, {"access_token", "t"}, {"expires_at", at(kNow + hours{2})}},
       std::nullopt,
       {State::renews, std::nullopt, Source::unknown, true, false, true}},
      {"app password alone is not a credential sign-in",
       datedPolicy(),
       {{"app_password", "pw"}},
       std::nullopt,
       {State::noDate}},
      {"refresh expiry a day ahead",
       datedPolicy(),
       {{"refresh_token", "r"},
        {"refresh_expires_at", at(kNow + days{1})},
        {"refresh_expires_source", "serverReported"}},
       std::nullopt,
       {State::renewsUntil, kNow + days{1}, Source::serverReported, true}},
      {"computed refresh expiry is approximate",
       datedPolicy(),
       {{"refresh_token", "r"},
        {"refresh_expires_at", at(kNow + days{30})},
        {"refresh_expires_source", "computed"}},
       std::nullopt,
       {State::renewsUntil, kNow + days{30}, Source::computed, true, true}},
      {"refresh expiry passed and a later access expiry passed too",
       datedPolicy(),
       {{"refresh_token", "r"},
        {"refresh_expires_at", at(kNow - days{2})},
        {"expires_at", at(kNow - days{1})},
        {"expires_at_source", "serverReported"}},
       std::nullopt,
       {State::ended, kNow - days{1}, Source::serverReported}},
      {"passed refresh expiry later than a missing access expiry",
       datedPolicy(),
       {{"refresh_token", "r"},
        {"refresh_expires_at", at(kNow - days{2})},
        {"refresh_expires_source", "userEntered"}},
       std::nullopt,
       {State::ended, kNow - days{2}, Source::userEntered}},
      {"refresh token without expiry: 90 idle days from a renewal 30 days ago",
       idlePolicy(),
       {{"refresh_token", "r"}, {"last_renewed_at", at(kNow - days{30})}},
       std::nullopt,
       {State::renewsUntil, kNow + days{60}, Source::computed, true, true}},
      {"idle end on a network renewed by use",
       idlePolicy(true),
       {{"refresh_token", "r"}, {"last_renewed_at", at(kNow - days{30})}},
       std::nullopt,
       {State::renewsWhenUsed, kNow + days{60}, Source::computed, true, true}},
      {"idle end passed",
       idlePolicy(),
       {{"refresh_token", "r"}, {"last_renewed_at", at(kNow - days{91})}},
       std::nullopt,
       {State::ended, kNow - days{1}, Source::computed, true, true}},
      {"idle start from refreshed_at, source unknown",
       idlePolicy(),
       {{"refresh_token", "r"},
        {"refreshed_at", at(kNow - days{10})},
        {"token_issued_at", at(kNow - days{50})}},
       std::nullopt,
       {State::renewsUntil, kNow + days{80}, Source::unknown, true, true}},
      {"idle start from access expiry minus token lifetime",
       idlePolicy(),
       {{"refresh_token", "r"}, {"expires_at", at(kNow + hours{1})}},
       std::nullopt,
       {State::renewsUntil, kNow + days{90}, Source::unknown, true, true}},
      {"idle end never earlier than the access expiry",
       idlePolicy(),
       {{"refresh_token", "r"},
        {"last_renewed_at", at(kNow - days{89})},
        {"expires_at", at(kNow + days{5})}},
       std::nullopt,
       {State::renewsUntil, kNow + days{5}, Source::computed, true, true}},
      {"refresh token without any date or idle rule renews",
       datedPolicy(),
       {{"refresh_token", "r"}, {"last_renewed_at", at(kNow - days{30})}},
       std::nullopt,
       {State::renews, std::nullopt, Source::unknown, true}},
      {"plain access expiry ahead ends on it",
       datedPolicy(),
       {{"access_token", "t"},
        {"expires_at", at(kNow + days{10})},
        {"expires_at_source", "serverReported"}},
       std::nullopt,
       {State::endsOn, kNow + days{10}, Source::serverReported}},
      {"access expiry with token_issued_at renews when used",
       datedPolicy(),
       {{"expires_at", at(kNow + days{10})}, {"token_issued_at", at(kNow - days{1})}},
       std::nullopt,
       {State::renewsWhenUsed, kNow + days{10}, Source::unknown, true}},
      {"access expiry passed",
       datedPolicy(),
       {{"expires_at", at(kNow)}, {"expires_at_source", "computed"}},
       std::nullopt,
       {State::ended, kNow, Source::computed, false, true}},
      {"unreadable dates count as absent",
       datedPolicy(),
       {{"expires_at", "soon"}, {"expires_at_source", "guessed"}},
       std::nullopt,
       {State::noDate}},
      {"no date on a network renewed by use",
       idlePolicy(true),
       {},
       std::nullopt,
       {State::noDate, std::nullopt, Source::unknown, true}},
      {"newer server read replaces the end with the earliest date",
       datedPolicy(),
       {{"expires_at", at(kNow + days{60})}, {"last_renewed_at", at(kNow - days{1})}},
       readAt(kNow, kNow + days{40}, kNow + days{30}),
       {State::endsOn, kNow + days{30}, Source::serverReported}},
      {"server read on a self-renewing sign-in",
       datedPolicy(),
       {{"refresh_token", "r"}, {"refresh_expires_at", at(kNow + days{60})}},
       readAt(kNow, kNow + days{40}),
       {State::renewsUntil, kNow + days{40}, Source::serverReported, true}},
      {"server read keeps the credential flag",
       datedPolicy(),
       {{"app_password", "pw"}, {"access_token", "t"}},
       readAt(kNow, std::nullopt, kNow + days{40}),
       {State::renewsUntil, kNow + days{40}, Source::serverReported, true, false, true}},
      {"server read with a passed end",
       datedPolicy(),
       {{"expires_at", at(kNow + days{60})}},
       readAt(kNow - hours{1}, kNow - hours{1}),
       {State::ended, kNow - hours{1}, Source::serverReported}},
      {"server read on a network renewed by use",
       idlePolicy(true),
       {},
       readAt(kNow, kNow + days{40}),
       {State::renewsWhenUsed, kNow + days{40}, Source::serverReported, true}},
      {"server read older than the last renewal is ignored",
       datedPolicy(),
       {{"expires_at", at(kNow + days{60})}, {"last_renewed_at", at(kNow - days{1})}},
       readAt(kNow - days{2}, kNow + days{5}),
       {State::endsOn, kNow + days{60}, Source::unknown}},
      {"server read without end dates changes nothing",
       datedPolicy(),
       {{"expires_at", at(kNow + days{60})}},
       readAt(kNow, std::nullopt),
       {State::endsOn, kNow + days{60}, Source::unknown}},
      {"hard deadline earlier than every other end",
       deadlinePolicy,
       {{"refresh_token", "r"}, {"last_renewed_at", at(kNow - days{30})}},
       std::nullopt,
       {State::endsOn, kNow + days{20}, Source::computed, false, false, false, true}},
      {"hard deadline where there is no end",
       passedDeadline,
       {{"access_token", "t"}},
       std::nullopt,
       {State::ended, kNow - days{1}, Source::computed, false, false, false, true}},
      {"hard deadline later than the end stays out",
       laterDeadline,
       {{"expires_at", at(kNow + days{10})}},
       std::nullopt,
       {State::endsOn, kNow + days{10}, Source::unknown}},
  };
  for (const auto& c : cases) {
    const auto life = deriveSignInLifetime(c.policy, c.secrets, kNow, c.read);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(life.state, c.expected.state);
    EXPECT_EQ(life.end, c.expected.end);
    EXPECT_EQ(life.source, c.expected.source);
    EXPECT_EQ(life.renewsItself, c.expected.renewsItself);
    EXPECT_EQ(life.about, c.expected.about);
    EXPECT_EQ(life.usesCredential, c.expected.usesCredential);
    EXPECT_EQ(life.isHardDeadline, c.expected.isHardDeadline);
    // Copied from the policy; early revocation only when there is an end.
    EXPECT_EQ(life.limit, c.policy.limit);
    EXPECT_EQ(life.note, c.policy.note);
    EXPECT_EQ(life.idleLifetime, c.policy.idleLifetime);
    EXPECT_EQ(life.earlyRevocationPossible,
              c.expected.end.has_value() && c.policy.earlyRevocationPossible);
    EXPECT_EQ(life.endsSoon,
              c.expected.end && *c.expected.end > kNow && *c.expected.end - kNow < days{14});
  }
}

TEST(DeriveSignInLifetime, EndsSoonBoundaryIsFourteenDays) {
  const auto policy = datedPolicy();
  const auto endingIn = [&](microseconds span) {
    return deriveSignInLifetime(policy, {{"expires_at", at(kNow + span)}}, kNow).endsSoon;
  };
  EXPECT_FALSE(endingIn(days{14}));
  EXPECT_TRUE(endingIn(days{14} - seconds{1}));
}

TEST(StampSignIn, RenewalSetsSourcesOnlyForChangedDates) {
  const SignInSecrets before = {{"access_token", "old"},
                                {"expires_at", "2026-06-01T13:00:00.000Z"},
                                {"expires_at_source", "computed"},
                                {"refresh_expires_at", "2026-09-01T00:00:00.000Z"},
                                {"refresh_expires_source", "userEntered"}};

  struct Case {
    const char* name;
    SignInSecrets after;
    SignInSecrets expected;  // without last_renewed_at
  };
  const Case cases[] = {
      {"unchanged expiry keeps its source", before, before},
      {"changed expiry without a source becomes server reported",
       {{"access_token", "new"}, {"expires_at", "2026-06-01T14:00:00.000Z"}},
       {{"access_token", "new"},
        {"expires_at", "2026-06-01T14:00:00.000Z"},
        {"expires_at_source", "serverReported"}}},
      {"changed expiry with its own source keeps that source",
       {{"expires_at", "2026-06-01T14:00:00.000Z"}, {"expires_at_source", "computed"}},
       {{"expires_at", "2026-06-01T14:00:00.000Z"}, {"expires_at_source", "computed"}}},
      {"removed dates lose their sources",
       {{"access_token", "new"},
        {"expires_at_source", "computed"},
        {"refresh_expires_at", ""},
        {"refresh_expires_source", "userEntered"}},
       {{"access_token", "new"}, {"refresh_expires_at", ""}}},
  };
  for (const auto& c : cases) {
    auto stamped = stampSignInRenewal(before, c.after, kNow);
    EXPECT_EQ(stamped["last_renewed_at"], "2026-06-01T12:00:00.000Z") << c.name;
    stamped.erase("last_renewed_at");
    EXPECT_EQ(stamped, c.expected) << c.name;
  }
}

TEST(StampSignIn, NewSignInStampsEveryDateUnlessEmpty) {
  EXPECT_TRUE(stampNewSignIn({}, kNow).empty());
  const auto stamped = stampNewSignIn({{"access_token", "t"},
                                       {"expires_at", "2026-06-01T13:00:00.000Z"},
                                       {"refresh_expires_at", "2026-09-01T00:00:00.000Z"},
                                       {"refresh_expires_source", "computed"}},
                                      kNow);
  EXPECT_EQ(stamped, (SignInSecrets{{"access_token", "t"},
                                    {"expires_at", "2026-06-01T13:00:00.000Z"},
                                    {"expires_at_source", "serverReported"},
                                    {"refresh_expires_at", "2026-09-01T00:00:00.000Z"},
                                    {"refresh_expires_source", "computed"},
                                    {"last_renewed_at", "2026-06-01T12:00:00.000Z"}}));
}

}  // namespace
}  // namespace tolvara
