// The sign-ins page's own rules: the header's counts, each row's date line, pills and actions,
// the notes under a row, and the words of a renewal.
#include <gtest/gtest.h>

#include "ui/sign_ins/sign_ins_screen.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const Timestamp kRowsNow = fromLocalCivil(2026, 3, 5, 10, 0, 0);

SignInRow rulesRow(std::optional<Timestamp> end, bool enabled = true) {
  SignInRow row;
  row.account.id = "a";
  row.account.platformId = "mastodon";
  row.account.displayName = "Ada";
  row.account.enabled = enabled;
  row.network = "Mastodon";
  row.status.accountId = "a";
  row.status.expiresAt = end;
  row.status.state = end ? SignInState::endsOn : SignInState::noDate;
  row.status.limit = SignInLimit::date;
  row.status.source = SignInDateSource::serverReported;
  return row;
}

TEST(SignInsSubtitle, CountsEachGroupOrExplainsThePage) {
  SignInRowGroups groups{{SignInGroup::mustReconnect, {rulesRow({}), rulesRow({})}},
                         {SignInGroup::renewsWhenPosting, {rulesRow({})}},
                         {SignInGroup::noEndDate, {}}};
  EXPECT_EQ(signInsSubtitle(groups),
            "2 need you · 1 renew when TOLVARA posts · 0 with no end date known");
  EXPECT_EQ(signInsSubtitle({{SignInGroup::mustReconnect, {}},
                             {SignInGroup::renewsWhenPosting, {}},
                             {SignInGroup::noEndDate, {}}}),
            "When each connection ends, and what TOLVARA does about it.");
}

TEST(SignInRowDateLine, ByEndDateReasonAndStoredSignIn) {
  struct Case {
    const char* name;
    std::function<void(SignInRow&)> set;
    QString text;
    bool danger;
    bool muted;
  };
  const std::vector<Case> cases{
      {"future date", [](SignInRow&) {}, "8 Mar 2026", false, false},
      {"approximate", [](SignInRow& r) { r.status.about = true; }, "About 8 Mar 2026", false,
       false},
      {"may end earlier", [](SignInRow& r) { r.status.earlyRevocationPossible = true; },
       "8 Mar 2026 at the latest", false, false},
      {"ended", [](SignInRow& r) { r.status.expiresAt = kRowsNow - 24h; }, "4 Mar 2026", true,
       false},
      {"refused", [](SignInRow& r) { r.status.lastAuthFailure = kRowsNow - 1h; }, "8 Mar 2026",
       true, false},
      {"renews, no date",
       [](SignInRow& r) {
         r.status.expiresAt.reset();
         r.status.renewsItself = true;
       },
       "No end date known", false, true},
      {"no limit",
       [](SignInRow& r) {
         r.status.expiresAt.reset();
         r.status.limit = SignInLimit::none;
       },
       "No end date", false, true},
      {"date not known yet", [](SignInRow& r) { r.status.expiresAt.reset(); }, "No date known yet",
       false, true},
      {"idle",
       [](SignInRow& r) {
         r.status.expiresAt.reset();
         r.status.limit = SignInLimit::idleUnknown;
       },
       "No date can be known", false, true},
      {"undocumented",
       [](SignInRow& r) {
         r.status.expiresAt.reset();
         r.status.limit = SignInLimit::undocumented;
       },
       "No published end date", false, true},
      {"nothing stored", [](SignInRow& r) { r.status.hasConnection = false; }, "No sign-in stored",
       false, true},
  };
  for (const auto& c : cases) {
    SignInRow row = rulesRow(kRowsNow + 3 * 24h);
    c.set(row);
    const SignInDateLine line = signInRowDateLine(row, kRowsNow);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.danger, c.danger);
    EXPECT_EQ(line.muted, c.muted);
  }
}

QStringList pillLabels(const SignInRow& row) {
  QStringList labels;
  for (const auto& p : signInRowPills(row, kRowsNow)) labels << p.label;
  return labels;
}

TEST(SignInRowPills, CountdownWithTheUrgencyToneAndTheFlags) {
  auto calm = rulesRow(kRowsNow + 40 * 24h);
  auto pills = signInRowPills(calm, kRowsNow);
  ASSERT_EQ(pills.size(), 1u);
  EXPECT_EQ(pills[0].label, "40 days left");
  EXPECT_EQ(pills[0].tone, Tone::neutral);
  EXPECT_EQ(pills[0].icon, TlIcon::schedule);

  auto soon = rulesRow(kRowsNow + 3 * 24h);
  EXPECT_EQ(signInRowPills(soon, kRowsNow)[0].tone, Tone::warning);
  auto ended = rulesRow(kRowsNow - 24h);
  EXPECT_EQ(signInRowPills(ended, kRowsNow)[0].label, "Ended");
  EXPECT_EQ(signInRowPills(ended, kRowsNow)[0].tone, Tone::danger);
  EXPECT_EQ(signInRowPills(ended, kRowsNow)[0].icon, TlIcon::urgent);

  auto flagged = rulesRow(kRowsNow + 3 * 24h, false);
  flagged.status.isHardDeadline = true;
  flagged.status.unverified = true;
  EXPECT_EQ(pillLabels(flagged),
            (QStringList{"3 days left", "Announced date", "Not confirmed", "Off"}));
  EXPECT_TRUE(pillLabels(rulesRow({})).isEmpty());
}

TEST(SignInRowActions, ByGroupUrgencyAndWhetherTheAccountIsOn) {
  struct Case {
    const char* name;
    SignInRow row;
    SignInGroup group;
    bool reconnect, filled, renew, check;
  };
  auto refused = rulesRow(kRowsNow + 3 * 24h);
  refused.status.lastAuthFailure = kRowsNow - 1h;
  auto noStored = rulesRow({});
  noStored.status.hasConnection = false;
  const std::vector<Case> cases{
      {"calm, must reconnect", rulesRow(kRowsNow + 40 * 24h), SignInGroup::mustReconnect, true,
       false, true, true},
      {"soon", rulesRow(kRowsNow + 3 * 24h), SignInGroup::mustReconnect, true, true, true, true},
      {"ended", rulesRow(kRowsNow - 24h), SignInGroup::mustReconnect, true, true, false, true},
      {"refused", refused, SignInGroup::mustReconnect, true, true, false, true},
      {"renews when posting", rulesRow(kRowsNow + 40 * 24h), SignInGroup::renewsWhenPosting, false,
       false, true, true},
      {"switched off", rulesRow(kRowsNow + 3 * 24h, false), SignInGroup::mustReconnect, true, true,
       false, false},
      {"nothing stored", noStored, SignInGroup::noEndDate, false, false, true, false},
  };
  for (const auto& c : cases) {
    const SignInRowActions a = signInRowActions(c.row, c.group, kRowsNow);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.reconnect, c.reconnect);
    EXPECT_EQ(a.reconnectFilled, c.filled);
    EXPECT_EQ(a.renew, c.renew);
    EXPECT_EQ(a.check, c.check);
  }
}

TEST(SignInRowNotes, SourceLastWorkedAndUnconfirmedJoinedByBlanks) {
  auto row = rulesRow(kRowsNow + 3 * 24h);
  EXPECT_EQ(signInRowNotes(row), "Date from Mastodon.");
  row.status.lastConfirmedAt = fromLocalCivil(2026, 3, 1, 12, 0, 0);
  row.status.unverified = true;
  EXPECT_EQ(signInRowNotes(row),
            "Date from Mastodon. Last worked 1 Mar 2026. Not confirmed: Mastodon's own "
            "documentation does not settle this.");
  EXPECT_EQ(signInRowNotes(rulesRow({})), "");
}

TEST(RenewWords, EveryOutcome) {
  const auto error = [](PublishErrorKind kind) {
    SignInRenewalOutcome o;
    o.error = PublishError{};
    o.error->kind = kind;
    return o;
  };
  SignInRenewalOutcome renewed;
  renewed.renewed = true;
  struct Case {
    SignInRenewalOutcome outcome;
    QString text;
    TlIcon icon;
  };
  const std::vector<Case> cases{
      {renewed, "Mastodon sign-in renewed.", TlIcon::check},
      {SignInRenewalOutcome{}, "Mastodon had nothing to renew just now. Its sign-in is as it was.",
       TlIcon::info},
      {error(PublishErrorKind::auth), "Mastodon refused the renewal. Reconnect it.",
       TlIcon::urgent},
      {error(PublishErrorKind::network),
       "Could not reach Mastodon. Nothing changed. Try again later.", TlIcon::warning},
      {error(PublishErrorKind::quota),
       "Could not reach Mastodon. Nothing changed. Try again later.", TlIcon::warning},
      {error(PublishErrorKind::platform), "Could not renew Mastodon. Nothing changed.",
       TlIcon::error},
  };
  for (const auto& c : cases) {
    const SignInToast words = renewWords(c.outcome, "Mastodon");
    EXPECT_EQ(words.text, c.text);
    EXPECT_EQ(words.icon, c.icon);
  }
}

}  // namespace
}  // namespace tolvara
