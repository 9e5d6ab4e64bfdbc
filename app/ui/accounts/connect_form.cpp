#include "ui/accounts/connect_form.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "model/sign_in_lifetime.h"
#include "platform/app_auth_broker.h"
#include "publish/sign_in_status_tracker.h"
#include "state/account_connection.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/accounts/accounts_rules.h"
#include "ui/sheets/tl_markdown.h"
#include "util/cancellation_signal.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/platform_site_link.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString connectQ(const std::string& s) {
  return QString::fromStdString(s);
}

// A text with links: Tab into it lands on its first link (Shift+Tab on its last), which then
// shows, rather than on the text as a whole, which shows nothing.
class LinkText : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLabel::focusInEvent(event);
    if ((textInteractionFlags() & Qt::LinksAccessibleByKeyboard) &&
        (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
      QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
  }
};

bool holdsLink(const QString& markdown) {
  QTextDocument document;
  document.setMarkdown(markdown);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) return true;
  return false;
}

// Markdown the networks describe their forms with; links open in the browser when they are
// web addresses.
QLabel* connectMarkdown(const std::string& markdown, bool muted, QWidget* parent) {
  auto* label = new LinkText(parent);
  label->setTextFormat(Qt::MarkdownText);
  label->setText(withoutBareSchemes(connectQ(markdown)));
  label->setWordWrap(true);
  label->setOpenExternalLinks(false);
  // Tab stops only where there is a link to follow: a stop on plain words shows nothing.
  label->setTextInteractionFlags(holdsLink(label->text()) ? Qt::TextBrowserInteraction
                                                          : Qt::TextSelectableByMouse);
  setThemedStyleSheet(label, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(hexColor(muted ? tl.textMuted : tl.text))
        .arg(muted ? 12.5 : 14);
  });
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString& link) { openWebAddress(link); });
  return label;
}

// The ink comes from the palette: a colour given here would also draw the example in the field
// in that colour at half strength, which does not read.
QString connectInputStyle(bool mono) {
  const TlColors& tl = currentTheme().tl;
  return QStringLiteral(
             "background: %1; border: 1px solid %2; border-radius: %3px;"
             " padding: 8px 10px; font-size: 14px;%4")
      .arg(hexColor(tl.surfaceSunken), hexColor(tl.border))
      .arg(Radii::circular(10))
      .arg(mono ? QStringLiteral(" font-family: 'JetBrains Mono', monospace;") : QString());
}

}  // namespace

ConnectForm::ConnectForm(AppServices& services, PlatformDescriptor descriptor, PlatformTier tier,
                         Connected onConnected, AccountScreensHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      descriptor_(std::move(descriptor)),
      tier_(tier),
      onConnected_(std::move(onConnected)),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("connect-form"));
  spec_ = services_.registry()->require(descriptor_.id)->specFor(tier_);
  const TlColors& tl = currentTheme().tl;
  const QString name = connectQ(descriptor_.displayName);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: icon, title, tier and site link, guide.
  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  head->addWidget(new PlatformTile(connectQ(descriptor_.id), 52, this), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* title = accountsLabel(QStringLiteral("Connect ") + name, false, 22, 700, this);
  title->setObjectName(QStringLiteral("connect-title"));
  titles->addWidget(title);
  auto* badgeRow = new QHBoxLayout;
  badgeRow->setSpacing(8);
  badgeRow->addWidget(new TierBadge(tier_, true, this));
  if (!descriptor_.homepage.empty())
    badgeRow->addWidget(new PlatformSiteLink(
        descriptor_, QStringLiteral("No ") + name + QStringLiteral(" account yet?"), this));
  badgeRow->addStretch(1);
  titles->addLayout(badgeRow);
  head->addLayout(titles, 1);
  if (hooks_.showGuide && (!hooks_.hasGuide || hooks_.hasGuide(connectQ(descriptor_.id)))) {
    auto* guide = makeOutlinedButton(QStringLiteral("Setup guide"), TlIcon::document, this);
    guide_ = guide;
    guide->setObjectName(QStringLiteral("connect-guide"));
    connect(guide, &QPushButton::clicked, this,
            [this] { hooks_.showGuide(this, connectQ(descriptor_.id)); });
    head->addWidget(guide, 0, Qt::AlignTop);
  }
  column->addLayout(head);
  column->addSpacing(20);

  if (!QString::fromStdString(spec_.intro).trimmed().isEmpty()) {
    auto* intro = new TlCard(this);
    intro->setObjectName(QStringLiteral("connect-intro"));
    auto* introColumn = new QVBoxLayout(intro);
    introColumn->setContentsMargins(20, 20, 20, 20);
    introColumn->addWidget(connectMarkdown(spec_.intro, false, intro));
    column->addWidget(intro);
    column->addSpacing(20);
  }

  // The redirect address, for people who register their own app.
  redirectReveal_ = makeTextButton(QStringLiteral("Browser sign-in instead? Show the redirect URI"),
                                   std::nullopt, this);
  redirectReveal_->setObjectName(QStringLiteral("connect-show-redirect"));
  connect(static_cast<QPushButton*>(redirectReveal_), &QPushButton::clicked, this, [this] {
    showRedirect_ = true;
    refreshRoute();
  });
  column->addWidget(redirectReveal_, 0, Qt::AlignLeft);
  redirectPanel_ = new QWidget(this);
  redirectPanel_->setObjectName(QStringLiteral("connect-redirect"));
  {
    auto* panel = new QVBoxLayout(redirectPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(6);
    panel->addWidget(accountsLabel(QStringLiteral("Redirect URI"), false, 13, 700, redirectPanel_));
    auto* note = accountsLabel(
        spec_.redirectNote ? connectQ(*spec_.redirectNote)
                           : QStringLiteral("If you create your own developer app, register "
                                            "exactly this address as its redirect (callback) URL."),
        true, 12.5, 400, redirectPanel_);
    note->setWordWrap(true);
    panel->addWidget(note);
    auto* well = new TlWell(false, redirectPanel_);
    auto* wellRow = new QHBoxLayout(well);
    wellRow->setContentsMargins(12, 8, 8, 8);
    const std::string chosen = AppAuthBroker::chooseRedirectUri(
        spec_.customSchemeRedirect, spec_.loopbackRedirect, spec_.fixedRedirectUri);
    // The out-of-band address is no place anybody registers or the browser returns to (the
    // user copies the answer by hand): only the note stands.
    well->setVisible(chosen != AppAuthBroker::kOutOfBandRedirect);
    const QString uri = connectQ(chosen);
    auto* address = new QLabel(uri, well);
    address->setObjectName(QStringLiteral("connect-redirect-uri"));
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setFont(monoFont(13));
    setTextTone(address, TextTone::text);
    wellRow->addWidget(address, 1);
    auto* copy = new ToolButton(TlIcon::document, QStringLiteral("Copy"), 30, well);
    copy->setObjectName(QStringLiteral("connect-redirect-copy"));
    connect(copy, &QAbstractButton::clicked, this, [this, uri] {
      hooks_.copy(uri);
      showToast(this, QStringLiteral("Redirect URI copied"), TlIcon::check);
    });
    wellRow->addWidget(copy);
    panel->addWidget(well);
  }
  column->addWidget(redirectPanel_);
  column->addSpacing(20);

  fields_.reserve(spec_.fields.size());
  for (const auto& f : spec_.fields) fields_.push_back(Field{.spec = f});
  for (auto& field : fields_) {
    column->addWidget(buildField(field));
    column->addSpacing(16);
  }

  errorBox_ = new QFrame(this);
  errorBox_->setObjectName(QStringLiteral("connect-form-error"));
  {
    QColor edge = tl.danger;
    edge.setAlphaF(0.35);
    errorBox_->setStyleSheet(
        QStringLiteral("QFrame#connect-form-error { border: 1px solid %1; border-radius: %2px; }")
            .arg(QStringLiteral("rgba(%1,%2,%3,%4)")
                     .arg(edge.red())
                     .arg(edge.green())
                     .arg(edge.blue())
                     .arg(edge.alphaF()))
            .arg(Radii::circular(14)));
    auto* row = new QHBoxLayout(errorBox_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(errorBox_);
    icon->setPixmap(iconPixmap(TlIcon::error, 18, tl.danger));
    row->addWidget(icon, 0, Qt::AlignTop);
    // Plain text only: what a server answered is never read as markup.
    errorText_ = new QLabel(errorBox_);
    errorText_->setObjectName(QStringLiteral("connect-error-text"));
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setThemedStyleSheet(errorText_, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; background: transparent; border: none;")
          .arg(hexColor(tl.danger));
    });
    row->addWidget(errorText_, 1);
    auto* copyDetails = makeTextButton(QStringLiteral("Copy details"), std::nullopt, errorBox_);
    copyDetails->setObjectName(QStringLiteral("connect-copy-details"));
    connect(copyDetails, &QPushButton::clicked, this, [this] {
      hooks_.copy(formDetails_.isEmpty() ? formError_ : formDetails_);
      showToast(this, QStringLiteral("Details copied"), TlIcon::check);
    });
    row->addWidget(copyDetails, 0, Qt::AlignTop);
  }
  errorBox_->hide();
  column->addWidget(errorBox_);
  column->addSpacing(16);

  auto* bottom = new QHBoxLayout;
  progressSpinner_ = new BusySpinner(16, this);
  progressSpinner_->setObjectName(QStringLiteral("connect-progress-spinner"));
  progressSpinner_->setFixedSize(20, 20);
  progressSpinner_->hide();
  bottom->addWidget(progressSpinner_);
  progress_ = accountsLabel({}, true, 13, 400, this);
  progress_->setObjectName(QStringLiteral("connect-progress"));
  progress_->setWordWrap(true);
  bottom->addWidget(progress_, 1);
  bottom->addSpacing(12);
  // Only while a sign-in waits for the browser: the user may have closed the tab or changed
  // their mind, and should not have to wait for the time limit.
  cancel_ = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("connect-cancel"));
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  bottom->addWidget(cancel_);
  submit_ = new PrimaryAction(QString(), TlIcon::check, false, this);
  submit_->setObjectName(QStringLiteral("connect-submit"));
  connect(submit_, &QAbstractButton::clicked, this, [this] { submit(); });
  bottom->addWidget(submit_);
  column->addLayout(bottom);

  refreshRoute();
}

void ConnectForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (guide_)
    guide_->setText(isCompactWidth(window()->width()) ? QStringLiteral("Guide")
                                                      : QStringLiteral("Setup guide"));
}

QWidget* ConnectForm::buildField(Field& field) {
  const TlColors& tl = currentTheme().tl;
  const ConnectField& spec = field.spec;
  const QString key = connectQ(spec.key);
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("connect-row-") + key);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const QString label = connectFieldLabel(spec);
  field.error = accountsLabel({}, false, 12.5, 500, box);
  field.error->setObjectName(QStringLiteral("connect-error-") + key);
  setThemedStyleSheet(field.error, [](const TlColors& tl) {
    return QStringLiteral(
               ".QLabel { color: %1; font-size: 12.5px; font-weight: 500; background: transparent;"
               " border: none; }")
        .arg(hexColor(tl.danger));
  });
  field.error->setWordWrap(true);
  field.error->hide();
  const auto clearThis = [this, key] {
    if (fieldErrors_.remove(key) > 0) {
      for (auto& f : fields_)
        if (connectQ(f.spec.key) == key) f.error->hide();
    }
  };

  if (spec.kind == FieldKind::boolean) {
    auto* row =
        new TlSwitchField(label, {}, spec.defaultValue == std::optional<std::string>("true"), box);
    field.flag = row;
    field.flag->setObjectName(QStringLiteral("connect-switch-") + key);
    connect(row, &TlSwitchField::changed, this, clearThis);
    column->addWidget(row);
  } else {
    // The label names the field for a screen reader; the example in the field is only a hint.
    auto* title = accountsLabel(label, false, 13, 600, box);
    column->addWidget(title);
    if (spec.kind == FieldKind::select) {
      field.choice = new QComboBox(box);
      field.choice->setObjectName(QStringLiteral("connect-field-") + key);
      // Its own sheet hides the style's ring: the border shows the focus instead.
      field.choice->setStyleSheet(
          QStringLiteral("QComboBox { %1 } QComboBox:focus { border: 1px solid %2; }")
              .arg(connectInputStyle(false), hexColor(tl.accent)));
      const auto& options = spec.options.value_or(std::vector<std::string>{});
      for (const auto& option : options)
        field.choice->addItem(connectQ(connectionChoiceLabel(option)), connectQ(option));
      int start = options.empty() ? -1 : 0;
      if (spec.defaultValue)
        if (int at = field.choice->findData(connectQ(*spec.defaultValue)); at >= 0) start = at;
      field.choice->setCurrentIndex(start);
      connect(field.choice, &QComboBox::currentIndexChanged, this, clearThis);
      title->setBuddy(field.choice);
      column->addWidget(field.choice);
    } else {
      const bool obscured = spec.secret || spec.kind == FieldKind::password;
      auto* row = new QHBoxLayout;
      row->setSpacing(6);
      if (spec.secret) {
        auto* keyIcon = new QLabel(box);
        keyIcon->setPixmap(iconPixmap(TlIcon::key, 16, tl.textMuted));
        row->addWidget(keyIcon);
      }
      const QString initial = connectQ(spec.defaultValue.value_or(""));
      if (spec.kind == FieldKind::multiline) {
        field.multi = new QPlainTextEdit(initial, box);
        field.multi->setObjectName(QStringLiteral("connect-field-") + key);
        field.multi->setPlaceholderText(connectQ(spec.placeholder.value_or("")));
        field.multi->setStyleSheet(
            QStringLiteral("QPlainTextEdit { %1 }").arg(connectInputStyle(obscured)));
        const int line = field.multi->fontMetrics().lineSpacing();
        field.multi->setMinimumHeight(line * 3 + 20);
        // One entry a line: Tab goes on to the next field instead of being typed.
        field.multi->setTabChangesFocus(true);
        field.multi->setMaximumHeight(line * 6 + 20);
        connect(field.multi, &QPlainTextEdit::textChanged, this, [this, clearThis] {
          clearThis();
          if (!formError_.isEmpty()) showFormError({}, {});
          refreshRoute();
        });
        title->setBuddy(field.multi);
        row->addWidget(field.multi, 1);
      } else {
        field.line = new QLineEdit(initial, box);
        field.line->setObjectName(QStringLiteral("connect-field-") + key);
        field.line->setPlaceholderText(connectQ(spec.placeholder.value_or("")));
        field.line->setStyleSheet(
            QStringLiteral("QLineEdit { %1 }").arg(connectInputStyle(obscured)));
        if (obscured) field.line->setEchoMode(QLineEdit::Password);
        if (spec.kind == FieldKind::number)
          field.line->setInputMethodHints(Qt::ImhDigitsOnly);
        else if (spec.kind == FieldKind::url)
          field.line->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        connect(field.line, &QLineEdit::textChanged, this, [this, clearThis] {
          clearThis();
          if (!formError_.isEmpty()) showFormError({}, {});
          refreshRoute();
        });
        // Return in a one-line field submits, as the button would.
        connect(field.line, &QLineEdit::returnPressed, this, [this] { submit(); });
        title->setBuddy(field.line);
        row->addWidget(field.line, 1);
        if (obscured) {
          auto* show = new ToolButton(TlIcon::lock, QStringLiteral("Show"), 34, box);
          show->setObjectName(QStringLiteral("connect-show-") + key);
          QLineEdit* edit = field.line;
          connect(show, &QAbstractButton::clicked, this, [edit, show] {
            const bool hidden = edit->echoMode() == QLineEdit::Password;
            edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            show->setToolTip(hidden ? QStringLiteral("Hide") : QStringLiteral("Show"));
          });
          row->addWidget(show);
        }
      }
      column->addLayout(row);
    }
  }
  column->addWidget(field.error);
  if (spec.help && !QString::fromStdString(*spec.help).trimmed().isEmpty()) {
    auto* help = connectMarkdown(*spec.help, true, box);
    help->setObjectName(QStringLiteral("connect-help-") + key);
    help->setContentsMargins(4, 0, 0, 0);
    column->addWidget(help);
  }
  return box;
}

QString ConnectForm::textOf(const Field& field) const {
  if (field.line) return field.line->text();
  if (field.multi) return field.multi->toPlainText();
  return {};
}

bool ConnectForm::tokenPasted() const {
  return std::any_of(fields_.begin(), fields_.end(), [this](const Field& f) {
    return isTokenField(f.spec) && !textOf(f).trimmed().isEmpty();
  });
}

bool ConnectForm::usesBrowser() const {
  return spec_.usesBrowser && !tokenPasted();
}

void ConnectForm::refreshRoute() {
  lastTokenPasted_ = tokenPasted();
  const bool browser = usesBrowser();
  const bool hasToken = std::any_of(fields_.begin(), fields_.end(),
                                    [](const Field& f) { return isTokenField(f.spec); });
  redirectReveal_->setVisible(browser && hasToken && !showRedirect_);
  redirectPanel_->setVisible(browser && (!hasToken || showRedirect_));
  const QString name = connectQ(descriptor_.displayName);
  submit_->setText(connectButtonLabel(browser, tier_, name));
  submit_->setIconKind(browser ? std::optional(TlIcon::globe) : std::optional(TlIcon::check));
  submit_->updateGeometry();
}

std::map<std::string, std::string> ConnectForm::values() const {
  std::map<std::string, std::string> out;
  for (const auto& f : fields_) {
    if (f.flag) {
      out[f.spec.key] = f.flag->isChecked() ? "true" : "false";
    } else if (f.choice) {
      if (f.choice->currentIndex() >= 0)
        out[f.spec.key] = f.choice->currentData().toString().toStdString();
    } else {
      out[f.spec.key] = textOf(f).trimmed().toStdString();
    }
  }
  return out;
}

void ConnectForm::showFieldError(const QString& key, const QString& message) {
  fieldErrors_.insert(key, message);
  for (auto& f : fields_) {
    if (connectQ(f.spec.key) != key) continue;
    f.error->setText(message);
    f.error->show();
  }
}

void ConnectForm::showFormError(const QString& shown, const QString& details) {
  formError_ = shown;
  formDetails_ = details;
  errorText_->setText(shown);
  errorBox_->setVisible(!shown.isEmpty());
}

void ConnectForm::clearErrors() {
  fieldErrors_.clear();
  for (auto& f : fields_) f.error->hide();
  showFormError({}, {});
}

void ConnectForm::setProgress(const QString& progress) {
  progress_->setText(progress);
  progressSpinner_->setVisible(!progress.isEmpty());
}

void ConnectForm::setBusy(bool busy, const QString& progress) {
  busy_ = busy;
  if (!busy) cancellation_.reset();
  cancel_->setVisible(busy && cancellation_);
  cancel_->setEnabled(true);
  submit_->setBusy(busy);
  setProgress(progress);
  for (auto& f : fields_) {
    for (QWidget* w : {static_cast<QWidget*>(f.line), static_cast<QWidget*>(f.multi),
                       static_cast<QWidget*>(f.choice), static_cast<QWidget*>(f.flag)})
      if (w) w->setEnabled(!busy);
  }
}

void ConnectForm::submit() {
  if (busy_) return;
  clearErrors();
  bool valid = true;
  for (const auto& f : fields_) {
    std::optional<QString> error;
    if (f.choice) {
      if (f.spec.required && f.choice->currentIndex() < 0)
        error = connectQ(f.spec.label) + QStringLiteral(" is required");
    } else if (!f.flag) {
      error = connectFieldError(f.spec, textOf(f));
    }
    if (error) {
      showFieldError(connectQ(f.spec.key), *error);
      valid = false;
    }
  }
  if (!valid) return;
  const bool browser = usesBrowser();
  auto cancellation = std::make_shared<CancellationSignal>();
  cancellation_ = browser ? cancellation : nullptr;
  setBusy(true, browser ? QStringLiteral("Waiting for you to approve in the browser…")
                        : QStringLiteral("Checking…"));
  auto core = services_.core();
  auto adapter = services_.registry()->require(descriptor_.id);
  const auto values = this->values();
  const PlatformTier tier = tier_;
  const std::string network = descriptor_.displayName;
  QPointer<ConnectForm> self(this);
  auto onProgress = [self](const std::string& line) {
    onUiThread([self, line] {
      if (self && self->busy_) self->setProgress(connectQ(line));
    });
  };
  runInBackground(
      this,
      [core, adapter, values, tier, network, onProgress, cancellation] {
        auto context = connectContextOf(core, onProgress, network, cancellation);
        return adapter->connect(tier, values, *context);
      },
      [this, cancellation](ConnectResult result) {
        // Cancelled while the answer was already on its way: the user asked not to connect.
        if (cancellation->isCancelled()) {
          setBusy(false);
          showToast(this, QStringLiteral("Sign-in was cancelled"), TlIcon::info);
          return;
        }
        // The sign-in is done; saving it is no longer the browser's wait to give up.
        cancellation_.reset();
        cancel_->hide();
        store(std::move(result));
      },
      [this, cancellation](std::exception_ptr error) {
        if (cancellation->isCancelled()) {
          setBusy(false);
          showToast(this, QStringLiteral("Sign-in was cancelled"), TlIcon::info);
          return;
        }
        failed(error);
      });
}

void ConnectForm::cancel() {
  if (!busy_ || !cancellation_) return;
  cancellation_->cancel();
  cancel_->setEnabled(false);
  setProgress(QStringLiteral("Cancelling…"));
}

void ConnectForm::store(ConnectResult result) {
  // The same account connected before keeps its id, so posts and settings that name it work.
  const auto& accounts = services_.accounts()->items();
  for (const auto& existing : accounts) {
    if (existing.platformId != result.account.platformId || existing.tier != result.account.tier)
      continue;
    const bool sameId = existing.id == result.account.id;
    const bool sameHandle = result.account.handle && existing.handle == result.account.handle;
    if (!sameId && !sameHandle) continue;
    if (!sameId) {
      const QString who = connectQ(result.account.handle.value_or(result.account.displayName));
      if (!hooks_.ask(this, QStringLiteral("Replace the existing account?"),
                      who + QStringLiteral(" is already connected. Replace its sign-in with this "
                                           "one? Your posts keep pointing to it."),
                      QStringLiteral("Replace"))) {
        setBusy(false);
        return;
      }
      result.account.id = existing.id;
    }
    break;
  }
  ConnectedAccount account = result.account;
  account.lastError.reset();
  auto core = services_.core();
  const std::string network = descriptor_.displayName;
  runInBackground(
      this,
      [core, account, secrets = result.secrets, network] {
        const auto stamped = stampNewSignIn(secrets, core->clock());
        core->secrets->write(account.id, stamped);
        core->accounts->upsert(account);
        try {
          auto context = connectContextOf(core, {}, network);
          (void)core->signInTracker->accountConnected(account, stamped, context.get());
        } catch (...) {
          // The status is read again on the next publish or visit to the sign-ins page.
        }
        return account;
      },
      [this](ConnectedAccount stored) {
        setBusy(false);
        if (onConnected_) onConnected_(stored);
      },
      [this](std::exception_ptr error) { failed(error); });
}

void ConnectForm::failed(std::exception_ptr error) {
  setBusy(false);
  std::map<std::string, std::string> typed;
  for (const auto& f : fields_)
    if (f.spec.secret || f.spec.kind == FieldKind::password)
      if (const auto text = textOf(f).trimmed(); !text.isEmpty())
        typed[f.spec.key] = text.toStdString();
  const ConnectFailure failure = connectFailureOf(error, spec_, typed);
  if (failure.cancelled) {
    showToast(this, failure.shown, TlIcon::info);
    return;
  }
  if (!failure.field.isEmpty()) {
    showFieldError(failure.field, failure.shown);
    return;
  }
  showFormError(failure.shown, failure.details);
}

}  // namespace tolvara
