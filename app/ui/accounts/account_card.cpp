#include "ui/accounts/account_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "state/sign_in_view.h"
#include "state/subscription_view.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/accounts/account_disconnect.h"
#include "ui/accounts/accounts_rules.h"
#include "widgets/account_avatar.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/clamped_text.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/plain_text.h"
#include "widgets/post_card.h"
#include "widgets/quota_meter.h"
#include "widgets/status_pill.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString cardQ(const std::string& s) {
  return QString::fromStdString(s);
}

// The reserved choice of the plan menu that asks the network; no plan id can start with NUL.
const std::string& askPlanChoice() {
  static const std::string choice = std::string(1, '\0') + "ask";
  return choice;
}

}  // namespace

AccountCard::AccountCard(AppServices& services, const ConnectedAccount& account,
                         const AccountCardInputs& inputs, AccountScreensHooks hooks,
                         QWidget* parent)
    : QFrame(parent),
      services_(services),
      account_(account),
      hooks_(std::move(hooks)),
      page_(inputs.page),
      accounts_(inputs.accounts),
      askingPlans_(inputs.askingPlans) {
  const QString id = cardQ(account_.id);
  setObjectName(QStringLiteral("account-card-") + id);
  const QString cardSelector = ownStyleSelector(*this, "QFrame");
  const double cardRadius = Radii::circular(20);
  setThemedStyleSheet(this, [cardSelector, cardRadius](const TlColors& tl) {
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(cardSelector, hexColor(tl.surface), hexColor(tl.border))
        .arg(cardRadius);
  });
  const auto& registry = *services_.registry();
  const auto descriptor = registry.descriptor(account_.platformId);
  network_ = networkNameOf(registry, account_.platformId);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // 1. Head row.
  auto* head = new QHBoxLayout;
  head->setContentsMargins(16, 16, 8, 12);
  head->setSpacing(12);
  avatar_ = new AccountAvatar(account_, 46, true, this);
  avatar_->setObjectName(QStringLiteral("account-avatar"));
  avatar_->setDimmed(!account_.enabled);
  head->addWidget(avatar_, 0, Qt::AlignTop);
  auto* who = new QVBoxLayout;
  who->setSpacing(0);
  const auto oneLine = [](QLabel* label) { accountsElide(label); };
  auto* name = accountsLabel(cardQ(account_.displayName), false, 15, 700, this);
  name->setObjectName(QStringLiteral("account-name"));
  oneLine(name);
  who->addWidget(name);
  if (account_.handle && !account_.handle->empty()) {
    auto* handle = accountsLabel(cardQ(*account_.handle), true, 13, 400, this);
    handle->setObjectName(QStringLiteral("account-handle"));
    oneLine(handle);
    who->addWidget(handle);
  }
  who->addSpacing(6);
  auto* networkLabel = accountsLabel(network_, true, 12.5, 500, this);
  networkLabel->setObjectName(QStringLiteral("account-network"));
  oneLine(networkLabel);
  who->addWidget(networkLabel);
  who->addSpacing(6);
  auto* badges = new QWidget(this);
  auto* badgeFlow = new FlowLayout(badges, 8, 4);
  badgeFlow->setContentsMargins(0, 0, 0, 0);
  badgeFlow->addWidget(new TierBadge(account_.tier, true, badges));
  if (!account_.enabled) {
    auto* off = new StatusPill(QStringLiteral("Off"), Tone::neutral, std::nullopt, true, badges);
    off->setObjectName(QStringLiteral("account-off"));
    badgeFlow->addWidget(off);
  }
  who->addWidget(badges);
  head->addLayout(who, 1);
  auto* moreButton = new ToolButton(TlIcon::chevronDown, QStringLiteral("More"), 34, this);
  moreButton->setObjectName(QStringLiteral("account-menu-") + id);
  head->addWidget(moreButton, 0, Qt::AlignTop);
  column->addLayout(head);
  buildMoreMenu();
  connect(moreButton, &QAbstractButton::clicked, this, [this, moreButton] {
    more_->popup(moreButton->mapToGlobal(QPoint(0, moreButton->height())));
  });

  // 2. Sign-in line.
  if (QWidget* line = buildSignInLine(inputs)) column->addWidget(line);
  // 3. What needs fixing.
  if (account_.lastError) column->addWidget(buildErrorStrip());
  // 4. Quota meters of automatic accounts.
  if (const auto quota = inputs.quotas.find(account_.id); account_.tier != PlatformTier::handoff &&
                                                          quota != inputs.quotas.end() &&
                                                          !quota->second.empty()) {
    auto* meters = new QWidget(this);
    meters->setObjectName(QStringLiteral("quota-") + id);
    auto* wrap = new QVBoxLayout(meters);
    wrap->setContentsMargins(16, 0, 16, 0);
    wrap->setSpacing(0);
    for (std::size_t i = 0; i < quota->second.size() && i < 2; ++i) {
      wrap->addWidget(new QuotaMeter(quota->second[i], meters));
      wrap->addSpacing(8);
    }
    column->addWidget(meters);
  }
  // 5. Include in new posts.
  column->addSpacing(4);
  column->addWidget(accountsDivider(this));
  const AppSettings& settings = services_.settingsNotifier()->state();
  const bool art = descriptor && descriptor->isArtPlatform();
  const bool included =
      account_.enabled && includedInNewPosts(accounts_, registry, settings, account_);
  auto* include = new TlSwitchField(
      art ? QStringLiteral("Include in new artwork posts") : QStringLiteral("Include in new posts"),
      {}, included, this);
  include->setPlain(true);
  include->setEnabled(account_.enabled);
  include->setObjectName(QStringLiteral("include-") + id);
  connect(include, &TlSwitchField::changed, this, [this](bool on) { setIncluded(on); });
  column->addWidget(include);
  // 6. Enabled.
  auto* enabled = new TlSwitchField(QStringLiteral("Enabled"), {}, account_.enabled, this);
  enabled->setPlain(true);
  enabled->setObjectName(QStringLiteral("enabled-") + id);
  connect(enabled, &TlSwitchField::changed, this, [this](bool on) { setEnabledAccount(on); });
  column->addWidget(enabled);
  // 7. Plan.
  if (QWidget* plan = buildPlanRow(inputs)) column->addWidget(plan);
  // 8. Connection section.
  column->addSpacing(4);
  if (hooks_.connectionSection) {
    column->addWidget(accountsDivider(this));
    if (QWidget* section = hooks_.connectionSection(account_, network_, this)) {
      section->setObjectName(QStringLiteral("connection-") + id);
      column->addWidget(section);
    }
  } else {
    column->addSpacing(8);
  }
  // Cards in a row share its height; the spare room goes below the last part.
  column->addStretch(1);
}

QWidget* AccountCard::buildSignInLine(const AccountCardInputs& inputs) {
  const auto adapter = services_.registry()->lookup(account_.platformId);
  const auto status = inputs.statuses.find(account_.id);
  if (!adapter || status == inputs.statuses.end()) return nullptr;
  const SignInPolicy policy = adapter->signInPolicyFor(account_);
  const auto text = signInCardLine(status->second, policy, inputs.now);
  if (!text || text->empty()) return nullptr;
  const SignInUrgency urgency = signInUrgencyOf(status->second, inputs.now);
  auto* line = new QPushButton(cardQ(*text), this);
  line->setObjectName(QStringLiteral("sign-in-line-") + cardQ(account_.id));
  onThemeChange(line, [line, urgency] {
    const TlColors& tl = currentTheme().tl;
    const QColor iconColor = urgency == SignInUrgency::calm   ? tl.textMuted
                             : urgency == SignInUrgency::soon ? tl.warning
                                                              : tl.danger;
    line->setIcon(
        iconOf(urgency == SignInUrgency::ended ? TlIcon::error : TlIcon::schedule, 15, iconColor));
  });
  line->setCursor(Qt::PointingHandCursor);
  setThemedStyleSheet(line, [urgency](const TlColors& tl) {
    return QStringLiteral(
               "QPushButton { text-align: left; border: none;"
               " background: transparent; color: %1; font-size: 12.5px;"
               " padding: 4px 16px 8px 16px; }"
               " QPushButton:hover { text-decoration: underline; }")
        .arg(hexColor(urgency == SignInUrgency::calm ? tl.textMuted : tl.text));
  });
  connect(line, &QPushButton::clicked, this,
          [this] { hooks_.navigate(QStringLiteral("/accounts/sign-ins")); });
  return line;
}

QWidget* AccountCard::buildErrorStrip() {
  auto* outer = new QWidget(this);
  auto* outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(12, 0, 12, 10);
  auto* strip = new QFrame(outer);
  strip->setObjectName(QStringLiteral("account-error-") + cardQ(account_.id));
  const QString stripSelector = ownStyleSelector(*strip, "QFrame");
  const double stripRadius = Radii::circular(10);
  setThemedStyleSheet(strip, [stripSelector, stripRadius](const TlColors& tl) {
    return QStringLiteral("%1 { background: %2; border-radius: %3px; }")
        .arg(stripSelector, hexColor(tl.dangerSoft))
        .arg(stripRadius);
  });
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(12, 10, 10, 10);
  row->setSpacing(10);
  auto* icon = new QLabel(strip);
  onThemeChange(
      icon, [icon] { icon->setPixmap(iconPixmap(TlIcon::error, 18, currentTheme().tl.danger)); });
  row->addWidget(icon, 0, Qt::AlignTop);
  // The reason wraps to three lines at most; the whole of it is in the tooltip.
  QFont errorFont = currentTheme().text.bodySmall.font();
  errorFont.setWeight(QFont::Medium);
  auto* text = new ClampedText(QStringLiteral("Needs reconnecting: ") + cardQ(*account_.lastError),
                               errorFont, 3, QFontMetricsF(errorFont).lineSpacing(), strip);
  setPlainToolTip(text, text->text());
  text->setObjectName(QStringLiteral("account-error-text"));
  row->addWidget(text, 1);
  if (hooks_.reconnect) {
    const bool busy = hooks_.reconnecting && hooks_.reconnecting(account_.id);
    auto* reconnect = new QPushButton(
        busy ? QStringLiteral("Reconnecting…") : QStringLiteral("Reconnect"), strip);
    reconnect->setObjectName(QStringLiteral("reconnect-") + cardQ(account_.id));
    reconnect->setEnabled(!busy);
    reconnect->setCursor(Qt::PointingHandCursor);
    const double buttonRadius = Radii::circular(8);
    setThemedStyleSheet(reconnect, [buttonRadius](const TlColors& tl) {
      return QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: none;"
                 " border-radius: %3px; padding: 6px 12px; font-weight: 600; }"
                 " QPushButton:disabled { background: %4; }")
          .arg(hexColor(tl.danger), hexColor(tl.onAccent))
          .arg(buttonRadius)
          .arg(hexColor(tl.textFaint));
    });
    connect(reconnect, &QPushButton::clicked, this,
            [this] { hooks_.reconnect(page_ ? page_ : this, account_); });
    row->addWidget(reconnect, 0, Qt::AlignVCenter);
  }
  outerLayout->addWidget(strip);
  return outer;
}

QWidget* AccountCard::buildPlanRow(const AccountCardInputs& inputs) {
  const auto adapter = services_.registry()->lookup(account_.platformId);
  if (!adapter) return nullptr;
  const auto plans = adapter->subscriptionPlansFor(account_.tier);
  const auto current = adapter->subscriptionTierOf(account_);
  if (!plans || !current) return nullptr;
  const QString id = cardQ(account_.id);
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("plan-") + id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 6, 12, 6);
  layout->setSpacing(10);
  auto* icon = new QLabel(row);
  const TlIcon planIcon = current->id == "free" ? TlIcon::circle : TlIcon::check;
  onThemeChange(icon, [icon, planIcon] {
    icon->setPixmap(iconPixmap(planIcon, 16, currentTheme().tl.textMuted));
  });
  layout->addWidget(icon);
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  auto* planName = accountsLabel(cardQ(current->label), false, 13.5, 600, row);
  planName->setObjectName(QStringLiteral("plan-name"));
  text->addWidget(planName);
  const std::string second = subscriptionCardLine(adapter.get(), account_);
  if (!second.empty()) {
    auto* line = accountsLabel(cardQ(second), true, 12, 400, row);
    line->setObjectName(QStringLiteral("plan-line"));
    line->setWordWrap(true);
    text->addWidget(line);
  }
  layout->addLayout(text, 1);
  if (inputs.askingPlans && inputs.askingPlans->contains(account_.id)) {
    auto* asking = new BusySpinner(16, row);
    asking->setObjectName(QStringLiteral("plan-asking"));
    asking->setFixedSize(30, 30);
    layout->addWidget(asking);
    return row;
  }
  auto* button = new ToolButton(TlIcon::chevronDown, QStringLiteral("Change plan"), 30, row);
  button->setObjectName(QStringLiteral("plan-menu-") + id);
  planMenu_ = new QMenu(this);
  planMenu_->setObjectName(QStringLiteral("plan-menu"));
  for (const auto& tier : plans->tiers) {
    QAction* action = planMenu_->addAction(cardQ(tier.label));
    action->setObjectName(QStringLiteral("plan-choice-") + cardQ(tier.id));
    action->setCheckable(true);
    action->setChecked(tier.id == current->id);
    connect(action, &QAction::triggered, this, [this, planId = tier.id] { choosePlan(planId); });
  }
  if (plans->readFrom && !services_.isDemo()) {
    planMenu_->addSeparator();
    QAction* ask = planMenu_->addAction(QStringLiteral("Ask ") + network_ +
                                        QStringLiteral(" again (one profile read)"));
    ask->setObjectName(QStringLiteral("plan-ask"));
    connect(ask, &QAction::triggered, this, [this] { choosePlan(askPlanChoice()); });
  }
  connect(button, &QAbstractButton::clicked, this,
          [this, button] { planMenu_->popup(button->mapToGlobal(QPoint(0, button->height()))); });
  layout->addWidget(button);
  return row;
}

void AccountCard::buildMoreMenu() {
  more_ = new QMenu(this);
  more_->setObjectName(QStringLiteral("account-more"));
  QAction* another = more_->addAction(QStringLiteral("Add another account"));
  another->setObjectName(QStringLiteral("menu-add-another"));
  connect(another, &QAction::triggered, this, [this] {
    hooks_.navigate(QStringLiteral("/accounts/add?platform=") + cardQ(account_.platformId));
  });
  if (hooks_.showGuide && (!hooks_.hasGuide || hooks_.hasGuide(cardQ(account_.platformId)))) {
    QAction* guide = more_->addAction(QStringLiteral("Setup guide"));
    guide->setObjectName(QStringLiteral("menu-guide"));
    connect(guide, &QAction::triggered, this,
            [this] { hooks_.showGuide(page_ ? page_ : this, cardQ(account_.platformId)); });
  }
  if (account_.profileUrl && !account_.profileUrl->empty()) {
    QAction* link = more_->addAction(QStringLiteral("Copy profile link"));
    link->setObjectName(QStringLiteral("menu-copy-link"));
    connect(link, &QAction::triggered, this, [this] {
      hooks_.copy(cardQ(*account_.profileUrl));
      showToast(page_ ? page_ : this, QStringLiteral("Profile link copied"), TlIcon::check);
    });
  }
  QAction* disconnectAction = more_->addAction(iconOf(TlIcon::close, 16, currentTheme().tl.danger),
                                               QStringLiteral("Disconnect"));
  disconnectAction->setObjectName(QStringLiteral("menu-disconnect"));
  connect(disconnectAction, &QAction::triggered, this,
          [this] { disconnectAccount(page_ ? page_ : window(), services_, account_, hooks_); });
}

void AccountCard::setIncluded(bool include) {
  const auto registry = services_.registry();
  const auto accounts = accounts_;
  const ConnectedAccount account = account_;
  QPointer<QWidget> page(page_ ? page_ : this);
  services_.settingsNotifier()->update(
      [registry, accounts, account, include](const AppSettings& current) {
        AppSettings next = current;
        next.defaultTargetIds =
            defaultTargetIdsWith(accounts, *registry, current, account, include);
        return next;
      },
      [page](const std::optional<QString>& error) {
        if (error && page)
          showToast(page, QStringLiteral("Could not save the default accounts: ") + *error,
                    TlIcon::error);
      });
}

void AccountCard::setEnabledAccount(bool enabled) {
  ConnectedAccount updated = account_;
  updated.enabled = enabled;
  auto repository = services_.accountRepository();
  QPointer<QWidget> page(page_ ? page_ : this);
  AppServices* services = &services_;
  runInBackground(
      &services_, [repository, updated] { repository->upsert(updated); },
      [services, updated] {
        if (updated.enabled) return;
        auto* composer = services->composer() ? services->composer()->notifier() : nullptr;
        if (!composer) return;
        const auto& selected = composer->state().selected;
        if (std::find(selected.begin(), selected.end(), updated.id) != selected.end())
          composer->toggleAccount(updated.id);
      },
      [page](std::exception_ptr error) {
        if (page)
          showToast(page, QStringLiteral("Could not change the account: ") + failureReason(error),
                    TlIcon::error);
      });
}

void AccountCard::choosePlan(const std::string& planId) {
  auto adapter = services_.registry()->lookup(account_.platformId);
  if (!adapter) return;
  QPointer<QWidget> page(page_ ? page_ : this);
  const ConnectedAccount account = account_;
  auto core = services_.core();
  if (planId != askPlanChoice()) {
    runInBackground(
        &services_,
        [adapter, account, planId, core] {
          core->accounts->upsert(adapter->withSubscriptionTier(account, planId));
        },
        [] {},
        [page](std::exception_ptr error) {
          if (page)
            showToast(page, QStringLiteral("Could not change the plan: ") + failureReason(error),
                      TlIcon::error);
        });
    return;
  }
  askPlan();
}

void AccountCard::askPlan() {
  auto adapter = services_.registry()->lookup(account_.platformId);
  if (!adapter) return;
  QPointer<QWidget> page(page_ ? page_ : this);
  const QString network = network_;
  const ConnectedAccount account = account_;
  auto core = services_.core();
  auto asking = askingPlans_;
  asking->insert(account.id);
  const std::string accountId = account.id;
  // Asking changes what the card shows; the page rebuilds its cards from the account list.
  services_.accounts()->reload();
  runInBackground(
      &services_,
      [adapter, account, core, network]() -> std::optional<std::string> {
        const auto secrets = core->secrets->read(account.id).value_or(SecretMap{});
        auto context = connectContextOf(core, {}, network.toStdString());
        const auto planId = adapter->readSubscriptionTier(account, secrets, *context);
        if (!planId) return std::nullopt;
        core->accounts->upsert(adapter->withSubscriptionTier(account, *planId, core->clock(),
                                                             SubscriptionSource::detected));
        const auto plans = adapter->subscriptionPlansFor(account.tier);
        const auto tier = plans ? plans->tierWithId(*planId) : std::nullopt;
        return tier ? tier->label : *planId;
      },
      [page, network, asking, accountId, svc = &services_](std::optional<std::string> plan) {
        asking->erase(accountId);
        svc->accounts()->reload();
        if (!page) return;
        if (!plan)
          showToast(page,
                    network + QStringLiteral(" did not say which plan this account has. Nothing "
                                             "changed."),
                    TlIcon::info);
        else
          showToast(page,
                    network + QStringLiteral(" says this account has ") + cardQ(*plan) +
                        QStringLiteral("."),
                    TlIcon::check);
      },
      [page, network, asking, accountId, svc = &services_](std::exception_ptr error) {
        asking->erase(accountId);
        svc->accounts()->reload();
        if (!page) return;
        showToast(page,
                  QStringLiteral("Could not ask ") + network + QStringLiteral(": ") +
                      failureReason(error),
                  TlIcon::error);
      });
}

}  // namespace tolvara
