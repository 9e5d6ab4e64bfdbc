// The add-account flow offscreen: which step a location opens, the platform and tier pickers,
// the connect form's wording, checks and failures, replacing an account, and the done step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "account_screens_fixture.h"
#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "http/http_failure.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/theme.h"
#include "ui/accounts/add_account_screen.h"
#include "ui/accounts/add_account_steps.h"
#include "ui/accounts/connect_form.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::AccountScreensFixture;
using testing_support::testAccount;
using testing_support::waitUntil;

class AddAccountTest : public ::testing::Test {
 protected:
  AddAccountScreen* open(QMap<QString, QString> query) {
    return f.show(new AddAccountScreen(*f.services, std::move(query), f.hooks));
  }
  QString submitLabel() { return f.find<PrimaryAction>("connect-submit")->text(); }
  void type(const QString& field, const QString& text) {
    auto* edit = f.find<QLineEdit>("connect-field-" + field);
    ASSERT_NE(edit, nullptr) << field.toStdString();
    edit->setText(text);
  }
  ConnectForm* form() { return f.find<ConnectForm>("connect-form"); }

  AccountScreensFixture f;
};

TEST_F(AddAccountTest, LocationsOpenTheirSteps) {
  // A single-tier network goes straight to its form; Back leads to the bare picker.
  auto* screen = open({{"platform", "discord"}});
  EXPECT_EQ(screen->shownStep(), AddAccountStep::connect);
  ASSERT_NE(form(), nullptr);
  QTest::mouseClick(f.find<QWidget>("add-back"), Qt::LeftButton);
  EXPECT_EQ(f.backs, std::vector<QString>{"/accounts/add"});
}

TEST_F(AddAccountTest, UnknownPlatformsAndAccountsFallBackToThePicker) {
  for (const QMap<QString, QString>& query :
       {QMap<QString, QString>{{"platform", "nowhere"}},
        QMap<QString, QString>{{"step", "done"}, {"account", "missing"}}}) {
    AccountScreensFixture g;
    auto* screen = g.show(new AddAccountScreen(*g.services, query, g.hooks));
    EXPECT_EQ(screen->shownStep(), AddAccountStep::platform);
    EXPECT_NE(g.find<PlatformPicker>("platform-picker"), nullptr);
    EXPECT_EQ(g.find<QLabel>("add-title")->text(), "Pick a platform");
  }
}

TEST_F(AddAccountTest, TierStepOffersTheNetworksTiersAndContinues) {
  open({{"platform", "probe"}, {"tier", "handoff"}});  // not a tier the probe offers
  ASSERT_NE(f.find<TierPicker>("tier-picker"), nullptr);
  EXPECT_EQ(f.find<QLabel>("add-title")->text(), "How should TOLVARA post to Probe?");
  EXPECT_NE(f.find<QWidget>("tier-openApi"), nullptr);
  EXPECT_NE(f.find<QWidget>("tier-byokApi"), nullptr);
  EXPECT_EQ(f.find<QWidget>("tier-handoff"), nullptr);
  EXPECT_NE(f.find<QWidget>("tier-openApi")->findChild<QWidget*>("tier-recommended"), nullptr);
  f.find<TierPicker>("tier-picker")->select(PlatformTier::byokApi);
  QTest::mouseClick(f.find<QWidget>("tier-continue"), Qt::LeftButton);
  EXPECT_EQ(f.locations,
            std::vector<QString>{"/accounts/add?step=connect&platform=probe&tier=byokApi"});
}

TEST_F(AddAccountTest, PickerFiltersStartBySituationAndSearchFindsByNameOrId) {
  open({});
  auto* picker = f.find<PlatformPicker>("platform-picker");
  EXPECT_EQ(picker->filter(), PlatformFilter::all);
  picker->setSearch("mast");
  EXPECT_TRUE(picker->shownPlatforms().contains("mastodon"));
  EXPECT_FALSE(picker->shownPlatforms().contains("telegram"));
  picker->setSearch("zzzz");
  EXPECT_EQ(picker->emptyTitle(), "No platform matches");
  picker->setSearch("");
  QTest::mouseClick(f.find<QWidget>("platform-discord"), Qt::LeftButton);
  EXPECT_EQ(f.locations.back(), "/accounts/add?step=connect&platform=discord&tier=openApi");

  // With accounts the picker opens on the networks not added yet.
  AccountScreensFixture g;
  g.addAccounts({testAccount("m", "mastodon", PlatformTier::openApi, "M")});
  g.show(new AddAccountScreen(*g.services, {}, g.hooks));
  auto* second = g.find<PlatformPicker>("platform-picker");
  EXPECT_EQ(second->filter(), PlatformFilter::notAdded);
  EXPECT_FALSE(second->shownPlatforms().contains("mastodon"));
  second->setFilter(PlatformFilter::added);
  EXPECT_EQ(second->shownPlatforms(), QStringList{"mastodon"});
}

// A card's tooltip is dressed as every tooltip is (light on the light theme), not by the card
// label's own colours.
TEST_F(AddAccountTest, CardToolTipsLookLikeEveryOtherToolTip) {
  open({});
  QLabel* label = nullptr;
  for (auto* candidate : f.find<QWidget>("platform-mastodon")->findChildren<QLabel*>())
    if (!candidate->toolTip().isEmpty()) label = candidate;
  ASSERT_NE(label, nullptr);
  QToolTip::showText(label->mapToGlobal(label->rect().center()), label->toolTip(), label);
  QWidget* tip = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    return tip != nullptr;
  }));
  const QImage shown = tip->grab().toImage();
  const QColor back = shown.pixelColor(4, shown.height() / 2);
  const QColor expected = currentTheme().tl.surfaceRaised;
  EXPECT_EQ(back.alpha(), 255);
  EXPECT_LT(std::abs(back.lightness() - expected.lightness()), 8)
      << back.name().toStdString() << " against " << expected.name().toStdString();
  QToolTip::hideText();
}

TEST_F(AddAccountTest, EveryNetworkAddedSaysSo) {
  auto registry = std::make_shared<AdapterRegistry>();
  auto probe = std::make_shared<testing_support::ProbeAdapter>();
  registry->add(probe);
  AccountScreensFixture g({.registry = registry});
  g.addAccounts({testAccount("p", "probe", PlatformTier::openApi, "P")});
  g.show(new AddAccountScreen(*g.services, {}, g.hooks));
  auto* picker = g.find<PlatformPicker>("platform-picker");
  EXPECT_TRUE(picker->shownPlatforms().isEmpty());
  EXPECT_EQ(picker->emptyTitle(), "Every platform is added");
}

TEST_F(AddAccountTest, BrowserFormWithATokenFieldSwitchesRouteWhenATokenIsPasted) {
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "openApi"}});
  EXPECT_EQ(submitLabel(), "Sign in with Probe");
  EXPECT_TRUE(f.find<QWidget>("connect-show-redirect")->isVisibleTo(&f.window));
  EXPECT_FALSE(f.find<QWidget>("connect-redirect")->isVisibleTo(&f.window));
  QTest::mouseClick(f.find<QWidget>("connect-show-redirect"), Qt::LeftButton);
  EXPECT_TRUE(f.find<QWidget>("connect-redirect")->isVisibleTo(&f.window));
  EXPECT_EQ(f.find<QLabel>("connect-redirect-uri")->text(), "http://127.0.0.1:52771/callback");
  QTest::mouseClick(f.find<QWidget>("connect-redirect-copy"), Qt::LeftButton);
  EXPECT_EQ(f.copied.back(), "http://127.0.0.1:52771/callback");
  type("access_token", "pasted-token");
  EXPECT_EQ(submitLabel(), "Connect");
  EXPECT_FALSE(form()->usesBrowser());
  EXPECT_FALSE(f.find<QWidget>("connect-redirect")->isVisibleTo(&f.window));
  // A field whose label says optional keeps it unchanged.
  QStringList labels;
  for (auto* label : f.find<QWidget>("connect-row-server")->findChildren<QLabel*>())
    labels << label->text();
  EXPECT_TRUE(labels.contains("Server (optional)")) << labels.join("|").toStdString();
}

// Return in the server field is the button: it checks the form and connects.
TEST_F(AddAccountTest, ReturnInTheServerFieldSubmits) {
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  auto* site = f.find<QLineEdit>("connect-field-site");
  ASSERT_NE(site, nullptr);
  site->setFocus();
  QTest::keyClick(site, Qt::Key_Return);
  EXPECT_EQ(form()->fieldError("api_key"), "API key is required");
  EXPECT_TRUE(f.probe->connects.empty());

  type("api_key", "k-1");
  QTest::keyClicks(site, "blog.example");
  QTest::keyClick(site, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !f.probe->connects.empty(); }));
  EXPECT_EQ(f.probe->connects[0].at("site"), "blog.example");
}

TEST_F(AddAccountTest, FieldChecksAndValuesHandedOver) {
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  EXPECT_EQ(submitLabel(), "Connect");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  EXPECT_EQ(form()->fieldError("site"), "Site is required");
  EXPECT_EQ(form()->fieldError("api_key"), "API key is required");
  EXPECT_TRUE(f.probe->connects.empty());
  type("site", "://");
  type("api_key", "  k-1  ");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  EXPECT_EQ(form()->fieldError("site"), "That does not look like a web address");
  EXPECT_TRUE(f.probe->connects.empty());

  f.probe->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult {
    throw ConnectException("That site said no", "somewhere_else");
  };
  type("site", "blog.example/path");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  // While connecting, a spinner turns beside the progress text.
  auto* spinner = f.find<QWidget>("connect-progress-spinner");
  EXPECT_EQ(spinner->isVisibleTo(&f.window), form()->busy());
  ASSERT_TRUE(waitUntil([&] { return !form()->busy(); }));
  EXPECT_FALSE(spinner->isVisibleTo(&f.window));
  ASSERT_EQ(f.probe->connects.size(), 1u);
  EXPECT_EQ(f.probe->connects[0], (FormValues{{"api_key", "k-1"},
                                              {"sensitive", "true"},
                                              {"site", "blog.example/path"},
                                              {"visibility", "public"}}));
  EXPECT_EQ(form()->formError(), "That site said no");
  EXPECT_TRUE(f.find<QWidget>("connect-form-error")->isVisibleTo(&f.window));
}

TEST_F(AddAccountTest, AFailedRequestShowsPlainCleanedTextWithRawDetailsToCopy) {
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  f.probe->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult {
    TolvaraResponse response;
    response.statusCode = 503;
    response.bodyBytes =
        "<b>down</b> see https://probe.example/status?session=s3ss " + std::string(2000, 'y');
    throw HttpFailure(response);
  };
  type("site", "probe.example");
  type("api_key", "k");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !form()->formError().isEmpty(); }));
  auto* text = f.find<QLabel>("connect-error-text");
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_TRUE(
      text->text().startsWith("The server answered HTTP 503. <b>down</b> see "
                              "https://probe.example y"));
  EXPECT_EQ(text->text().size(), QString("The server answered HTTP 503. ").size() + 300);
  EXPECT_FALSE(text->text().contains("s3ss"));
  QTest::mouseClick(f.find<QWidget>("connect-copy-details"), Qt::LeftButton);
  EXPECT_TRUE(f.copied.back().contains("session=s3ss"));
  // Typing again clears the message; the values stay.
  type("site", "probe.example/x");
  EXPECT_TRUE(form()->formError().isEmpty());
  EXPECT_EQ(f.find<QLineEdit>("connect-field-api_key")->text(), "k");
}

TEST_F(AddAccountTest, ClosedBrowserSignInIsANoteNotAnError) {
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "openApi"}});
  f.probe->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult {
    throw AuthCancelled();
  };
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Sign-in was cancelled"; }));
  EXPECT_TRUE(form()->formError().isEmpty());
  EXPECT_FALSE(form()->busy());
}

TEST_F(AddAccountTest, SameHandleAsksToReplaceAndKeepsTheOldId) {
  f.addAccounts({testAccount("old", "probe", PlatformTier::byokApi, "P", "@p")});
  f.probe->onConnect = [](PlatformTier tier, const FormValues&) {
    return ConnectResult{.account = testAccount("new", "probe", tier, "P again", "@p"),
                         .secrets = {{"api_key", "k2"}}};
  };
  auto* screen = open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  type("site", "probe.example");
  type("api_key", "k2");
  f.answer = false;
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !f.questions.empty() && !form()->busy(); }));
  EXPECT_EQ(f.questions[0],
            "Replace the existing account?|@p is already connected. Replace its sign-in with this "
            "one? Your posts keep pointing to it.");
  f.settle();
  EXPECT_EQ(f.services->accounts()->byId("old")->displayName, "P");
  EXPECT_FALSE(f.services->secrets()->read("old").has_value());

  f.answer = true;
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !f.locations.empty(); }));
  EXPECT_EQ(f.locations.back(), "/accounts/add?step=done&account=old");
  EXPECT_EQ(f.replaced, 1);
  // The account list reads the store again on its own worker; it may follow the page.
  EXPECT_TRUE(waitUntil([&] {
    const auto old = f.services->accounts()->byId("old");
    return old && old->displayName == "P again";
  }));
  EXPECT_FALSE(f.services->accounts()->byId("new").has_value());
  EXPECT_EQ(f.services->secrets()->read("old")->at("api_key"), "k2");
  (void)screen;
}

TEST_F(AddAccountTest, ReconnectingTheSameIdNeverAsks) {
  ConnectedAccount same = testAccount("same", "probe", PlatformTier::byokApi, "P", "@p");
  same.lastError = "Refused";
  f.addAccounts({same});
  f.probe->onConnect = [](PlatformTier tier, const FormValues&) {
    return ConnectResult{.account = testAccount("same", "probe", tier, "P", "@p"),
                         .secrets = {{"api_key", "k3"}}};
  };
  open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  type("site", "probe.example");
  type("api_key", "k3");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !f.locations.empty(); }));
  EXPECT_TRUE(f.questions.empty());
  EXPECT_TRUE(waitUntil([&] {
    const auto same = f.services->accounts()->byId("same");
    return same && !same->lastError;
  }));
}

TEST_F(AddAccountTest, ConnectedWhileAwayShowsTheSuccessInPlace) {
  f.probe->onConnect = [](PlatformTier tier, const FormValues&) {
    return ConnectResult{.account = testAccount("fresh", "probe", tier, "Fresh", "@fresh")};
  };
  auto* screen = open({{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}});
  type("site", "probe.example");
  type("api_key", "k");
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  f.window.hide();  // the user went to another section
  ASSERT_TRUE(waitUntil([&] { return screen->shownStep() == AddAccountStep::done; }));
  EXPECT_TRUE(f.locations.empty());
  EXPECT_EQ(f.replaced, 0);
  EXPECT_EQ(f.find<QLabel>("success-title")->text(), "Probe is connected");
  EXPECT_EQ(f.find<QLabel>("success-handle")->text(), "@fresh");
}

TEST_F(AddAccountTest, DoneStepWritesAPostWithTheNewAccount) {
  f.addAccounts({testAccount("m1", "mastodon", PlatformTier::openApi, "M", "@m@m.test")});
  f.services->composer()->notifier()->selectAccounts({});
  open({{"step", "done"}, {"account", "m1"}});
  EXPECT_EQ(f.find<QLabel>("success-title")->text(), "Mastodon is connected");
  EXPECT_EQ(f.find<QPushButton>("success-same-network")->text(), "Another Mastodon account");
  QTest::mouseClick(f.find<QWidget>("success-write"), Qt::LeftButton);
  EXPECT_EQ(f.services->composer()->notifier()->state().selected, std::vector<std::string>{"m1"});
  EXPECT_EQ(f.locations.back(), "/compose");
  QTest::mouseClick(f.find<QWidget>("success-same-network"), Qt::LeftButton);
  EXPECT_EQ(f.locations.back(), "/accounts/add?step=tier&platform=mastodon");
}

// A new art site joins the artwork being written: its details and the art sites already chosen
// stay.
TEST_F(AddAccountTest, WritingAnArtworkPostKeepsTheArtworkUnderWay) {
  f.addAccounts({testAccount("px1", "pixelfed", PlatformTier::openApi, "Ada's gallery"),
                 testAccount("px2", "pixelfed", PlatformTier::openApi, "Ada's sketches")});
  auto* composer = f.services->composer()->notifier();
  ArtworkDetails mature;
  mature.maturity = ArtworkMaturity::mature;
  composer->setArtwork(mature);
  composer->selectAccounts({"px1"});
  open({{"step", "done"}, {"account", "px2"}});
  QTest::mouseClick(f.find<QWidget>("success-write"), Qt::LeftButton);
  EXPECT_EQ(composer->state().selected, (std::vector<std::string>{"px1", "px2"}));
  ASSERT_TRUE(composer->state().artwork.has_value());
  EXPECT_EQ(composer->state().artwork->maturity, ArtworkMaturity::mature);
  EXPECT_EQ(f.locations.back(), "/compose");
}

// Each step is a page of its own: the new step slides in from the side the flow moves to,
// over the fading step it replaces; the done step's check grows in. Reduced motion: neither.
TEST_F(AddAccountTest, StepsSlideInTheirDirectionAndTheCheckGrowsUnlessMotionIsReduced) {
  f.addAccounts({testAccount("m", "mastodon", PlatformTier::openApi, "Ada")});
  struct Case {
    bool reduced;
    int forward, backward;
  };
  for (const Case& c : {Case{false, 1, -1}, Case{true, 0, 0}}) {
    SCOPED_TRACE(c.reduced);
    qputenv("TOLVARA_REDUCE_MOTION", c.reduced ? "1" : "0");
    TolvaraApp::applyTheme(AppSettings{});
    open({});  // the picker
    auto* tier = open({{"platform", "probe"}});
    ASSERT_EQ(tier->shownStep(), AddAccountStep::tier);
    EXPECT_EQ(tier->stepSlideDirection(), c.forward);
    EXPECT_EQ(tier->stepSlide() != nullptr, !c.reduced);
    auto* picker = open({});
    EXPECT_EQ(picker->stepSlideDirection(), c.backward);
    if (!c.reduced) {
      ASSERT_TRUE(waitUntil([&] { return picker->stepSlide() == nullptr; }));
      EXPECT_EQ(f.find<QWidget>("add-step-body")->graphicsEffect(), nullptr);
    }
    auto* done = open({{"step", "done"}, {"account", "m"}});
    EXPECT_NE(done->findChild<QWidget*>("success-badge"), nullptr);
    EXPECT_EQ(done->badgeGrow() != nullptr, !c.reduced);
    if (!c.reduced) {
      EXPECT_DOUBLE_EQ(done->badgeGrow()->startValue().toDouble(), 0.6);
      EXPECT_EQ(done->badgeGrow()->duration(), 420);
      // The overshooting curve passes beyond full size before it settles.
      EXPECT_GT(done->badgeGrow()->easingCurve().valueForProgress(0.6), 1.0);
      ASSERT_TRUE(waitUntil([&] { return done->badgeGrow() == nullptr; }));
    }
  }
  qunsetenv("TOLVARA_REDUCE_MOTION");
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
