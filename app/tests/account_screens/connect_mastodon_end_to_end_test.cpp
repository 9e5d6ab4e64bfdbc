// Connecting a Mastodon account through the add-account flow and the application's sign-in
// broker against the local Mastodon server, seeing it on the accounts page and disconnecting it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <httplib.h>

#include <mutex>

#include "account_screens_fixture.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "platform/app_auth_broker.h"
#include "support/fake_mastodon_server.h"
#include "ui/accounts/account_card.h"
#include "ui/accounts/accounts_screen.h"
#include "ui/accounts/add_account_screen.h"
#include "ui/accounts/connect_form.h"

namespace tolvara {
namespace {

using testing_support::AccountScreensFixture;
using testing_support::waitUntil;

// The person at the browser: opens the authorization page, approves, and pastes the code the
// server shows back into the application.
class BrowserStandIn {
 public:
  explicit BrowserStandIn(std::string base) : base_(std::move(base)) {}

  void open(const std::string& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    httplib::Client client(base_);
    const auto answer = client.Get(url.substr(base_.size()));
    if (answer && answer->status == 200) code_ = answer->body;
  }
  std::optional<std::string> paste(const std::string&) {
    std::lock_guard lock(mutex_);
    return code_.empty() ? std::nullopt : std::optional(code_);
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::string base_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  std::string code_;
};

TEST(ConnectMastodonEndToEnd, ConnectSeeAndDisconnect) {
  testing::FakeMastodonServer server;
  auto browser = std::make_shared<BrowserStandIn>(server.base());
  // The address the server shows the code on, so no local port is needed for the answer.
  MastodonAdapterSettings settings;
  settings.chooseRedirect = [](const ConnectSpec&) {
    return std::string(AppAuthBroker::kOutOfBandRedirect);
  };
  auto registry = std::make_shared<AdapterRegistry>();
  registry->add(std::make_shared<MastodonAdapter>(settings));
  auto broker = std::make_shared<AppAuthBroker>(
      [browser](const std::string& url) {
        browser->open(url);
        return true;
      },
      [browser](const std::string& redirect, const std::optional<std::string>&) {
        return browser->paste(redirect);
      });
  AccountScreensFixture f({.registry = registry, .authBroker = broker});

  auto* add = f.show(new AddAccountScreen(
      *f.services, {{"step", "connect"}, {"platform", "mastodon"}, {"tier", "openApi"}}, f.hooks));
  ConnectForm* form = add->connectForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->usesBrowser());
  f.find<QLineEdit>("connect-field-instance")->setText(QString::fromStdString(server.base()));
  QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
  ASSERT_TRUE(
      waitUntil([&] { return !f.locations.empty() || !form->formError().isEmpty(); }, 30000));
  ASSERT_TRUE(form->formError().isEmpty()) << form->formError().toStdString();
  ASSERT_EQ(browser->opened().size(), 1u);
  EXPECT_NE(browser->opened()[0].find("/oauth/authorize"), std::string::npos);

  const auto accounts = f.services->accounts()->items();
  ASSERT_EQ(accounts.size(), 1u);
  const ConnectedAccount account = accounts[0];
  EXPECT_EQ(account.handle.value_or(""), "@alice@mastodon.test");
  EXPECT_EQ(f.locations.back().toStdString(), "/accounts/add?step=done&account=" + account.id);
  EXPECT_EQ(f.replaced, 1);
  const auto secrets = f.services->secrets()->read(account.id);
  ASSERT_TRUE(secrets.has_value());
  const std::string token = secrets->at("access_token");
  EXPECT_TRUE(server.liveTokens().contains(token));

  // The accounts page shows it under the automatic networks.
  delete f.page;
  f.page = nullptr;
  f.show(new AccountsScreen(*f.services, f.hooks));
  auto* card = f.find<AccountCard>(QString("account-card-") + QString::fromStdString(account.id));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<QLabel*>("account-handle")->text(), "@alice@mastodon.test");
  EXPECT_EQ(card->findChild<QLabel*>("account-network")->text(), "Mastodon");
  EXPECT_NE(f.find<QWidget>("tier-group-openApi"), nullptr);
  EXPECT_EQ(f.find<QLabel>("page-header-subtitle")->text(), "1 connected · 1 post automatically");

  // Disconnecting revokes the token on the server and forgets account and keys.
  card->moreMenu()->findChild<QAction*>("menu-disconnect")->trigger();
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Mastodon disconnected"; }, 30000))
      << f.toast().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !f.services->accounts()->byId(account.id).has_value(); }));
  EXPECT_FALSE(f.services->secrets()->read(account.id).has_value());
  const auto revoked = server.revokedTokens();
  EXPECT_NE(std::find(revoked.begin(), revoked.end(), token), revoked.end());
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("accounts-welcome") != nullptr; }));
}

}  // namespace
}  // namespace tolvara
