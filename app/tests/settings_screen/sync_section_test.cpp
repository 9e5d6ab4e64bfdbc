// The Sync section over a real folder: turning sync on (first device and a joining one), its
// state, turning it off, and deleting everything on one of two synced devices.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>

#include "model/connected_account.h"
#include "model/post.h"
#include "platform/app_storage.h"
#include "settings_fixture.h"
#include "state/cloud_sync.h"
#include "state/media_host_config.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "support/screenshots.h"
#include "sync/sync_backend.h"
#include "sync/sync_file.h"
#include "ui/settings/sync_join_dialog.h"
#include "ui/settings/sync_setup_dialog.h"
#include "util/timestamp.h"
#include "widgets/time_formatting.h"

namespace tolvara::settings_tests {
namespace {

constexpr int kSyncWaitMs = 60000;  // key derivation is slow on purpose
const QString kPassphrase = QStringLiteral("correct horse battery staple");

Timestamp nowForSync() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// A device with one account (and its keys) and one draft of its own.
struct Device : SettingsFixture {
  Device(const std::string& name, QString folder) : shared(std::move(folder)) {
    ConnectedAccount a;
    a.id = "acc-" + name;
    a.platformId = "mastodon";
    a.displayName = "Account of " + name;
    a.createdAt = nowForSync();
    services->accountRepository()->upsert(a);
    services->secrets()->write(a.id, {{"access_token", "token-" + name}});
    Post p;
    p.id = "post-" + name;
    p.text = "Written on " + name;
    p.createdAt = nowForSync();
    p.updatedAt = p.createdAt;
    p.status = PostStatus::draft;
    services->postRepository()->upsert(p);
  }

  SettingsScreenHooks hooks() {
    SettingsScreenHooks h;
    h.chooseFolder = [this](QWidget*, const QString&) { return std::optional<QString>(shared); };
    h.confirm = [this](QWidget*, const QString& title, const QString&, const QString&, bool) {
      asked.push_back(title);
      return true;
    };
    return h;
  }

  // Sets sync up on this device through the section, as a user does.
  SyncSetupDialog* turnOnSync() {
    click("sync-set-up");
    auto* dialog = window.findChild<SyncSetupDialog*>();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    dialog->findChild<QPushButton*>("sync-provider-dropbox")->click();
    settle();
    dialog->findChild<QPushButton*>("sync-setup-choose-folder")->click();
    settle();
    QTest::keyClicks(dialog->findChild<QLineEdit*>("sync-passphrase"), kPassphrase);
    dialog->findChild<QCheckBox*>("sync-written-down")->click();
    dialog->findChild<QPushButton*>("sync-setup-turn-on")->click();
    return dialog;
  }

  const CloudSyncStatus& status() { return services->cloudSync()->status()->state(); }

  // Opens Settings at Sync and makes the sync file there, as the first device does, until its
  // first pass has ended.
  void makeTheFile() {
    open(hooks(), QStringLiteral("Sync"));
    ASSERT_NE(turnOnSync(), nullptr);
    ASSERT_TRUE(
        waitShown([&] { return toast() == "Sync is on: the sync file was created"; }, kSyncWaitMs));
    ASSERT_TRUE(waitUntil([&] { return status().lastSyncedAt.has_value(); }, kSyncWaitMs));
  }

  // Runs one sync of its own (after any pass already running) and waits for its end.
  bool syncNow() {
    if (!waitUntil([&] { return !services->cloudSync()->syncing(); }, kSyncWaitMs)) return false;
    bool done = false;
    bool ok = false;
    services->cloudSync()->syncNow([&](std::optional<SyncReport> report) {
      ok = report.has_value();
      done = true;
    });
    return waitUntil([&] { return done; }, kSyncWaitMs) && ok;
  }

  std::set<std::string> accountIds() {
    std::set<std::string> out;
    for (const auto& a : services->accountRepository()->all()) out.insert(a.id);
    return out;
  }
  std::set<std::string> postIds() {
    std::set<std::string> out;
    for (const auto& p : services->postRepository()->all()) out.insert(p.id);
    return out;
  }

  QString shared;
};

TEST(SyncSection, TheFirstDeviceCreatesTheFileAndStoresOnlyWhatTheSetUpNeeds) {
  QTemporaryDir folder;
  Device a("a", folder.path());
  a.open(a.hooks(), QStringLiteral("Sync"));
  ASSERT_NE(a.find<QWidget>("sync-off"), nullptr);
  ASSERT_NE(a.turnOnSync(), nullptr);
  ASSERT_TRUE(a.waitShown([&] { return a.toast() == "Sync is on: the sync file was created"; },
                          kSyncWaitMs));
  EXPECT_EQ(a.services->settings().syncProviderId, "dropbox");
  EXPECT_EQ(a.services->settings().syncConfig.at("folder"), folder.path().toStdString());
  EXPECT_EQ(a.services->secrets()->read("tolvara.sync"),
            (SecretMap{{"passphrase", kPassphrase.toStdString()}}));
  EXPECT_FALSE(a.services->secrets()->read("tolvara.sync.oauth").has_value());
  // The passphrase stays in the keychain only.
  EXPECT_EQ(a.services->settings().toJson().dump().find("horse"), std::string::npos);

  // The controller attached to the folder and wrote the file.
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::filesystem::exists(std::filesystem::path(folder.path().toStdString()) /
                                       std::string(kSyncFileName)) &&
               a.status().phase == CloudSyncPhase::ok && a.status().lastSyncedAt.has_value();
      },
      kSyncWaitMs));
  a.settle();
  auto* row = a.find<SettingRow>("sync-on");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->titleLabel()->text(), "Syncing with Dropbox");
  EXPECT_TRUE(row->helpLabel()->text().startsWith("Up to date (synced at "));
  EXPECT_TRUE(row->helpLabel()->text().endsWith("\n" + folder.path()));
  // Only this device is in the file: no "Other devices" row.
  EXPECT_EQ(a.find<QWidget>("sync-devices"), nullptr);

  // "Change…" edits the stored set-up: its folder and passphrase are filled in, and turning it
  // on again on the same storage finds the file without opening it again.
  a.click("sync-change");
  auto* edit = a.window.findChildren<SyncSetupDialog*>().back();
  // The keychain is read on a worker; its answer may already be in.
  ASSERT_TRUE(waitUntil(
      [&] {
        auto* field = edit->findChild<QLineEdit*>("sync-passphrase");
        return field && field->text() == kPassphrase;
      },
      kSyncWaitMs));
  a.settle();
  EXPECT_EQ(edit->findChild<QLabel*>("sync-setup-title")->text(), "Sync with Dropbox");
  EXPECT_EQ(edit->folder(), folder.path());
  EXPECT_EQ(edit->findChild<QLineEdit*>("sync-passphrase")->text(), kPassphrase);
  edit->findChild<QCheckBox*>("sync-written-down")->click();
  edit->findChild<QPushButton*>("sync-setup-turn-on")->click();
  ASSERT_TRUE(a.waitShown(
      [&] { return a.toast() == "Sync is on: this device joined the sync file"; }, kSyncWaitMs));
  ASSERT_TRUE(waitUntil([&] { return a.status().phase == CloudSyncPhase::ok; }, kSyncWaitMs));

  // Turning off keeps the file and forgets the set-up here.
  a.click("sync-turn-off");
  ASSERT_EQ(a.asked.back(), "Turn off sync on this device?");
  ASSERT_TRUE(a.waitShown([&] { return a.toast() == "Sync is off on this device"; }));
  EXPECT_FALSE(a.services->settings().syncProviderId.has_value());
  EXPECT_TRUE(a.services->settings().syncConfig.empty());
  EXPECT_FALSE(a.services->secrets()->read("tolvara.sync").has_value());
  EXPECT_EQ(a.services->storage()->readJson("sync-state.json"), Json::object());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.path().toStdString()) /
                                      std::string(kSyncFileName)));
  EXPECT_NE(a.find<QWidget>("sync-off"), nullptr);
}

// A sync file whose unauthenticated header asks for more key-derivation work than TOLVARA ever
// sets is refused by a joining device before it derives anything, with a message that says so,
// and nothing of the set-up is stored.
TEST(SyncSection, AJoiningDeviceRefusesAFileThatAsksForMoreWorkThanTolvaraSets) {
  QTemporaryDir folder;
  const std::filesystem::path file =
      std::filesystem::path(folder.path().toStdString()) / std::string(kSyncFileName);
  {
    Device a("a", folder.path());
    a.open(a.hooks(), QStringLiteral("Sync"));
    ASSERT_NE(a.turnOnSync(), nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return std::filesystem::exists(file) && a.status().phase == CloudSyncPhase::ok; },
        kSyncWaitMs));
  }
  // One KiB of memory above the bound: small enough that a device without the bound derives the
  // key at once and fails the tag, so only the refusal's message tells the two apart.
  QFile sealed(QString::fromStdString(file.string()));
  ASSERT_TRUE(sealed.open(QIODevice::ReadWrite));
  QByteArray bytes = sealed.readAll();
  ASSERT_GT(bytes.size(), 16);
  const std::uint32_t memory = kSyncFileMaxKdfCosts.memory + 1;
  for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<char>((memory >> (8 * i)) & 0xff);
  ASSERT_TRUE(sealed.seek(0));
  ASSERT_EQ(sealed.write(bytes), bytes.size());
  sealed.close();

  Device b("b", folder.path());
  b.open(b.hooks(), QStringLiteral("Sync"));
  SyncSetupDialog* dialog = b.turnOnSync();
  ASSERT_NE(dialog, nullptr);
  auto error = [&] {
    auto* label = dialog->findChild<QLabel*>("sync-setup-error");
    return label ? label->text() : QString();
  };
  ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }, kSyncWaitMs));
  EXPECT_EQ(error(), QString::fromUtf8(kSyncFileDamaged));
  EXPECT_FALSE(dialog->busy());
  EXPECT_FALSE(b.services->settings().syncProviderId.has_value());
  EXPECT_FALSE(b.services->secrets()->read("tolvara.sync").has_value());
}

// Stores a folder storage for `device` without its passphrase, as a set-up whose keychain entry
// is gone leaves it; true once stored.
bool storeSetUpWithoutPassphrase(Device& device, const QString& folder) {
  bool saved = false;
  device.services->settingsNotifier()->update(
      [&](const AppSettings& s) {
        AppSettings::Changes c;
        c.syncProviderId = std::optional<std::string>("dropbox");
        c.syncConfig = AppSettings::TextMap{{"folder", folder.toStdString()}};
        return s.copyWith(c);
      },
      [&](const std::optional<QString>&) { saved = true; });
  return waitUntil([&] { return saved; });
}

// A stored storage whose passphrase is gone from the keychain: the section is where the user
// finishes the set-up, so it points to "Change…" rather than to itself, and offers no sync.
TEST(SyncSection, AnIncompleteSetUpPointsToChange) {
  QTemporaryDir folder;
  Device a("a", folder.path());
  ASSERT_TRUE(storeSetUpWithoutPassphrase(a, folder.path()));
  ASSERT_TRUE(waitUntil([&] { return a.status() == CloudSyncStatus::notSetUp(); }, kSyncWaitMs));
  a.open(a.hooks(), QStringLiteral("Sync"));
  auto* row = a.find<SettingRow>("sync-on");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->helpLabel()->text(),
            "Sync is not fully set up: choose Change… to finish it.\n" + folder.path());
  EXPECT_FALSE(a.find<QPushButton>("sync-now")->isEnabled());
  a.click("sync-change");
  auto* edit = a.window.findChild<SyncSetupDialog*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->folder(), folder.path());
  EXPECT_TRUE(edit->findChild<QLineEdit*>("sync-passphrase")->text().isEmpty());
}

// "Up to date" only while a recent pass or look found the storage as this device left it;
// otherwise the line says when this device last looked.
TEST(SyncSection, TheLineSaysUpToDateOnlyAfterARecentLook) {
  QTemporaryDir folder;
  Device a("a", folder.path());
  ASSERT_TRUE(storeSetUpWithoutPassphrase(a, folder.path()));
  // Without a passphrase no engine runs, so only the statuses set here reach the section.
  ASSERT_TRUE(waitUntil([&] { return a.status() == CloudSyncStatus::notSetUp(); }, kSyncWaitMs));
  a.open(a.hooks(), QStringLiteral("Sync"));

  const Timestamp synced = *parseTimestamp("2026-06-01T04:27:00Z");
  const Timestamp looked = *parseTimestamp("2026-06-01T04:31:00Z");
  const TimeFormatting time = TimeFormatting::from(a.services->settings());
  const QString at27 = time.clock(toDateTime(synced));
  const QString at31 = time.clock(toDateTime(looked));
  auto status = [&](CloudSyncPhase phase, bool current, std::optional<Timestamp> lookedAt) {
    CloudSyncStatus s;
    s.phase = phase;
    s.lastSyncedAt = synced;
    s.current = current;
    s.lookedAt = lookedAt;
    return s;
  };
  CloudSyncStatus failed = status(CloudSyncPhase::error, false, synced);
  failed.error =
      "The folder /media/drive is not there. Is the cloud app running and the drive "
      "connected?";
  CloudSyncStatus never;
  never.phase = CloudSyncPhase::ok;
  const struct {
    CloudSyncStatus status;
    QString line;
  } cases[] = {
      {status(CloudSyncPhase::ok, true, looked), "Up to date (synced at " + at27 + ")."},
      {status(CloudSyncPhase::ok, false, synced), "Synced at " + at27 + "; not checked since."},
      {status(CloudSyncPhase::ok, false, looked),
       "Synced at " + at27 + "; last checked at " + at31 + "."},
      {failed, QString::fromStdString(*failed.error)},
      {never, "On."},
  };
  for (const auto& c : cases) {
    a.services->cloudSync()->status()->set(c.status);
    a.settle();
    auto* row = a.find<SettingRow>("sync-on");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->helpLabel()->text().section('\n', 0, 0), c.line);
  }
}

// The second device joins from the Sync section it was opened at; what the first device had (its
// media host, its accounts) arrives afterwards and makes sections above Sync taller. The page still
// shows Sync where it stood, and "On this page" marks Sync.
TEST(SyncSection, AfterJoiningThePageStillShowsSyncWhereItWas) {
  QTemporaryDir folder;
  Device a("a", folder.path());
  {
    const AppSettings next =
        storeMediaHost(a.services->settings(), *a.services->secrets(), "webdav",
                       {{"webdavUrl", "https://dav.example/remote.php/dav/files/ada/tolvara"},
                        {"username", "ada"},
                        {"password", "app-secret-1"}},
                       MediaHostSlot::main);
    bool stored = false;
    a.services->settingsNotifier()->update([next](const AppSettings&) { return next; },
                                           [&](const std::optional<QString>&) { stored = true; });
    ASSERT_TRUE(waitUntil([&] { return stored; }));
  }
  ASSERT_NO_FATAL_FAILURE(a.makeTheFile());

  Device b("b", folder.path());
  SettingsScreen* screen = b.open(b.hooks(), QStringLiteral("Sync"));
  ASSERT_TRUE(b.waitShown([&] { return !screen->jumping(); }));
  b.settle();
  QScrollBar* bar = screen->body()->verticalScrollBar();
  const auto syncInView = [&] { return b.scrollOf("Sync") - bar->value(); };
  const auto heightAboveSync = [&] { return b.scrollOf("Sync") - b.scrollOf("Appearance"); };
  ASSERT_GT(bar->value(), 0) << "the page opened scrolled to Sync";
  ASSERT_EQ(screen->current(), QString("Sync"));
  const int before = syncInView();
  const int aboveBefore = heightAboveSync();

  ASSERT_NE(b.turnOnSync(), nullptr);
  SyncJoinDialog* join = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (join = b.window.findChild<SyncJoinDialog*>()) != nullptr; },
                        kSyncWaitMs));
  join->findChild<QPushButton*>("sync-join-join")->click();
  ASSERT_TRUE(b.waitShown(
      [&] { return b.toast() == "Sync is on: this device joined the sync file"; }, kSyncWaitMs));
  ASSERT_TRUE(b.waitShown(
      [&] {
        return b.status().phase == CloudSyncPhase::ok && b.status().lastSyncedAt &&
               b.services->settings().mediaHostId == std::optional<std::string>("webdav") &&
               b.services->accounts()->state().items.size() == 2;
      },
      kSyncWaitMs));
  b.settle();
  QTest::qWait(50);
  b.settle();
  // The fault's condition: what arrived made the page above Sync taller.
  ASSERT_GT(heightAboveSync(), aboveBefore + 60);
  EXPECT_EQ(syncInView(), before);
  EXPECT_EQ(screen->current(), QString("Sync"));
  for (const QString& title : screen->titles()) {
    auto* entry = b.find<QPushButton>("settings-contents-" + title);
    ASSERT_NE(entry, nullptr) << title.toStdString();
    EXPECT_EQ(entry->accessibleDescription() == "selected", title == "Sync") << title.toStdString();
  }
  testing_support::saveScreenshot(b.window.grab().toImage(), "settings-sync-after-join",
                                  {false, 1180, 1.0});
}

TEST(SyncSection, DeleteEverythingOnOneSyncedDeviceLeavesTheOtherDeviceWhole) {
  QTemporaryDir folder;
  Device a("a", folder.path());
  ASSERT_NO_FATAL_FAILURE(a.makeTheFile());

  // The second device finds the file and joins it.
  Device b("b", folder.path());
  b.open(b.hooks(), QStringLiteral("Sync"));
  ASSERT_NE(b.turnOnSync(), nullptr);
  SyncJoinDialog* join = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (join = b.window.findChild<SyncJoinDialog*>()) != nullptr; },
                        kSyncWaitMs));
  EXPECT_FALSE(b.services->settings().syncProviderId.has_value());  // nothing stored yet
  join->findChild<QPushButton*>("sync-join-join")->click();
  ASSERT_TRUE(b.waitShown(
      [&] { return b.toast() == "Sync is on: this device joined the sync file"; }, kSyncWaitMs));
  // A pass stores what it received before it writes the file: wait for the pass to end, not
  // for the records to arrive, before the first device reads the file again.
  ASSERT_TRUE(
      waitUntil([&] { return b.status().phase == CloudSyncPhase::ok && b.status().lastSyncedAt; },
                kSyncWaitMs));
  EXPECT_EQ(b.accountIds(), (std::set<std::string>{"acc-a", "acc-b"}));
  EXPECT_EQ(b.postIds(), (std::set<std::string>{"post-a", "post-b"}));
  ASSERT_TRUE(a.syncNow());
  EXPECT_EQ(a.accountIds(), (std::set<std::string>{"acc-a", "acc-b"}));
  // Each device lists the other.
  a.settle();
  auto* devices = a.find<SettingRow>("sync-devices");
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(devices->helpLabel()->text().count('\n'), 0);
  EXPECT_TRUE(devices->helpLabel()->text().contains(" · last seen "));

  // Device A deletes everything: sync lets go first, so nothing of it travels.
  a.screen->jumpTo("Data & privacy");
  a.click("data-delete-everything");
  ASSERT_TRUE(a.waitShown([&] { return a.toast() == "Everything was deleted"; }, kSyncWaitMs));
  EXPECT_TRUE(a.accountIds().empty());
  EXPECT_FALSE(a.services->settings().syncProviderId.has_value());
  EXPECT_FALSE(a.services->secrets()->read("tolvara.sync").has_value());
  EXPECT_EQ(a.services->storage()->readJson("sync-state.json"), Json::object());
  EXPECT_FALSE(a.services->cloudSync()->hasEngine());

  ASSERT_TRUE(b.syncNow());
  EXPECT_EQ(b.accountIds(), (std::set<std::string>{"acc-a", "acc-b"}));
  EXPECT_EQ(b.postIds(), (std::set<std::string>{"post-a", "post-b"}));
  EXPECT_EQ(b.services->secrets()->read("acc-a"), (SecretMap{{"access_token", "token-a"}}));
  EXPECT_EQ(b.services->secrets()->read("acc-b"), (SecretMap{{"access_token", "token-b"}}));
}

}  // namespace
}  // namespace tolvara::settings_tests
