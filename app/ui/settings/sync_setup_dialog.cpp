#include "ui/settings/sync_setup_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include "auth/oauth_exception.h"
#include "backup/backup_cipher.h"
#include "backup/passphrase_backup.h"
#include "backup/passphrase_code.h"
#include "platform/app_auth_broker.h"
#include "platform/app_storage.h"
#include "platform/folder_access.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/cloud_sync.h"
#include "state/providers.h"
#include "state/sync_join_preview.h"
#include "sync/join_preview.h"
#include "sync/oauth_token_source.h"
#include "sync/sync_file.h"
#include "sync/sync_state_store.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/settings/sync_join_dialog.h"
#include "ui/sheets/guide_sheet.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/passphrase_input.h"
#include "widgets/surfaces.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

// The keys of each kind's configuration, in the order they are written.
const std::vector<std::string>& configKeysOf(SyncBackendKind kind) {
  static const std::map<SyncBackendKind, std::vector<std::string>> keys = {
      {SyncBackendKind::folder, {"folder", "bookmark"}},
      {SyncBackendKind::googleDrive, {"clientId"}},
      {SyncBackendKind::webdav, {"url", "username"}},
      {SyncBackendKind::s3,
       {"endpoint", "region", "bucket", "folder", "accessKeyId", "addressing"}},
  };
  return keys.at(kind);
}

// S3 keys written only when they hold something.
bool optionalConfigKey(SyncBackendKind kind, const std::string& key) {
  return kind == SyncBackendKind::s3 && (key == "region" || key == "folder" || key == "addressing");
}

std::vector<const SyncProvider*> availableOf(SyncBackendKind kind) {
  std::vector<const SyncProvider*> out;
  for (const auto& p : syncProviders())
    if (p.kind == kind && p.availableOn(false, false)) out.push_back(&p);
  return out;
}

struct ProviderGroupText {
  SyncBackendKind kind;
  const char* title;
  const char* presetHelp;
  const char* listHelp;
};

// In the order of the full list.
const ProviderGroupText kProviderGroups[] = {
    {SyncBackendKind::googleDrive, "Google Drive, directly",
     "TOLVARA signs in to Google Drive itself with your own Google Cloud key.",
     "TOLVARA signs in to Google Drive itself with your own Google Cloud key. Works on every "
     "device: use it on all of them."},
    {SyncBackendKind::folder, "A cloud app on this computer",
     "Then choose the folder it syncs, where the sync file is.",
     "TOLVARA writes the file into a folder; your cloud app does the syncing."},
    {SyncBackendKind::webdav, "WebDAV", "TOLVARA reaches the server itself.",
     "TOLVARA reaches the server itself, with no program in between."},
    {SyncBackendKind::s3, "S3-compatible storage", "TOLVARA reaches the bucket itself.",
     "TOLVARA reaches the bucket itself, with no program in between."},
};

// An address with a scheme and a host, with no template part left in it.
bool fillsAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty() &&
         !text.contains(QLatin1Char('<'));
}

}  // namespace

// One press of "Turn on sync", carried through the steps that run one after another.
struct SyncSetupDialog::Attempt {
  const SyncProvider* provider = nullptr;
  AppSettings::TextMap config;
  SecretMap secrets;
  std::vector<std::string> passphrases;
  std::optional<SecretMap> tokens;
  bool reusedTokens = false;
  std::shared_ptr<SyncBackend> backend;
  std::optional<SyncBlob> file;
  bool sameStorage = false;
  std::string passphrase;
  std::shared_ptr<SyncJoinPlanner> planner;
  std::optional<SyncSeed> seed;
  bool seedChosen = false;
  bool joined = false;
};

SyncSetupDialog::SyncSetupDialog(AppServices& services, SyncSetupHooks hooks,
                                 std::optional<SyncBackendKind> preset, QWidget* parent)
    : QDialog(parent), services_(services), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("sync-setup-dialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->setSpacing(12);
  title_ = makeTextLabel({}, currentTheme().text.titleLarge, currentTheme().tl.text, this);
  title_->setObjectName(QStringLiteral("sync-setup-title"));
  outer->addWidget(title_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setFixedWidth(560);
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(8);
  scroll->setWidget(inner);
  scroll->setMinimumWidth(560 + 16);
  outer->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  backButton_ = makeTextButton(QStringLiteral("Back"), std::nullopt, this);
  backButton_->setObjectName(QStringLiteral("sync-setup-back"));
  connect(backButton_, &QPushButton::clicked, this, &SyncSetupDialog::back);
  cancelButton_ = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancelButton_->setObjectName(QStringLiteral("sync-setup-cancel"));
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  turnOnButton_ = makeFilledButton(QStringLiteral("Turn on sync"), std::nullopt, this);
  turnOnButton_->setObjectName(QStringLiteral("sync-setup-turn-on"));
  connect(turnOnButton_, &QPushButton::clicked, this, &SyncSetupDialog::turnOn);
  actions->addWidget(backButton_);
  actions->addWidget(cancelButton_);
  actions->addWidget(turnOnButton_);
  outer->addLayout(actions);

  const AppSettings& s = services_.settings();
  const SyncProvider* stored = s.syncProviderId ? syncProviderById(*s.syncProviderId) : nullptr;
  if (stored) {
    editing_ = true;
    pick(stored);
    for (const auto& [key, value] : s.syncConfig) texts_[key] = QString::fromStdString(value);
    if (stored->kind == SyncBackendKind::folder) {
      const auto it = s.syncConfig.find("folder");
      if (it != s.syncConfig.end()) folder_ = QString::fromStdString(it->second);
    }
    rebuild();
    loadStored();
  } else {
    preset_ = preset;
    joining_ = preset.has_value();
    if (preset_) {
      const auto offered = availableOf(*preset_);
      if (offered.size() == 1) pick(offered.front());
    }
    rebuild();
  }
  resize(560 + 64, 640);
}

QString syncProviderInSentence(const SyncProvider& provider) {
  QString name = QString::fromStdString(provider.name);
  if (!name.startsWith(QLatin1String("Any "))) return name;
  name = name.mid(4);
  if (name.startsWith(QLatin1String("other "))) name = name.mid(6);
  return QStringLiteral("your ") + name;
}

SyncSetupDialog::~SyncSetupDialog() {
  // The workspace may be going too: let go of the dry-run engine here.
  if (attempt_ && attempt_->planner) attempt_->planner->dispose();
}

bool SyncSetupDialog::holdsGoogleSignIn() const {
  return keptTokens_ && text("clientId").trimmed() == keptTokensClientId_;
}

QString SyncSetupDialog::text(const std::string& key) const {
  const auto it = texts_.find(key);
  return it == texts_.end() ? QString() : it->second;
}

void SyncSetupDialog::loadStored() {
  auto secrets = services_.secrets();
  const bool drive = provider_ && provider_->kind == SyncBackendKind::googleDrive;
  const auto clientId = services_.settings().syncConfig.count("clientId")
                            ? QString::fromStdString(services_.settings().syncConfig.at("clientId"))
                            : QString();
  QPointer<SyncSetupDialog> self(this);
  runInBackground(
      this,
      [secrets, drive] {
        std::pair<SecretMap, std::optional<SecretMap>> out;
        out.first = secrets->read("tolvara.sync").value_or(SecretMap{});
        if (drive) out.second = secrets->read("tolvara.sync.oauth");
        return out;
      },
      [self, clientId](std::pair<SecretMap, std::optional<SecretMap>> read) {
        if (!self) return;
        const auto value = [&](const char* key) {
          const auto it = read.first.find(key);
          return it == read.first.end() ? QString() : QString::fromStdString(it->second);
        };
        self->passphrase_ = value("passphrase");
        self->passphraseTyped_ = self->passphrase_;
        self->texts_["password"] = value("password");
        self->texts_["secretAccessKey"] = value("secretAccessKey");
        self->texts_["clientSecret"] = value("clientSecret");
        if (read.second && !read.second->empty()) {
          self->keptTokens_ = read.second;
          self->keptTokensClientId_ = clientId.trimmed();
        }
        self->rebuild();
      });
}

void SyncSetupDialog::pick(const SyncProvider* provider) {
  provider_ = provider;
  error_.clear();
  if (!provider) return;
  const auto fillEmpty = [this](const std::string& key, const std::optional<std::string>& value) {
    if (value && text(key).isEmpty()) texts_[key] = QString::fromStdString(*value);
  };
  // The address template is shown as the field's placeholder (see addField): as text it would be
  // one more thing to delete before typing.
  if (provider->kind == SyncBackendKind::s3) {
    fillEmpty("region", provider->defaultRegion);
    fillEmpty("folder", std::string("tolvara"));
  }
}

void SyncSetupDialog::back() {
  if (busy_) return;
  provider_ = nullptr;
  if (preset_ && availableOf(*preset_).size() < 2) preset_.reset();
  error_.clear();
  rebuild();
}

QLineEdit* SyncSetupDialog::field(const std::string& key) {
  const auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second.data();
}

void SyncSetupDialog::rebuild() {
  fields_.clear();
  passphraseField_.clear();
  clearLayout(content_);
  const TlColors& tl = currentTheme().tl;
  if (provider_)
    title_->setText(QStringLiteral("Sync with ") + syncProviderInSentence(*provider_));
  else
    title_->setText(preset_ ? QStringLiteral("Where is your sync file?")
                            : QStringLiteral("Where should the sync file go?"));
  setWindowTitle(title_->text());
  if (provider_)
    buildForm(content_);
  else
    buildList(content_);
  if (!error_.isEmpty()) {
    auto* error = makeTextLabel(error_, currentTheme().text.bodyMedium, tl.danger, this);
    error->setObjectName(QStringLiteral("sync-setup-error"));
    content_->addWidget(error);
  }
  if (!progress_.isEmpty()) {
    content_->addSpacing(8);
    auto* progress = makeTextLabel(progress_, currentTheme().text.bodyMedium, tl.text, this);
    progress->setObjectName(QStringLiteral("sync-setup-progress"));
    content_->addWidget(progress);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    content_->addWidget(bar);
    content_->addSpacing(8);
  }
  content_->addStretch(1);
  backButton_->setVisible(provider_ != nullptr);
  turnOnButton_->setVisible(provider_ != nullptr);
  turnOnButton_->setText(busy_ ? QStringLiteral("Connecting…") : QStringLiteral("Turn on sync"));
  for (auto* b : {backButton_, cancelButton_, turnOnButton_}) b->setEnabled(!busy_);
}

void SyncSetupDialog::buildList(QVBoxLayout* column) {
  const TlColors& tl = currentTheme().tl;
  column->addWidget(makeTextLabel(
      preset_ ? QStringLiteral("Pick the storage your other devices use.")
              : QStringLiteral("Pick the storage you already use. Use the same one on every "
                               "device."),
      currentTheme().text.bodyMedium, tl.text, this));
  for (const ProviderGroupText& group : kProviderGroups) {
    if (preset_ && group.kind != *preset_) continue;
    const auto offered = availableOf(group.kind);
    if (offered.empty()) continue;
    column->addSpacing(8);
    column->addWidget(makeTextLabel(QString::fromUtf8(group.title), currentTheme().text.titleSmall,
                                    tl.text, this));
    column->addWidget(
        makeMutedNote(QString::fromUtf8(preset_ ? group.presetHelp : group.listHelp), this));
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 4, 0, 0);
    for (const SyncProvider* p : offered) {
      auto* chip = makeOutlinedButton(QString::fromStdString(p->name), std::nullopt, chips);
      chip->setObjectName(QStringLiteral("sync-provider-") + QString::fromStdString(p->id));
      connect(chip, &QPushButton::clicked, this, [this, p] {
        pick(p);
        rebuild();
      });
      flow->addWidget(chip);
    }
    column->addWidget(chips);
  }
  if (preset_) {
    auto* other = makeTextButton(QStringLiteral("Other storage"), std::nullopt, this);
    other->setObjectName(QStringLiteral("sync-setup-other-storage"));
    connect(other, &QPushButton::clicked, this, [this] {
      preset_.reset();
      rebuild();
    });
    column->addWidget(other, 0, Qt::AlignLeft);
  }
}

void SyncSetupDialog::addField(QVBoxLayout* column, const std::string& key, const QString& label,
                               const QString& help, bool optional, bool hidden) {
  const TlColors& tl = currentTheme().tl;
  column->addWidget(makeTextLabel(optional ? label + QStringLiteral(" (optional)") : label,
                                  currentTheme().text.labelLarge, tl.text, this));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("sync-field-") + QString::fromStdString(key));
  edit->setAccessibleName(label);
  edit->setText(text(key));
  if ((key == "url" || key == "endpoint") && provider_ && provider_->placeholder)
    edit->setPlaceholderText(QString::fromStdString(*provider_->placeholder));
  edit->setEnabled(!busy_);
  if (hidden) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(passphraseKeyboardType);
  }
  connect(edit, &QLineEdit::textChanged, this, [this, key](const QString& t) {
    texts_[key] = t;
    // The Google note follows the Client ID as it is typed.
    if (key == "clientId") {
      QPointer<SyncSetupDialog> self(this);
      QMetaObject::invokeMethod(
          this,
          [self] {
            if (!self) return;
            const QString before = self->text("clientId");
            self->rebuild();
            if (auto* f = self->field("clientId")) {
              f->setFocus();
              f->setCursorPosition(before.size());
            }
          },
          Qt::QueuedConnection);
    }
  });
  column->addWidget(edit);
  fields_[key] = edit;
  if (!help.isEmpty()) column->addWidget(makeMutedNote(help, this));
  column->addSpacing(8);
}

void SyncSetupDialog::buildForm(QVBoxLayout* column) {
  const TlColors& tl = currentTheme().tl;
  column->addWidget(makeMutedNote(QString::fromStdString(provider_->hint), this,
                                  QStringLiteral("sync-setup-description")));
  column->addSpacing(8);
  switch (provider_->kind) {
    case SyncBackendKind::folder: {
      auto* well = new TlWell(false, this);
      auto* line = new QVBoxLayout(well);
      auto* path =
          new QLabel(folder_.isEmpty() ? QStringLiteral("No folder chosen") : folder_, well);
      path->setObjectName(QStringLiteral("sync-setup-folder"));
      path->setTextFormat(Qt::PlainText);
      path->setWordWrap(true);
      path->setFont(monoFont(12));
      setTextTone(path, TextTone::text);
      line->addWidget(path);
      column->addWidget(well);
      auto* choose = makeTextButton(QStringLiteral("Choose folder…"), TlIcon::folder, this);
      choose->setObjectName(QStringLiteral("sync-setup-choose-folder"));
      choose->setEnabled(!busy_);
      connect(choose, &QPushButton::clicked, this, &SyncSetupDialog::chooseFolder);
      column->addWidget(choose, 0, Qt::AlignLeft);
      break;
    }
    case SyncBackendKind::googleDrive: {
      addField(column, "clientId", QStringLiteral("Client ID"),
               QStringLiteral("From your Google Cloud project: Clients > a \"Desktop app\" "
                              "client. The same on every device."));
      addField(column, "clientSecret", QStringLiteral("Client secret"), {}, false, true);
      const bool signedIn = holdsGoogleSignIn();
      column->addWidget(makeMutedNote(
          signedIn ? QStringLiteral("This device is signed in to Google Drive.")
                   : QStringLiteral("When you click Turn on sync, Google asks you to sign in and "
                                    "to let TOLVARA see the files it makes."),
          this, QStringLiteral("sync-setup-google-note")));
      if (signedIn) {
        auto* again = makeTextButton(QStringLiteral("Sign in again or use another Google account"),
                                     std::nullopt, this);
        again->setObjectName(QStringLiteral("sync-setup-google-again"));
        again->setEnabled(!busy_);
        connect(again, &QPushButton::clicked, this, [this] {
          keptTokens_.reset();
          rebuild();
        });
        column->addWidget(again, 0, Qt::AlignLeft);
      }
      auto* guide = makeTextButton(QStringLiteral("How to make the Client ID"), std::nullopt, this);
      guide->setObjectName(QStringLiteral("sync-setup-google-guide"));
      connect(guide, &QPushButton::clicked, this, [this] {
        if (hooks_.openGuide)
          hooks_.openGuide(this, QStringLiteral("sync"), QStringLiteral("sync.md"));
        else
          showGuideSheet(this, QStringLiteral("sync"), QStringLiteral("sync.md"));
      });
      column->addWidget(guide, 0, Qt::AlignLeft);
      break;
    }
    case SyncBackendKind::webdav:
      addField(column, "url", QStringLiteral("WebDAV folder address"),
               QStringLiteral("The file TOLVARA.tolvarasync goes in this folder; it is created "
                              "if missing."));
      addField(column, "username", QStringLiteral("Username"));
      addField(column, "password", QStringLiteral("App password"),
               QStringLiteral("An app password where the service offers one, not your main "
                              "password."),
               false, true);
      break;
    case SyncBackendKind::s3:
      addField(column, "endpoint", QStringLiteral("Endpoint"));
      addField(column, "region", QStringLiteral("Region"),
               QStringLiteral("Leave empty to guess from the endpoint."), true);
      addField(column, "bucket", QStringLiteral("Bucket"),
               QStringLiteral("A private bucket: the file never needs to be public."));
      addField(column, "folder", QStringLiteral("Folder in the bucket"), {}, true);
      addField(column, "accessKeyId", QStringLiteral("Access key ID"));
      addField(column, "secretAccessKey", QStringLiteral("Secret access key"), {}, false, true);
      break;
  }

  column->addSpacing(8);
  column->addWidget(makeTextLabel(QStringLiteral("Sync passphrase"), currentTheme().text.titleSmall,
                                  tl.text, this));
  column->addWidget(
      makeTextLabel(QStringLiteral("Passphrase"), currentTheme().text.labelLarge, tl.text, this));
  auto* line = new QHBoxLayout;
  auto* pass = new QLineEdit(this);
  pass->setObjectName(QStringLiteral("sync-passphrase"));
  pass->setAccessibleName(QStringLiteral("Passphrase"));
  pass->setInputMethodHints(passphraseKeyboardType);
  pass->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
  pass->setText(passphrase_);
  pass->setEnabled(!busy_);
  auto* formatter = new PassphraseInputFormatter(pass);
  (void)formatter;
  passphraseField_ = pass;
  connect(pass, &QLineEdit::textChanged, this, [this, pass](const QString& t) {
    passphrase_ = t;
    passphraseTyped_ = PassphraseInputFormatter::typedFor(pass);
    // The code note and the strength follow every edit; the field keeps its focus.
    QPointer<SyncSetupDialog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (!self || !self->passphraseField_) return;
          const bool code = isCodeShaped(self->passphrase_.toStdString());
          auto* note = self->findChild<QLabel*>(QStringLiteral("sync-passphrase-code-note"));
          if (note) note->setVisible(code);
        },
        Qt::QueuedConnection);
  });
  line->addWidget(pass, 1);
  // A joining device types the passphrase it has; a new one could not open the sync file.
  if (!joining_) {
    auto* generate = makeTextButton(QStringLiteral("Generate"), std::nullopt, this);
    generate->setObjectName(QStringLiteral("sync-passphrase-generate"));
    generate->setEnabled(!busy_);
    connect(generate, &QPushButton::clicked, this, [this] {
      const QString code = QString::fromStdString(generatePassphrase());
      if (passphraseField_) passphraseField_->setText(code);
      passphrase_ = code;
      passphraseTyped_ = code;
    });
    line->addWidget(generate);
  }
  auto* copy = makeTextButton(QStringLiteral("Copy"), std::nullopt, this);
  copy->setObjectName(QStringLiteral("sync-passphrase-copy"));
  connect(copy, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(passphrase_); });
  line->addWidget(copy);
  auto* show =
      makeTextButton(hidden_ ? QStringLiteral("Show") : QStringLiteral("Hide"), std::nullopt, this);
  show->setObjectName(QStringLiteral("sync-passphrase-show"));
  show->setToolTip(hidden_ ? QStringLiteral("Show") : QStringLiteral("Hide"));
  connect(show, &QPushButton::clicked, this, [this, pass, show] {
    hidden_ = !hidden_;
    pass->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
    show->setText(hidden_ ? QStringLiteral("Show") : QStringLiteral("Hide"));
    show->setToolTip(show->text());
  });
  line->addWidget(show);
  column->addLayout(line);
  column->addWidget(makeMutedNote(
      joining_ ? QStringLiteral("Type the passphrase your other devices use.")
               : QStringLiteral("The same on every device. First device: choose one (or "
                                "generate it). Next devices: type it in."),
      this));
  auto* codeNote =
      makeMutedNote(QStringLiteral("Codes are not case-sensitive: TOLVARA writes them in "
                                   "capitals and adds the dashes as you type."),
                    this, QStringLiteral("sync-passphrase-code-note"));
  codeNote->setVisible(isCodeShaped(passphrase_.toStdString()));
  column->addWidget(codeNote);
  if (joining_) return;
  column->addSpacing(8);
  auto* box = new QCheckBox(QStringLiteral("I have written the passphrase down"), this);
  box->setObjectName(QStringLiteral("sync-written-down"));
  box->setChecked(confirmed_);
  box->setEnabled(!busy_);
  connect(box, &QCheckBox::toggled, this, [this](bool on) { confirmed_ = on; });
  column->addWidget(box);
  auto* subtitle =
      makeMutedNote(QStringLiteral("Without it the sync file cannot be opened, by you or "
                                   "anyone: there is no recovery."),
                    this);
  subtitle->setContentsMargins(24, 0, 0, 0);
  column->addWidget(subtitle);
}

void SyncSetupDialog::chooseFolder() {
  const QString label =
      provider_ ? QString::fromStdString(provider_->name) : QStringLiteral("your cloud app");
  const QString title = QStringLiteral("Choose the folder ") + label + QStringLiteral(" syncs");
  std::optional<QString> chosen;
  if (hooks_.chooseFolder) {
    chosen = hooks_.chooseFolder(this, title);
  } else {
    const QString dir = QFileDialog::getExistingDirectory(this, title);
    if (!dir.isEmpty()) chosen = dir;
  }
  if (!chosen || chosen->isEmpty()) return;
  folder_ = *chosen;
  rebuild();
}

std::optional<QString> SyncSetupDialog::validate() const {
  if (!provider_) return QStringLiteral("Choose where the sync file goes.");
  switch (provider_->kind) {
    case SyncBackendKind::folder:
      if (folder_.isEmpty()) return QStringLiteral("Choose the folder.");
      break;
    case SyncBackendKind::googleDrive: {
      const QString id = text("clientId").trimmed();
      if (id.isEmpty() || text("clientSecret").trimmed().isEmpty())
        return QStringLiteral(
            "Paste the Client ID and Client secret of your Google Cloud "
            "\"Desktop app\" client.");
      if (!id.endsWith(QString::fromUtf8(kGoogleClientIdSuffix)))
        return QStringLiteral("That does not look like a Google Client ID (it ends in ") +
               QString::fromUtf8(kGoogleClientIdSuffix) + QStringLiteral(").");
      break;
    }
    case SyncBackendKind::webdav:
      if (!fillsAddress(text("url")))
        return QStringLiteral("Fill in the WebDAV address (replace the <parts>).");
      if (text("username").trimmed().isEmpty() || text("password").isEmpty())
        return QStringLiteral("Fill in the username and password.");
      break;
    case SyncBackendKind::s3:
      if (!fillsAddress(text("endpoint")))
        return QStringLiteral("Fill in the endpoint (replace the <parts>).");
      if (text("bucket").trimmed().isEmpty() || text("accessKeyId").trimmed().isEmpty() ||
          text("secretAccessKey").trimmed().isEmpty())
        return QStringLiteral("Fill in the bucket and the access key with its secret.");
      break;
  }
  if (passphraseStrength(passphrase_.toStdString()) == PassphraseStrength::tooShort)
    return QStringLiteral("The passphrase needs at least 10 characters.");
  if (!confirmed_ && !joining_)
    return QStringLiteral("Confirm that you wrote the passphrase down.");
  return std::nullopt;
}

void SyncSetupDialog::setBusy(bool busy, const QString& progress) {
  busy_ = busy;
  progress_ = progress;
  rebuild();
}

void SyncSetupDialog::failWith(const QString& text) {
  if (attempt_) disposePlanner(attempt_);
  attempt_.reset();
  busy_ = false;
  progress_.clear();
  error_ = text;
  rebuild();
}

void SyncSetupDialog::fail(std::exception_ptr error) {
  // Forget reused Google tokens that were refused for good: the next try must sign in again.
  if (attempt_ && attempt_->reusedTokens) {
    try {
      std::rethrow_exception(error);
    } catch (const OAuthException&) {
      keptTokens_.reset();
    } catch (const SyncBackendException& e) {
      if (!e.retryable()) keptTokens_.reset();
    } catch (...) {
    }
  }
  failWith(QString::fromStdString(describeSyncError(error)));
}

void SyncSetupDialog::disposePlanner(const std::shared_ptr<Attempt>& attempt) {
  if (!attempt->planner) return;
  auto planner = std::move(attempt->planner);
  attempt->planner.reset();
  runInBackground(
      &services_, [planner] { planner->dispose(); }, [] {});
}

void SyncSetupDialog::turnOn() {
  if (busy_) return;
  if (const auto message = validate()) {
    error_ = *message;
    rebuild();
    return;
  }
  error_.clear();
  auto attempt = std::make_shared<Attempt>();
  attempt_ = attempt;
  attempt->provider = provider_;
  const SyncBackendKind kind = provider_->kind;
  for (const std::string& key : configKeysOf(kind)) {
    QString value = (kind == SyncBackendKind::folder && key == "folder") ? folder_ : text(key);
    value = value.trimmed();
    if (kind == SyncBackendKind::folder && key == "bookmark") continue;  // added when remembered
    if (value.isEmpty() && (optionalConfigKey(kind, key))) continue;
    attempt->config[key] = value.toStdString();
  }
  attempt->secrets["passphrase"] = passphrase_.toStdString();
  if (kind == SyncBackendKind::webdav)
    attempt->secrets["password"] = text("password").toStdString();
  if (kind == SyncBackendKind::s3)
    attempt->secrets["secretAccessKey"] = text("secretAccessKey").trimmed().toStdString();
  if (kind == SyncBackendKind::googleDrive)
    attempt->secrets["clientSecret"] = text("clientSecret").trimmed().toStdString();
  attempt->passphrases =
      passphraseAttempts(passphrase_.toStdString(), passphraseTyped_.toStdString());
  setBusy(true, QStringLiteral("Checking the storage…"));
  if (kind == SyncBackendKind::googleDrive) {
    if (holdsGoogleSignIn()) {
      attempt->tokens = keptTokens_;
      attempt->reusedTokens = true;
      setBusy(true, QStringLiteral("Checking Google Drive…"));
      reach(attempt);
    } else {
      signIn(attempt);
    }
    return;
  }
  reach(attempt);
}

void SyncSetupDialog::signIn(std::shared_ptr<Attempt> attempt) {
  const std::string redirect = AppAuthBroker::chooseRedirectUri(false, true);
  if (QUrl(QString::fromStdString(redirect)).scheme() != QStringLiteral("http"))
    return failWith(QStringLiteral("Google sign-in is not available on this device."));
  setBusy(true, QStringLiteral("Signing in with Google in your browser…"));
  auto core = services_.core();
  const std::string clientId = attempt->config.at("clientId");
  const std::string secret = attempt->secrets.at("clientSecret");
  const GoogleOAuthEndpoints google = services_.cloudSync()->google().oauth;
  QPointer<SyncSetupDialog> self(this);
  runInBackground(
      this,
      [core, clientId, secret, redirect, google] {
        const OAuth2Client client = OAuthTokenSource::googleDriveClient(clientId, secret, google);
        return client.authorize(core->http, *core->authBroker, redirect);
      },
      [self, attempt](OAuthTokens tokens) {
        if (!self || self->attempt_ != attempt) return;
        if (!tokens.refreshToken || tokens.refreshToken->empty())
          return self->failWith(
              QStringLiteral("Google did not give TOLVARA a lasting sign-in. Try again."));
        const std::string scope = tokens.scope.value_or("");
        bool drive = false;
        for (const QString& s : QString::fromStdString(scope).split(QLatin1Char(' ')))
          drive = drive || s == QStringLiteral("https://www.googleapis.com/auth/drive.file");
        if (!drive)
          return self->failWith(QStringLiteral(
              "The Google Drive permission was not granted. Sign in again and allow TOLVARA to "
              "see the files it makes."));
        attempt->tokens = tokens.toSecrets();
        self->setBusy(true, QStringLiteral("Checking Google Drive…"));
        self->reach(attempt);
      },
      [self, attempt](std::exception_ptr error) {
        if (self && self->attempt_ == attempt) self->fail(error);
      });
}

void SyncSetupDialog::reach(std::shared_ptr<Attempt> attempt) {
  AppSettings next = services_.settings();
  next.syncProviderId = attempt->provider->id;
  next.syncConfig = attempt->config;
  auto core = services_.core();
  const SecretMap secrets = attempt->secrets;
  const std::optional<SecretMap> tokens = attempt->tokens;
  QPointer<SyncSetupDialog> self(this);
  // Tokens a refresh gives during the set-up replace the ones this attempt holds.
  std::shared_ptr<SyncBackend> backend;
  try {
    backend = buildSyncBackend(
        next, secrets, core->http, tokens,
        // Weak: the attempt holds the backend, whose token source holds this callback.
        [self, weak = std::weak_ptr<Attempt>(attempt)](const SecretMap& fresh) {
          onUiThread([self, weak, fresh] {
            auto attempt = weak.lock();
            if (attempt && self && self->attempt_ == attempt) attempt->tokens = fresh;
          });
        },
        std::nullopt, services_.cloudSync()->google());
  } catch (...) {
    // An address the backend refuses (a password over plain http, say) is the user's to fix.
    return fail(std::current_exception());
  }
  if (!backend) return failWith(QStringLiteral("Some details are missing."));
  attempt->backend = std::move(backend);
  const bool same = syncStorageIdentity(services_.settings().syncProviderId,
                                        services_.settings().syncConfig, false) ==
                    syncStorageIdentity(next.syncProviderId, next.syncConfig, false);
  attempt->sameStorage = same && services_.settings().syncProviderId.has_value();
  setBusy(true, QStringLiteral("Looking for a sync file…"));
  auto store = attempt->backend;
  runInBackground(
      this, [store] { return store->read(); },
      [self, attempt](std::optional<SyncBlob> file) {
        if (!self || self->attempt_ != attempt) return;
        attempt->file = std::move(file);
        attempt->passphrase = attempt->passphrases.front();
        if (attempt->file && (!attempt->sameStorage || attempt->passphrases.size() > 1))
          return self->unlock(attempt);
        self->store(attempt);
      },
      [self, attempt](std::exception_ptr error) {
        if (self && self->attempt_ == attempt) self->fail(error);
      });
}

void SyncSetupDialog::unlock(std::shared_ptr<Attempt> attempt) {
  setBusy(true, QStringLiteral("Unlocking the sync file: this takes a moment on purpose…"));
  const std::vector<std::uint8_t> bytes = attempt->file->bytes;
  const std::vector<std::string> passphrases = attempt->passphrases;
  QPointer<SyncSetupDialog> self(this);
  runInBackground(
      this,
      [bytes, passphrases] {
        return openWithPassphraseAttempts(passphrases, [&](const std::string& passphrase) {
          // Through the sync file's own opening, so a header asking for costs beyond what
          // TOLVARA sets is refused before any key is derived.
          BackupCipher cipher(passphrase);
          (void)openSyncFile(cipher, bytes);
          return passphrase;
        });
      },
      [self, attempt](std::string passphrase) {
        if (!self || self->attempt_ != attempt) return;
        attempt->passphrase = passphrase;
        attempt->secrets["passphrase"] = passphrase;
        if (!attempt->sameStorage) return self->plan(attempt);
        self->store(attempt);
      },
      [self, attempt](std::exception_ptr error) {
        if (self && self->attempt_ == attempt) self->fail(error);
      });
}

void SyncSetupDialog::plan(std::shared_ptr<Attempt> attempt) {
  setBusy(true, QStringLiteral("Working out what changes…"));
  QPointer<SyncSetupDialog> self(this);
  if (!attempt->planner) {
    services_.cloudSync()->joinPlanner(attempt->backend, attempt->passphrase,
                                       [self, attempt](std::shared_ptr<SyncJoinPlanner> planner) {
                                         if (!self || self->attempt_ != attempt) {
                                           if (planner) planner->dispose();
                                           return;
                                         }
                                         if (!planner)
                                           return self->failWith(QStringLiteral("Sync failed."));
                                         attempt->planner = std::move(planner);
                                         self->plan(attempt);
                                       });
    return;
  }
  auto planner = attempt->planner;
  const std::optional<SyncSeed> seed = attempt->seedChosen ? attempt->seed : std::nullopt;
  runInBackground(
      this,
      [planner, seed] {
        // The dry run follows the seed the way the first real pass will.
        planner->stateStore().write(joinSyncState(seed));
        return planner->preview();
      },
      [self, attempt](SyncPreview preview) {
        if (!self || self->attempt_ != attempt) return;
        if (!attempt->seed) attempt->seed = preview.seed;
        const SyncJoinSummary summary = describeJoinPreview(preview, attempt->seedChosen);
        auto* dialog = new SyncJoinDialog(summary, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &SyncJoinDialog::answered, self,
                         [self, attempt](std::optional<SyncJoinChoice> choice) {
                           if (!self || self->attempt_ != attempt) return;
                           if (!choice) {
                             self->disposePlanner(attempt);
                             self->attempt_.reset();
                             self->setBusy(false);
                             return;
                           }
                           if (*choice == SyncJoinChoice::swap) {
                             attempt->seed = attempt->seed == SyncSeed::thisDevice
                                                 ? SyncSeed::file
                                                 : SyncSeed::thisDevice;
                             attempt->seedChosen = true;
                             return self->plan(attempt);
                           }
                           attempt->joined = true;
                           self->store(attempt);
                         });
        dialog->open();
      },
      [self, attempt](std::exception_ptr error) {
        if (self && self->attempt_ == attempt) self->fail(error);
      });
}

void SyncSetupDialog::store(std::shared_ptr<Attempt> attempt) {
  if (attempt->provider->kind == SyncBackendKind::folder) {
    if (const auto bookmark = FolderAccess::remember(folder_))
      attempt->config["bookmark"] = bookmark->toStdString();
  }
  disposePlanner(attempt);
  services_.cloudSync()->detach();
  auto secrets = services_.secrets();
  auto storage = services_.storage();
  const SecretMap values = attempt->secrets;
  const std::optional<SecretMap> tokens = attempt->tokens;
  const std::optional<Json> joinState =
      attempt->joined
          ? std::optional<Json>(joinSyncState(attempt->seedChosen ? attempt->seed : std::nullopt))
          : std::nullopt;
  QPointer<SyncSetupDialog> self(this);
  // After the last pass of the old set-up: it would write its own state over the join state.
  services_.cloudSync()->afterPasses([self, attempt, secrets, storage, values, tokens, joinState] {
    if (!self || self->attempt_ != attempt) return;
    runInBackground(
        self.data(),
        [secrets, storage, values, tokens, joinState] {
          secrets->write("tolvara.sync", values);
          if (tokens)
            secrets->write("tolvara.sync.oauth", *tokens);
          else
            secrets->delete_("tolvara.sync.oauth");
          if (joinState) storage->writeJson("sync-state.json", *joinState);
        },
        [self, attempt] {
          if (self && self->attempt_ == attempt) self->finish(attempt);
        },
        [self, attempt](std::exception_ptr error) {
          if (self && self->attempt_ == attempt) self->fail(error);
        });
  });
}

void SyncSetupDialog::finish(std::shared_ptr<Attempt> attempt) {
  const std::string id = attempt->provider->id;
  const AppSettings::TextMap config = attempt->config;
  const bool existed = attempt->file.has_value();
  QPointer<SyncSetupDialog> self(this);
  QPointer<QWidget> toastContext(parentWidget());
  services_.settingsNotifier()->update(
      [id, config](const AppSettings& s) {
        AppSettings::Changes c;
        c.syncProviderId = std::optional<std::string>(id);
        c.syncConfig = config;
        return s.copyWith(c);
      },
      [self, toastContext, existed](const std::optional<QString>& error) {
        if (!self) return;
        if (error) return self->failWith(QStringLiteral("Could not save the setting: ") + *error);
        self->attempt_.reset();
        self->busy_ = false;
        self->progress_.clear();
        self->accept();
        QWidget* where = toastContext ? toastContext.data() : self->parentWidget();
        if (where)
          showToast(where,
                    existed ? QStringLiteral("Sync is on: this device joined the sync file")
                            : QStringLiteral("Sync is on: the sync file was created"),
                    TlIcon::check);
      });
}

}  // namespace tolvara
