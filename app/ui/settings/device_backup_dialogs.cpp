#include "ui/settings/device_backup_dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "adapters/adapter_registry.h"
#include "backup/backup_envelope.h"
#include "backup/passphrase_backup.h"
#include "backup/passphrase_code.h"
#include "brand/platform_tile.h"
#include "platform/picker_folders.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/layout_clearing.h"
#include "widgets/passphrase_input.h"
#include "widgets/setting_rows.h"
#include "widgets/surfaces.h"
#include "widgets/text_label.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  return makeTextLabel(text, currentTheme().text.titleSmall, currentTheme().tl.text, parent);
}

QCheckBox* checkBox(const QString& key, const QString& text, bool checked, bool enabled,
                    QWidget* parent, std::function<void(bool)> changed) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(key);
  box->setChecked(checked);
  box->setEnabled(enabled);
  QObject::connect(box, &QCheckBox::toggled, parent, std::move(changed));
  return box;
}

QString counted(int n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// A scrolling column of a fixed width inside a dialog.
QVBoxLayout* scrollingColumn(QDialog* dialog, QVBoxLayout* outer, int width) {
  auto* scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setFixedWidth(width);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  scroll->setWidget(inner);
  scroll->setMinimumWidth(width + 16);
  outer->addWidget(scroll, 1);
  return column;
}

QString tierLabel(PlatformTier tier) {
  switch (tier) {
    case PlatformTier::openApi:
      return QStringLiteral("Open API");
    case PlatformTier::byokApi:
      return QStringLiteral("Your own API keys");
    case PlatformTier::handoff:
      return QStringLiteral("Hand-off (share sheet)");
    case PlatformTier::webSession:
      return QStringLiteral("Web session (experimental)");
  }
  return {};
}

}  // namespace

bool saveWithDialog(QWidget* context, const QString& suggestedName, const QByteArray& bytes) {
  const QString path =
      QFileDialog::getSaveFileName(context, QString(), QDir::home().filePath(suggestedName));
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    throw std::runtime_error(file.errorString().toStdString());
  return true;
}

// ---- ExportBackupDialog -----------------------------------------------------------------

ExportBackupDialog::ExportBackupDialog(AppServices& services, DeviceBackupHooks hooks,
                                       QWidget* parent)
    : QDialog(parent),
      services_(services),
      hooks_(std::move(hooks)),
      generated_(QString::fromStdString(generatePassphrase())) {
  setObjectName(QStringLiteral("export-backup-dialog"));
  setWindowTitle(QStringLiteral("Move to another device"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->addWidget(makeTextLabel(QStringLiteral("Move to another device"),
                                 currentTheme().text.titleLarge, currentTheme().tl.text, this));
  content_ = scrollingColumn(this, outer, 520);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("export-backup-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  save_ = makeFilledButton(QStringLiteral("Encrypt and save"), TlIcon::lock, this);
  save_->setObjectName(QStringLiteral("export-backup-save"));
  connect(save_, &QPushButton::clicked, this, &ExportBackupDialog::save);
  actions->addWidget(cancel_);
  actions->addWidget(save_);
  outer->addLayout(actions);

  // Networks that keep a sign-in on one device only: a copy would end the other device's.
  const auto registry = services_.registry();
  std::set<QString> names;
  for (const auto& account : services_.accounts()->items()) {
    if (account.tier == PlatformTier::handoff) continue;
    const auto adapter = registry->lookup(account.platformId);
    if (!adapter || adapter->rotatesRefreshTokensFor(account) != true) continue;
    const auto d = registry->descriptor(account.platformId);
    names.insert(QString::fromStdString(d ? d->displayName : account.platformId));
  }
  singleDevice_.assign(names.begin(), names.end());
  rebuild();
  resize(520 + 64, 680);
}

bool ExportBackupDialog::ready() const {
  if (busy_ || !options_.includesAnything() || !confirmed_) return false;
  return !own_ || passphraseStrength(ownText_.toStdString()) != PassphraseStrength::tooShort;
}

void ExportBackupDialog::rebuild() {
  clearLayout(content_);
  const TlColors& tl = currentTheme().tl;
  const bool move = options_.mode == BackupMode::move;
  content_->addWidget(makeSegments(
      QStringLiteral("export-backup-mode"),
      {{"copy", QStringLiteral("Copy")}, {"move", QStringLiteral("Move")}}, move ? "move" : "copy",
      [this](const std::string& value) {
        options_.mode = value == "move" ? BackupMode::move : BackupMode::copy;
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
      },
      this));
  content_->addWidget(makeMutedNote(
      move ? QStringLiteral("After saving, the accounts are switched off here (nothing "
                            "posts twice) until you confirm the other device has them.")
           : QStringLiteral("Both devices keep the accounts."),
      this));
  if (options_.includeAccounts && !move && !singleDevice_.empty()) {
    QString list;
    for (std::size_t i = 0; i < singleDevice_.size(); ++i) {
      if (i > 0) list += QStringLiteral(" and ");
      list += singleDevice_[i];
    }
    const bool one = singleDevice_.size() == 1;
    auto* note = makeTextLabel(
        list +
            QStringLiteral(" can stay connected on only one device: the first device to renew "
                           "the sign-in ends the other's. After copying, reconnect ") +
            (one ? QStringLiteral("it") : QStringLiteral("them")) +
            QStringLiteral(" on the device that should keep ") +
            (one ? QStringLiteral("it") : QStringLiteral("them")) +
            QStringLiteral(", or choose Move."),
        currentTheme().text.bodySmall, tl.warning, this);
    note->setObjectName(QStringLiteral("export-backup-single-device"));
    content_->addWidget(note);
  }
  content_->addSpacing(8);
  content_->addWidget(heading(QStringLiteral("Include"), this));
  const auto include = [this](const QString& key, const QString& text, bool& flag,
                              const QString& subtitle = {}) {
    content_->addWidget(checkBox(key, text, flag, !busy_, this, [this, &flag](bool on) {
      flag = on;
      QMetaObject::invokeMethod(
          this, [this] { rebuild(); }, Qt::QueuedConnection);
    }));
    if (!subtitle.isEmpty()) {
      auto* line = makeMutedNote(subtitle, this);
      line->setContentsMargins(24, 0, 0, 0);
      content_->addWidget(line);
    }
  };
  include(QStringLiteral("export-backup-accounts"), QStringLiteral("Accounts and their keys"),
          options_.includeAccounts);
  include(QStringLiteral("export-backup-media-hosts"), QStringLiteral("Media hosts and their keys"),
          options_.includeMediaHosts);
  include(QStringLiteral("export-backup-settings"), QStringLiteral("Settings"),
          options_.includeSettings,
          QStringLiteral("Not the ones that belong to this device (tray, start at sign-in, browser "
                         "extension)."));
  include(QStringLiteral("export-backup-pending"), QStringLiteral("Drafts and scheduled posts"),
          options_.includePending,
          QStringLiteral("Scheduled posts arrive as drafts with their time, so only one device "
                         "posts them. Photos and videos are not included."));
  include(QStringLiteral("export-backup-history"), QStringLiteral("Published post history"),
          options_.includeHistory);

  content_->addSpacing(8);
  content_->addWidget(heading(QStringLiteral("Passphrase"), this));
  if (!own_) {
    auto* well = new TlWell(false, this);
    auto* line = new QHBoxLayout(well);
    auto* code = new QLabel(generated_, well);
    code->setObjectName(QStringLiteral("export-backup-generated"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setFont(monoFont(15));
    line->addWidget(code, 1);
    auto* copy = makeTextButton(QStringLiteral("Copy"), TlIcon::copy, well);
    copy->setObjectName(QStringLiteral("export-backup-copy"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(generated_); });
    line->addWidget(copy);
    content_->addWidget(well);
  } else {
    content_->addWidget(makeTextLabel(QStringLiteral("Your passphrase"),
                                      currentTheme().text.labelLarge, tl.text, this));
    auto* line = new QHBoxLayout;
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("export-backup-own"));
    field->setAccessibleName(QStringLiteral("Your passphrase"));
    field->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
    field->setInputMethodHints(passphraseKeyboardType);
    field->setText(ownText_);
    field->setEnabled(!busy_);
    new PassphraseInputFormatter(field);
    line->addWidget(field, 1);
    auto* show = makeTextButton(hidden_ ? QStringLiteral("Show") : QStringLiteral("Hide"),
                                std::nullopt, this);
    show->setObjectName(QStringLiteral("export-backup-show"));
    connect(show, &QPushButton::clicked, this, [this, field, show] {
      hidden_ = !hidden_;
      field->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
      show->setText(hidden_ ? QStringLiteral("Show") : QStringLiteral("Hide"));
    });
    line->addWidget(show);
    content_->addLayout(line);
    auto* strength = makeMutedNote({}, this, QStringLiteral("export-backup-strength"));
    auto* codeNote =
        makeMutedNote(QStringLiteral("Codes are not case-sensitive: TOLVARA writes them in "
                                     "capitals and adds the dashes as you type."),
                      this, QStringLiteral("export-backup-code-note"));
    const auto describe = [strength, codeNote](const QString& text) {
      switch (passphraseStrength(text.toStdString())) {
        case PassphraseStrength::tooShort:
          strength->setText(QStringLiteral("At least 10 characters (14 or more recommended)"));
          break;
        case PassphraseStrength::weak:
          strength->setText(QStringLiteral("Weak: 14 characters or more is much safer"));
          break;
        case PassphraseStrength::ok:
          strength->setText(QStringLiteral("Good"));
          break;
      }
      codeNote->setVisible(isCodeShaped(text.toStdString()));
    };
    describe(ownText_);
    connect(field, &QLineEdit::textChanged, this, [this, describe](const QString& text) {
      ownText_ = text;
      describe(text);
      save_->setEnabled(ready());
    });
    content_->addWidget(strength);
    content_->addWidget(codeNote);
  }
  auto* kind = makeTextButton(own_ ? QStringLiteral("Use a generated passphrase instead")
                                   : QStringLiteral("Use my own passphrase"),
                              std::nullopt, this);
  kind->setObjectName(QStringLiteral("export-backup-kind"));
  kind->setEnabled(!busy_);
  connect(kind, &QPushButton::clicked, this, [this] {
    own_ = !own_;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
  });
  content_->addWidget(kind, 0, Qt::AlignLeft);
  content_->addWidget(
      makeMutedNote(QStringLiteral("Write the passphrase down or keep it in your password "
                                   "manager. Without it the file cannot be opened, by "
                                   "you or anyone: there is no recovery."),
                    this));
  content_->addWidget(checkBox(QStringLiteral("export-backup-confirmed"),
                               own_ ? QStringLiteral("I have written my passphrase down")
                                    : QStringLiteral("I have written this passphrase down"),
                               confirmed_, !busy_, this, [this](bool on) {
                                 confirmed_ = on;
                                 save_->setEnabled(ready());
                               }));
  content_->addStretch(1);
  // Deriving the key takes seconds on purpose; the user may give up meanwhile. Once the file is
  // being offered or accounts switched off, the step is the user's own or too short to stop.
  cancel_->setEnabled(!busy_ || sealing_);
  save_->setText(busy_ ? QStringLiteral("Encrypting…") : QStringLiteral("Encrypt and save"));
  save_->setEnabled(ready());
}

void ExportBackupDialog::reject() {
  ++attempt_;
  busy_ = false;
  sealing_ = false;
  QDialog::reject();
}

void ExportBackupDialog::save() {
  if (!ready()) return;
  busy_ = true;
  sealing_ = true;
  const int attempt = ++attempt_;
  rebuild();
  const std::string passphrase = (own_ ? ownText_ : generated_).toStdString();
  const ExportOptions options = options_;
  QPointer<ExportBackupDialog> self(this);
  const auto failed = [self](const QString& reason) {
    if (!self) return;
    self->busy_ = false;
    self->rebuild();
    showToast(self->parentWidget() ? self->parentWidget() : self.data(),
              QStringLiteral("Could not export: ") + reason, TlIcon::error);
  };
  buildDeviceBackup(
      services_, options, passphrase, this,
      [self, options, failed, attempt](std::optional<std::vector<std::uint8_t>> bytes,
                                       std::optional<TransferError> error) {
        if (!self || self->attempt_ != attempt) return;  // cancelled meanwhile
        self->sealing_ = false;
        if (error || !bytes) return failed(error ? error->message : QString());
        self->rebuild();
        const QString name = QString::fromStdString(backupFileName(QDateTime::currentDateTime()));
        const QByteArray data(reinterpret_cast<const char*>(bytes->data()),
                              static_cast<qsizetype>(bytes->size()));
        bool saved = false;
        try {
          saved = self->hooks_.saveFile ? self->hooks_.saveFile(self, name, data)
                                        : saveWithDialog(self, name, data);
        } catch (const std::exception& e) {
          return failed(QString::fromUtf8(e.what()));
        }
        if (!self) return;
        if (!saved) {
          self->busy_ = false;
          self->rebuild();
          return;
        }
        if (options.mode != BackupMode::move || !options.includeAccounts) {
          Q_EMIT self->saved(QStringLiteral("Encrypted backup saved"));
          self->accept();
          return;
        }
        markAccountsMoved(
            self->services_, self,
            [self, failed](std::optional<int> count, std::optional<TransferError> error) {
              if (!self) return;
              if (error || !count) return failed(error ? error->message : QString());
              Q_EMIT self->saved(*count == 0
                                     ? QStringLiteral("Encrypted backup saved")
                                     : QStringLiteral("Backup saved. ") + QString::number(*count) +
                                           (*count == 1 ? QStringLiteral(" account is")
                                                        : QStringLiteral(" accounts are")) +
                                           QStringLiteral(" switched off here until you finish "
                                                          "the move."));
              self->accept();
            });
      });
}

// ---- BackupPassphraseDialog -------------------------------------------------------------

BackupPassphraseDialog::BackupPassphraseDialog(std::vector<std::uint8_t> bytes, QWidget* parent)
    : QDialog(parent), bytes_(std::move(bytes)) {
  setObjectName(QStringLiteral("backup-passphrase-dialog"));
  setWindowTitle(QStringLiteral("Open the backup"));
  const TlColors& tl = currentTheme().tl;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->addWidget(makeTextLabel(QStringLiteral("Open the backup"), currentTheme().text.titleLarge,
                                 tl.text, this));
  auto* content = new QWidget(this);
  content->setFixedWidth(420);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  field_ = new QLineEdit(content);
  field_->setObjectName(QStringLiteral("backup-passphrase"));
  field_->setPlaceholderText(QStringLiteral("Passphrase"));
  field_->setAccessibleName(QStringLiteral("Passphrase"));
  field_->setEchoMode(QLineEdit::Password);
  field_->setInputMethodHints(passphraseKeyboardType);
  new PassphraseInputFormatter(field_);
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (!busy_) unlock();
  });
  column->addWidget(field_);
  error_ = makeTextLabel({}, currentTheme().text.bodySmall, tl.danger, content);
  error_->setObjectName(QStringLiteral("backup-passphrase-error"));
  column->addWidget(error_);
  progress_ = new QWidget(content);
  auto* progressColumn = new QVBoxLayout(progress_);
  progressColumn->setContentsMargins(0, 0, 0, 0);
  progressColumn->addWidget(
      makeTextLabel(QStringLiteral("Unlocking: this takes a moment on purpose."),
                    currentTheme().text.bodySmall, tl.text, progress_));
  auto* bar = new QProgressBar(progress_);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  progressColumn->addWidget(bar);
  column->addWidget(progress_);
  outer->addWidget(content);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("backup-passphrase-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  openButton_ = makeFilledButton(QStringLiteral("Open"), std::nullopt, this);
  openButton_->setObjectName(QStringLiteral("backup-passphrase-open"));
  connect(openButton_, &QPushButton::clicked, this, &BackupPassphraseDialog::unlock);
  actions->addWidget(cancel_);
  actions->addWidget(openButton_);
  outer->addLayout(actions);
  refresh();
}

QString BackupPassphraseDialog::error() const {
  return error_->text();
}

void BackupPassphraseDialog::refresh() {
  error_->setVisible(!error_->text().isEmpty());
  progress_->setVisible(busy_);
  // Cancel stays: deriving the keys takes seconds on purpose.
  openButton_->setEnabled(!busy_);
}

void BackupPassphraseDialog::reject() {
  ++attempt_;
  busy_ = false;
  refresh();
  QDialog::reject();
}

void BackupPassphraseDialog::unlock() {
  if (busy_) return;
  busy_ = true;
  const int attempt = ++attempt_;
  error_->clear();
  refresh();
  QPointer<BackupPassphraseDialog> self(this);
  openDeviceBackup(
      bytes_,
      passphraseAttempts(field_->text().toStdString(),
                         PassphraseInputFormatter::typedFor(field_).toStdString()),
      this,
      [self, attempt](std::optional<BackupPayload> payload, std::optional<TransferError> error) {
        if (!self || self->attempt_ != attempt) return;  // cancelled meanwhile
        self->busy_ = false;
        if (error || !payload) {
          self->error_->setText(error ? error->message : QString());
          self->refresh();
          return;
        }
        self->payload_ = std::move(payload);
        self->refresh();
        self->accept();
      });
}

// ---- ImportPreviewDialog ----------------------------------------------------------------

ImportPreviewDialog::ImportPreviewDialog(AppServices& services, BackupPayload payload,
                                         QWidget* parent)
    : QDialog(parent), services_(services), payload_(std::move(payload)) {
  setObjectName(QStringLiteral("import-preview-dialog"));
  const QString title = payload_.mode == BackupMode::move
                            ? QStringLiteral("Import (moved accounts)")
                            : QStringLiteral("Import");
  setWindowTitle(title);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->addWidget(
      makeTextLabel(title, currentTheme().text.titleLarge, currentTheme().tl.text, this));
  content_ = scrollingColumn(this, outer, 560);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("import-preview-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  import_ = makeFilledButton(QStringLiteral("Import"), std::nullopt, this);
  import_->setObjectName(QStringLiteral("import-preview-import"));
  connect(import_, &QPushButton::clicked, this, &ImportPreviewDialog::import);
  actions->addWidget(cancel_);
  actions->addWidget(import_);
  outer->addLayout(actions);
  rebuild();
  resize(560 + 64, 600);
  QPointer<ImportPreviewDialog> self(this);
  previewDeviceImport(
      services_, payload_, this,
      [self](std::optional<DeviceImportPreview> preview, std::optional<TransferError> error) {
        if (!self) return;
        if (error || !preview) {
          showToast(self->parentWidget() ? self->parentWidget() : self.data(),
                    QStringLiteral("Could not import: ") + (error ? error->message : QString()),
                    TlIcon::error);
          self->reject();
          return;
        }
        self->preview_ = std::move(preview);
        self->choices_ = DeviceImportChoices::everything(*self->preview_);
        self->rebuild();
        Q_EMIT self->previewReady();
      });
}

void ImportPreviewDialog::rebuild() {
  clearLayout(content_);
  cancel_->setEnabled(!busy_);
  import_->setEnabled(preview_.has_value() && !busy_);
  import_->setText(busy_ ? QStringLiteral("Importing…") : QStringLiteral("Import"));
  if (!preview_) {
    auto* waiting = new QWidget(this);
    waiting->setFixedHeight(80);
    auto* line = new QHBoxLayout(waiting);
    line->addWidget(new BusySpinner(24, waiting), 0, Qt::AlignCenter);
    content_->addWidget(waiting);
    return;
  }
  const DeviceImportPreview& p = *preview_;
  QStringList from;
  if (p.fromDevice) from << QString::fromStdString(*p.fromDevice);
  if (p.exportedAt)
    from << TimeFormatting::from(services_.settings()).date(toDateTime(*p.exportedAt));
  if (!from.isEmpty())
    content_->addWidget(makeMutedNote(QStringLiteral("From ") + from.join(QStringLiteral(", ")),
                                      this, QStringLiteral("import-preview-from")));
  content_->addWidget(heading(QStringLiteral("Accounts"), this));
  if (p.accounts.empty())
    content_->addWidget(makeMutedNote(QStringLiteral("No accounts in this backup."), this));
  const auto registry = services_.registry();
  for (const ImportCandidate& candidate : p.accounts) {
    const ConnectedAccount& account = candidate.backupAccount.account;
    const std::string id = account.id;
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox(QStringLiteral("import-account-") + QString::fromStdString(id), {},
                            choices_.selectedAccountIds.count(id) > 0, !busy_, this,
                            [this, id](bool on) {
                              if (on)
                                choices_.selectedAccountIds.insert(id);
                              else
                                choices_.selectedAccountIds.erase(id);
                            }));
    row->addWidget(new PlatformTile(QString::fromStdString(account.platformId), 28, this));
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(this);
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromStdString(account.displayName));
    texts->addWidget(name);
    const auto d = registry->descriptor(account.platformId);
    QString line = QString::fromStdString(d ? d->displayName : account.platformId) +
                   QStringLiteral(" · ") + tierLabel(account.tier);
    if (candidate.singleDevice) line += QStringLiteral(" · stays connected on one device only");
    texts->addWidget(makeMutedNote(line, this));
    row->addLayout(texts, 1);
    if (candidate.match) {
      auto* choice = new QComboBox(this);
      choice->setObjectName(QStringLiteral("import-choice-") + QString::fromStdString(id));
      choice->addItem(QStringLiteral("Replace"), static_cast<int>(ImportChoice::replace));
      choice->addItem(QStringLiteral("Keep this device's"), static_cast<int>(ImportChoice::keep));
      const auto it = choices_.accountChoices.find(id);
      const ImportChoice current =
          it != choices_.accountChoices.end() ? it->second : candidate.defaultChoice();
      choice->setCurrentIndex(current == ImportChoice::keep ? 1 : 0);
      choice->setEnabled(!busy_);
      connect(choice, &QComboBox::currentIndexChanged, this, [this, id, choice](int) {
        choices_.accountChoices[id] = static_cast<ImportChoice>(choice->currentData().toInt());
      });
      row->addWidget(choice);
    }
    content_->addLayout(row);
  }
  if (p.mediaHostCount > 0)
    content_->addWidget(
        checkBox(QStringLiteral("import-media-hosts"),
                 QString::number(p.mediaHostCount) + QStringLiteral(" media ") +
                     (p.mediaHostCount == 1 ? QStringLiteral("host") : QStringLiteral("hosts")) +
                     QStringLiteral(" (replaces this device's)"),
                 choices_.includeMediaHosts, !busy_, this,
                 [this](bool on) { choices_.includeMediaHosts = on; }));
  if (p.hasSettings)
    content_->addWidget(checkBox(QStringLiteral("import-settings"), QStringLiteral("Settings"),
                                 choices_.includeSettings, !busy_, this,
                                 [this](bool on) { choices_.includeSettings = on; }));
  if (p.postCount > 0)
    content_->addWidget(checkBox(
        QStringLiteral("import-posts"),
        counted(p.postCount, QStringLiteral("post"), QStringLiteral("posts")) +
            QStringLiteral(" (scheduled ones arrive as drafts)"),
        choices_.includePosts, !busy_, this, [this](bool on) { choices_.includePosts = on; }));
  if (p.skipped > 0)
    content_->addWidget(makeMutedNote(
        QString::number(p.skipped) + QStringLiteral(" damaged ") +
            (p.skipped == 1 ? QStringLiteral("entry was") : QStringLiteral("entries were")) +
            QStringLiteral(" skipped."),
        this));
  content_->addStretch(1);
}

void ImportPreviewDialog::import() {
  if (!preview_ || busy_) return;
  busy_ = true;
  rebuild();
  QPointer<ImportPreviewDialog> self(this);
  importDeviceBackup(
      services_, payload_, choices_, this,
      [self](std::optional<DeviceImportResult> result, std::optional<TransferError> error) {
        if (!self) return;
        if (error || !result) {
          self->busy_ = false;
          self->rebuild();
          showToast(self->parentWidget() ? self->parentWidget() : self.data(),
                    QStringLiteral("Could not import: ") + (error ? error->message : QString()),
                    TlIcon::error);
          return;
        }
        QStringList lines;
        for (const auto& line : deviceImportSentences(*result))
          lines << QString::fromStdString(line);
        Q_EMIT self->imported(lines);
        self->accept();
      });
}

// ---- The import flow --------------------------------------------------------------------

namespace {

void showImported(QWidget* context, const QStringList& lines, std::function<void()> ended) {
  auto* done = new QDialog(context);
  done->setObjectName(QStringLiteral("imported-dialog"));
  done->setWindowTitle(QStringLiteral("Imported"));
  done->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(done);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(makeTextLabel(QStringLiteral("Imported"), currentTheme().text.titleLarge,
                                  currentTheme().tl.text, done));
  for (const QString& line : lines) {
    auto* label = makeTextLabel(line, currentTheme().text.bodyMedium, currentTheme().tl.text, done);
    label->setObjectName(QStringLiteral("imported-line"));
    label->setMaximumWidth(480);
    column->addWidget(label);
  }
  auto* ok = makeFilledButton(QStringLiteral("Done"), std::nullopt, done);
  ok->setObjectName(QStringLiteral("imported-done"));
  QObject::connect(ok, &QPushButton::clicked, done, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignRight);
  QObject::connect(done, &QDialog::finished, done, [ended](int) { ended(); });
  done->open();
}

}  // namespace

void importDeviceBackupFlow(QWidget* context, AppServices& services, DeviceBackupHooks hooks,
                            std::function<void()> ended) {
  // Runs `ended` once, whichever step the flow stops at.
  auto called = std::make_shared<bool>(false);
  const std::function<void()> end = [called, ended = std::move(ended)] {
    if (*called) return;
    *called = true;
    if (ended) ended();
  };
  std::optional<QString> path;
  const QString title = QStringLiteral("Open a TOLVARA backup");
  try {
    if (hooks.chooseFile) {
      path = hooks.chooseFile(context, title, {});
    } else {
      const QString chosen =
          QFileDialog::getOpenFileName(context, title, pickerStartFolder(PickerFolder::documents));
      rememberPickerFolder(PickerFolder::documents, chosen);
      if (!chosen.isEmpty()) path = chosen;
    }
  } catch (const std::exception& e) {
    showToast(context, QStringLiteral("Could not open the picker: ") + QString::fromUtf8(e.what()),
              TlIcon::error);
    return end();
  }
  if (!path || path->isEmpty()) return end();
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    showToast(context, QStringLiteral("That is not a TOLVARA backup file"), TlIcon::error);
    return end();
  }
  const QByteArray data = file.readAll();
  std::vector<std::uint8_t> bytes(data.begin(), data.end());
  if (!looksLikeBackup(bytes)) {
    showToast(context, QStringLiteral("That is not a TOLVARA backup file"), TlIcon::error);
    return end();
  }
  auto* ask = new BackupPassphraseDialog(std::move(bytes), context);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> alive(context);
  AppServices* owner = &services;
  QPointer<AppServices> ownerAlive(owner);
  QObject::connect(ask, &QDialog::finished, context, [ask, alive, ownerAlive, end](int result) {
    if (result != QDialog::Accepted || !alive || !ownerAlive || !ask->payload()) return end();
    auto* preview = new ImportPreviewDialog(*ownerAlive, *ask->payload(), alive);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    auto imported = std::make_shared<bool>(false);
    QObject::connect(preview, &ImportPreviewDialog::imported, alive,
                     [alive, end, imported](const QStringList& lines) {
                       if (!alive) return;
                       *imported = true;
                       showImported(alive, lines, end);
                     });
    QObject::connect(preview, &QDialog::finished, preview, [end, imported](int) {
      if (!*imported) end();
    });
    preview->open();
  });
  ask->open();
}

}  // namespace tolvara
