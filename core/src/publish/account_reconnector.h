// Reconnects an account whose sign-in ended or was refused, cheapest way first: renew with
// the stored keys, then a browser sign-in with the form refilled from the account, then the
// connect form. If the browser signs in as a different account, that sign-in is undone and
// refused, so one account's posts never go to another.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "publish/publish_service.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "util/enum_names.h"

namespace tolvara {

enum class ReconnectResult {
  renewed,
  reconnected,
  needsForm,
  otherAccount,
  cancelled,
  unreachable,
  failed
};

template <>
struct EnumTraits<ReconnectResult> {
  static constexpr std::array<std::string_view, 7> names{
      "renewed", "reconnected", "needsForm", "otherAccount", "cancelled", "unreachable", "failed"};
};

struct ReconnectOutcome {
  ReconnectResult result = ReconnectResult::failed;
  std::optional<std::string> message{};  // a complete sentence for the user
  std::optional<ConnectedAccount> account{};
};

struct AccountReconnectorDependencies {
  std::shared_ptr<const AdapterRegistry> registry{};
  std::shared_ptr<AccountRepository> accounts{};
  std::shared_ptr<SecretStore> secrets{};
  // The application passes PublishService::renewSignIn.
  std::function<SignInRenewalOutcome(const std::string& accountId)> renew{};
  // Tells the sign-in tracking that the account was connected anew; failures are only logged.
  std::function<void(const ConnectedAccount&, const AccountSecrets&)> onConnected{};
  // The sign-in broker's redirect choice: loopback allowed, custom scheme allowed, fixed.
  std::function<std::string(bool loopback, bool customScheme,
                            const std::optional<std::string>& fixed)>
      chooseRedirect{};
  Clock clock = systemClock;
  Logger log;  // required
};

class AccountReconnector {
 public:
  explicit AccountReconnector(AccountReconnectorDependencies dependencies);

  // Never throws once the account was read; every failure is an outcome with a message.
  ReconnectOutcome reconnect(const std::string& accountId, AdapterContext& context);

  // The same account of the network: same id, or handles equal in Unicode lower case.
  static bool sameAccount(const ConnectedAccount& stored, const ConnectedAccount& fresh);

 private:
  ConnectedAccount clearWarning(const ConnectedAccount& account);

  AccountReconnectorDependencies d_;
};

}  // namespace tolvara
