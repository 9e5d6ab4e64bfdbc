// The sync set-up dialog as a user fills it in: which storage, its details, the passphrase, and
// what "Turn on sync" refuses before it touches anything.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "settings_fixture.h"
#include "storage/secret_store.h"
#include "ui/settings/sync_join_dialog.h"
#include "ui/settings/sync_setup_dialog.h"

namespace tolvara::settings_tests {
namespace {

// The set-up dialog over the settings window, shown and gone when closed.
SyncSetupDialog* openSetupDialog(SettingsFixture& f, std::optional<SyncBackendKind> kind) {
  auto* dialog = new SyncSetupDialog(*f.services, {}, kind, &f.window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

struct SetupDriver {
  SyncSetupDialog* dialog;
  SettingsFixture& f;

  void type(const char* key, const QString& text) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("sync-field-") + key);
    ASSERT_NE(field, nullptr) << key;
    field->clear();
    QTest::keyClicks(field, text);
    f.settle();
  }
  void passphrase(const QString& text) {
    auto* field = dialog->findChild<QLineEdit*>("sync-passphrase");
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, text);
    f.settle();
  }
  void tick() {
    auto* box = dialog->findChild<QCheckBox*>("sync-written-down");
    ASSERT_NE(box, nullptr);
    if (!box->isChecked()) box->click();
  }
  void press(const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    button->click();
    f.settle();
  }
  QString title() const { return dialog->findChild<QLabel*>("sync-setup-title")->text(); }
  QString error() const {
    auto* label = dialog->findChild<QLabel*>("sync-setup-error");
    return label ? label->text() : QString();
  }
};

TEST(SyncSetup, TurnOnRefusesWhatIsMissingWithTheFirstRuleBroken) {
  struct Case {
    const char* name;
    const char* provider;  // nothing: stay on the list
    std::function<void(SetupDriver&)> fill;
    const char* error;
  };
  const auto good = [](SetupDriver& d) {
    d.passphrase("correct horse battery");
    d.tick();
  };
  const std::vector<Case> cases{
      {"folder not chosen", "dropbox", good, "Choose the folder."},
      {"google without secret", "googledrive-direct",
       [&](SetupDriver& d) {
         d.type("clientId", "123-abc.apps.googleusercontent.com");
         good(d);
       },
       "Paste the Client ID and Client secret of your Google Cloud \"Desktop app\" client."},
      {"google client id of another kind", "googledrive-direct",
       [&](SetupDriver& d) {
         d.type("clientId", "123-abc.example.com");
         d.type("clientSecret", "s3cret");
         good(d);
       },
       "That does not look like a Google Client ID (it ends in .apps.googleusercontent.com)."},
      {"webdav address still a template", "nextcloud",
       [&](SetupDriver& d) {
         d.type("username", "ada");
         d.type("password", "pw");
         good(d);
       },
       "Fill in the WebDAV address (replace the <parts>)."},
      {"webdav without password", "webdav",
       [&](SetupDriver& d) {
         d.type("url", "https://dav.example.org/files/");
         d.type("username", "ada");
         good(d);
       },
       "Fill in the username and password."},
      {"s3 endpoint missing", "s3",
       [&](SetupDriver& d) {
         d.type("endpoint", "");
         good(d);
       },
       "Fill in the endpoint (replace the <parts>)."},
      {"s3 without secret key", "s3",
       [&](SetupDriver& d) {
         d.type("endpoint", "https://s3.example.org");
         d.type("bucket", "posts");
         d.type("accessKeyId", "AKID");
         d.type("secretAccessKey", "   ");
         good(d);
       },
       "Fill in the bucket and the access key with its secret."},
      {"short passphrase", "webdav",
       [&](SetupDriver& d) {
         d.type("url", "https://dav.example.org/files/");
         d.type("username", "ada");
         d.type("password", "pw");
         d.passphrase("too short");
         d.tick();
       },
       "The passphrase needs at least 10 characters."},
      {"box not ticked", "webdav",
       [&](SetupDriver& d) {
         d.type("url", "https://dav.example.org/files/");
         d.type("username", "ada");
         d.type("password", "pw");
         d.passphrase("correct horse battery");
       },
       "Confirm that you wrote the passphrase down."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    f.open();
    auto* dialog = openSetupDialog(f, std::nullopt);
    SetupDriver d{dialog, f};
    d.press((std::string("sync-provider-") + c.provider).c_str());
    c.fill(d);
    d.press("sync-setup-turn-on");
    EXPECT_EQ(d.error(), c.error);
    EXPECT_FALSE(dialog->busy());
    // Nothing was stored.
    EXPECT_FALSE(f.services->settings().syncProviderId.has_value());
    EXPECT_FALSE(f.services->secrets()->read("tolvara.sync").has_value());
    dialog->close();
  }
}

// Addresses that pass the form's check but that the storage refuses are the user's to fix: the
// dialog says why and keeps everything as it was.
TEST(SyncSetup, AnAddressTheStorageRefusesIsShownAsTheError) {
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("http://dav.example.org/files/"),
       QStringLiteral("TOLVARA sends the WebDAV password only over an encrypted connection; use "
                      "the https:// address of dav.example.org")},
      {QStringLiteral("ftp://dav.example.org/files/"),
       QStringLiteral("\"ftp://dav.example.org/files/\" is not a WebDAV address (https://…)")},
  };
  for (const auto& [address, error] : cases) {
    SCOPED_TRACE(address.toStdString());
    SettingsFixture f;
    f.open();
    auto* dialog = openSetupDialog(f, std::nullopt);
    SetupDriver d{dialog, f};
    d.press("sync-provider-webdav");
    d.type("url", address);
    d.type("username", "ada");
    d.type("password", "pw");
    d.passphrase("correct horse battery");
    d.tick();
    d.press("sync-setup-turn-on");
    EXPECT_EQ(d.error(), error);
    EXPECT_FALSE(dialog->busy());
    EXPECT_FALSE(f.services->settings().syncProviderId.has_value());
    EXPECT_FALSE(f.services->secrets()->read("tolvara.sync").has_value());
    dialog->close();
  }
}

TEST(SyncSetup, APresetKindWithOneProviderOpensItsFormAndBackShowsTheWholeList) {
  SettingsFixture f;
  f.open();
  auto* dialog = openSetupDialog(f, SyncBackendKind::googleDrive);
  SetupDriver d{dialog, f};
  EXPECT_EQ(d.title(), "Sync with Google Drive (direct)");
  EXPECT_NE(dialog->findChild<QLineEdit*>("sync-field-clientId"), nullptr);
  d.press("sync-setup-back");
  EXPECT_EQ(d.title(), "Where should the sync file go?");
  EXPECT_EQ(dialog->findChild<QPushButton*>("sync-setup-other-storage"), nullptr);
  EXPECT_NE(dialog->findChild<QPushButton*>("sync-provider-dropbox"), nullptr);
  EXPECT_NE(dialog->findChild<QPushButton*>("sync-provider-r2"), nullptr);

  // A preset kind with several providers shows its one group and "Other storage".
  auto* folders = openSetupDialog(f, SyncBackendKind::folder);
  SetupDriver e{folders, f};
  EXPECT_EQ(e.title(), "Where is your sync file?");
  EXPECT_NE(folders->findChild<QPushButton*>("sync-provider-dropbox"), nullptr);
  EXPECT_EQ(folders->findChild<QPushButton*>("sync-provider-nextcloud"), nullptr);
  e.press("sync-setup-other-storage");
  EXPECT_NE(folders->findChild<QPushButton*>("sync-provider-nextcloud"), nullptr);
  dialog->close();
  folders->close();
}

// The address template shows as the field's placeholder: the user types the address into an
// empty field instead of deleting a template first. Defaults that are real values (the folder)
// are filled in, and what was typed is kept.
TEST(SyncSetup, PickingAProviderShowsItsTemplateAndNeverOverwritesWhatWasTyped) {
  SettingsFixture f;
  f.open();
  auto* dialog = openSetupDialog(f, std::nullopt);
  SetupDriver d{dialog, f};
  d.press("sync-provider-r2");
  auto* endpoint = dialog->findChild<QLineEdit*>("sync-field-endpoint");
  ASSERT_NE(endpoint, nullptr);
  EXPECT_EQ(endpoint->text(), "");
  EXPECT_TRUE(endpoint->placeholderText().contains('<'))
      << endpoint->placeholderText().toStdString();
  EXPECT_EQ(dialog->findChild<QLineEdit*>("sync-field-folder")->text(), "tolvara");
  d.type("endpoint", "https://mine.example.org");
  d.press("sync-setup-back");
  d.press("sync-provider-wasabi");
  EXPECT_EQ(dialog->findChild<QLineEdit*>("sync-field-endpoint")->text(),
            "https://mine.example.org");
  dialog->close();
}

// Joining from the first-start offer, the device types the passphrase its other devices use:
// nothing offers to generate a new one or asks to confirm writing it down. Set up from Settings
// (the control) both are there. Either way the catch-all storage reads as the user's own.
TEST(SyncSetup, AJoiningDeviceTypesThePassphraseItAlreadyHas) {
  const struct {
    const char* name;
    std::optional<SyncBackendKind> preset;
    bool joining;
  } cases[] = {{"set up from Settings", std::nullopt, false},
               {"joining from the first start", SyncBackendKind::webdav, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    f.open();
    auto* dialog = openSetupDialog(f, c.preset);
    SetupDriver d{dialog, f};
    d.press("sync-provider-webdav");
    EXPECT_EQ(d.title(), "Sync with your WebDAV server");
    auto* url = dialog->findChild<QLineEdit*>("sync-field-url");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->text(), "");
    EXPECT_EQ(url->placeholderText(), "https://<server>/<path>/TOLVARA");
    EXPECT_EQ(dialog->findChild<QPushButton*>("sync-passphrase-generate") != nullptr, !c.joining);
    EXPECT_EQ(dialog->findChild<QCheckBox*>("sync-written-down") != nullptr, !c.joining);
    d.type("url", "https://dav.example.org/files/");
    d.type("username", "ada");
    d.type("password", "pw");
    d.passphrase("correct horse battery");
    EXPECT_EQ(dialog->validate(),
              c.joining ? std::nullopt
                        : std::optional<QString>("Confirm that you wrote the passphrase down."));
    dialog->close();
  }
}

// The join question's answer on Return is the filled "Join", not "Cancel".
TEST(SyncSetup, ReturnInTheJoinQuestionJoins) {
  SettingsFixture f;
  SyncJoinSummary summary;
  summary.headline = "This device gets 5 accounts from vm (Linux).";
  summary.switchLabel = "Keep this device's instead";
  auto* join = new SyncJoinDialog(summary, &f.window);
  join->setAttribute(Qt::WA_DeleteOnClose);
  std::vector<std::optional<SyncJoinChoice>> answers;
  QObject::connect(join, &SyncJoinDialog::answered,
                   [&](std::optional<SyncJoinChoice> choice) { answers.push_back(choice); });
  join->open();
  f.settle();
  QTest::keyClick(join, Qt::Key_Return);
  f.settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front(), std::optional<SyncJoinChoice>(SyncJoinChoice::join));
}

TEST(SyncSetup, GenerateFillsACodeAndTheNoteSaysCodesIgnoreCase) {
  SettingsFixture f;
  f.open();
  auto* dialog = openSetupDialog(f, std::nullopt);
  SetupDriver d{dialog, f};
  d.press("sync-provider-webdav");
  d.press("sync-passphrase-generate");
  auto* field = dialog->findChild<QLineEdit*>("sync-passphrase");
  EXPECT_EQ(field->text().size(), 29);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  f.settle();
  EXPECT_TRUE(dialog->findChild<QLabel*>("sync-passphrase-code-note")->isVisibleTo(dialog));
  d.press("sync-passphrase-show");
  EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
  dialog->close();
}

}  // namespace
}  // namespace tolvara::settings_tests
