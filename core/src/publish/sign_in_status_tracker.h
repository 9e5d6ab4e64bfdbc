// Keeps sign-in records current: refreshed after connecting, after a publish, on secret changes
// and when the sign-ins screen opens. The network itself is asked at most once a day per
// account, so opening the screen repeatedly costs no requests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/sign_in_status.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "storage/sign_in_status_store.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class SignInStatusTracker {
 public:
  static constexpr std::chrono::seconds kServerReadInterval{86'400};
  static constexpr std::chrono::seconds kSeedTimeout{15};

  // `secrets` is the unwrapped keychain store: reads that never answer are abandoned after the
  // seeding time-out, so it is shared with the thread that waits on it.
  SignInStatusTracker(SignInStatusStore& store, AccountRepository& accounts,
                      const AdapterRegistry& registry, std::shared_ptr<SecretStore> secrets,
                      Logger logger, Clock clock = systemClock);

  // After an account was connected or reconnected: records it afresh and asks the network.
  std::optional<SignInStatus> accountConnected(const ConnectedAccount& account,
                                               const SecretMap& secrets, AdapterContext* context);

  // After a publish to the account; does nothing when neither flag is set.
  void publishFinished(const ConnectedAccount& account, AdapterContext* context, bool authFailed,
                       bool succeeded);

  // The record after asking the network, or as it was when no read is due or possible.
  std::optional<SignInStatus> readFromServer(const ConnectedAccount& account,
                                             AdapterContext* context,
                                             const std::optional<SecretMap>& secrets = {},
                                             bool force = false);

  // Makes the context of one read; may return nothing.
  using ContextFactory = std::function<std::unique_ptr<AdapterContext>()>;

  // When the sign-ins screen opens: fills in missing records, then reads every account whose
  // adapter can read its sign-in, all at once; completes when every read has. A context keeps
  // per-call state, so each read runs with one of its own from `newContext`.
  void refreshForPage(const std::vector<ConnectedAccount>& accounts,
                      const ContextFactory& newContext);

  // Records every account that has none yet; stops the pass when the keychain does not answer
  // within `timeout`.
  void seedMissing(std::chrono::milliseconds timeout = kSeedTimeout);

  std::optional<SignInStatus> secretsWritten(const std::string& accountId,
                                             const SecretMap& secrets);
  void secretsDeleted(const std::string& accountId);

 private:
  std::optional<SignInStatus> record(const ConnectedAccount& account, const SecretMap& secrets,
                                     const std::optional<SignInServerRead>& serverRead = {},
                                     std::optional<Timestamp> readAt = {});
  SignInStatus emptyRecord(const ConnectedAccount& account, Timestamp time) const;

  SignInStatusStore& store_;
  AccountRepository& accounts_;
  const AdapterRegistry& registry_;
  std::shared_ptr<SecretStore> secrets_;
  Clock clock_;
  Logger logger_;
};

}  // namespace tolvara
