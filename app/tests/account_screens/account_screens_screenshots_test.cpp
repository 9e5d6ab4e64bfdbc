// Screenshots of the accounts page, the platform picker and a connect form with a failure, light
// and dark, at 720 and 1180 wide, for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "account_screens_fixture.h"
#include "http/http_failure.h"
#include "ui/accounts/accounts_screen.h"
#include "ui/accounts/add_account_screen.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::AccountScreensFixture;
using testing_support::testAccount;
using testing_support::waitUntil;

TEST(AccountScreens, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings theme;
    theme.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(theme);
    for (const int width : {720, 1180}) {
      const auto save = [&](AccountScreensFixture& f, const QString& name) {
        f.settle();
        QTest::qWait(50);
        const QImage shot = renderZoomed(&f.window, QSize(width, 1100), 1.0);
        const QString path =
            QString("%1/%2-%3-%4.png").arg(folder, name, dark ? "dark" : "light").arg(width);
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
      };
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.hooks.reconnect = [](QWidget*, const ConnectedAccount&) {};
        ConnectedAccount broken =
            testAccount("b", "bluesky", PlatformTier::openApi, "Studio Ada", "@ada.bsky.social");
        broken.lastError = "Bluesky refused the app password. Create a new one and reconnect.";
        ConnectedAccount off = testAccount("x", "x", PlatformTier::byokApi, "Ada on X", "@ada");
        off.enabled = false;
        f.addAccounts({testAccount("m", "mastodon", PlatformTier::openApi, "Ada Lovelace",
                                   "@ada@mastodon.social"),
                       broken, off,
                       testAccount("p", "probe", PlatformTier::openApi, "Probe studio"),
                       testAccount("i", "instagram", PlatformTier::handoff, "ada.makes")});
        f.show(new AccountsScreen(*f.services, f.hooks));
        save(f, "accounts");
      }
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.show(new AccountsScreen(*f.services, f.hooks));
        save(f, "accounts-empty");
      }
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.addAccounts({testAccount("m", "mastodon", PlatformTier::openApi, "Ada")});
        f.show(new AddAccountScreen(*f.services, {}, f.hooks));
        save(f, "add-account-picker");
      }
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.show(new AddAccountScreen(*f.services, {{"platform", "probe"}}, f.hooks));
        save(f, "add-account-tier");
      }
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.probe->onConnect = [](PlatformTier, const FormValues&) -> ConnectResult {
          TolvaraResponse response;
          response.statusCode = 502;
          response.bodyBytes =
              "<html><body><h1>Bad gateway</h1> upstream https://probe.example/api/v1/apps "
              "failed</body></html>";
          throw HttpFailure(response);
        };
        f.show(new AddAccountScreen(
            *f.services, {{"step", "connect"}, {"platform", "probe"}, {"tier", "byokApi"}},
            f.hooks));
        f.find<QLineEdit>("connect-field-site")->setText("probe.example");
        f.find<QLineEdit>("connect-field-api_key")->setText("k-123");
        QTest::mouseClick(f.find<QWidget>("connect-submit"), Qt::LeftButton);
        waitUntil([&] { return f.find<QWidget>("connect-form-error")->isVisible(); });
        save(f, "connect-form-error");
      }
      {
        AccountScreensFixture f({.width = width, .height = 1100});
        f.addAccounts({testAccount("m", "mastodon", PlatformTier::openApi, "Ada Lovelace",
                                   "@ada@mastodon.social")});
        f.show(new AddAccountScreen(*f.services, {{"step", "done"}, {"account", "m"}}, f.hooks));
        save(f, "add-account-done");
      }
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
