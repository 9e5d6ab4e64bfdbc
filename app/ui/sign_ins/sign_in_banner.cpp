#include "ui/sign_ins/sign_in_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "state/sign_in_view.h"
#include "storage/sign_in_warning_store.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "widgets/failure_text.h"
#include "widgets/plain_text.h"
#include "widgets/toast.h"

namespace tolvara {

SignInBannerView signInBannerView(const std::vector<ConnectedAccount>& accounts,
                                  const std::map<std::string, SignInStatus>& statuses,
                                  const SignInWarningLedger& ledger,
                                  const AdapterRegistry& registry, Timestamp now) {
  SignInBannerView view;
  view.items = openSignInBannerItems(
      signInBannerItems(signInStatusesToWatch(accounts, statuses), now), ledger.bannerClosed);
  if (view.items.empty()) return view;
  const auto networkOf = [&](const SignInBannerItem& item) -> std::string {
    for (const auto& account : accounts) {
      if (account.id != item.status.accountId) continue;
      if (const auto adapter = registry.lookup(account.platformId))
        return adapter->descriptor().displayName;
      return account.platformId;
    }
    return "A network";
  };
  view.summary = QString::fromStdString(signInBannerSummary(view.items, networkOf));
  for (const auto& item : view.items) view.urgent = view.urgent || item.ended || item.refused;
  return view;
}

SignInBanner::SignInBanner(AppServices& services, Navigate go, QWidget* parent)
    : QFrame(parent),
      services_(services),
      go_(std::move(go)),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      review_(new QPushButton(QStringLiteral("Review"), this)),
      close_(new QToolButton(this)) {
  setObjectName(QStringLiteral("sign-in-banner"));
  setProperty("tlRole", QStringLiteral("banner"));
  setAccessibleName(QStringLiteral("Sign-in warning"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 4, 4);
  row->setSpacing(10);
  icon_->setFixedSize(16, 16);
  text_->setObjectName(QStringLiteral("sign-in-banner-text"));
  text_->setProperty("tlRole", QStringLiteral("banner-text"));
  text_->setTextFormat(Qt::PlainText);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  review_->setObjectName(QStringLiteral("sign-in-banner-review"));
  review_->setProperty("tlRole", QStringLiteral("text"));
  review_->setCursor(Qt::PointingHandCursor);
  close_->setObjectName(QStringLiteral("sign-in-banner-close"));
  close_->setProperty("tlRole", QStringLiteral("icon"));
  close_->setToolTip(QStringLiteral("Close until the next warning"));
  close_->setAccessibleName(QStringLiteral("Close until the next warning"));
  close_->setCursor(Qt::PointingHandCursor);
  row->addWidget(icon_);
  row->addWidget(text_, 1);
  row->addWidget(review_);
  row->addWidget(close_);
  connect(review_, &QPushButton::clicked, this, [this] {
    if (go_) go_(signInsLocation());
  });
  connect(close_, &QToolButton::clicked, this, &SignInBanner::closeUntilNextWarning);
  connect(&SignInProviders::of(services_), &SignInProviders::changed, this, &SignInBanner::refresh);
  followThemeChanges(this, [this] { refreshIcon(); });
  refresh();
}

void SignInBanner::refresh() {
  SignInProviders& providers = SignInProviders::of(services_);
  const auto& ledger = providers.ledger()->state();
  if (!providers.statuses()->state().loaded || !ledger) {
    view_ = {};
    hide();
    return;
  }
  // Lines closed here stay closed until the ledger read back holds them.
  for (auto it = closing_.begin(); it != closing_.end();) {
    const auto stored = ledger->bannerClosed.find(it->first);
    it = stored != ledger->bannerClosed.end() && stored->second == it->second ? closing_.erase(it)
                                                                              : std::next(it);
  }
  SignInWarningLedger seen = *ledger;
  for (const auto& [accountId, key] : closing_) seen.bannerClosed[accountId] = key;
  view_ = signInBannerView(services_.accounts()->items(), providers.statuses()->byAccount(), seen,
                           *services_.registry(), providers.now());
  elideText();
  setPlainToolTip(text_, view_.summary);
  setAccessibleDescription(view_.summary);
  refreshIcon();
  setVisible(!view_.items.empty());
}

void SignInBanner::elideText() {
  text_->setText(
      text_->fontMetrics().elidedText(view_.summary, Qt::ElideRight, std::max(text_->width(), 0)));
}

void SignInBanner::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  elideText();
}

void SignInBanner::refreshIcon() {
  const TlColors& tl = currentTheme().tl;
  icon_->setPixmap(iconPixmap(view_.urgent ? TlIcon::urgent : TlIcon::schedule, 16,
                              view_.urgent ? tl.danger : tl.warning));
  close_->setIcon(iconOf(TlIcon::close, 16, tl.textMuted));
}

void SignInBanner::closeUntilNextWarning() {
  if (view_.items.empty()) return;
  std::map<std::string, std::string> closed;
  for (const auto& item : view_.items) closed[item.status.accountId] = item.key;
  for (const auto& [accountId, key] : closed) closing_[accountId] = key;
  refresh();
  auto store = services_.core()->warningStore;
  runInBackground(
      this,
      [store, closed] {
        store->update([&](const SignInWarningLedger& ledger) {
          auto banner = ledger.bannerClosed;
          for (const auto& [accountId, key] : closed) banner[accountId] = key;
          return ledger.copyWith(std::move(banner));
        });
      },
      [this] { refresh(); },
      [this, closed](std::exception_ptr error) {
        for (const auto& entry : closed) closing_.erase(entry.first);
        refresh();
        showToast(this, QStringLiteral("Could not close the warning: ") + failureReason(error),
                  TlIcon::error);
      });
}

}  // namespace tolvara
