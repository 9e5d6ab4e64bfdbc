#include "state/sign_in_providers.h"

#include "adapters/adapter_registry.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/cloud_sync.h"
#include "state/providers.h"
#include "state/sign_in_state.h"
#include "state/sign_in_view.h"

namespace tolvara {

bool ReconnectingNotifier::start(const std::string& accountId) {
  if (!ids_.insert(accountId).second) return false;
  Q_EMIT changed();
  return true;
}

void ReconnectingNotifier::finish(const std::string& accountId) {
  if (ids_.erase(accountId) > 0) Q_EMIT changed();
}

SignInProviders::SignInProviders(AppServices& services)
    : QObject(&services),
      services_(services),
      statuses_(new SignInStatusesNotifier(services.signInStatus(), this)),
      ledger_(new SignInLedgerNotifier(services.core()->warningStore, this)),
      minute_(new SignInMinuteTicker(this)),
      reconnecting_(new ReconnectingNotifier(this)) {
  setObjectName(QStringLiteral("sign-in-providers"));
  connect(statuses_, &LiveListBase::changed, this, &SignInProviders::changed);
  connect(ledger_, &SignInLedgerNotifier::changed, this, &SignInProviders::changed);
  connect(minute_, &SignInMinuteTicker::changed, this, &SignInProviders::changed);
  connect(services.accounts(), &LiveListBase::changed, this, &SignInProviders::changed);
}

SignInProviders& SignInProviders::of(AppServices& services) {
  if (auto* existing = services.findChild<SignInProviders*>(QStringLiteral("sign-in-providers"),
                                                            Qt::FindDirectChildrenOnly))
    return *existing;
  return *new SignInProviders(services);
}

Timestamp SignInProviders::now() const {
  return services_.clock()();
}

KeysTravel keysTravelOf(const AppSettings& settings, bool syncFailed) {
  if (!settings.syncProviderId) return KeysTravel::thisDeviceOnly;
  return syncFailed ? KeysTravel::syncNotWorking : KeysTravel::synced;
}

KeysTravel currentKeysTravel(AppServices& services) {
  // The sync driver reports no failed run yet; a failure shows once it does.
  return keysTravelOf(services.settings(), false);
}

PostSignInRisks::PostSignInRisks(SignInProviders& providers, Post post, QObject* parent)
    : QObject(parent), providers_(providers), post_(std::move(post)) {
  connect(&providers_, &SignInProviders::changed, this, &PostSignInRisks::recompute);
  recompute();
}

void PostSignInRisks::setPost(Post post) {
  post_ = std::move(post);
  recompute();
}

void PostSignInRisks::recompute() {
  AppServices& services = providers_.services();
  auto next = signInRisksOfPost(post_, services.accounts()->items(), providers_.now(),
                                *services.registry(), providers_.statuses()->byAccount(), nullptr);
  if (next == risks_) return;
  risks_ = std::move(next);
  Q_EMIT changed();
}

PostSignInRisks* watchPostSignInRisks(AppServices& services, Post post, QObject* parent) {
  return new PostSignInRisks(SignInProviders::of(services), std::move(post), parent);
}

}  // namespace tolvara
