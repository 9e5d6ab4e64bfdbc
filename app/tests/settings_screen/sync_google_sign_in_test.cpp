// The Google Drive path of the sync set-up: signing in through the browser against local
// stand-ins for Google's sign-in and Drive, what is kept, and each way the sign-in can fail.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "settings_fixture.h"
#include "state/cloud_sync.h"
#include "storage/secret_store.h"
#include "support/fake_google_drive_server.h"
#include "support/fake_google_sign_in.h"
#include "support/redirect_broker.h"
#include "sync/sync_backend.h"
#include "ui/settings/sync_setup_dialog.h"

namespace tolvara::settings_tests {
namespace {

constexpr int kDriveWaitMs = 60000;
const QString kDriveClientId = QStringLiteral("42-abc.apps.googleusercontent.com");
const QString kDriveSecret = QStringLiteral("GOCSPX-secret");
const QString kDrivePassphrase = QStringLiteral("correct horse battery staple");

// One Google for every device of a test: its sign-in, its Drive and the user's browser.
struct FakeGoogle {
  testing::FakeGoogleSignIn signIn;
  testing::FakeGoogleDriveServer drive;
  std::shared_ptr<testing::RedirectBroker> browser = std::make_shared<testing::RedirectBroker>();

  std::function<void(AppServicesOptions&)> options() {
    return [this](AppServicesOptions& o) { o.authBroker = browser; };
  }
  // Before any set-up: the controller and the dialog reach Google here.
  void serve(AppServices& services) {
    GoogleSyncEndpoints google;
    google.driveApi = drive.base();
    google.oauth.authorization = signIn.authorizationUrl();
    google.oauth.token = signIn.tokenUrl();
    services.cloudSync()->setGoogle(google);
  }
};

// The set-up dialog opened from the section, filled in for Google Drive as a user does.
SyncSetupDialog* fillGoogleSetUp(SettingsFixture& f, const QString& secret = kDriveSecret) {
  f.click("sync-set-up");
  auto* dialog = f.window.findChild<SyncSetupDialog*>();
  if (!dialog) return nullptr;
  dialog->findChild<QPushButton*>("sync-provider-googledrive-direct")->click();
  f.settle();
  QTest::keyClicks(dialog->findChild<QLineEdit*>("sync-field-clientId"), kDriveClientId);
  f.settle();
  QTest::keyClicks(dialog->findChild<QLineEdit*>("sync-field-clientSecret"), secret);
  QTest::keyClicks(dialog->findChild<QLineEdit*>("sync-passphrase"), kDrivePassphrase);
  dialog->findChild<QCheckBox*>("sync-written-down")->click();
  f.settle();
  return dialog;
}

QString googleNote(SyncSetupDialog* dialog) {
  auto* note = dialog->findChild<QLabel*>("sync-setup-google-note");
  return note ? note->text() : QString();
}

TEST(SyncGoogleSignIn, SigningInTurnsSyncOnAndKeepsTheSignInForTheNextChange) {
  FakeGoogle google;
  SettingsFixture f(1180, 900, google.options());
  google.serve(*f.services);
  f.open({}, QStringLiteral("Sync"));
  auto* dialog = fillGoogleSetUp(f);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("sync-setup-title")->text(),
            "Sync with Google Drive (direct)");
  EXPECT_EQ(googleNote(dialog),
            "When you click Turn on sync, Google asks you to sign in and to let TOLVARA see the "
            "files it makes.");
  dialog->findChild<QPushButton*>("sync-setup-turn-on")->click();
  ASSERT_TRUE(f.waitShown([&] { return f.toast() == "Sync is on: the sync file was created"; },
                          kDriveWaitMs));

  // The browser went to Google once and came back to this computer.
  ASSERT_EQ(google.browser->opened.size(), 1u);
  EXPECT_NE(google.browser->opened[0].find("redirect_uri=http%3A%2F%2F127.0.0.1"),
            std::string::npos);
  EXPECT_EQ(google.signIn.authorizations(), 1);
  EXPECT_EQ(f.services->settings().syncProviderId, "googledrive-direct");
  EXPECT_EQ(f.services->settings().syncConfig,
            (AppSettings::TextMap{{"clientId", kDriveClientId.toStdString()}}));
  EXPECT_EQ(f.services->secrets()->read("tolvara.sync"),
            (SecretMap{{"clientSecret", kDriveSecret.toStdString()},
                       {"passphrase", kDrivePassphrase.toStdString()}}));
  const auto tokens = f.services->secrets()->read("tolvara.sync.oauth");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->at("refresh_token").rfind("1//rt-", 0), 0u);
  EXPECT_EQ(tokens->at("scope"), "https://www.googleapis.com/auth/drive.file");
  // Neither the sign-in nor the secret is in the settings file.
  const std::string stored = f.services->settings().toJson().dump();
  EXPECT_EQ(stored.find("1//rt-"), std::string::npos);
  EXPECT_EQ(stored.find("GOCSPX"), std::string::npos);

  // The controller reached Drive with the new sign-in and wrote the file there.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto& s = f.services->cloudSync()->status()->state();
        return s.phase == CloudSyncPhase::ok && s.lastSyncedAt.has_value();
      },
      kDriveWaitMs));
  bool written = false;
  for (const auto& file : google.drive.files())
    written = written || (file.name == kSyncFileName && !file.trashed);
  EXPECT_TRUE(written);
  f.settle();
  auto* row = f.find<SettingRow>("sync-on");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->titleLabel()->text(), "Syncing with Google Drive (direct)");
  EXPECT_TRUE(row->helpLabel()->text().endsWith("\nThe TOLVARA Sync folder in your Google Drive"))
      << row->helpLabel()->text().toStdString();

  // "Change…" knows this device is signed in and uses that sign-in again: no second trip to
  // the browser.
  f.click("sync-change");
  auto* edit = f.window.findChildren<SyncSetupDialog*>().back();
  ASSERT_TRUE(
      waitUntil([&] { return googleNote(edit) == "This device is signed in to Google Drive."; },
                kDriveWaitMs));
  EXPECT_NE(edit->findChild<QPushButton*>("sync-setup-google-again"), nullptr);
  EXPECT_EQ(edit->findChild<QLineEdit*>("sync-field-clientSecret")->text(), kDriveSecret);
  edit->findChild<QCheckBox*>("sync-written-down")->click();
  edit->findChild<QPushButton*>("sync-setup-turn-on")->click();
  ASSERT_TRUE(f.waitShown(
      [&] { return f.toast() == "Sync is on: this device joined the sync file"; }, kDriveWaitMs));
  EXPECT_EQ(google.browser->opened.size(), 1u);
  EXPECT_EQ(google.signIn.authorizations(), 1);
}

TEST(SyncGoogleSignIn, AFailedSignInSaysWhyAndStoresNothing) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeGoogleSignInConfig&, testing::RedirectBroker&)> setUp;
    QString secret;
    std::function<bool(const QString&)> says;
  };
  const auto exactly = [](const char* text) {
    return [text](const QString& error) { return error == QString::fromUtf8(text); };
  };
  const auto refused = [](const char* reason) {
    return [reason](const QString& error) {
      return error.startsWith("Google refused the sign-in: ") && error.contains(reason) &&
             error.endsWith(
                 "Check the Client ID and secret (a \"Desktop app\" client), and "
                 "that the Google Drive API is enabled.");
    };
  };
  const std::vector<Case> cases{
      {"closed in the browser",
       [](testing::FakeGoogleSignInConfig&, testing::RedirectBroker& b) { b.cancel = true; },
       kDriveSecret, exactly("The Google sign-in was cancelled.")},
      {"consent turned down",
       [](testing::FakeGoogleSignInConfig& c, testing::RedirectBroker&) { c.deny = true; },
       kDriveSecret, refused("access_denied")},
      {"wrong client secret", [](testing::FakeGoogleSignInConfig&, testing::RedirectBroker&) {},
       QStringLiteral("GOCSPX-other"), refused("invalid_client")},
      {"no lasting sign-in",
       [](testing::FakeGoogleSignInConfig& c, testing::RedirectBroker&) {
         c.giveRefreshToken = false;
       },
       kDriveSecret, exactly("Google did not give TOLVARA a lasting sign-in. Try again.")},
      {"Drive permission unticked",
       [](testing::FakeGoogleSignInConfig& c, testing::RedirectBroker&) {
         c.grantedScope = "openid https://www.googleapis.com/auth/userinfo.email";
       },
       kDriveSecret,
       exactly("The Google Drive permission was not granted. Sign in again and allow TOLVARA to "
               "see the files it makes.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGoogle google;
    testing::FakeGoogleSignInConfig config;
    c.setUp(config, *google.browser);
    google.signIn.configure(config);
    SettingsFixture f(1180, 900, google.options());
    google.serve(*f.services);
    f.open({}, QStringLiteral("Sync"));
    auto* dialog = fillGoogleSetUp(f, c.secret);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("sync-setup-turn-on")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, kDriveWaitMs));
    f.settle();
    auto* error = dialog->findChild<QLabel*>("sync-setup-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(c.says(error->text())) << error->text().toStdString();
    // The dialog stays for another try; nothing of the attempt was kept or sent to Drive.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->progress().isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel*>("sync-setup-progress"), nullptr);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("sync-setup-turn-on")->isEnabled());
    EXPECT_FALSE(f.services->settings().syncProviderId.has_value());
    EXPECT_FALSE(f.services->secrets()->read("tolvara.sync").has_value());
    EXPECT_FALSE(f.services->secrets()->read("tolvara.sync.oauth").has_value());
    EXPECT_TRUE(google.drive.requests().empty());
    dialog->close();
  }
}

}  // namespace
}  // namespace tolvara::settings_tests
