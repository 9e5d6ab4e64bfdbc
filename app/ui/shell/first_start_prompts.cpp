#include "ui/shell/first_start_prompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "model/connected_account.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/notification_access_state.h"
#include "state/providers.h"
#include "state/update_checks.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/settings/device_backup_dialogs.h"
#include "ui/settings/sync_setup_dialog.h"
#include "ui/shell/update_prompts.h"
#include "ui/sign_ins/sign_in_address_dialog.h"
#include "widgets/buttons.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString syncChoiceKey(SyncOfferChoice choice) {
  switch (choice) {
    case SyncOfferChoice::googleDrive:
      return QStringLiteral("googleDrive");
    case SyncOfferChoice::folder:
      return QStringLiteral("folder");
    case SyncOfferChoice::webdav:
      return QStringLiteral("webdav");
    case SyncOfferChoice::s3:
      return QStringLiteral("s3");
    case SyncOfferChoice::transferFile:
      return QStringLiteral("transferFile");
    case SyncOfferChoice::newUser:
      break;
  }
  return QStringLiteral("newUser");
}

struct SyncChoiceText {
  SyncOfferChoice choice;
  TlIcon icon;
  const char* title;
  const char* subtitle;
};

const SyncChoiceText kSyncChoices[] = {
    {SyncOfferChoice::googleDrive, TlIcon::cloud, "Google Drive, directly",
     "TOLVARA signs in to Google Drive with your own Google Cloud key."},
    {SyncOfferChoice::folder, TlIcon::folder, "A folder your cloud app syncs",
     "OneDrive, Dropbox, iCloud Drive, Syncthing and more."},
    {SyncOfferChoice::webdav, TlIcon::server, "WebDAV",
     "Nextcloud, Koofr, pCloud, a NAS and more."},
    {SyncOfferChoice::s3, TlIcon::database, "S3-compatible storage",
     "A bucket at Cloudflare R2, Backblaze B2, Wasabi and more."},
    {SyncOfferChoice::transferFile, TlIcon::file, "A transfer file",
     "The encrypted file you exported with Move to another device, without sync."},
};

QPushButton* promptTextButton(const QString& key, const QString& label, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("tlRole", QStringLiteral("text"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* promptFilledButton(const QString& key, const QString& label, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("tlRole", QStringLiteral("primary"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Runs `done` once, whichever path ends the flow.
std::function<void()> answerOnce(std::function<void()> done) {
  auto called = std::make_shared<bool>(false);
  return [called, done = std::move(done)] {
    if (*called) return;
    *called = true;
    if (done) done();
  };
}

void recordFirstStartSetting(const FirstStartEnvPtr& env,
                             std::function<void(AppSettings&)> change) {
  if (!env->updateSettings) return;
  env->updateSettings([change = std::move(change)](const AppSettings& current) {
    AppSettings next = current;
    change(next);
    return next;
  });
}

}  // namespace

std::optional<QString> syncOfferStorage(SyncOfferChoice choice) {
  switch (choice) {
    case SyncOfferChoice::googleDrive:
    case SyncOfferChoice::folder:
    case SyncOfferChoice::webdav:
    case SyncOfferChoice::s3:
      return syncChoiceKey(choice);
    case SyncOfferChoice::transferFile:
    case SyncOfferChoice::newUser:
      break;
  }
  return std::nullopt;
}

std::shared_ptr<FirstStartEnv> FirstStartEnv::forServices(AppServices& services,
                                                          std::function<void(const QString&)> go) {
  auto env = std::make_shared<FirstStartEnv>();
  QPointer<AppServices> alive(&services);
  env->demo = [alive] { return !alive || alive->isDemo(); };
  env->settings = [alive] { return alive ? alive->settingsNotifier()->state() : AppSettings{}; };
  env->updateSettings = [alive](std::function<AppSettings(const AppSettings&)> change) {
    if (alive) alive->settingsNotifier()->update(change);
  };
  env->whenAccountsKnown = [alive](std::function<void(bool)> known) {
    if (!alive) return known(false);
    AccountsNotifier* accounts = alive->accounts();
    if (accounts->state().loaded) return known(!accounts->items().empty());
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(accounts, &LiveListBase::changed, accounts, [accounts, connection, known] {
          if (!accounts->state().loaded) return;
          QObject::disconnect(*connection);
          known(!accounts->items().empty());
        });
  };
  env->takeUnseenResults = [alive](std::function<void(std::vector<UnseenResult>)> done) {
    if (!alive) return done({});
    std::shared_ptr<UnseenResults> store = alive->unseenResults();
    if (!store) return done({});
    runInBackground(
        alive.data(),
        [store] {
          std::vector<UnseenResult> entries = store->read().entries;
          if (!entries.empty()) store->clearEntries();
          return entries;
        },
        [done](std::vector<UnseenResult> entries) { done(std::move(entries)); },
        [done](std::exception_ptr) { done({}); });
  };
  const Clock clock = services.clock();
  env->notificationClock = clock ? clock : Clock(systemClock);
  env->wallClock = systemClock;
  env->access = &NotificationAccessNotifier::instance();
  env->openSystemNotificationSettings = [] { return NotificationAccessPlatform::openSettings(); };
  // A storage choice leads to the Sync section with the set-up of that storage open over it.
  env->openSyncSetup = [alive, go](QWidget* context, const QString& backendKind,
                                   std::function<void()> ended) {
    if (!alive) {
      if (ended) ended();
      return;
    }
    if (go) go(QStringLiteral("/settings?section=Sync"));
    auto* dialog =
        new SyncSetupDialog(*alive, {}, enumFromName<SyncBackendKind>(backendKind.toStdString()),
                            context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (ended) QObject::connect(dialog, &QDialog::finished, dialog, [ended](int) { ended(); });
    dialog->open();
  };
  env->importDeviceBackup = [alive](QWidget* context, std::function<void()> ended) {
    if (alive)
      importDeviceBackupFlow(context, *alive, {}, std::move(ended));
    else if (ended)
      ended();
  };
  env->go = std::move(go);
  QPointer<UpdateCheckNotifier> updates(services.updateCheck());
  env->updateChecksApply = [updates] { return updates && updates->applies(); };
  env->setUpdateCheckMode = [updates](UpdateCheckMode mode) {
    if (updates) updates->setMode(mode);
  };
  return env;
}

// ---- Sync offer --------------------------------------------------------------------------------

SyncOffer::SyncOffer(QWidget* context) : PromptSheet(context, QStringLiteral("sync-offer"), 520) {
  const TlColors& tl = currentTheme().tl;
  // Scrollable so short windows still show everything.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sync-offer-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* content = new QWidget(scroll);
  content->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);

  list->addWidget(makeIconLabel(TlIcon::sync, 32, tl.accent, content), 0, Qt::AlignLeft);
  list->addSpacing(12);
  auto* title =
      new QLabel(QStringLiteral("Do you already use TOLVARA on another device?"), content);
  title->setObjectName(QStringLiteral("sync-offer-title"));
  title->setWordWrap(true);
  title->setFont(currentTheme().text.titleLarge.font());
  setTextTone(title, TextTone::text);
  list->addWidget(title);
  list->addSpacing(8);
  auto* sentence = new QLabel(
      QStringLiteral("Join your sync and this device gets the same accounts, keys, posts and "
                     "settings. Pick where your other devices keep the sync file."),
      content);
  sentence->setWordWrap(true);
  sentence->setFont(currentTheme().text.bodyMedium.font());
  setTextTone(sentence, TextTone::text);
  list->addWidget(sentence);
  list->addSpacing(12);

  for (const SyncChoiceText& c : kSyncChoices) {
    auto* card = new TlCard(content);
    card->setObjectName(QStringLiteral("sync-offer-") + syncChoiceKey(c.choice));
    card->setTappable(true);
    card->setRadius(14);
    card->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(makeIconLabel(c.icon, 22, tl.accent, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* cardTitle = new QLabel(QString::fromUtf8(c.title), card);
    cardTitle->setFont(currentTheme().text.titleSmall.font());
    setTextTone(cardTitle, TextTone::text);
    auto* subtitle = new QLabel(QString::fromUtf8(c.subtitle), card);
    subtitle->setWordWrap(true);
    subtitle->setFont(currentTheme().text.bodySmall.font());
    setTextTone(subtitle, TextTone::muted);
    texts->addWidget(cardTitle);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(makeIconLabel(TlIcon::chevronRight, 18, tl.textMuted, card), 0,
                   Qt::AlignVCenter);
    const SyncOfferChoice choice = c.choice;
    connect(card, &TlCard::tapped, this, [this, choice] { choose(choice); });
    list->addWidget(card);
    list->addSpacing(8);
  }
  list->addSpacing(8);  // 16 above the note, with the card gap
  auto* note = new QLabel(QStringLiteral("You can join later in Settings > Sync."), content);
  note->setObjectName(QStringLiteral("sync-offer-note"));
  note->setWordWrap(true);
  note->setFont(currentTheme().text.bodySmall.font());
  setTextTone(note, TextTone::muted);
  list->addWidget(note);
  list->addSpacing(8);
  auto* newUser = promptTextButton(QStringLiteral("sync-offer-new"),
                                   QStringLiteral("No, I'm new to TOLVARA"), content);
  connect(newUser, &QPushButton::clicked, this, [this] { choose(SyncOfferChoice::newUser); });
  list->addWidget(newUser, 0, Qt::AlignLeft);
  scroll->setWidget(content);
  column()->addWidget(scroll);
  setMinimumHeight(std::min(content->sizeHint().height() + 48, 640));
}

void SyncOffer::choose(SyncOfferChoice choice) {
  choice_ = choice;
  accept();
}

void offerSyncOnFirstStart(QWidget* context, FirstStartEnvPtr env, std::function<void()> done) {
  auto finish = answerOnce(std::move(done));
  if (!env || (env->demo && env->demo())) return finish();
  const AppSettings settings = env->settings ? env->settings() : AppSettings{};
  if (settings.syncProviderId || settings.syncOfferAnsweredAt) return finish();
  // Every choice must lead somewhere; an offer that opens nothing is not made, and not recorded.
  if (!env->openSyncSetup || !env->importDeviceBackup) return finish();
  if (!env->whenAccountsKnown) return finish();
  QPointer<QWidget> guard(context);
  env->whenAccountsKnown([guard, env, finish](bool any) {
    if (any || !guard) return finish();
    auto* offer = new SyncOffer(guard);
    offer->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(offer, &QDialog::finished, guard, [guard, env, finish, offer](int) {
      // A dismissed offer counts as a new user; the answer is recorded whatever it is.
      const SyncOfferChoice choice = offer->choice().value_or(SyncOfferChoice::newUser);
      const Timestamp now = env->wallClock ? env->wallClock() : systemClock();
      recordFirstStartSetting(env, [now](AppSettings& s) { s.syncOfferAnsweredAt = now; });
      // The questions after this one wait until joining or importing is over.
      if (choice != SyncOfferChoice::newUser && guard)
        openSyncOfferChoice(guard, env, choice, finish);
      else
        finish();
    });
    offer->open();
  });
}

void openSyncOfferChoice(QWidget* context, const FirstStartEnvPtr& env, SyncOfferChoice choice,
                         std::function<void()> ended) {
  auto end = answerOnce(std::move(ended));
  if (const auto kind = syncOfferStorage(choice)) {
    if (env->openSyncSetup) return env->openSyncSetup(context, *kind, end);
  } else if (choice == SyncOfferChoice::transferFile && env->importDeviceBackup) {
    return env->importDeviceBackup(context, end);
  }
  end();
}

// ---- Notifications -----------------------------------------------------------------------------

NotificationExplanation::NotificationExplanation(QWidget* context)
    : PromptSheet(context, QStringLiteral("notification-explanation"), 480) {
  const TlColors& tl = currentTheme().tl;
  column()->addWidget(makeIconLabel(TlIcon::bell, 32, tl.accent, this), 0, Qt::AlignLeft);
  column()->addSpacing(12);
  addTitle(QStringLiteral("Know how your post went"),
           QStringLiteral("notification-explanation-title"));
  column()->addSpacing(8);
  addText(
      QStringLiteral("A notification tells you how each network went, and when a scheduled "
                     "post goes out or needs you."));
  column()->addSpacing(8);
  addText(QStringLiteral("These notifications are made on this device. TOLVARA has no server."),
          true);
  column()->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* notNow =
      promptTextButton(QStringLiteral("notification-not-now"), QStringLiteral("Not now"), this);
  auto* turnOn = promptFilledButton(QStringLiteral("notification-turn-on"),
                                    QStringLiteral("Turn on notifications"), this);
  row->addWidget(notNow);
  row->addWidget(turnOn);
  column()->addLayout(row);
  connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
  connect(turnOn, &QPushButton::clicked, this, &QDialog::accept);
}

void askAboutNotificationsOnFirstLaunch(QWidget* context, FirstStartEnvPtr env,
                                        std::function<void()> done) {
  auto finish = answerOnce(std::move(done));
  if (!env || !env->access || (env->demo && env->demo())) return finish();
  env->access->refresh();
  const NotificationAccessView view = env->access->view();
  const AppSettings settings = env->settings ? env->settings() : AppSettings{};
  if (view.access != NotificationAccess::notAsked || settings.notificationPromptAt) return finish();
  // Recorded before it shows: a window closed with the question open is not asked again.
  const Timestamp now = env->notificationClock ? env->notificationClock() : systemClock();
  recordFirstStartSetting(env, [now](AppSettings& s) { s.notificationPromptAt = now; });
  QPointer<QWidget> guard(context);
  if (!guard) return finish();
  auto* explanation = new NotificationExplanation(guard);
  explanation->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(explanation, &QDialog::finished, guard, [guard, env, finish](int result) {
    if (result == QDialog::Accepted && guard) turnOnNotifications(guard, env);
    finish();
  });
  explanation->open();
}

namespace {

void openDesktopSettings(QWidget* context, const FirstStartEnvPtr& env) {
  QPointer<QWidget> guard(context);
  const bool opened = env->openSystemNotificationSettings && env->openSystemNotificationSettings();
  if (!opened && guard)
    showToast(guard,
              QStringLiteral("TOLVARA could not open the notification settings of this desktop. "
                             "Open them from its system settings."),
              TlIcon::info);
}

}  // namespace

void turnOnNotifications(QWidget* context, const FirstStartEnvPtr& env) {
  if (!env || !env->access) return;
  // An access that could not be read is offered as "Open settings": the desktop's own page is
  // where it can be seen.
  if (env->access->view().unreadable) return openDesktopSettings(context, env);
  // The desktop has no separate channel for results that could be switched off on its own.
  switch (primaryActionFor(env->access->view().access)) {
    case NotificationAccessAction::openSettings:
      openDesktopSettings(context, env);
      return;
    case NotificationAccessAction::none:
      // Already on: "Manage" leads to where the desktop lets them be tuned or turned off.
      openDesktopSettings(context, env);
      return;
    case NotificationAccessAction::explainThenAsk:
    case NotificationAccessAction::tryAsk:
      break;
  }
  QPointer<QWidget> guard(context);
  env->access->ask();
  if (!guard) return;
  switch (env->access->view().access) {
    case NotificationAccess::granted:
      showToast(guard, QStringLiteral("Notifications are on"), TlIcon::check);
      return;
    case NotificationAccess::askedUnclear:
    case NotificationAccess::blocked: {
      showToast(guard,
                QStringLiteral("Notifications are still off. If ") + notificationOsName() +
                    QStringLiteral(" did not ask, turn them on in its settings."),
                TlIcon::info, QStringLiteral("Open settings"), [guard, env] {
                  if (guard) openDesktopSettings(guard, env);
                });
      return;
    }
    default:
      showToast(guard, QStringLiteral("Posting still works. Open Activity to see how it went."),
                TlIcon::info);
      return;
  }
}

void closeNotificationsBanner(const FirstStartEnvPtr& env) {
  if (!env) return;
  const Timestamp now = env->notificationClock ? env->notificationClock() : systemClock();
  recordFirstStartSetting(env, [now](AppSettings& s) { s.notificationBannerClosedAt = now; });
}

// ---- Unseen results ----------------------------------------------------------------------------

UnseenResultsDialog::UnseenResultsDialog(QWidget* context, const std::vector<UnseenResult>& entries)
    : PromptSheet(context, QStringLiteral("unseen-results"), 468) {
  const Theme& theme = currentTheme();
  addTitle(QStringLiteral("While you were away"), QStringLiteral("unseen-results-title"));
  column()->addSpacing(16);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("unseen-results-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* content = new QWidget(scroll);
  content->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(12);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto* entry = new QWidget(content);
    entry->setObjectName(QStringLiteral("unseen-result"));
    auto* lines = new QVBoxLayout(entry);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* title = new QLabel(QString::fromStdString(it->title), entry);
    title->setObjectName(QStringLiteral("unseen-result-title"));
    title->setWordWrap(true);
    title->setFont(theme.text.bodyMedium.font());
    setTextTone(title, TextTone::text);
    lines->addWidget(title);
    QStringList detail;
    for (const std::string& line : it->lines) detail << QString::fromStdString(line);
    if (!detail.isEmpty()) {
      auto* detailLabel = new QLabel(detail.join(QLatin1Char('\n')), entry);
      detailLabel->setObjectName(QStringLiteral("unseen-result-detail"));
      detailLabel->setWordWrap(true);
      detailLabel->setFont(theme.text.bodySmall.font());
      setTextTone(detailLabel, TextTone::muted);
      lines->addWidget(detailLabel);
    }
    list->addWidget(entry);
  }
  list->addStretch(1);
  scroll->setWidget(content);
  list_ = scroll;
  entries_ = content;
  column()->addWidget(scroll, 1);
  column()->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* close =
      promptTextButton(QStringLiteral("unseen-results-close"), QStringLiteral("Close"), this);
  auto* activity = promptFilledButton(QStringLiteral("unseen-results-activity"),
                                      QStringLiteral("See Activity"), this);
  row->addWidget(close);
  row->addWidget(activity);
  column()->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(activity, &QPushButton::clicked, this, &QDialog::accept);
}

int UnseenResultsDialog::preferredHeight(int width, int available) const {
  // The list's own size hint is a few lines: ask for every entry's height at the width it gets,
  // leaving the title and the buttons their room within the window.
  const QMargins margins = column()->contentsMargins();
  const int listWidth = std::max(1, width - margins.left() - margins.right());
  const int whole = entries_->layout()->heightForWidth(listWidth);
  list_->setMinimumHeight(0);
  const int around =
      std::max(0, PromptSheet::preferredHeight(width, 1 << 20) - list_->sizeHint().height());
  list_->setMinimumHeight(std::clamp(available - 48 - around, 96, std::max(96, whole)));
  return PromptSheet::preferredHeight(width, available);
}

void showUnseenResultsIfAny(QWidget* context, FirstStartEnvPtr env, std::function<void()> done) {
  auto finish = answerOnce(std::move(done));
  if (!env || !env->access || (env->demo && env->demo())) return finish();
  if (!env->access->view().loaded || !env->takeUnseenResults) return finish();
  QPointer<QWidget> guard(context);
  env->takeUnseenResults([guard, env, finish](std::vector<UnseenResult> entries) {
    if (entries.empty()) return finish();
    // The store is emptied either way; working notifications already told the user.
    if (!env->access->view().needsAttention() || !guard) return finish();
    auto* dialog = new UnseenResultsDialog(guard, entries);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, guard, [guard, env, finish](int result) {
      if (result == QDialog::Accepted && guard && env->go) env->go(QStringLiteral("/activity"));
      finish();
    });
    dialog->open();
  });
}

void runFirstStartQuestions(QWidget* context, FirstStartEnvPtr env, std::function<void()> done) {
  QPointer<QWidget> guard(context);
  auto finish = answerOnce(std::move(done));
  offerSyncOnFirstStart(context, env, [guard, env, finish] {
    if (!guard) return finish();
    askAboutNotificationsOnFirstLaunch(guard, env, [guard, env, finish] {
      if (!guard) return finish();
      askAboutUpdateChecks(guard, env, [guard, env, finish] {
        if (!guard) return finish();
        showUnseenResultsIfAny(guard, env, finish);
      });
    });
  });
}

// ---- Paste code --------------------------------------------------------------------------------

PasteCodeDialog::PasteCodeDialog(QWidget* context, const QString& redirectPrefix,
                                 const std::optional<QString>& unopenedAddress)
    : PromptSheet(context, QStringLiteral("paste-code"), 528) {
  const Theme& theme = currentTheme();
  setWindowTitle(QStringLiteral("Finish signing in"));
  addTitle(QStringLiteral("Finish signing in"), QStringLiteral("paste-code-title"));
  column()->addSpacing(16);
  if (unopenedAddress) {
    addText(QStringLiteral("No browser opened on this computer. Copy this address into your "
                           "browser and approve there:"),
            false, QStringLiteral("paste-code-lead"));
    column()->addSpacing(8);
    addSignInAddress(this, *unopenedAddress);
    column()->addSpacing(8);
    addText(QStringLiteral("After you approve, it lands on an address starting with:"));
  } else {
    addText(
        QStringLiteral("Your browser opened the sign-in page. After you approve, it lands on an "
                       "address starting with:"),
        false, QStringLiteral("paste-code-lead"));
  }
  column()->addSpacing(8);
  auto* well = new TlWell(false, this);
  auto* wellLayout = new QVBoxLayout(well);
  wellLayout->setContentsMargins(12, 12, 12, 12);
  auto* prefix = new QLabel(redirectPrefix + QStringLiteral("?code=…"), well);
  prefix->setObjectName(QStringLiteral("paste-code-prefix"));
  prefix->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  prefix->setWordWrap(true);
  prefix->setFont(monoFont());
  setTextTone(prefix, TextTone::text);
  wellLayout->addWidget(prefix);
  column()->addWidget(well);
  column()->addSpacing(8);
  addText(
      QStringLiteral("That page may say it cannot be reached. That is expected. Copy the whole "
                     "address from the address bar and paste it below."));
  column()->addSpacing(12);

  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(4);
  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("paste-code-field"));
  field_->setPlaceholderText(redirectPrefix + QStringLiteral("?code=…"));
  field_->setFont(monoFont());
  field_->setTabChangesFocus(true);
  const int line = QFontMetrics(field_->font()).lineSpacing();
  field_->setMinimumHeight(line * 2 + 20);
  field_->setMaximumHeight(line * 4 + 20);
  auto* paste = new QToolButton(this);
  paste->setObjectName(QStringLiteral("paste-code-paste"));
  paste->setToolTip(QStringLiteral("Paste"));
  paste->setAccessibleName(QStringLiteral("Paste"));
  paste->setIcon(iconOf(TlIcon::paste, 18, theme.tl.textMuted));
  paste->setAutoRaise(true);
  paste->setCursor(Qt::PointingHandCursor);
  fieldRow->addWidget(field_, 1);
  fieldRow->addWidget(paste, 0, Qt::AlignTop);
  column()->addLayout(fieldRow);
  column()->addSpacing(20);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel =
      promptTextButton(QStringLiteral("paste-code-cancel"), QStringLiteral("Cancel"), this);
  continue_ =
      promptFilledButton(QStringLiteral("paste-code-continue"), QStringLiteral("Continue"), this);
  continue_->setEnabled(false);
  setThemedStyleSheet(continue_, [=](const TlColors& tl) {
    return QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
        .arg(hexColor(tl.surfaceSunken), hexColor(tl.textFaint));
  });
  row->addWidget(cancel);
  row->addWidget(continue_);
  column()->addLayout(row);
  connect(field_, &QPlainTextEdit::textChanged, this,
          [this] { continue_->setEnabled(!answer().isEmpty()); });
  connect(paste, &QToolButton::clicked, this, &PasteCodeDialog::pasteFromClipboard);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(continue_, &QPushButton::clicked, this, [this] {
    if (!answer().isEmpty()) accept();
  });
}

QString PasteCodeDialog::answer() const {
  return field_->toPlainText().trimmed();
}

void PasteCodeDialog::pasteFromClipboard() {
  const QString text = QGuiApplication::clipboard()->text().trimmed();
  if (!text.isEmpty()) field_->setPlainText(text);
}

std::optional<QString> showPasteCodeDialog(QWidget* context, const QString& redirectPrefix,
                                           const std::optional<QString>& unopenedAddress) {
  PasteCodeDialog dialog(context, redirectPrefix, unopenedAddress);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QString answer = dialog.answer();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

}  // namespace tolvara
