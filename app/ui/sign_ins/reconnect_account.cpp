#include "ui/sign_ins/reconnect_account.h"

#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/sign_in_providers.h"
#include "util/enum_names.h"
#include "widgets/failure_text.h"
#include "widgets/toast.h"

namespace tolvara {

QString reconnectFormLocation(const ConnectedAccount& account, bool withTier) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("platform"), QString::fromStdString(account.platformId));
  if (withTier)
    query.addQueryItem(QStringLiteral("tier"),
                       QString::fromStdString(std::string(enumName(account.tier))));
  return QStringLiteral("/accounts/add?") + query.toString(QUrl::FullyEncoded);
}

ReconnectWords reconnectWords(ReconnectResult result, const std::optional<std::string>& message,
                              const QString& network) {
  const auto said = [&](const QString& fallback) {
    return message && !message->empty() ? QString::fromStdString(*message) : fallback;
  };
  const QString couldNot = QStringLiteral("Could not reconnect %1. Nothing changed.").arg(network);
  switch (result) {
    case ReconnectResult::renewed:
      return {network + QStringLiteral(" reconnected with the keys it already had."),
              TlIcon::check};
    case ReconnectResult::reconnected:
      return {network + QStringLiteral(" reconnected."), TlIcon::check};
    case ReconnectResult::needsForm:
      return {said(QStringLiteral("Enter the %1 keys again to reconnect it.").arg(network)),
              TlIcon::key, true};
    case ReconnectResult::cancelled:
      return {QStringLiteral("Sign-in cancelled. Nothing changed."), TlIcon::info};
    case ReconnectResult::unreachable:
      return {said(couldNot), TlIcon::warning};
    case ReconnectResult::otherAccount:
    case ReconnectResult::failed:
      return {said(couldNot), TlIcon::error, false, true};
  }
  return {couldNot, TlIcon::error, false, true};
}

QString reconnectNetworkName(AppServices& services, const ConnectedAccount& account) {
  if (const auto adapter = services.registry()->lookup(account.platformId))
    return QString::fromStdString(adapter->descriptor().displayName);
  return QString::fromStdString(account.platformId);
}

void reconnectAccount(QWidget* context, AppServices& services, const ConnectedAccount& account,
                      Navigate go, std::function<void(bool)> done) {
  QPointer<QWidget> asker(context);
  const QString network = reconnectNetworkName(services, account);
  if (services.isDemo()) {
    // The demo has no real sign-in to renew: the form shows what reconnecting asks for.
    if (go) go(reconnectFormLocation(account, false));
    if (done) done(false);
    return;
  }
  ReconnectingNotifier* reconnecting = SignInProviders::of(services).reconnecting();
  if (!reconnecting->start(account.id)) return;
  const std::string accountId = account.id;
  // Built here, used on the worker: the reconnect must not reach back into the services, which
  // may be gone (a workspace switch) before it ends.
  auto reconnector = std::shared_ptr<AccountReconnector>(services.reconnector());
  auto connectContext = std::shared_ptr<AdapterContext>(services.connectContext());
  const auto formLocation = reconnectFormLocation(account);
  QPointer<ReconnectingNotifier> set(reconnecting);
  runInBackground(
      reconnecting,
      [reconnector, connectContext, accountId] {
        return reconnector->reconnect(accountId, *connectContext);
      },
      [asker, set, accountId, network, go, done, formLocation](ReconnectOutcome outcome) {
        if (set) set->finish(accountId);
        const bool ok = outcome.result == ReconnectResult::renewed ||
                        outcome.result == ReconnectResult::reconnected;
        if (asker) {
          const ReconnectWords words = reconnectWords(outcome.result, outcome.message, network);
          std::function<void()> useForm;
          if (words.offerForm && go) {
            useForm = [asker, go, formLocation] {
              if (asker) go(formLocation);
            };
          }
          showToast(asker, words.text, words.icon,
                    useForm ? QStringLiteral("Use the form") : QString(), useForm);
          if (words.openForm && go) go(formLocation);
        }
        if (done) done(ok);
      },
      [asker, set, accountId, network, done](std::exception_ptr error) {
        if (set) set->finish(accountId);
        if (asker)
          showToast(asker,
                    QStringLiteral("Could not reconnect %1: %2").arg(network, failureReason(error)),
                    TlIcon::error);
        if (done) done(false);
      });
}

}  // namespace tolvara
