// The connect form around a browser sign-in: the redirect address it shows and copies, and
// giving up a sign-in that waits for the browser.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <httplib.h>

#include <atomic>

#include "account_screens_fixture.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "platform/app_auth_broker.h"
#include "platform/ui_bridge.h"
#include "support/local_server.h"
#include "ui/accounts/add_account_screen.h"
#include "ui/accounts/connect_form.h"
#include "ui/shell/shell_ui_bridge.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing_support::AccountScreensFixture;
using testing_support::ProbeAdapter;
using testing_support::waitUntil;

TEST(ConnectFormSignIn, ShowsAndCopiesTheRedirectTheNetworkIsSent) {
  AccountScreensFixture f;
  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "mastodon"}, {"tier", "openApi"}}, f.hooks));
  ASSERT_NE(add->connectForm(), nullptr);
  auto* shown = f.find<QLabel>("connect-redirect-uri");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisibleTo(&f.window));
  // The address the Mastodon adapter registers and a reconnect compares with.
  EXPECT_EQ(shown->text(), "http://127.0.0.1:52771/callback");
  QTest::mouseClick(f.find<QWidget>("connect-redirect-copy"), Qt::LeftButton);
  ASSERT_EQ(f.copied.size(), 1u);
  EXPECT_EQ(f.copied.back(), shown->text());
}

// A sign-in that no address here can receive (the answer is copied by hand) shows the network's
// note, not the out-of-band address as something to register.
TEST(ConnectFormSignIn, AnOutOfBandSignInShowsNoAddressToRegister) {
  AccountScreensFixture f;
  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "wordpress"}, {"tier", "openApi"}}, f.hooks));
  ASSERT_NE(add->connectForm(), nullptr);
  auto* panel = f.find<QWidget>("connect-redirect");
  ASSERT_NE(panel, nullptr);
  if (auto* reveal = f.find<QPushButton>("connect-show-redirect");
      reveal && reveal->isVisibleTo(&f.window))
    QTest::mouseClick(reveal, Qt::LeftButton);
  ASSERT_TRUE(panel->isVisibleTo(&f.window));
  auto* shown = f.find<QLabel>("connect-redirect-uri");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->isVisibleTo(&f.window));
  EXPECT_FALSE(f.find<QWidget>("connect-redirect-copy")->isVisibleTo(&f.window));
  for (auto* label : panel->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&f.window)) continue;
    EXPECT_FALSE(label->text().contains("urn:ietf:wg:oauth:2.0:oob"))
        << label->text().toStdString();
  }
}

// A network whose sign-in waits for the browser at a loopback address.
// WordPress: the intro names "https://" in plain words, without a stray asterisk, and once an
// application password is pasted the button signs in with it instead of offering the browser.
TEST(ConnectFormSignIn, WordPressSaysHttpsPlainlyAndAPastedPasswordConnects) {
  AccountScreensFixture f;
  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "wordpress"}, {"tier", "openApi"}}, f.hooks));
  ASSERT_NE(add->connectForm(), nullptr);
  auto* intro = f.find<QWidget>("connect-intro");
  ASSERT_NE(intro, nullptr);
  QString shown;
  for (auto* label : intro->findChildren<QLabel*>()) {
    QTextDocument document;
    document.setMarkdown(label->text());
    shown += document.toPlainText();
  }
  EXPECT_TRUE(shown.contains("Your site must use https://. If")) << shown.toStdString();
  EXPECT_FALSE(shown.contains('*')) << shown.toStdString();
  auto* submit = f.find<QAbstractButton>("connect-submit");
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(submit->text(), "Sign in with WordPress");
  auto* password = f.find<QLineEdit>("connect-field-password");
  ASSERT_NE(password, nullptr);
  password->setFocus();
  QTest::keyClicks(password, "abcd efgh ijkl mnop");
  EXPECT_EQ(submit->text(), "Connect");
  password->clear();
  EXPECT_EQ(submit->text(), "Sign in with WordPress");
}

class WaitingNetwork : public ProbeAdapter {
 public:
  explicit WaitingNetwork(std::string redirect) : redirect_(std::move(redirect)) {}
  ConnectResult connect(PlatformTier, const FormValues&, AdapterContext& context) override {
    (void)context.authBroker()->authorize("https://probe.example/auth?state=s9", redirect_);
    ADD_FAILURE() << "the sign-in was not cancelled";
    return {};
  }

 private:
  std::string redirect_;
};

TEST(ConnectFormSignIn, CancelEndsASignInThatWaitsForTheBrowser) {
  const int port = testing::freePort();
  const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
  auto registry = builtinRegistry();
  registry->add(std::make_shared<WaitingNetwork>(redirect));
  auto opened = std::make_shared<std::atomic<bool>>(false);
  AppAuthBrokerOptions options;
  options.tick = 10ms;
  options.watchForeground = [](std::function<void()>) { return [] {}; };
  auto broker = std::make_shared<AppAuthBroker>(
      [opened](const std::string&) {
        *opened = true;
        return true;
      },
      [](const std::string&, const std::optional<std::string>&) { return std::nullopt; }, options);
  AccountScreensFixture f({.registry = registry, .authBroker = broker});
  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "probe"}, {"tier", "openApi"}}, f.hooks));
  ConnectForm* form = add->connectForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->usesBrowser());
  EXPECT_EQ(f.find<QPushButton>("connect-cancel")->isVisibleTo(&f.window), false);

  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return opened->load(); }));
  auto* cancel = f.find<QPushButton>("connect-cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isVisibleTo(&f.window));
  EXPECT_TRUE(form->busy());

  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
  EXPECT_EQ(f.toast(), "Sign-in was cancelled");
  EXPECT_TRUE(form->formError().isEmpty());
  EXPECT_FALSE(cancel->isVisibleTo(&f.window));
  EXPECT_TRUE(f.services->accounts()->items().empty());
  EXPECT_TRUE(f.locations.empty());
  // The relay let go of its port with the sign-in.
  httplib::Client browser("127.0.0.1", port);
  browser.set_connection_timeout(2);
  EXPECT_FALSE(browser.Get("/callback?code=late&state=s9"));
}

// No browser opened the sign-in page: instead of waiting out the time limit in silence, the
// address shows at once with Copy, and Cancel there ends the sign-in.
TEST(ConnectFormSignIn, WithoutABrowserTheAddressShowsAndCancelEndsTheSignIn) {
  const int port = testing::freePort();
  auto registry = builtinRegistry();
  registry->add(
      std::make_shared<WaitingNetwork>("http://127.0.0.1:" + std::to_string(port) + "/callback"));
  auto asked = std::make_shared<std::atomic<int>>(0);
  AppAuthBrokerOptions options;
  options.tick = 10ms;
  options.watchForeground = [](std::function<void()>) { return [] {}; };
  auto broker = std::make_shared<AppAuthBroker>(
      [asked](const std::string&) {
        ++*asked;
        return false;  // as QDesktopServices::openUrl answers when no browser is set up
      },
      [](const std::string&, const std::optional<std::string>&) { return std::nullopt; }, options);
  AccountScreensFixture f({.registry = registry, .authBroker = broker});
  UiBridge::install(std::make_shared<ShellUiBridge>(&f.window));
  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "probe"}, {"tier", "openApi"}}, f.hooks));
  ConnectForm* form = add->connectForm();
  ASSERT_NE(form, nullptr);

  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  QLabel* address = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    address = f.window.findChild<QLabel*>("sign-in-address");
    return address && address->isVisible();
  }));
  EXPECT_EQ(asked->load(), 1);
  EXPECT_EQ(address->text(), "https://probe.example/auth?state=s9");
  EXPECT_TRUE(form->busy());
  QTest::mouseClick(f.window.findChild<QWidget*>("sign-in-address-copy"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://probe.example/auth?state=s9");

  QTest::mouseClick(f.window.findChild<QWidget*>("sign-in-address-cancel"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
  UiBridge::reset();
  EXPECT_EQ(f.toast(), "Sign-in was cancelled");
  EXPECT_TRUE(form->formError().isEmpty());
  EXPECT_TRUE(f.services->accounts()->items().empty());
  EXPECT_TRUE(waitUntil([&] { return !f.window.findChild<QLabel*>("sign-in-address"); }));
}

}  // namespace
}  // namespace tolvara
