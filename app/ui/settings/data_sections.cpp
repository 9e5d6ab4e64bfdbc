// "Workspace" (the demo switch) and "Data & privacy": where data lives, exporting posts, font
// downloads, moving to another device and deleting everything.
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "fonts/font_installer.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/font_downloads.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/settings/delete_everything.h"
#include "ui/settings/device_backup_dialogs.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "util/byte_size_text.h"
#include "util/timestamp.h"
#include "widgets/buttons.h"
#include "widgets/surfaces.h"
#include "widgets/switch_field.h"
#include "widgets/text_label.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

class WorkspaceSection : public SettingsPageSection {
 public:
  explicit WorkspaceSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Workspace"), TlIcon::demo) {}

 protected:
  bool needsRebuild(const AppSettings&, const AppSettings&) const override { return false; }

  void build() override {
    auto* row = new SettingSwitch(
        QStringLiteral("Demo workspace"),
        QStringLiteral("Sample accounts and posts to explore TOLVARA. Nothing is really posted. "
                       "Your real accounts come back when you turn it off."),
        ctx_.services.isDemo(), [this](bool demo) {
          if (ctx_.hooks.setDemo) ctx_.hooks.setDemo(this, demo);
        });
    row->setObjectName(QStringLiteral("workspace-demo"));
    addRow(row);
  }
};

// The posts export: the account list and every post, without keys.
QByteArray postsExport(const std::vector<ConnectedAccount>& accounts,
                       const std::vector<Post>& posts, Timestamp now) {
  Json out = Json::object();
  out["app"] = "TOLVARA";
  out["version"] = 1;
  out["exportedAt"] = formatTimestamp(now);
  out["note"] = "Accounts are exported without keys or tokens.";
  Json list = Json::array();
  for (const auto& a : accounts) list.push_back(a.toJson());
  out["accounts"] = std::move(list);
  Json postList = Json::array();
  for (const auto& p : posts) postList.push_back(p.toJson());
  out["posts"] = std::move(postList);
  return QByteArray::fromStdString(out.dump(2));
}

QString fontServiceHost(const std::string& address) {
  return QUrl(QString::fromStdString(address)).host();
}

class DataSection : public SettingsPageSection {
 public:
  explicit DataSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Data & privacy"), TlIcon::lock) {
    connect(ctx_.services.accounts(), &LiveListBase::changed, this, [this] {
      if (!ctx_.settings().movedAccountIds.empty()) refresh();
    });
    measure();
  }

 protected:
  bool needsRebuild(const AppSettings& before, const AppSettings& now) const override {
    return before.fontDownloads != now.fontDownloads ||
           before.movedAccountIds != now.movedAccountIds || before.movedAt != now.movedAt;
  }

  void build() override {
    const AppSettings& s = ctx_.settings();
    const TlColors& tl = currentTheme().tl;
    auto* stays = new SettingRow(
        QStringLiteral("Everything stays on this device"),
        QStringLiteral("TOLVARA has no server, no account and no analytics. Your keys and tokens "
                       "live in the system keychain. Posts go straight from this device to each "
                       "network. With Sync on, one encrypted file also sits in the storage you "
                       "chose."));
    addRow(stays);

    const QString folder = QString::fromStdString(ctx_.services.storage()->root().string());
    auto* well = new TlWell(false);
    auto* wellLine = new QHBoxLayout(well);
    auto* path = new QLabel(folder, well);
    path->setObjectName(QStringLiteral("data-folder-path"));
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setFont(monoFont(12));
    setTextColour(path, tl.text);
    wellLine->addWidget(path, 1);
    auto* copy = makeTextButton(QStringLiteral("Copy"), TlIcon::copy, well);
    copy->setObjectName(QStringLiteral("data-folder-copy"));
    connect(copy, &QPushButton::clicked, this,
            [folder] { QGuiApplication::clipboard()->setText(folder); });
    wellLine->addWidget(copy);
    auto* folderRow = new SettingRow(QStringLiteral("Data folder"));
    folderRow->setUnder(well);
    addRow(folderRow);

    auto* media = new SettingRow(QStringLiteral("Media library"),
                                 mediaBytes_ ? QString::fromStdString(formatBytes(*mediaBytes_)) +
                                                   QStringLiteral(" of attached photos and videos")
                                             : QStringLiteral("Measuring…"));
    media->setObjectName(QStringLiteral("data-media-library"));
    addRow(media);

    const FontEndpoints endpoints = fontServiceEndpoints();
    QString status;
    if (!fonts_ || fonts_->first == 0)
      status = QStringLiteral("No fonts downloaded.");
    else
      status = (fonts_->first == 1 ? QStringLiteral("1 font")
                                   : QString::number(fonts_->first) + QStringLiteral(" fonts")) +
               QStringLiteral(" downloaded, ") +
               QString::fromStdString(formatBytes(fonts_->second)) + QStringLiteral(".");
    auto* fontsRow = new SettingSwitch(
        QStringLiteral("Find and download fonts"),
        QStringLiteral("TOLVARA can find free fonts in a public list and download them to this "
                       "device. To do that it contacts ") +
            fontServiceHost(endpoints.apiBase) + QStringLiteral(" and ") +
            fontServiceHost(endpoints.filesBase) +
            QStringLiteral(". They see your IP address and the font names you look up, never "
                           "your posts, accounts or keys. No key or account is needed. A font "
                           "stays on this device with its licence, and works with no network "
                           "from then on.\n") +
            status + QStringLiteral(" Fonts already downloaded keep working with this off."),
        s.fontDownloads == FontDownloadMode::on, [this](bool on) {
          ctx_.services.fontDownloads()->setMode(on ? FontDownloadMode::on : FontDownloadMode::off);
        });
    fontsRow->setObjectName(QStringLiteral("data-font-downloads"));
    addRow(fontsRow);

    buildMoveRows(s);

    auto* exportButton = makeOutlinedButton(QStringLiteral("Export"));
    exportButton->setObjectName(QStringLiteral("data-export-posts"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportPosts(); });
    addRow(new SettingRow(QStringLiteral("Export posts"),
                          QStringLiteral("A readable JSON file with your posts and account list, "
                                         "without keys (for your records; it cannot be "
                                         "imported)."),
                          exportButton));

    auto* deleteButton = makeOutlinedButton(QStringLiteral("Delete…"), std::nullopt, nullptr, true);
    deleteButton->setObjectName(QStringLiteral("data-delete-everything"));
    deleteButton->setEnabled(!deleting_);
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteAll(); });
    addRow(new SettingRow(
        QStringLiteral("Delete everything"),
        QStringLiteral("Removes all accounts, keys, posts and downloaded fonts from this device."),
        deleteButton));
  }

 private:
  DeviceBackupHooks backupHooks() const {
    DeviceBackupHooks hooks;
    hooks.chooseFile = ctx_.hooks.chooseFile;
    hooks.saveFile = ctx_.hooks.saveFile;
    return hooks;
  }

  void measure() {
    auto media = ctx_.services.media();
    const std::filesystem::path root = ctx_.services.storage()->root();
    QPointer<DataSection> self(this);
    runInBackground(
        this,
        [media, root] {
          std::pair<std::uintmax_t, std::pair<int, std::int64_t>> out{};
          out.first = media ? media->totalBytes() : 0;
          for (const auto& font : listDownloadedFonts(root)) {
            ++out.second.first;
            out.second.second += font.totalBytes();
          }
          return out;
        },
        [self](std::pair<std::uintmax_t, std::pair<int, std::int64_t>> sizes) {
          if (!self) return;
          self->mediaBytes_ = static_cast<std::int64_t>(sizes.first);
          self->fonts_ = sizes.second;
          self->refresh();
        });
  }

  void buildMoveRows(const AppSettings& s) {
    const bool demo = ctx_.services.isDemo();
    if (!s.movedAccountIds.empty()) {
      auto* holder = new QWidget;
      auto* inset = new QVBoxLayout(holder);
      inset->setContentsMargins(20, 12, 20, 12);
      auto* card = new TlCard(holder);
      card->setObjectName(QStringLiteral("data-moved-card"));
      card->setInnerSpacing(16);
      auto* column = new QVBoxLayout(card);
      const int n = static_cast<int>(s.movedAccountIds.size());
      QString head = QStringLiteral("Moved ") + QString::number(n) +
                     (n == 1 ? QStringLiteral(" account") : QStringLiteral(" accounts"));
      if (s.movedAt)
        head += QStringLiteral(" on ") + TimeFormatting::from(s).date(toDateTime(*s.movedAt));
      auto* headLine = new QHBoxLayout;
      auto* icon = new QLabel(card);
      icon->setPixmap(iconPixmap(TlIcon::info, 18, currentTheme().tl.info));
      headLine->addWidget(icon);
      headLine->addWidget(
          makeTextLabel(head, currentTheme().text.titleSmall, currentTheme().tl.text, card), 1);
      column->addLayout(headLine);
      column->addWidget(makeTextLabel(
          QStringLiteral("They are switched off here so nothing posts twice. Once the other "
                         "device has imported them, remove them here."),
          currentTheme().text.bodySmall, currentTheme().tl.textMuted, card));
      auto* buttons = new QHBoxLayout;
      auto* remove = makeFilledButton(QStringLiteral("Remove them here"), std::nullopt, card);
      remove->setObjectName(QStringLiteral("data-moved-remove"));
      connect(remove, &QPushButton::clicked, this, [this] { finish(MoveFinish::removeHere); });
      auto* useAgain = makeTextButton(QStringLiteral("Use them here again"), std::nullopt, card);
      useAgain->setObjectName(QStringLiteral("data-moved-use-again"));
      connect(useAgain, &QPushButton::clicked, this, [this] { finish(MoveFinish::useHereAgain); });
      buttons->addWidget(remove);
      buttons->addWidget(useAgain);
      buttons->addStretch(1);
      column->addLayout(buttons);
      inset->addWidget(card);
      addRow(holder);
    }
    auto* exportButton = makeOutlinedButton(QStringLiteral("Export…"));
    exportButton->setObjectName(QStringLiteral("data-move-export"));
    exportButton->setEnabled(!demo);
    connect(exportButton, &QPushButton::clicked, this, [this] {
      auto* dialog = new ExportBackupDialog(ctx_.services, backupHooks(), window());
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      QPointer<DataSection> self(this);
      connect(dialog, &ExportBackupDialog::saved, this, [self](const QString& message) {
        if (self) showToast(self, message, TlIcon::check);
      });
      dialog->open();
    });
    auto* importButton = makeOutlinedButton(QStringLiteral("Import…"));
    importButton->setObjectName(QStringLiteral("data-move-import"));
    importButton->setEnabled(!demo);
    connect(importButton, &QPushButton::clicked, this,
            [this] { importDeviceBackupFlow(this, ctx_.services, backupHooks()); });
    auto* guide = makeTextButton(QStringLiteral("How it works"));
    guide->setObjectName(QStringLiteral("data-move-guide"));
    connect(guide, &QPushButton::clicked, this, [this] {
      ctx_.openGuide(this, QStringLiteral("backup"), QStringLiteral("backup.md"));
    });
    auto* row = new SettingRow(
        QStringLiteral("Move to another device"),
        demo ? QStringLiteral("Not available in the demo workspace.")
             : QStringLiteral("One encrypted file with your accounts and their keys, media "
                              "hosts, settings and drafts, locked with a passphrase. Carry it to "
                              "your other computer yourself (a USB stick, LocalSend): no cloud, "
                              "no server."));
    row->setObjectName(QStringLiteral("data-move"));
    row->setButtonsUnder({exportButton, importButton, guide});
    addRow(row);
  }

  void finish(MoveFinish how) {
    QPointer<DataSection> self(this);
    finishMove(ctx_.services, how, this,
               [self, how](std::optional<int> count, std::optional<TransferError> error) {
                 if (!self) return;
                 if (error || !count) {
                   showToast(self,
                             QStringLiteral("Could not finish the move: ") +
                                 (error ? error->message : QString()),
                             TlIcon::error);
                   return;
                 }
                 showToast(self,
                           how == MoveFinish::removeHere
                               ? QStringLiteral("Removed ") + QString::number(*count) +
                                     QStringLiteral(" moved ") +
                                     (*count == 1 ? QStringLiteral("account")
                                                  : QStringLiteral("accounts")) +
                                     QStringLiteral(" from this device")
                               : QStringLiteral("The accounts are back on here"),
                           TlIcon::check);
               });
  }

  void exportPosts() {
    auto core = ctx_.services.core();
    const Timestamp now = ctx_.services.clock()();
    QPointer<DataSection> self(this);
    runInBackground(
        this, [core, now] { return postsExport(core->accounts->all(), core->posts->all(), now); },
        [self](QByteArray bytes) {
          if (!self) return;
          bool saved = false;
          try {
            saved =
                self->ctx_.hooks.saveFile
                    ? self->ctx_.hooks.saveFile(self, QStringLiteral("tolvara-export.json"), bytes)
                    : saveWithDialog(self, QStringLiteral("tolvara-export.json"), bytes);
          } catch (const std::exception& e) {
            if (self)
              showToast(self, QStringLiteral("Could not export: ") + QString::fromUtf8(e.what()),
                        TlIcon::error);
            return;
          }
          if (self && saved) showToast(self, QStringLiteral("Exported"), TlIcon::check);
        },
        [self](std::exception_ptr error) {
          if (self)
            showToast(
                self,
                QStringLiteral("Could not export: ") + QString::fromStdString(describeError(error)),
                TlIcon::error);
        });
  }

  void deleteAll() {
    QPointer<DataSection> self(this);
    const bool yes =
        ctx_.confirm(this, QStringLiteral("Delete everything?"),
                     QStringLiteral("This removes every account, key, post, draft, "
                                    "scheduled post and downloaded font from this device. "
                                    "Posts already published stay online. This cannot be "
                                    "undone."),
                     QStringLiteral("Delete everything"), true);
    if (!self || !yes) return;
    deleting_ = true;
    refresh();
    deleteEverything(ctx_.services, this, [self](const DeleteEverythingResult& result) {
      if (!self) return;
      self->deleting_ = false;
      if (result.syncError) {
        self->refresh();
        showToast(self,
                  QStringLiteral("Nothing was deleted: sync could not be turned off: ") +
                      *result.syncError,
                  TlIcon::error);
        return;
      }
      self->mediaBytes_ = 0;
      self->fonts_ = std::pair<int, std::int64_t>{0, 0};
      self->refresh();
      const int n = result.copiesKept;
      showToast(self,
                n == 0 ? QStringLiteral("Everything was deleted")
                       : QStringLiteral("Everything was deleted. ") + QString::number(n) +
                             QStringLiteral(" scheduled ") +
                             (n == 1 ? QStringLiteral("copy") : QStringLiteral("copies")) +
                             QStringLiteral(" could not be removed from the platforms; delete ") +
                             (n == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                             QStringLiteral(" there."),
                TlIcon::check);
    });
  }

  std::optional<std::int64_t> mediaBytes_;
  std::optional<std::pair<int, std::int64_t>> fonts_;
  bool deleting_ = false;
};

}  // namespace

SettingsPageSection* makeWorkspaceSection(SettingsContext& c) {
  return new WorkspaceSection(c);
}

SettingsPageSection* makeDataSection(SettingsContext& c) {
  return new DataSection(c);
}

}  // namespace tolvara
