#include "ui/accounts/accounts_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "adapters/adapter_registry.h"
#include "brand/tolvara_mark.h"
#include "quota/quota_tracker.h"
#include "state/account_connection.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "state/sign_in_view.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/when_shown.h"
#include "ui/accounts/account_card.h"
#include "ui/accounts/accounts_rules.h"
#include "ui/accounts/add_account_steps.h"
#include "util/enum_names.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/focus_chain.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

AccountsScreen::AccountsScreen(AppServices& services, AccountScreensHooks hooks, QWidget* parent)
    : QWidget(parent), services_(services), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("accounts-screen"));
  statuses_ = new SignInStatusesNotifier(services_.signInStatus(), this);
  minute_ = new SignInMinuteTicker(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new PageBody(1240, this);
  layout->addWidget(body_);
  auto* column = body_->column();
  header_ = new PageHeader(QStringLiteral("Your networks"), {}, QStringLiteral("Accounts"));
  column->addWidget(header_);

  signIns_ = makeOutlinedButton(QStringLiteral("Sign-ins"), TlIcon::key, header_);
  signIns_->setObjectName(QStringLiteral("accounts-sign-ins"));
  connect(signIns_, &QPushButton::clicked, this,
          [this] { hooks_.navigate(QStringLiteral("/accounts/sign-ins")); });
  header_->addAction(signIns_);
  copySetups_ = makeOutlinedButton(QStringLiteral("Copy all setups"), TlIcon::document, header_);
  copySetups_->setObjectName(QStringLiteral("accounts-copy-setups"));
  connect(copySetups_, &QPushButton::clicked, this, [this] { copyAllSetups(); });
  // While copying, a small spinner turns over the button's icon.
  copySpinner_ = new BusySpinner(18, copySetups_);
  copySpinner_->setObjectName(QStringLiteral("accounts-copy-setups-busy"));
  copySpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  copySpinner_->hide();
  header_->addAction(copySetups_);
  add_ = new PrimaryAction(QStringLiteral("Add account"), TlIcon::add, false, header_);
  add_->setObjectName(QStringLiteral("accounts-add"));
  connect(add_, &QAbstractButton::clicked, this,
          [this] { hooks_.navigate(QStringLiteral("/accounts/add")); });
  header_->addAction(add_);

  column->addSpacing(32);
  auto* holder = new QWidget;
  content_ = new QVBoxLayout(holder);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  column->addWidget(holder);
  column->addStretch(1);

  const auto queue = [this] { queueRebuild(); };
  connect(services_.accounts(), &AccountsNotifier::changed, this, [this] {
    queueRebuild();
    loadQuotas();
  });
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this, queue);
  connect(statuses_, &SignInStatusesNotifier::changed, this, queue);
  // The minute moves the quota windows on; posts going out record new quota events.
  connect(minute_, &SignInMinuteTicker::changed, this, [this] {
    queueRebuild();
    loadQuotas();
  });
  connect(services_.posts(), &PostsNotifier::changed, this, &AccountsScreen::loadQuotas);
  // The cards' "Reconnect" reads whether its account is being reconnected.
  ReconnectingNotifier* reconnecting = SignInProviders::of(services_).reconnecting();
  connect(reconnecting, &ReconnectingNotifier::changed, this, queue);
  if (!hooks_.reconnecting)
    hooks_.reconnecting = [reconnecting](const std::string& id) {
      return reconnecting->contains(id);
    };
  rebuildWhenShown_ = new WhenShown(this, [this] { rebuild(); });
  rebuild();
  loadQuotas();
}

// Changes arrive in bursts (an upsert reloads accounts and statuses); one rebuild serves all, and
// a page hidden behind another rebuilds as it is shown again.
void AccountsScreen::queueRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    rebuildWhenShown_->request();
  });
}

// The quota events live in a file: read on a worker, shown when they arrive.
void AccountsScreen::loadQuotas() {
  auto core = services_.core();
  const auto accounts = services_.accounts()->items();
  runInBackground(
      this,
      [core, accounts] {
        std::map<std::string, std::vector<QuotaStatus>> out;
        for (const auto& account : accounts) {
          if (account.tier == PlatformTier::handoff) continue;
          const auto adapter = core->registry->lookup(account.platformId);
          if (!adapter) continue;
          out[account.id] = core->quota->status(account, adapter->descriptorForAccount(account));
        }
        return out;
      },
      [this](std::map<std::string, std::vector<QuotaStatus>> quotas) {
        if (quotas == quotas_) return;
        quotas_ = std::move(quotas);
        queueRebuild();
      },
      [](std::exception_ptr) {
        // Without quota figures the cards simply show none.
      });
}

void AccountsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = isCompactWidth(width());
  if (compact == compact_) return;
  compact_ = compact;
  add_->setText(compact ? QStringLiteral("Add") : QStringLiteral("Add account"));
  add_->updateGeometry();
}

void AccountsScreen::rebuild() {
  const FocusAcrossRebuild keepPlace(this, content_->parentWidget());
  build();
}

void AccountsScreen::build() {
  const auto& state = services_.accounts()->state();
  const auto& accounts = state.items;
  header_->setSubtitle(accountsSubtitle(accounts));
  signIns_->setVisible(!accounts.empty());
  copySetups_->setVisible(!accounts.empty());
  clearLayout(content_);
  if (!state.loaded && accounts.empty()) {
    auto* loading = new QProgressBar;
    loading->setObjectName(QStringLiteral("accounts-loading"));
    loading->setRange(0, 0);
    loading->setMaximumWidth(160);
    loading->setTextVisible(false);
    content_->addWidget(loading, 0, Qt::AlignHCenter);
    return;
  }
  const auto& registry = *services_.registry();
  if (accounts.empty()) {
    content_->addWidget(buildWelcome());
    content_->addSpacing(20);
    content_->addWidget(makeTierExplainer(registry));
    return;
  }
  AccountCardInputs inputs;
  inputs.accounts = accounts;
  inputs.statuses = statuses_->byAccount();
  inputs.quotas = quotas_;
  inputs.now = services_.clock()();
  inputs.askingPlans = askingPlans_;
  inputs.page = this;
  for (const auto& group : accountTierGroups()) {
    std::vector<const ConnectedAccount*> members;
    for (const auto& a : accounts)
      if (a.tier == group.tier) members.push_back(&a);
    if (members.empty()) continue;
    auto* header = new SectionHeader(group.title, group.subtitle);
    header->setObjectName(QStringLiteral("tier-group-") +
                          QString::fromStdString(std::string(enumName(group.tier))));
    content_->addWidget(header);
    content_->addSpacing(12);
    std::vector<QWidget*> cards;
    for (const auto* account : members)
      cards.push_back(new AccountCard(services_, *account, inputs, hooks_));
    content_->addWidget(accountsTileGrid(cards, 320, 16, 3));
    content_->addSpacing(12);
    content_->addSpacing(32);
  }
  auto* how = new SectionHeader(
      QStringLiteral("How TOLVARA reaches each network"),
      QStringLiteral("Every account uses one of these. You can connect the same platform more "
                     "than one way."));
  how->setObjectName(QStringLiteral("accounts-how-it-works"));
  content_->addWidget(how);
  content_->addSpacing(12);
  content_->addWidget(makeTierExplainer(registry));
}

QWidget* AccountsScreen::buildWelcome() {
  auto* card = new TlCard;
  card->setObjectName(QStringLiteral("accounts-welcome"));
  auto* column = new QVBoxLayout(card);
  const int pad = isCompactWidth(width()) ? 20 : 40;
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(new TolvaraMark(64, false, card), 0, Qt::AlignHCenter);
  auto* title = accountsLabel(QStringLiteral("Connect your first network"), false, 22, 700, card);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* text = accountsLabel(
      QStringLiteral("TOLVARA posts three ways, so every platform works, even the ones that only "
                     "allow business accounts or charge for their API. No TOLVARA account, no "
                     "server, nothing leaves your device except your posts."),
      true, 14, 400, card);
  column->addLayout(accountsCentred(text, 560));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  auto* add = new PrimaryAction(QStringLiteral("Add an account"), TlIcon::add, false, card);
  add->setObjectName(QStringLiteral("welcome-add"));
  connect(add, &QAbstractButton::clicked, this,
          [this] { hooks_.navigate(QStringLiteral("/accounts/add")); });
  buttons->addWidget(add);
  if (!services_.isDemo() && hooks_.exploreDemo) {
    auto* demo =
        makeOutlinedButton(QStringLiteral("Explore the demo workspace"), std::nullopt, card);
    demo->setObjectName(QStringLiteral("welcome-demo"));
    connect(demo, &QPushButton::clicked, this, [this] { hooks_.exploreDemo(); });
    buttons->addWidget(demo);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  return card;
}

void AccountsScreen::copyAllSetups() {
  if (copying_) return;
  copying_ = true;
  copySetups_->setEnabled(false);
  // The spinner takes the icon's place: the button's left padding, centred in its height.
  QPixmap blank(18, 18);
  blank.fill(Qt::transparent);
  copySetups_->setIcon(QIcon(blank));
  copySpinner_->setGeometry(18, (copySetups_->height() - 18) / 2, 18, 18);
  copySpinner_->show();
  const auto accounts = accountsInGroupOrder(services_.accounts()->items());
  const auto statuses = statuses_->byAccount();
  const KeysTravel travel = hooks_.keysTravel ? hooks_.keysTravel() : KeysTravel::thisDeviceOnly;
  const Timestamp now = services_.clock()();
  auto core = services_.core();
  const auto finish = [this] {
    copying_ = false;
    copySetups_->setEnabled(true);
    copySetups_->setIcon(iconOf(TlIcon::document, 18, currentTheme().tl.accent));
    copySpinner_->hide();
  };
  runInBackground(
      this,
      [core, accounts, statuses, travel, now] {
        return allConnectionSetupsText(accounts, connectionDeviceLabel(), *core->registry,
                                       core->accountSecretStore, statuses, travel, now);
      },
      [this, finish, count = static_cast<int>(accounts.size())](ConnectionSetups setups) {
        finish();
        hooks_.copy(QString::fromStdString(setups.text));
        if (!isVisible()) return;
        const ToastWords words = setupsCopiedWords(count, setups.timedOut, setups.unreadable);
        showToast(this, words.text, words.warning ? TlIcon::warning : TlIcon::check);
      },
      [this, finish](std::exception_ptr) {
        finish();
        showToast(this, QStringLiteral("Could not copy the setups. Nothing was copied."),
                  TlIcon::error);
      });
}

}  // namespace tolvara
