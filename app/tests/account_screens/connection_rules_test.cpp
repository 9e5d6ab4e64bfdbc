// Widget-free logic behind connection details, reconnects, the expiry banner and warnings:
// where the form lives, the toast for each reconnect result, whether keys sync, banner text
// per remaining time, and warning titles.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "adapters/builtin/builtin_adapters.h"
#include "state/app_settings.h"
#include "state/sign_in_providers.h"
#include "storage/sign_in_warning_ledger.h"
#include "ui/sign_ins/account_connection_section.h"
#include "ui/sign_ins/reconnect_account.h"
#include "ui/sign_ins/sign_in_banner.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "util/enum_names.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const Timestamp kConnNow = fromLocalCivil(2026, 3, 5, 10, 0, 0);

ConnectedAccount connAccount(const std::string& id, const std::string& platform,
                             PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.tier = tier;
  a.displayName = "Ada " + id;
  return a;
}

TEST(ReconnectFormLocation, CarriesThePlatformAndTheTierUnlessAskedNotTo) {
  const auto account = connAccount("a1", "bluesky", PlatformTier::byokApi);
  const QUrl withTier(reconnectFormLocation(account));
  EXPECT_EQ(withTier.path(), "/accounts/add");
  const QUrlQuery full(withTier);
  EXPECT_EQ(full.queryItemValue("platform"), "bluesky");
  EXPECT_EQ(full.queryItemValue("tier"), "byokApi");

  const QUrl without(reconnectFormLocation(account, false));
  EXPECT_EQ(without.path(), "/accounts/add");
  EXPECT_EQ(QUrlQuery(without).queryItems().size(), 1);
  EXPECT_EQ(QUrlQuery(without).queryItemValue("platform"), "bluesky");
  // A platform id that is not a plain word stays inside its parameter.
  const QUrlQuery odd(QUrl(reconnectFormLocation(connAccount("a2", "x&tier=evil"), false)));
  EXPECT_EQ(odd.queryItems().size(), 1);
  EXPECT_EQ(odd.queryItemValue("platform", QUrl::FullyDecoded), "x&tier=evil");
}

TEST(ReconnectWords, EveryOutcomeHasItsTextIconAndFollowUp) {
  struct Case {
    ReconnectResult result;
    std::optional<std::string> message;
    QString text;
    TlIcon icon;
    bool openForm;
    bool offerForm;
  };
  const std::vector<Case> cases{
      {ReconnectResult::renewed, "ignored", "Mastodon reconnected with the keys it already had.",
       TlIcon::check, false, false},
      {ReconnectResult::reconnected, std::nullopt, "Mastodon reconnected.", TlIcon::check, false,
       false},
      {ReconnectResult::needsForm, std::nullopt, "Enter the Mastodon keys again to reconnect it.",
       TlIcon::key, true, false},
      {ReconnectResult::needsForm, "The app password was revoked.", "The app password was revoked.",
       TlIcon::key, true, false},
      {ReconnectResult::cancelled, "ignored", "Sign-in cancelled. Nothing changed.", TlIcon::info,
       false, false},
      {ReconnectResult::unreachable, std::nullopt, "Could not reconnect Mastodon. Nothing changed.",
       TlIcon::warning, false, false},
      {ReconnectResult::unreachable, "The server did not answer.", "The server did not answer.",
       TlIcon::warning, false, false},
      {ReconnectResult::otherAccount, "You signed in as @bob, not @ada.",
       "You signed in as @bob, not @ada.", TlIcon::error, false, true},
      {ReconnectResult::failed, std::nullopt, "Could not reconnect Mastodon. Nothing changed.",
       TlIcon::error, false, true},
      {ReconnectResult::failed, "", "Could not reconnect Mastodon. Nothing changed.", TlIcon::error,
       false, true},
  };
  for (const auto& c : cases) {
    const ReconnectWords words = reconnectWords(c.result, c.message, "Mastodon");
    SCOPED_TRACE(std::string(enumName(c.result)));
    EXPECT_EQ(words.text, c.text);
    EXPECT_EQ(words.icon, c.icon);
    EXPECT_EQ(words.openForm, c.openForm);
    EXPECT_EQ(words.offerForm, c.offerForm);
  }
}

TEST(ReconnectingNotifier, AnAccountIsReconnectedOnceAtATime) {
  ReconnectingNotifier set;
  int changes = 0;
  QObject::connect(&set, &ReconnectingNotifier::changed, [&] { ++changes; });
  EXPECT_TRUE(set.start("a1"));
  EXPECT_FALSE(set.start("a1"));
  EXPECT_TRUE(set.start("a2"));
  EXPECT_EQ(changes, 2);
  set.finish("a1");
  set.finish("a1");  // already gone: nothing to tell
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(set.contains("a1"));
  EXPECT_TRUE(set.start("a1"));
}

TEST(KeysTravel, FollowsTheSyncProviderAndItsLastRun) {
  AppSettings settings;
  EXPECT_EQ(keysTravelOf(settings, false), KeysTravel::thisDeviceOnly);
  EXPECT_EQ(keysTravelOf(settings, true), KeysTravel::thisDeviceOnly);
  settings.syncProviderId = "webdav";
  EXPECT_EQ(keysTravelOf(settings, false), KeysTravel::synced);
  EXPECT_EQ(keysTravelOf(settings, true), KeysTravel::syncNotWorking);

  EXPECT_EQ(keysTravelWords(KeysTravel::synced).pill, "Synced");
  EXPECT_EQ(keysTravelWords(KeysTravel::synced).tone, Tone::success);
  EXPECT_EQ(keysTravelWords(KeysTravel::syncNotWorking).sentence,
            "Sync is set up, but its last run failed: see Settings > Sync.");
  EXPECT_EQ(keysTravelWords(KeysTravel::syncNotWorking).tone, Tone::warning);
  EXPECT_EQ(keysTravelWords(KeysTravel::thisDeviceOnly).pill, "Only on this device");
  EXPECT_EQ(keysTravelWords(KeysTravel::thisDeviceOnly).tone, Tone::neutral);
  EXPECT_EQ(oneDeviceOnlyNote("X"),
            "X can stay connected on only one device without Sync: the first device to renew "
            "the sign-in ends the other's.");
}

TEST(ConnectionWords, SemanticsLabelAndWhen) {
  EXPECT_EQ(connectionSemanticsLabel("Ada", "Mastodon"), "Connection for Ada on Mastodon");
  const TimeFormatting clock24(false, true);
  const TimeFormatting clock12(false, false);
  EXPECT_EQ(connectionWhen(clock24, fromLocalCivil(2026, 3, 5, 14, 7, 0)), "5 Mar 2026, 14:07");
  EXPECT_EQ(connectionWhen(clock12, fromLocalCivil(2026, 11, 25, 9, 30, 0)),
            "25 Nov 2026, 9:30 AM");
}

SignInStatus connStatus(const std::string& id, std::optional<Timestamp> end) {
  SignInStatus s;
  s.accountId = id;
  s.expiresAt = end;
  s.state = end ? SignInState::endsOn : SignInState::noDate;
  s.limit = SignInLimit::date;
  return s;
}

TEST(SignInBannerView, WordingByTimeLeft) {
  const auto registry = builtinRegistry();
  const std::vector<ConnectedAccount> accounts{connAccount("m", "mastodon")};
  struct Case {
    std::optional<Timestamp> end;
    bool refused;
    QString summary;
    bool urgent;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, "", false},
      {kConnNow + 30 * 24h, false, "", false},  // more than 14 days away: no line
      {kConnNow + 10 * 24h, false, "Mastodon: the sign-in ends in 10 days, on 15 Mar 2026.", false},
      {kConnNow + 24h, false, "Mastodon: the sign-in ends tomorrow, on 6 Mar 2026.", false},
      {kConnNow + 2h, false, "Mastodon: the sign-in ends today, on 5 Mar 2026.", false},
      {kConnNow - 1h, false, "Mastodon: the sign-in ended on 5 Mar 2026.", true},
      {std::nullopt, true, "Mastodon refused its sign-in. Reconnect it so posts keep going out.",
       true},
  };
  for (const auto& c : cases) {
    SignInStatus status = connStatus("m", c.end);
    if (c.refused) status.lastAuthFailure = kConnNow - 1h;
    const auto view =
        signInBannerView(accounts, {{"m", status}}, SignInWarningLedger{}, *registry, kConnNow);
    SCOPED_TRACE(c.summary.toStdString());
    EXPECT_EQ(view.summary, c.summary);
    EXPECT_EQ(view.urgent, c.urgent);
    EXPECT_EQ(view.items.size(), c.summary.isEmpty() ? 0u : 1u);
  }
}

TEST(SignInBannerView, SummarisesSeveralLinesAndLeavesClosedOnesOut) {
  const auto registry = builtinRegistry();
  std::vector<ConnectedAccount> accounts{connAccount("m", "mastodon"), connAccount("b", "bluesky"),
                                         connAccount("gone", "x")};
  accounts[2].enabled = false;  // switched off: not watched
  std::map<std::string, SignInStatus> statuses{{"m", connStatus("m", kConnNow - 1h)},
                                               {"b", connStatus("b", kConnNow + 3 * 24h)},
                                               {"gone", connStatus("gone", kConnNow - 1h)}};
  const auto view = signInBannerView(accounts, statuses, {}, *registry, kConnNow);
  EXPECT_EQ(view.summary, "2 sign-ins need you: 1 ended, 1 ends within 14 days.");
  EXPECT_TRUE(view.urgent);

  // Closing a line records its key for the account; only that line stays away.
  SignInWarningLedger ledger;
  ledger.bannerClosed["m"] = view.items.front().key;
  const auto rest = signInBannerView(accounts, statuses, ledger, *registry, kConnNow);
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_EQ(rest.items.front().status.accountId, "b");
  EXPECT_FALSE(rest.urgent);
  // The same account with a new end date is a new line.
  statuses["m"] = connStatus("m", kConnNow + 2 * 24h);
  EXPECT_EQ(signInBannerView(accounts, statuses, ledger, *registry, kConnNow).items.size(), 2u);
  // A status of an account that is gone is not watched at all.
  EXPECT_EQ(signInBannerView({}, statuses, {}, *registry, kConnNow).items.size(), 0u);
}

SignInRisk connRisk(const std::string& network, SignInRiskKind kind) {
  return {network, kind, network + " signs out before this post goes out."};
}

TEST(SignInRiskWords, TitlesAndTheComposerLine) {
  const std::vector<SignInRisk> risks{connRisk("Mastodon", SignInRiskKind::endsFirst),
                                      connRisk("Bluesky", SignInRiskKind::heldEndsFirst),
                                      connRisk("Threads", SignInRiskKind::accountOff)};
  const auto blocking = blockingSignInRisks(risks);
  ASSERT_EQ(blocking.size(), 2u);
  EXPECT_EQ(signInRisksTitle(blocking), "2 networks may miss this post");
  EXPECT_EQ(signInRisksTitle({risks[0]}), "Mastodon may miss this post");
  EXPECT_EQ(signInRiskIcon(risks[0]), TlIcon::warning);
  EXPECT_EQ(signInRiskIcon(risks[1]), TlIcon::info);
  EXPECT_TRUE(blockingSignInRisks({risks[1]}).empty());
  EXPECT_EQ(composerSignInWarningText({}), "");
  EXPECT_EQ(composerSignInWarningText({risks[1]}), "Bluesky signs out before this post goes out.");
  EXPECT_EQ(composerSignInWarningText(risks),
            "3 networks have a sign-in problem with this post. Click to see them.");
}

}  // namespace
}  // namespace tolvara
