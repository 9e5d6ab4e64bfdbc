// The accounts page offscreen: groups, the welcome card, card parts by account state, the
// switches, the plan row, copying setups and disconnecting.
#include <gtest/gtest.h>

#include <atomic>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QtMath>

#include "account_screens_fixture.h"
#include "model/post.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/sign_in_providers.h"
#include "storage/post_repository.h"
#include "theme/theme.h"
#include "ui/accounts/account_card.h"
#include "ui/accounts/accounts_screen.h"
#include "widgets/account_avatar.h"
#include "widgets/buttons.h"
#include "widgets/clamped_text.h"
#include "widgets/quota_meter.h"
#include "widgets/status_pill.h"
#include "widgets/switch_field.h"

namespace tolvara {
namespace {

using testing_support::AccountScreensFixture;
using testing_support::testAccount;
using testing_support::waitUntil;

class AccountsScreenTest : public ::testing::Test {
 protected:
  AccountsScreen* open() { return f.show(new AccountsScreen(*f.services, f.hooks)); }
  AccountCard* card(const std::string& id) {
    return f.find<AccountCard>(QString("account-card-") + QString::fromStdString(id));
  }
  QString subtitle() { return f.find<QLabel>("page-header-subtitle")->text(); }
  QStringList groupOrder() {
    QStringList names;
    for (auto* w : f.window.findChildren<QWidget*>(QRegularExpression("^tier-group-")))
      if (w->isVisibleTo(&f.window)) names << w->objectName().mid(QString("tier-group-").size());
    return names;
  }

  AccountScreensFixture f;
};

TEST_F(AccountsScreenTest, WithoutAccountsTheWelcomeCardInvitesTheFirstOne) {
  open();
  EXPECT_EQ(subtitle(), "Connect the places you post to.");
  EXPECT_FALSE(f.find<QPushButton>("accounts-sign-ins")->isVisibleTo(&f.window));
  EXPECT_FALSE(f.find<QPushButton>("accounts-copy-setups")->isVisibleTo(&f.window));
  ASSERT_NE(f.find<QWidget>("accounts-welcome"), nullptr);
  EXPECT_EQ(f.find<QWidget>("accounts-how-it-works"), nullptr);
  EXPECT_NE(f.find<QWidget>("tier-explainer"), nullptr);
  // No demo switch offered unless the shell gives a way to switch.
  EXPECT_EQ(f.find<QWidget>("welcome-demo"), nullptr);
  QTest::mouseClick(f.find<QWidget>("welcome-add"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/accounts/add"});
}

TEST_F(AccountsScreenTest, GroupsFollowTheTierOrderAndHandOffsDoNotCountAsAutomatic) {
  f.addAccounts({testAccount("h", "instagram", PlatformTier::handoff, "Hand"),
                 testAccount("w", "mastodon", PlatformTier::webSession, "Web"),
                 testAccount("k", "x", PlatformTier::byokApi, "Keys"),
                 testAccount("o", "mastodon", PlatformTier::openApi, "Open", "@open@m.test")});
  open();
  EXPECT_EQ(groupOrder(), (QStringList{"openApi", "byokApi", "webSession", "handoff"}));
  EXPECT_EQ(subtitle(), "4 connected · 3 post automatically");
  EXPECT_TRUE(f.find<QPushButton>("accounts-sign-ins")->isVisibleTo(&f.window));
  EXPECT_NE(f.find<QWidget>("accounts-how-it-works"), nullptr);
  // Quota figures arrive from a worker; X has limits, hand-off accounts show none.
  ASSERT_TRUE(waitUntil([&] { return card("k") && card("k")->findChild<QuotaMeter*>(); }));
  EXPECT_EQ(card("h")->findChild<QuotaMeter*>(), nullptr);
  QTest::mouseClick(f.find<QPushButton>("accounts-sign-ins"), Qt::LeftButton);
  QTest::mouseClick(f.find<QWidget>("accounts-add"), Qt::LeftButton);
  EXPECT_EQ(f.locations, (std::vector<QString>{"/accounts/sign-ins", "/accounts/add"}));
}

TEST_F(AccountsScreenTest, CardLinesByAccountState) {
  ConnectedAccount off = testAccount("off", "mastodon", PlatformTier::openApi, "Sleeper");
  off.enabled = false;
  ConnectedAccount broken = testAccount("bad", "mastodon", PlatformTier::openApi, "Broken");
  broken.lastError = "The server refused the sign-in";
  f.addAccounts({off, broken,
                 testAccount("odd", "retired_network", PlatformTier::openApi, "Odd", "@odd"),
                 testAccount("p", "probe", PlatformTier::openApi, "Prober")});
  f.hooks.reconnect = [](QWidget*, const ConnectedAccount&) {};
  f.hooks.reconnecting = [](const std::string& id) { return id == "bad"; };
  open();
  struct Row {
    std::string id;
    QString name, handle, network;
    bool offPill, dimmed, includeActive, plan;
  };
  const Row rows[] = {
      {"off", "Sleeper", "", "Mastodon", true, true, false, false},
      {"bad", "Broken", "", "Mastodon", false, false, true, false},
      {"odd", "Odd", "@odd", "retired_network", false, false, true, false},
      {"p", "Prober", "", "Probe", false, false, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    AccountCard* c = card(r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->findChild<QLabel*>("account-name")->text(), r.name);
    auto* handle = c->findChild<QLabel*>("account-handle");
    EXPECT_EQ(handle ? handle->text() : QString(), r.handle);
    EXPECT_EQ(c->findChild<QLabel*>("account-network")->text(), r.network);
    EXPECT_EQ(c->findChild<StatusPill*>("account-off") != nullptr, r.offPill);
    EXPECT_EQ(c->avatar()->dimmed(), r.dimmed);
    auto* include = c->findChild<TlSwitchField*>(QString("include-") + r.id.c_str());
    EXPECT_EQ(include->isEnabled(), r.includeActive);
    if (!r.includeActive) {
      EXPECT_FALSE(include->value());
    }
    EXPECT_EQ(c->findChild<QWidget*>(QString("plan-") + r.id.c_str()) != nullptr, r.plan);
    // An unknown network has no sign-in line.
    if (r.id == "odd") {
      EXPECT_EQ(c->findChild<QWidget*>("sign-in-line-odd"), nullptr);
    }
  }
  auto* error = card("bad")->findChild<QWidget*>("account-error-text");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->accessibleName(), "Needs reconnecting: The server refused the sign-in");
  auto* reconnect = card("bad")->findChild<QPushButton*>("reconnect-bad");
  EXPECT_EQ(reconnect->text(), "Reconnecting…");
  EXPECT_FALSE(reconnect->isEnabled());
}

// Account ids hold ':', '/' and '@'. Style rules that named them never matched (or were refused
// by the style-sheet parser), and the cards lost their frame.
TEST_F(AccountsScreenTest, CardsWithOutsideIdsKeepTheirFrame) {
  ConnectedAccount sky =
      testAccount("bluesky:did:plc:ab/c@d.example", "mastodon", PlatformTier::openApi, "Sky");
  sky.lastError = "The server refused the sign-in";
  f.hooks.reconnect = [](QWidget*, const ConnectedAccount&) {};
  f.addAccounts({sky, testAccount("m:@me@x.test/1", "mastodon", PlatformTier::openApi, "Me")});
  open();
  const QColor border = currentTheme().tl.border;
  for (const std::string id : {"bluesky:did:plc:ab/c@d.example", "m:@me@x.test/1"}) {
    AccountCard* c = card(id);
    ASSERT_NE(c, nullptr) << id;
    // The top edge, midway: the card's own 1px border line.
    const QColor edge = c->grab().toImage().pixelColor(c->width() / 2, 0);
    EXPECT_LE(std::abs(edge.red() - border.red()) + std::abs(edge.green() - border.green()) +
                  std::abs(edge.blue() - border.blue()),
              24)
        << id << ": " << edge.name().toStdString() << " where the frame's "
        << border.name().toStdString() << " belongs";
  }
}

// A long reason is cut at three lines with an ellipsis; the whole text stays in the tooltip.
TEST_F(AccountsScreenTest, LongReconnectReasonEndsItsThirdLineWithAnEllipsis) {
  ConnectedAccount broken = testAccount("bad", "mastodon", PlatformTier::openApi, "Broken");
  broken.lastError =
      "The server refused the sign-in because the application was removed from the account "
      "settings, the token was revoked by an administrator and every later attempt to renew it "
      "was answered with an error that names a policy this account does not meet any more.";
  f.addAccounts({broken});
  f.hooks.reconnect = [](QWidget*, const ConnectedAccount&) {};
  open();
  auto* error = card("bad")->findChild<QWidget*>("account-error-text");
  ASSERT_NE(error, nullptr);
  const QString full = "Needs reconnecting: " + QString::fromStdString(*broken.lastError);
  EXPECT_EQ(error->toolTip(), full);
  QFont font = currentTheme().text.bodySmall.font();
  font.setWeight(QFont::Medium);
  const QStringList lines = clampedTextLines(full, font, error->width(), 3);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
  // Three lines tall, so nothing is cut off between lines.
  EXPECT_EQ(error->height(), qCeil(3 * QFontMetricsF(font).lineSpacing()));
}

TEST_F(AccountsScreenTest, SwitchesStoreTheDefaultsAndTheAccount) {
  f.addAccounts({testAccount("a", "mastodon", PlatformTier::openApi, "A"),
                 testAccount("b", "mastodon", PlatformTier::openApi, "B")});
  open();
  auto* include = card("a")->findChild<TlSwitchField*>("include-a");
  ASSERT_TRUE(include->value());  // nothing chosen: every enabled account
  QTest::mouseClick(include, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    return f.services->settingsNotifier()->state().defaultTargetIds ==
           std::vector<std::string>{"b"};
  }));
  f.services->composer()->notifier()->selectAccounts({"b"});
  QTest::mouseClick(card("b")->findChild<TlSwitchField*>("enabled-b"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    auto b = f.services->accounts()->byId("b");
    return b && !b->enabled;
  }));
  EXPECT_TRUE(f.services->composer()->notifier()->state().selected.empty());
}

// The cards are made again whenever their data changes (a switch just pressed, the minute moving
// on): the keyboard keeps its place on the new card and the page stays where it was.
TEST_F(AccountsScreenTest, CardsMadeAgainKeepTheKeyboardsPlaceAndThePage) {
  std::vector<ConnectedAccount> accounts;
  for (int i = 0; i < 9; ++i) {
    const std::string id = "m" + std::to_string(i);
    accounts.push_back(testAccount(id, "mastodon", PlatformTier::openApi, "Account " + id));
  }
  f.addAccounts(accounts);
  auto* screen = open();
  f.window.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return card("m7") && card("m7")->findChild<QuotaMeter*>(); }));
  auto* page = screen->findChild<QScrollArea*>();
  ASSERT_NE(page, nullptr);
  QPointer<TlSwitchField> include = card("m7")->findChild<TlSwitchField*>("include-m7");
  page->ensureWidgetVisible(include);
  include->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return include->hasFocus(); }));
  const int scrolled = page->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0) << "the page must scroll for the test to say anything";

  QTest::keyClick(include, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return include.isNull(); })) << "the cards were not made again";
  ASSERT_TRUE(waitUntil([&] {
    QWidget* now = QApplication::focusWidget();
    return now && now->objectName() == "include-m7";
  }));
  EXPECT_TRUE(card("m7")->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
  // Space again works the new switch: the account is in the defaults again, and the focus is
  // on the switch of the cards made after that.
  const QPointer<QWidget> pressed = QApplication::focusWidget();
  QTest::keyClick(pressed, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] {
    const auto& ids = f.services->settingsNotifier()->state().defaultTargetIds;
    return ids.empty() || std::find(ids.begin(), ids.end(), "m7") != ids.end();
  }));
  ASSERT_TRUE(waitUntil([&] {
    QWidget* now = QApplication::focusWidget();
    return pressed.isNull() && now && now->objectName() == "include-m7";
  }));

  // Made again while another window is active: the place is kept for the person's return.
  include = qobject_cast<TlSwitchField*>(QApplication::focusWidget());
  ASSERT_NE(include, nullptr);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
  f.services->settingsNotifier()->update(
      [](const AppSettings& settings) {
        AppSettings next = settings;
        next.defaultTargetIds = {"m1"};
        return next;
      },
      [](const std::optional<QString>&) {});
  ASSERT_TRUE(waitUntil([&] { return include.isNull(); })) << "the cards were not made again";
  f.window.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return f.window.isActiveWindow(); }));
  ASSERT_TRUE(waitUntil([&] {
    QWidget* now = QApplication::focusWidget();
    return now && now->objectName() == "include-m7";
  }));
  EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
}

TEST_F(AccountsScreenTest, PlanRowChoosesAndAsksAndSaysWhyAFailedAskFailed) {
  f.addAccounts({testAccount("p", "probe", PlatformTier::openApi, "Prober")});
  open();
  EXPECT_EQ(card("p")->findChild<QLabel*>("plan-name")->text(), "Free");
  card("p")->planMenu()->findChild<QAction*>("plan-choice-plus")->trigger();
  ASSERT_TRUE(waitUntil(
      [&] { return card("p") && card("p")->findChild<QLabel*>("plan-name")->text() == "Plus"; }));

  struct Ask {
    std::function<std::optional<std::string>()> read;
    QString toast;
  };
  const Ask asks[] = {
      {[] { return std::optional<std::string>("free"); }, "Probe says this account has Free."},
      {[] { return std::nullopt; },
       "Probe did not say which plan this account has. Nothing changed."},
      // Any failure is caught and told, its address cut to the host.
      {[]() -> std::optional<std::string> {
         throw std::runtime_error("boom at https://probe.example/api?key=k3y");
       },
       "Could not ask Probe: boom at https://probe.example"},
  };
  for (const auto& ask : asks) {
    f.probe->onReadPlan = ask.read;
    card("p")->planMenu()->findChild<QAction*>("plan-ask")->trigger();
    ASSERT_TRUE(waitUntil([&] { return f.toast() == ask.toast; })) << f.toast().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return card("p") && card("p")->findChild<QWidget*>("plan-asking") == nullptr; }));
  }
  // While the network is asked, a spinner stands where the menu button was.
  std::atomic<bool> release{false};
  f.probe->onReadPlan = [&]() -> std::optional<std::string> {
    while (!release) QThread::msleep(2);
    return std::nullopt;
  };
  card("p")->planMenu()->findChild<QAction*>("plan-ask")->trigger();
  ASSERT_TRUE(waitUntil(
      [&] { return card("p") && card("p")->findChild<BusySpinner*>("plan-asking") != nullptr; }));
  EXPECT_EQ(card("p")->findChild<QWidget*>("plan-menu-p"), nullptr);
  release = true;
  ASSERT_TRUE(waitUntil(
      [&] { return card("p") && card("p")->findChild<QWidget*>("plan-menu-p") != nullptr; }));
}

// "Reconnect" reads "Reconnecting…" and rests while its account is being reconnected.
TEST_F(AccountsScreenTest, ReconnectShowsThatItRunsUntilItEnds) {
  ConnectedAccount broken = testAccount("bad", "mastodon", PlatformTier::openApi, "Broken");
  broken.lastError = "The server refused the sign-in";
  f.addAccounts({broken});
  ReconnectingNotifier* reconnecting = SignInProviders::of(*f.services).reconnecting();
  f.hooks.reconnect = [reconnecting](QWidget*, const ConnectedAccount& account) {
    reconnecting->start(account.id);
  };
  open();
  const auto button = [&] {
    AccountCard* c = card("bad");
    return c ? c->findChild<QPushButton*>("reconnect-bad") : nullptr;
  };
  ASSERT_NE(button(), nullptr);
  EXPECT_EQ(button()->text(), "Reconnect");
  QTest::mouseClick(button(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return button() && button()->text() == "Reconnecting…"; }));
  EXPECT_FALSE(button()->isEnabled());
  reconnecting->finish("bad");
  ASSERT_TRUE(waitUntil([&] { return button() && button()->text() == "Reconnect"; }));
  EXPECT_TRUE(button()->isEnabled());
}

TEST_F(AccountsScreenTest, CopyingOneSetup) {
  f.addAccounts({testAccount("a", "mastodon", PlatformTier::openApi, "A", "@a@m.test")});
  f.services->secrets()->write("a", {{"access_token", "tok-very-secret"}});
  auto* screen = open();
  QTest::mouseClick(f.find<QPushButton>("accounts-copy-setups"), Qt::LeftButton);
  // Busy: the spinner turns and further presses are ignored.
  EXPECT_TRUE(screen->copySetupsSpinner()->isVisible());
  EXPECT_FALSE(f.find<QPushButton>("accounts-copy-setups")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !screen->copyingSetups(); }));
  EXPECT_FALSE(screen->copySetupsSpinner()->isVisible());
  ASSERT_EQ(f.copied.size(), 1u);
  EXPECT_TRUE(f.copied[0].contains("@a@m.test"));
  EXPECT_FALSE(f.copied[0].contains("tok-very-secret"));
  EXPECT_EQ(f.toast(), "Setup copied, without keys or passwords");
}

TEST_F(AccountsScreenTest, DisconnectAsksRemovesAndCleansTheDefaults) {
  f.addAccounts({testAccount("a", "mastodon", PlatformTier::openApi, "A", "@a@m.test"),
                 testAccount("b", "mastodon", PlatformTier::openApi, "B")});
  f.services->secrets()->write("a", {{"access_token", "t"}});
  bool saved = false;
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) {
        AppSettings next = s;
        next.defaultTargetIds = {"a", "b"};
        return next;
      },
      [&](const std::optional<QString>&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  open();
  f.answer = false;
  card("a")->moreMenu()->findChild<QAction*>("menu-disconnect")->trigger();
  ASSERT_EQ(f.questions.size(), 1u);
  EXPECT_TRUE(f.questions[0].startsWith("Disconnect Mastodon?|TOLVARA forgets @a@m.test"));
  f.settle();
  EXPECT_TRUE(f.services->accounts()->byId("a").has_value());

  f.answer = true;
  card("a")->moreMenu()->findChild<QAction*>("menu-disconnect")->trigger();
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Mastodon disconnected"; }))
      << f.toast().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !f.services->accounts()->byId("a").has_value(); }));
  EXPECT_FALSE(f.services->secrets()->read("a").has_value());
  ASSERT_TRUE(waitUntil([&] {
    return f.services->settingsNotifier()->state().defaultTargetIds ==
           std::vector<std::string>{"b"};
  }));
  ASSERT_TRUE(waitUntil([&] { return card("a") == nullptr && card("b") != nullptr; }));
}

TEST_F(AccountsScreenTest, DisconnectCountsHeldCopiesTheNetworkKeeps) {
  f.addAccounts({testAccount("p", "probe", PlatformTier::openApi, "Prober")});
  for (const char* id : {"post-1", "post-2"}) {
    Post post;
    post.id = id;
    post.status = PostStatus::scheduled;
    PostTarget target{.accountId = "p", .status = TargetStatus::heldByPlatform};
    target.result = PublishResult{.success = true};
    target.result->scheduledFor = f.services->clock()() + std::chrono::hours(24);
    post.targets = {target};
    f.services->postRepository()->upsert(post);
  }
  open();
  card("p")->moreMenu()->findChild<QAction*>("menu-disconnect")->trigger();
  ASSERT_TRUE(waitUntil([&] { return f.toast().startsWith("Probe disconnected"); }));
  EXPECT_EQ(f.toast(),
            "Probe disconnected. 2 scheduled posts are still held there; delete them on Probe.");
  EXPECT_TRUE(waitUntil([&] { return !f.services->accounts()->byId("p").has_value(); }));
}

TEST_F(AccountsScreenTest, MoreMenuOffersAnotherAccountAndTheProfileLink) {
  ConnectedAccount a = testAccount("a", "mastodon", PlatformTier::openApi, "A");
  a.profileUrl = "https://m.test/@a";
  f.addAccounts({a, testAccount("b", "mastodon", PlatformTier::openApi, "B")});
  open();
  card("a")->moreMenu()->findChild<QAction*>("menu-add-another")->trigger();
  EXPECT_EQ(f.locations.back(), "/accounts/add?platform=mastodon");
  card("a")->moreMenu()->findChild<QAction*>("menu-copy-link")->trigger();
  EXPECT_EQ(f.copied.back(), "https://m.test/@a");
  EXPECT_EQ(f.toast(), "Profile link copied");
  EXPECT_EQ(card("b")->moreMenu()->findChild<QAction*>("menu-copy-link"), nullptr);
}

}  // namespace
}  // namespace tolvara
