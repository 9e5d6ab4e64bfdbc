// The sign-ins page offscreen: groups and rows with their keys, the header's counts, the empty
// page, switched-off accounts, one renewal at a time per account with its spinner, the answers of
// check and renew (and their failures), the demo's notes, and screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>

#include "account_screens/sign_ins_fixture.h"
#include "state/app_settings.h"
#include "theme/theme.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/shell/tolvara_app.h"
#include "ui/sign_ins/account_connection_section.h"
#include "ui/sign_ins/sign_in_banner.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "ui/sign_ins/sign_ins_screen.h"
#include "widgets/buttons.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing_support::kSignInsNow;
using testing_support::SignInsFixture;
using testing_support::signInsStatus;
using testing_support::waitUntil;

// Two that must be reconnected (one ended, one soon), one that renews when posting, and one
// switched off.
void fillSignIns(SignInsFixture& f) {
  f.addAccount("ended", "mastodon", "Ada Lovelace");
  f.putStatus(signInsStatus("ended", kSignInsNow - 2 * 24h));
  f.addAccount("soon", "bluesky", "Grace Hopper");
  auto soon = signInsStatus("soon", kSignInsNow + 4 * 24h);
  soon.lastConfirmedAt = kSignInsNow - 24h;
  f.putStatus(soon);
  f.addAccount("renews", "mastodon", "Katherine Johnson");
  auto renews = signInsStatus("renews", kSignInsNow + 80 * 24h);
  renews.renewsItself = true;
  renews.state = SignInState::renewsWhenUsed;
  f.putStatus(renews);
}

QStringList screenTexts(QWidget* root) {
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(SignInsScreen, GroupsRowsAndCounts) {
  SignInsFixture f;
  fillSignIns(f);
  auto* screen = new SignInsScreen(*f.services, {.go = f.go()});
  f.show(screen);
  EXPECT_EQ(f.find<QLabel>("page-header-subtitle")->text(),
            "2 need you · 1 renew when TOLVARA posts · 0 with no end date known");
  EXPECT_NE(f.find<QWidget>("sign-in-group-mustReconnect"), nullptr);
  EXPECT_NE(f.find<QWidget>("sign-in-group-renewsWhenPosting"), nullptr);
  EXPECT_EQ(f.find<QWidget>("sign-in-group-noEndDate"), nullptr);  // no rows, no section
  for (const char* id : {"ended", "soon", "renews"})
    EXPECT_NE(f.find<QWidget>(QString("sign-in-row-") + id), nullptr) << id;
  // The ended sign-in comes first and offers a filled "Reconnect" but no renewal.
  auto* ended = f.find<QWidget>("sign-in-row-ended");
  EXPECT_EQ(ended->findChild<QPushButton*>("sign-in-reconnect")->property("tlRole"), "primary");
  EXPECT_EQ(ended->findChild<QPushButton*>("sign-in-renew"), nullptr);
  EXPECT_EQ(ended->findChild<StatusPill*>("sign-in-pill-countdown")->label(), "Ended");
  auto* renews = f.find<QWidget>("sign-in-row-renews");
  EXPECT_EQ(renews->findChild<QPushButton*>("sign-in-reconnect"), nullptr);
  EXPECT_NE(renews->findChild<QPushButton*>("sign-in-renew"), nullptr);
  EXPECT_TRUE(screenTexts(f.find<QWidget>("sign-in-row-soon"))
                  .contains("Date from Bluesky. Last worked 4 Mar 2026."));

  QTest::mouseClick(f.find<QPushButton>("sign-ins-back"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/accounts"});
}

// The guide link opens the guide shipped with the application, not the missing-guide hint.
TEST(SignInsScreen, GuideLinkOpensTheSignInLifetimesGuide) {
  SignInsFixture f;
  fillSignIns(f);
  f.show(new SignInsScreen(*f.services, {.go = f.go()}));
  QTest::mouseClick(f.find<QPushButton>("sign-ins-guide"), Qt::LeftButton);
  GuideSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<GuideSheet*>(w); s && s->isVisible()) sheet = s;
    if (!sheet) sheet = f.window.findChild<GuideSheet*>();
    return sheet != nullptr;
  }));
  EXPECT_EQ(sheet->findChild<QWidget*>("guide-sheet-missing"), nullptr);
  ASSERT_NE(sheet->body(), nullptr);
  QStringList titles;
  for (const auto& section : sheet->body()->sections()) titles << section.title.value_or(QString());
  EXPECT_TRUE(titles.contains("Reconnecting")) << titles.join(", ").toStdString();
  sheet->close();
}

TEST(SignInsScreen, EmptyPageOffersToAddAnAccount) {
  SignInsFixture f;
  auto* screen = new SignInsScreen(*f.services, {.go = f.go()});
  f.show(screen);
  EXPECT_EQ(f.find<QLabel>("page-header-subtitle")->text(),
            "When each connection ends, and what TOLVARA does about it.");
  ASSERT_NE(f.find<QWidget>("sign-ins-empty"), nullptr);
  EXPECT_TRUE(screenTexts(screen).contains("Nothing connected yet"));
  QTest::mouseClick(f.find<QPushButton>("sign-ins-add-account"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/accounts/add"});
}

TEST(SignInsScreen, SwitchedOffAccountShowsOffAndNeitherRenewNorCheck) {
  SignInsFixture f;
  f.addAccount("off", "mastodon", "Ada", /*enabled=*/false);
  f.putStatus(signInsStatus("off", kSignInsNow + 4 * 24h));
  auto* screen = new SignInsScreen(*f.services, {.go = f.go()});
  f.show(screen);
  auto* row = f.find<QWidget>("sign-in-row-off");
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row->findChild<StatusPill*>("sign-in-pill-off"), nullptr);
  EXPECT_EQ(row->findChild<QPushButton*>("sign-in-renew"), nullptr);
  EXPECT_EQ(row->findChild<QPushButton*>("sign-in-check"), nullptr);
  EXPECT_NE(row->findChild<QPushButton*>("sign-in-reconnect"), nullptr);
}

TEST(SignInsScreen, RenewRunsOnceAtATimePerAccountWithASpinner) {
  SignInsFixture f;
  fillSignIns(f);
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  SignInsScreenHooks hooks;
  hooks.go = f.go();
  hooks.renew = [&](const std::string&) {
    ++calls;
    while (!release) QThread::msleep(2);
    SignInRenewalOutcome o;
    o.renewed = true;
    return o;
  };
  auto* screen = new SignInsScreen(*f.services, std::move(hooks));
  f.show(screen);
  QTest::mouseClick(f.find<QWidget>("sign-in-row-soon")->findChild<QPushButton*>("sign-in-renew"),
                    Qt::LeftButton);
  f.settle();
  EXPECT_TRUE(screen->busy("soon"));
  auto* row = f.find<QWidget>("sign-in-row-soon");
  ASSERT_NE(row, nullptr);
  // The spinner turns while the renewal runs.
  auto* spinner = row->findChild<BusySpinner*>("sign-in-busy");
  ASSERT_NE(spinner, nullptr);
  const int angle = spinner->angle();
  EXPECT_TRUE(waitUntil([&] { return spinner->angle() != angle; }));
  EXPECT_EQ(row->findChild<QPushButton*>("sign-in-renew"), nullptr);
  // A second press (straight at the action, as a double click would) starts nothing more.
  screen->renewNow(screen->groups()[0].second[1]);
  ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
  release = true;
  ASSERT_TRUE(waitUntil([&] { return !screen->busy("soon"); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.toasts->message(), "Bluesky sign-in renewed.");
  f.settle();
  EXPECT_NE(f.find<QWidget>("sign-in-row-soon")->findChild<QPushButton*>("sign-in-renew"), nullptr);
}

TEST(SignInsScreen, CheckAndRenewSayWhatHappenedAndCatchFailures) {
  SignInsFixture f;
  fillSignIns(f);
  SignInsScreenHooks hooks;
  hooks.go = f.go();
  hooks.check = [](const ConnectedAccount& account) {
    auto after = signInsStatus(account.id, kSignInsNow + 30 * 24h);
    after.serverRead = SignInServerRead{};
    after.serverRead->readAt = kSignInsNow;
    after.serverRead->isValid = true;
    return std::optional<SignInStatus>(after);
  };
  hooks.renew = [](const std::string&) -> SignInRenewalOutcome {
    throw std::runtime_error("connect to https://bsky.example:8443/xrpc?token=abc failed");
  };
  auto* screen = new SignInsScreen(*f.services, std::move(hooks));
  f.show(screen);
  QTest::mouseClick(f.find<QWidget>("sign-in-row-soon")->findChild<QPushButton*>("sign-in-check"),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !f.toasts->message().isEmpty(); }));
  EXPECT_EQ(f.toasts->message(), "Bluesky sign-in: ends on 4 Apr 2026.");
  QTest::mouseClick(f.find<QWidget>("sign-in-row-soon")->findChild<QPushButton*>("sign-in-renew"),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message().startsWith("Could not renew"); }));
  EXPECT_TRUE(f.toasts->message().startsWith("Could not renew Bluesky. Nothing changed."));
  EXPECT_FALSE(f.toasts->message().contains("token=abc"));
  EXPECT_FALSE(screen->busy("soon"));
}

TEST(SignInsScreen, TheDemoChecksAndRenewsNothing) {
  SignInsFixture f(WorkspaceMode::demo);
  auto* screen = new SignInsScreen(*f.services, {.go = f.go()});
  f.show(screen);
  auto checks = screen->findChildren<QPushButton*>("sign-in-check");
  ASSERT_FALSE(checks.isEmpty());
  QTest::mouseClick(checks.front(), Qt::LeftButton);
  EXPECT_EQ(f.toasts->message(), "This is the demo: nothing was checked.");
  auto renews = screen->findChildren<QPushButton*>("sign-in-renew");
  ASSERT_FALSE(renews.isEmpty());
  QTest::mouseClick(renews.front(), Qt::LeftButton);
  EXPECT_EQ(f.toasts->message(), "This is the demo: nothing was renewed.");
}

TEST(SignInsScreen, NarrowWindowsStackTheRows) {
  SignInsFixture f(WorkspaceMode::real, 560, 900);
  fillSignIns(f);
  auto* screen = new SignInsScreen(*f.services, {.go = f.go()});
  f.show(screen);
  auto* row = f.find<QWidget>("sign-in-row-soon");
  auto* name = row->findChildren<QLabel*>().front();
  auto* date = row->findChild<QLabel*>("sign-in-date");
  // Stacked: the date line sits below the identity, not beside it.
  EXPECT_GT(date->mapTo(row, QPoint()).y(), name->mapTo(row, QPoint()).y() + name->height() - 1);
  EXPECT_EQ(row->findChild<QPushButton*>("sign-in-renew")->minimumHeight(), 36);
}

// The page, and the shared sign-in widgets in one place, for a person to look at.
TEST(SignInsScreen, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {720, 1180}) {
      const QString suffix = QString("%1-%2").arg(dark ? "dark" : "light").arg(width);
      {
        SignInsFixture f(WorkspaceMode::real, width, 900);
        fillSignIns(f);
        f.addAccount("nodate", "tumblr", "Mary Jackson");
        f.putStatus(signInsStatus("nodate", std::nullopt, SignInLimit::undocumented));
        f.addAccount("off", "bluesky", "Dorothy Vaughan", false);
        auto off = signInsStatus("off", kSignInsNow + 60 * 24h);
        off.unverified = true;
        off.isHardDeadline = true;
        f.putStatus(off);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new SignInBanner(*f.services, f.go()));
        column->addWidget(new SignInsScreen(*f.services, {.go = f.go()}), 1);
        f.show(page);
        waitUntil([&] { return f.find<QWidget>("sign-in-banner")->isVisible(); });
        f.settle();
        const QString name = folder + "/sign-ins-" + suffix + ".png";
        EXPECT_TRUE(f.window.grab().save(name)) << name.toStdString();
      }
      {
        SignInsFixture f(WorkspaceMode::real, width, 900);
        const auto account = f.addAccount("m1", "mastodon", "Ada Lovelace");
        f.putSecrets("m1", {{"accessToken", "secret"}, {"instance", "https://social.example"}});
        f.putStatus(signInsStatus("m1", kSignInsNow + 4 * 24h));
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        auto* section = new AccountConnectionSection(*f.services, account);
        column->addWidget(section);
        column->addWidget(new SignInRiskNotes(
            {{"Mastodon", SignInRiskKind::endsFirst,
              "Mastodon: the sign-in ends on 9 Mar 2026, before this post goes out."},
             {"Bluesky", SignInRiskKind::heldEndsFirst,
              "Bluesky holds the post; its sign-in ends before the post goes out."}},
            false, f.go()));
        auto* warning = new ComposerSignInWarning(f.go());
        warning->setRisks({{"Mastodon", SignInRiskKind::endsFirst,
                            "Mastodon: the sign-in ends before this post goes out."}});
        column->addWidget(warning);
        column->addStretch(1);
        f.show(page);
        section->setExpanded(true);
        waitUntil([&] { return f.find<QWidget>("connection-panel") != nullptr; });
        QTest::qWait(250);  // the fold opens
        const QString name = folder + "/sign-in-widgets-" + suffix + ".png";
        EXPECT_TRUE(f.window.grab().save(name)) << name.toStdString();
      }
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
