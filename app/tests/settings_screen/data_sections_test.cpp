// "Workspace" and "Data & privacy": the demo switch, the posts export, moving to another device
// and deleting everything, driven as a user does and checked in what is stored afterwards.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

#include "model/connected_account.h"
#include "model/post.h"
#include "settings_fixture.h"
#include "state/device_transfer.h"
#include "state/media_host_config.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "support/screenshots.h"
#include "support/shown_text.h"
#include "ui/settings/device_backup_dialogs.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

namespace tolvara::settings_tests {
namespace {

Timestamp nowForData() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

ConnectedAccount storedAccount(const std::string& id, const std::string& name) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = "mastodon";
  a.tier = PlatformTier::openApi;
  a.displayName = name;
  a.createdAt = nowForData();
  return a;
}

Post draftFor(const std::string& id, const std::string& accountId) {
  Post p;
  p.id = id;
  p.text = "Draft " + id;
  p.createdAt = nowForData();
  p.updatedAt = p.createdAt;
  p.status = PostStatus::draft;
  PostTarget t;
  t.accountId = accountId;
  p.targets.push_back(t);
  return p;
}

// Stores an account with its keys, a draft, a media host and the per-device lists.
void fillWorkspace(SettingsFixture& f) {
  f.services->accountRepository()->upsert(storedAccount("acc-1", "Ada"));
  f.services->secrets()->write("acc-1", {{"access_token", "token-of-ada"}});
  f.services->postRepository()->upsert(draftFor("post-1", "acc-1"));
  AppSettings next = storeMediaHost(f.services->settings(), *f.services->secrets(), "webdav",
                                    {{"webdavUrl", "https://dav.example/remote.php/dav/files/a/t"},
                                     {"username", "ada"},
                                     {"password", "app-secret-1"}},
                                    MediaHostSlot::main);
  next.defaultTargetIds = {"acc-1"};
  next.emojiRecents = {"🙂"};
  next.emojiSkinTone = 3;
  bool done = false;
  f.services->settingsNotifier()->update([next](const AppSettings&) { return next; },
                                         [&](const std::optional<QString>&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(waitUntil([&] { return f.services->accounts()->items().size() == 1; }));
}

TEST(DataSection, DeleteEverythingAsksFirstThenEmptiesThisDevice) {
  SettingsFixture f;
  fillWorkspace(f);
  f.open({}, QStringLiteral("Data & privacy"));

  // Declining leaves everything in place.
  f.answer = false;
  f.click("data-delete-everything");
  ASSERT_EQ(f.asked, std::vector<QString>{"Delete everything?"});
  EXPECT_TRUE(f.services->accountRepository()->get("acc-1").has_value());

  f.answer = true;
  f.click("data-delete-everything");
  ASSERT_TRUE(f.waitShown([&] { return f.toast() == "Everything was deleted"; }));
  EXPECT_TRUE(f.services->accountRepository()->all().empty());
  EXPECT_FALSE(f.services->secrets()->read("acc-1").has_value());
  EXPECT_TRUE(f.services->postRepository()->all().empty() ||
              f.services->postRepository()->all().front().id != "post-1");
  EXPECT_FALSE(f.services->secrets()->read("tolvara.mediahost").has_value());
  const AppSettings& s = f.restart();
  EXPECT_FALSE(s.mediaHostId.has_value());
  EXPECT_TRUE(s.defaultTargetIds.empty());
  EXPECT_TRUE(s.emojiRecents.empty());
  EXPECT_EQ(s.emojiSkinTone, 0);
  EXPECT_EQ(s.fontDownloads, FontDownloadMode::ask);
  auto* fonts = f.find<SettingSwitch>("data-font-downloads");
  ASSERT_NE(fonts, nullptr);
  EXPECT_FALSE(fonts->value());
  EXPECT_TRUE(fonts->helpLabel()->text().contains("No fonts downloaded."));
}

TEST(DataSection, ExportPostsOffersTheReadableFileWithoutKeys) {
  SettingsFixture f;
  fillWorkspace(f);
  QString name;
  QByteArray saved;
  bool userSaves = true;
  SettingsScreenHooks hooks;
  hooks.saveFile = [&](QWidget*, const QString& suggested, const QByteArray& bytes) {
    name = suggested;
    saved = bytes;
    return userSaves;
  };
  f.open(hooks, QStringLiteral("Data & privacy"));
  f.click("data-export-posts");
  ASSERT_TRUE(f.waitShown([&] { return f.toast() == "Exported"; }));
  EXPECT_EQ(name, "tolvara-export.json");
  const Json file = Json::parse(saved.toStdString());
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "exportedAt", "note", "accounts",
                                            "posts"}));
  EXPECT_EQ(file["app"], "TOLVARA");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["accounts"].size(), 1u);
  EXPECT_EQ(file["posts"].size(), 1u);
  EXPECT_EQ(saved.indexOf("token-of-ada"), -1);
  EXPECT_EQ(saved.indexOf("app-secret-1"), -1);
  EXPECT_TRUE(saved.contains("\n  \"app\""));  // two-space indentation

  // Cancelling the save dialog says nothing.
  userSaves = false;
  saved.clear();
  f.toasts->hideCurrent();
  f.click("data-export-posts");
  ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
  f.settle();
  EXPECT_NE(f.toast(), "Exported");
}

TEST(WorkspaceSection, TheDemoSwitchAsksTheRootToSwitch) {
  SettingsFixture f;
  std::vector<bool> switched;
  SettingsScreenHooks hooks;
  hooks.setDemo = [&](QWidget*, bool demo) { switched.push_back(demo); };
  f.open(hooks, QStringLiteral("Workspace"));
  auto* row = f.find<SettingSwitch>("workspace-demo");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->value());
  f.click("workspace-demo");
  EXPECT_EQ(switched, std::vector<bool>{true});
}

TEST(MoveRows, AFileThatIsNoBackupIsRefusedBeforeAnyPassphraseIsAsked) {
  SettingsFixture f;
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("just some notes");
  file.close();
  SettingsScreenHooks hooks;
  hooks.chooseFile = [&](QWidget*, const QString& title, const QStringList&) {
    EXPECT_EQ(title, "Open a TOLVARA backup");
    return std::optional<QString>(path);
  };
  f.open(hooks, QStringLiteral("Data & privacy"));
  f.click("data-move-import");
  ASSERT_TRUE(f.waitShown([&] { return f.toast() == "That is not a TOLVARA backup file"; }));
  EXPECT_EQ(f.window.findChild<BackupPassphraseDialog*>(), nullptr);
}

TEST(MoveRows, EncryptAndSaveNeedsSomethingIncludedAndTheWrittenDownBox) {
  SettingsFixture f;
  f.open({}, QStringLiteral("Data & privacy"));
  f.click("data-move-export");
  auto* dialog = f.window.findChild<ExportBackupDialog*>();
  ASSERT_NE(dialog, nullptr);
  const auto box = [&](const char* name) { return dialog->findChild<QCheckBox*>(name); };
  const auto save = [&] { return dialog->findChild<QPushButton*>("export-backup-save"); };
  EXPECT_FALSE(save()->isEnabled());
  box("export-backup-confirmed")->click();
  f.settle();
  EXPECT_TRUE(save()->isEnabled());
  for (const char* name : {"export-backup-accounts", "export-backup-media-hosts",
                           "export-backup-settings", "export-backup-pending"}) {
    box(name)->click();
    f.settle();
  }
  EXPECT_FALSE(box("export-backup-history")->isChecked());
  EXPECT_FALSE(save()->isEnabled());
  box("export-backup-history")->click();
  f.settle();
  EXPECT_TRUE(save()->isEnabled());

  // An own passphrase must have at least 10 characters.
  dialog->findChild<QPushButton*>("export-backup-kind")->click();
  f.settle();
  auto* own = dialog->findChild<QLineEdit*>("export-backup-own");
  ASSERT_NE(own, nullptr);
  box("export-backup-confirmed")->setChecked(true);
  QTest::keyClicks(own, "short");
  EXPECT_FALSE(save()->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>("export-backup-strength")->text(),
            "At least 10 characters (14 or more recommended)");
  QTest::keyClicks(own, " and longer now");
  EXPECT_TRUE(save()->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>("export-backup-strength")->text(), "Good");
  dialog->reject();
}

// Deriving a backup's key takes seconds on purpose, to opening and to sealing alike: Cancel works
// meanwhile, and what the derivation finds afterwards neither opens the backup nor offers a file.
TEST(MoveRows, CancelWorksWhileABackupsKeyIsDerived) {
  SettingsFixture f;
  fillWorkspace(f);
  const std::string passphrase = "correct horse battery staple";
  const std::vector<std::uint8_t> sealed = buildDeviceBackupNow(
      ExportOptions{}, f.services->settings(), *f.services->accountRepository(),
      *f.services->postRepository(), *f.services->secrets(), passphrase, nowForData());
  QTemporaryDir dir;
  const QString path = dir.filePath("device.tolvarabackup");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(sealed.data()), static_cast<qint64>(sealed.size()));
  file.close();
  int offered = 0;
  SettingsScreenHooks hooks;
  hooks.chooseFile = [&](QWidget*, const QString&, const QStringList&) {
    return std::optional<QString>(path);
  };
  hooks.saveFile = [&](QWidget*, const QString&, const QByteArray&) {
    ++offered;
    return true;
  };
  f.open(hooks, QStringLiteral("Data & privacy"));

  // Opening, with the right passphrase: only Cancel stops it.
  f.click("data-move-import");
  QPointer<BackupPassphraseDialog> ask;
  ASSERT_TRUE(f.waitShown([&] {
    ask = f.window.findChild<BackupPassphraseDialog*>();
    return ask && ask->isVisible();
  }));
  QTest::keyClicks(ask->findChild<QLineEdit*>("backup-passphrase"),
                   QString::fromStdString(passphrase));
  // Clicked without the event loop running, so the derivation cannot have answered yet.
  ask->findChild<QPushButton*>("backup-passphrase-open")->click();
  ASSERT_TRUE(ask->busy());
  auto* cancelOpen = ask->findChild<QPushButton*>("backup-passphrase-cancel");
  EXPECT_TRUE(cancelOpen->isEnabled());
  testing_support::saveScreenshot(ask->grab().toImage(), "backup-passphrase-unlocking",
                                  {.dark = false, .width = ask->width()});
  cancelOpen->click();
  EXPECT_FALSE(ask && ask->isVisible());
  QThreadPool::globalInstance()->waitForDone();
  f.settle();
  EXPECT_EQ(f.window.findChild<ImportPreviewDialog*>(), nullptr);

  // Sealing: Cancel while it encrypts, and no file is offered.
  f.click("data-move-export");
  QPointer<ExportBackupDialog> seal = f.window.findChild<ExportBackupDialog*>();
  ASSERT_NE(seal, nullptr);
  seal->findChild<QCheckBox*>("export-backup-confirmed")->click();
  auto* save = seal->findChild<QPushButton*>("export-backup-save");
  ASSERT_TRUE(save->isEnabled());
  save->click();
  ASSERT_TRUE(seal->busy());
  auto* cancelSeal = seal->findChild<QPushButton*>("export-backup-cancel");
  EXPECT_TRUE(cancelSeal->isEnabled());
  cancelSeal->click();
  EXPECT_FALSE(seal && seal->isVisible());
  QThreadPool::globalInstance()->waitForDone();
  f.settle();
  EXPECT_EQ(offered, 0);
}

}  // namespace
}  // namespace tolvara::settings_tests
