// The shared sign-in widgets offscreen: the banner with its close-until-the-next-warning, the
// risk notes and the composer's warning, the risk confirmation, the connection section with its
// keys and copied set-up, and reconnecting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "account_screens/sign_ins_fixture.h"
#include "state/sign_in_view.h"
#include "support/screenshots.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/sign_ins/account_connection_section.h"
#include "ui/sign_ins/reconnect_account.h"
#include "ui/sign_ins/sign_in_banner.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing_support::kSignInsNow;
using testing_support::SignInsFixture;
using testing_support::signInsStatus;
using testing_support::waitUntil;

QStringList connLabelTexts(QWidget* root) {
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

TEST(SignInBannerWidget, ShowsReviewsAndStaysClosedUntilANewWarning) {
  SignInsFixture f;
  f.addAccount("m1", "mastodon", "Ada");
  auto* banner = new SignInBanner(*f.services, f.go());
  f.show(banner);
  EXPECT_FALSE(banner->isVisible());  // nothing ends soon

  f.putStatus(signInsStatus("m1", kSignInsNow + 3 * 24h));
  ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
  EXPECT_EQ(banner->objectName(), "sign-in-banner");
  EXPECT_EQ(banner->summary(), "Mastodon: the sign-in ends in 3 days, on 8 Mar 2026.");
  EXPECT_EQ(f.find<QLabel>("sign-in-banner-text")->textFormat(), Qt::PlainText);
  QTest::mouseClick(f.find<QPushButton>("sign-in-banner-review"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/accounts/sign-ins"});

  auto* close = f.find<QToolButton>("sign-in-banner-close");
  EXPECT_EQ(close->toolTip(), "Close until the next warning");
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(banner->isVisible());  // at once, before the ledger is written
  ASSERT_TRUE(waitUntil([&] {
    const auto& ledger = f.providers().ledger()->state();
    return ledger && ledger->bannerClosed.count("m1") > 0;
  }));
  f.settle();
  EXPECT_FALSE(banner->isVisible());

  // The same warning again stays closed; a line with a new key brings the banner back.
  f.putStatus(signInsStatus("m1", kSignInsNow + 3 * 24h));
  f.settle();
  EXPECT_FALSE(banner->isVisible());
  SignInStatus refused = signInsStatus("m1", kSignInsNow + 3 * 24h);
  refused.lastAuthFailure = kSignInsNow - 1h;
  f.putStatus(refused);
  ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
  EXPECT_EQ(banner->summary(),
            "Mastodon refused its sign-in. Reconnect it so posts keep going out.");
  EXPECT_TRUE(banner->view().urgent);
}

TEST(SignInRiskNotesWidget, OneRowPerRiskTintedByWhetherAnyBlocks) {
  const TlColors& tl = currentTheme().tl;
  std::vector<QString> went;
  const Navigate go = [&](const QString& l) { went.push_back(l); };
  const std::vector<SignInRisk> held{
      {"Bluesky", SignInRiskKind::heldEndsFirst, "Bluesky holds the post; its sign-in ends."}};
  QWidget host;
  auto* notes = new SignInRiskNotes(held, false, go, &host);
  host.show();
  EXPECT_EQ(notes->objectName(), "sign-in-risks");
  EXPECT_EQ(notes->findChildren<QWidget*>("sign-in-risk-row").size(), 1);
  EXPECT_TRUE(notes->styleSheet().contains(hexColor(tl.infoSoft)));
  std::vector<SignInRisk> both = held;
  both.push_back({"Mastodon", SignInRiskKind::ended, "Mastodon's sign-in ended."});
  notes->setRisks(both);
  QApplication::processEvents();
  EXPECT_TRUE(notes->styleSheet().contains(hexColor(tl.warningSoft)));
  const auto rows = notes->findChildren<QWidget*>("sign-in-risk-row");
  int shown = 0;
  for (auto* row : rows) shown += row->parent() ? 1 : 0;
  EXPECT_GE(shown, 2);
  const QStringList texts = connLabelTexts(notes);
  EXPECT_TRUE(texts.contains("Mastodon's sign-in ended."));
  for (auto* label : notes->findChildren<QLabel*>()) EXPECT_NE(label->textFormat(), Qt::RichText);
  QTest::mouseClick(notes->findChild<QPushButton*>("sign-in-risks-open"), Qt::LeftButton);
  EXPECT_EQ(went, std::vector<QString>{"/accounts/sign-ins"});
  notes->setRisks({});
  EXPECT_FALSE(notes->isVisible());
}

TEST(ComposerSignInWarningWidget, HiddenWithoutRisksAndOpensTheSignInsPage) {
  std::vector<QString> went;
  QWidget host;
  host.resize(600, 80);
  auto* warning = new ComposerSignInWarning([&](const QString& l) { went.push_back(l); }, &host);
  warning->resize(600, 40);
  host.show();
  EXPECT_FALSE(warning->isVisible());
  warning->setRisks({{"Mastodon", SignInRiskKind::endsFirst, "Mastodon signs out first."},
                     {"Bluesky", SignInRiskKind::idle, "Bluesky was idle too long."}});
  EXPECT_TRUE(warning->isVisible());
  EXPECT_EQ(warning->objectName(), "composer-sign-in-warning");
  EXPECT_EQ(warning->text(),
            "2 networks have a sign-in problem with this post. Click to see them.");
  QTest::mouseClick(warning, Qt::LeftButton);
  EXPECT_EQ(went, std::vector<QString>{"/accounts/sign-ins"});
}

// The warning's icons and words take the inks of light and of dark as the theme changes, with the
// risks it was given and no new ones: the switch does not ask for risks again. A risk that blocks
// keeps its warning icon, one that does not its info icon, and the chevron follows too.
TEST(ComposerSignInWarningWidget, FollowsTheThemeWithTheRisksItHas) {
  struct Case {
    SignInRisk risk;
    bool blocks;
  } const cases[] = {
      {{"Mastodon", SignInRiskKind::ended, "Mastodon's sign-in ended."}, true},
      {{"Bluesky", SignInRiskKind::heldEndsFirst, "Bluesky signs out first."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks ? "blocks" : "does not block");
    testing_support::applyLightOrDark(false);
    QWidget host;
    host.resize(600, 80);
    auto* warning = new ComposerSignInWarning({}, &host);
    warning->resize(600, 40);
    host.show();
    warning->setRisks({c.risk});
    ASSERT_TRUE(warning->isVisible());
    const auto labels = warning->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    QLabel* icon = labels[0];
    QLabel* words = labels[1];
    QLabel* chevron = labels[2];
    ASSERT_FALSE(words->text().isEmpty());
    const auto inked = [&] {
      const TlColors& tl = currentTheme().tl;
      const QImage own =
          iconPixmap(c.blocks ? TlIcon::warning : TlIcon::info, 16, c.blocks ? tl.warning : tl.info)
              .toImage();
      return icon->pixmap().toImage() == own &&
             chevron->pixmap().toImage() == iconPixmap(TlIcon::forward, 18, tl.textMuted).toImage();
    };
    for (const bool dark : {false, true, false}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      testing_support::applyLightOrDark(dark);
      QApplication::processEvents();
      ASSERT_EQ(currentTheme().tl.isDark, dark);
      EXPECT_TRUE(inked());
      EXPECT_EQ(words->palette().color(QPalette::WindowText).rgb(), currentTheme().tl.text.rgb());
    }
  }
}

// Answers the next modal dialog with the button of that name (or closes it).
void answerSignInDialog(const QString& button, QString* title, QStringList* sentences) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    *title = dialog->findChild<QLabel*>("sign-in-risks-title")->text();
    for (auto* label : dialog->findChildren<QLabel*>("sign-in-risks-sentence"))
      *sentences << label->text();
    if (button.isEmpty()) {
      dialog->reject();
    } else {
      dialog->findChild<QPushButton*>(button)->click();
    }
  });
}

TEST(ConfirmSignInRisks, AsksOnlyAboutBlockingRisks) {
  QWidget host;
  host.show();
  const SignInRisk held{"Bluesky", SignInRiskKind::heldEndsFirst, "Held."};
  const SignInRisk ended{"Mastodon", SignInRiskKind::ended, "Mastodon's sign-in ended."};
  const SignInRisk off{"Threads", SignInRiskKind::accountOff, "Threads is switched off."};
  // Only held copies: no dialog at all.
  EXPECT_TRUE(confirmSignInRisks(&host, {held, held}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  QString title;
  QStringList sentences;
  answerSignInDialog("sign-in-risks-back", &title, &sentences);
  EXPECT_FALSE(confirmSignInRisks(&host, {held, ended}));
  EXPECT_EQ(title, "Mastodon may miss this post");
  EXPECT_EQ(sentences, QStringList{"Mastodon's sign-in ended."});

  sentences.clear();
  answerSignInDialog("sign-in-risks-schedule", &title, &sentences);
  EXPECT_TRUE(confirmSignInRisks(&host, {ended, held, off}));
  EXPECT_EQ(title, "2 networks may miss this post");
  EXPECT_EQ(sentences.size(), 2);

  answerSignInDialog(QString(), &title, &sentences);  // dismissed
  EXPECT_FALSE(confirmSignInRisks(&host, {off}));
}

TEST(AccountConnectionSectionWidget, ExpandsToTheDetailsAndCopiesTheSetupWithoutKeys) {
  SignInsFixture f;
  const auto account = f.addAccount("m1", "mastodon", "Ada");
  f.putSecrets("m1",
               {{"accessToken", "tok-SECRET-987654"}, {"instance", "https://social.example"}});
  auto* section = new AccountConnectionSection(*f.services, account);
  f.show(section);
  auto* header = f.find<QAbstractButton>("connection-header-m1");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->accessibleName(), "Connection for Ada on Mastodon");
  EXPECT_FALSE(section->expanded());
  EXPECT_EQ(section->details(), nullptr);  // keys are read only when asked for

  QTest::mouseClick(header, Qt::LeftButton);
  EXPECT_TRUE(section->expanded());
  EXPECT_TRUE(header->isChecked());
  ASSERT_NE(section->details(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("connection-panel") != nullptr; }));
  f.settle();
  const QStringList texts = connLabelTexts(section);
  EXPECT_TRUE(texts.contains("Network"));
  EXPECT_TRUE(texts.contains("How it posts"));
  EXPECT_TRUE(texts.contains("Keys on this device"));
  EXPECT_TRUE(texts.contains("Connected"));
  EXPECT_TRUE(texts.contains("Automatically, through the open Mastodon API"));
  bool keyLine = false;
  for (const auto& t : texts) keyLine = keyLine || t.endsWith(": stored");
  EXPECT_TRUE(keyLine) << texts.join(" | ").toStdString();
  for (const auto& t : texts) EXPECT_FALSE(t.contains("SECRET")) << t.toStdString();
  auto* travel = f.find<StatusPill>("connection-keys-travel");
  ASSERT_NE(travel, nullptr);
  EXPECT_EQ(travel->label(), "Only on this device");

  // The fold opens over 160 ms; the button takes clicks once it has its height.
  ASSERT_TRUE(waitUntil([&] {
    auto* copy = f.find<QPushButton>("connection-copy-setup");
    return copy && copy->height() >= copy->sizeHint().height();
  }));
  QApplication::clipboard()->clear();
  QTest::mouseClick(f.find<QPushButton>("connection-copy-setup"), Qt::LeftButton);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Setup copied from ")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("\n\nMastodon: Ada"));
  EXPECT_FALSE(copied.contains("SECRET"));
  EXPECT_EQ(f.toasts->message(), "Setup copied, without keys or passwords");

  QTest::mouseClick(header, Qt::LeftButton);
  EXPECT_FALSE(section->expanded());
  EXPECT_FALSE(header->isChecked());
}

TEST(AccountConnectionSectionWidget, UnreadableKeysShowOneLineAndKeepTheCardUsable) {
  SignInsFixture f;
  const auto account = f.addAccount("m1", "mastodon", "Ada");
  f.keychain->failWith("The keyring is locked");
  auto* section = new AccountConnectionSection(*f.services, account);
  f.show(section);
  section->setExpanded(true);
  ASSERT_TRUE(waitUntil([&] { return f.find<QLabel>("connection-error") != nullptr; }));
  EXPECT_EQ(f.find<QLabel>("connection-error")->text(),
            "Could not read this account's keys on this device.");
  EXPECT_EQ(f.find<QWidget>("connection-panel"), nullptr);
  section->setExpanded(false);
  section->setExpanded(true);  // still answers
  EXPECT_TRUE(section->expanded());
}

TEST(ReconnectAccount, TheDemoGoesToTheFormWithoutTheTier) {
  SignInsFixture f(WorkspaceMode::demo);
  const auto accounts = f.services->accounts()->items();
  ASSERT_FALSE(accounts.empty());
  QWidget context;
  std::optional<bool> result;
  reconnectAccount(&context, *f.services, accounts.front(), f.go(), [&](bool ok) { result = ok; });
  ASSERT_EQ(f.locations.size(), 1u);
  EXPECT_EQ(f.locations.front(),
            "/accounts/add?platform=" + QString::fromStdString(accounts.front().platformId));
  EXPECT_EQ(result, false);
  EXPECT_TRUE(f.providers().reconnecting()->state().empty());
}

TEST(ReconnectAccount, RunsOncePerAccountAndAlwaysLeavesTheReconnectingSet) {
  SignInsFixture f;
  // A network this build does not know: the reconnect cannot renew it nor sign in.
  const auto account = f.addAccount("u1", "unknown-network", "Ada");
  auto* context = new QWidget;
  f.show(context);
  ReconnectingNotifier* set = f.providers().reconnecting();

  // Already being reconnected: nothing happens, not even the answer.
  ASSERT_TRUE(set->start("u1"));
  bool called = false;
  reconnectAccount(context, *f.services, account, f.go(), [&](bool) { called = true; });
  f.settle();
  EXPECT_FALSE(called);
  EXPECT_TRUE(f.toasts->message().isEmpty());
  set->finish("u1");

  std::optional<bool> result;
  reconnectAccount(context, *f.services, account, f.go(), [&](bool ok) { result = ok; });
  EXPECT_TRUE(set->contains("u1"));
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_FALSE(set->contains("u1"));
  EXPECT_FALSE(f.toasts->message().isEmpty());
  EXPECT_FALSE(f.toasts->message().contains("reconnected"));
}

}  // namespace
}  // namespace tolvara
