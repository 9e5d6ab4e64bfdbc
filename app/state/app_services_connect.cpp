// The pieces that connect, check and reconnect accounts of a workspace.
#include <QThreadPool>

#include "adapters/adapter_context.h"
#include "http/safe_details.h"
#include "platform/app_log.h"
#include "publish/account_reconnector.h"
#include "state/app_services.h"
#include "state/app_services_core.h"

namespace tolvara {

std::unique_ptr<AdapterContext> buildConnectContext(
    const std::shared_ptr<AppServices::Core>& core,
    std::function<void(const std::string&)> onProgress) {
  AdapterContextOptions options{.log = appLogger("connect")};
  options.clock = core->clock;
  auto media = core->media;
  return std::make_unique<AdapterContext>(
      core->authBroker, core->http, core->currentMediaHost(),
      onProgress ? ProgressLine(std::move(onProgress)) : ProgressLine([](const std::string&) {}),
      [media](const MediaAttachment& attachment) { return media->read(attachment); },
      std::move(options));
}

std::unique_ptr<AccountReconnector> buildReconnector(
    const std::shared_ptr<AppServices::Core>& core) {
  AccountReconnectorDependencies d{.log = appLogger("reconnect")};
  d.registry = core->registry;
  d.accounts = core->accounts;
  d.secrets = core->secrets;
  d.renew = [core](const std::string& accountId) {
    return buildPublisher(core)->renewSignIn(accountId);
  };
  d.onConnected = [core](const ConnectedAccount& account, const AccountSecrets& secrets) {
    // The fresh record is a courtesy: the account is reconnected whatever the network answers,
    // so the reconnect does not wait for it.
    QThreadPool::globalInstance()->start([core, account, secrets] {
      try {
        auto context = buildConnectContext(core);
        (void)core->signInTracker->accountConnected(account, secrets, context.get());
      } catch (const std::exception& e) {
        appLogger("reconnect").warn("Could not record the new sign-in: " + safeDetails(e.what()));
      } catch (...) {
        appLogger("reconnect").warn("Could not record the new sign-in");
      }
    });
  };
  d.chooseRedirect = [](bool loopback, bool customScheme, const std::optional<std::string>& fixed) {
    return AppAuthBroker::chooseRedirectUri(customScheme, loopback, fixed);
  };
  d.clock = core->clock;
  return std::make_unique<AccountReconnector>(std::move(d));
}

std::unique_ptr<AdapterContext> AppServices::connectContext(
    std::function<void(const std::string&)> onProgress) const {
  return buildConnectContext(core_, std::move(onProgress));
}

std::unique_ptr<AccountReconnector> AppServices::reconnector() const {
  return buildReconnector(core_);
}

}  // namespace tolvara
