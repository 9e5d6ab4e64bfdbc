// The "Sync" section: turning sync between devices on and off, and what it is doing now.
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "state/app_services.h"
#include "state/cloud_sync.h"
#include "state/providers.h"
#include "sync/sync_providers.h"
#include "theme/theme.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/sync_detach.h"
#include "ui/settings/sync_setup_dialog.h"
#include "widgets/buttons.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString configValue(const AppSettings& s, const char* key) {
  const auto it = s.syncConfig.find(key);
  return it == s.syncConfig.end() ? QString() : QString::fromStdString(it->second).trimmed();
}

QString locationOf(const AppSettings& s, const SyncProvider* provider) {
  if (!provider) return {};
  switch (provider->kind) {
    case SyncBackendKind::folder:
      return configValue(s, "folder");
    case SyncBackendKind::googleDrive:
      return QStringLiteral("The TOLVARA Sync folder in your Google Drive");
    case SyncBackendKind::webdav:
      return configValue(s, "url");
    case SyncBackendKind::s3: {
      const QString bucket = configValue(s, "bucket");
      const QString host = QUrl(configValue(s, "endpoint")).host();
      if (bucket.isEmpty() && host.isEmpty()) return {};
      return bucket + QStringLiteral(" at ") + host;
    }
  }
  return {};
}

// "Up to date" only while a recent pass or look found nothing new in the storage; otherwise
// when this device last looked.
QString okLine(const AppSettings& s, const CloudSyncStatus& status) {
  if (!status.lastSyncedAt) return QStringLiteral("On.");
  const TimeFormatting time = TimeFormatting::from(s);
  const QString synced = time.clock(toDateTime(*status.lastSyncedAt));
  if (status.current)
    return QStringLiteral("Up to date (synced at ") + synced + QStringLiteral(").");
  const QString looked = status.lookedAt ? time.clock(toDateTime(*status.lookedAt)) : synced;
  if (looked == synced)
    return QStringLiteral("Synced at ") + synced + QStringLiteral("; not checked since.");
  return QStringLiteral("Synced at ") + synced + QStringLiteral("; last checked at ") + looked +
         QStringLiteral(".");
}

class SyncSection : public SettingsPageSection {
 public:
  explicit SyncSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Sync"), TlIcon::sync,
                            QStringLiteral("The same accounts, keys, posts and settings on every "
                                           "device, through storage you already have.")) {
    if (auto sync = ctx_.services.cloudSync())
      connect(sync->status(), &CloudSyncStatusNotifier::changed, this,
              &SettingsPageSection::refresh);
  }

 protected:
  bool needsRebuild(const AppSettings& before, const AppSettings& now) const override {
    return before.syncProviderId != now.syncProviderId || before.syncConfig != now.syncConfig ||
           before.clockFormat != now.clockFormat || before.timestampDisplay != now.timestampDisplay;
  }

  void build() override {
    const AppSettings& s = ctx_.settings();
    if (!s.syncProviderId)
      buildOff();
    else
      buildOn(s);
  }

 private:
  QPushButton* guideButton() {
    auto* guide = makeTextButton(QStringLiteral("How it works"));
    guide->setObjectName(QStringLiteral("sync-guide"));
    connect(guide, &QPushButton::clicked, this,
            [this] { ctx_.openGuide(this, QStringLiteral("sync"), QStringLiteral("sync.md")); });
    return guide;
  }

  void openSetup() {
    SyncSetupHooks hooks;
    hooks.chooseFolder = ctx_.hooks.chooseFolder;
    hooks.openGuide = ctx_.hooks.openGuide;
    auto* dialog = new SyncSetupDialog(ctx_.services, std::move(hooks), std::nullopt, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  }

  void buildOff() {
    const bool demo = ctx_.services.isDemo();
    auto* setUp = makeFilledButton(QStringLiteral("Set up…"));
    setUp->setObjectName(QStringLiteral("sync-set-up"));
    setUp->setEnabled(!demo);
    connect(setUp, &QPushButton::clicked, this, [this] { openSetup(); });
    auto* row = new SettingRow(
        QStringLiteral("Sync between devices"),
        demo ? QStringLiteral("Not available in the demo workspace.")
             : QStringLiteral(
                   "TOLVARA keeps one encrypted file in a folder your cloud app syncs (OneDrive, "
                   "Google Drive, Dropbox, iCloud Drive, Syncthing and more), on a WebDAV server "
                   "(Nextcloud, Koofr, pCloud, a NAS...) or in an S3 bucket. Each device reads and "
                   "writes it. The storage only ever sees the encrypted file; there is no TOLVARA "
                   "server."));
    row->setObjectName(QStringLiteral("sync-off"));
    row->setButtonsUnder({setUp, guideButton()});
    addRow(row);
  }

  void buildOn(const AppSettings& s) {
    const SyncProvider* provider = syncProviderById(*s.syncProviderId);
    auto sync = ctx_.services.cloudSync();
    const CloudSyncStatus status = sync ? sync->status()->state() : CloudSyncStatus{};
    // The controller's sentence sends the user here; here the way on is "Change…".
    const bool incomplete = status.phase == CloudSyncPhase::error &&
                            status.error == std::optional<std::string>(kSyncNotSetUpText);
    QString line;
    switch (status.phase) {
      case CloudSyncPhase::off:
        line = QStringLiteral("Starting…");
        break;
      case CloudSyncPhase::syncing:
        line = QStringLiteral("Syncing…");
        break;
      case CloudSyncPhase::ok:
        line = okLine(s, status);
        break;
      case CloudSyncPhase::error:
        line = incomplete ? QStringLiteral("Sync is not fully set up: choose Change… to finish it.")
               : status.error && !status.error->empty() ? QString::fromStdString(*status.error)
                                                        : QStringLiteral("Sync failed.");
        break;
    }
    const QString location = locationOf(s, provider);
    if (!location.isEmpty()) line += QLatin1Char('\n') + location;
    // Both hold a sentence of their own: the user learns them here, not from a log.
    for (const auto& sentence : {status.warning, status.notice}) {
      if (sentence) line += QLatin1Char('\n') + QString::fromStdString(*sentence);
    }
    for (const std::string& sentence : status.clocks) {
      line += QLatin1Char('\n') + QString::fromStdString(sentence);
    }

    auto* now = makeOutlinedButton(QStringLiteral("Sync now"));
    now->setObjectName(QStringLiteral("sync-now"));
    // Without a complete set-up there is nothing to sync with.
    now->setEnabled(status.phase != CloudSyncPhase::syncing && sync != nullptr && !incomplete);
    connect(now, &QPushButton::clicked, this, [this] {
      if (auto sync = ctx_.services.cloudSync()) sync->syncNow();
    });
    auto* change = makeTextButton(QStringLiteral("Change…"));
    change->setObjectName(QStringLiteral("sync-change"));
    connect(change, &QPushButton::clicked, this, [this] { openSetup(); });
    auto* off = makeTextButton(QStringLiteral("Turn off"));
    off->setObjectName(QStringLiteral("sync-turn-off"));
    connect(off, &QPushButton::clicked, this, [this] { turnOff(); });

    auto* row = new SettingRow(
        QStringLiteral("Syncing with ") +
            (provider ? syncProviderInSentence(*provider) : QStringLiteral("your storage")),
        line);
    row->setObjectName(QStringLiteral("sync-on"));
    row->helpLabel()->setTextFormat(Qt::PlainText);
    row->setButtonsUnder({now, change, off, guideButton()});
    addRow(row);

    std::vector<std::pair<std::string, SyncDeviceInfo>> others;
    for (const auto& [id, device] : status.devices)
      if (!status.deviceId || id != *status.deviceId) others.emplace_back(id, device);
    if (others.empty()) return;
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
      return a.second.seenAt > b.second.seenAt;
    });
    const TimeFormatting time = TimeFormatting::from(s);
    QStringList lines;
    for (const auto& [id, device] : others) {
      const QDateTime seen = toDateTime(device.seenAt);
      lines << QString::fromStdString(device.label) + QStringLiteral(" · TOLVARA ") +
                   QString::fromStdString(device.appVersion) + QStringLiteral(" · last seen ") +
                   time.date(seen) + QLatin1Char(' ') + time.clock(seen);
    }
    auto* devices = new SettingRow(QStringLiteral("Other devices"), lines.join(QLatin1Char('\n')));
    devices->setObjectName(QStringLiteral("sync-devices"));
    devices->helpLabel()->setTextFormat(Qt::PlainText);
    addRow(devices);
  }

  void turnOff() {
    QPointer<SyncSection> self(this);
    const bool yes =
        ctx_.confirm(this, QStringLiteral("Turn off sync on this device?"),
                     QStringLiteral("This device keeps everything it has and stops "
                                    "reading and writing the sync file; your other "
                                    "devices are not changed. Scheduled posts it shares "
                                    "with them become drafts here and go out from one "
                                    "of them instead."),
                     QStringLiteral("Turn off"), false);
    if (!self || !yes) return;
    detachSync(ctx_.services, this, [self](const std::optional<QString>& error) {
      if (!self) return;
      if (error) {
        showToast(self, QStringLiteral("Could not turn off sync: ") + *error, TlIcon::error);
        return;
      }
      auto sync = self->ctx_.services.cloudSync();
      const auto leaving = sync ? sync->lastLeaving() : std::nullopt;
      const auto sentence = leaving ? describeSyncLeaving(*leaving) : std::nullopt;
      showToast(self,
                sentence ? QString::fromStdString(*sentence)
                         : QStringLiteral("Sync is off on this device"),
                leaving && !leaving->handedOver ? TlIcon::warning : TlIcon::check);
    });
  }
};

}  // namespace

SettingsPageSection* makeSyncSection(SettingsContext& c) {
  return new SyncSection(c);
}

}  // namespace tolvara
