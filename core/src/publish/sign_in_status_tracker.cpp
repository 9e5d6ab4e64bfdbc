#include "publish/sign_in_status_tracker.h"

#include <future>
#include <thread>

#include "model/sign_in_lifetime.h"
#include "storage/error_type_name.h"

namespace tolvara {
namespace {

class KeychainTimeout : public std::runtime_error {
 public:
  KeychainTimeout() : std::runtime_error("The keychain did not answer in time.") {}
};

// Reads on a thread of its own so a keychain that never answers cannot hold the caller past
// `timeout`; the abandoned thread keeps the store alive until the keychain returns.
std::optional<SecretMap> readWithTimeout(const std::shared_ptr<SecretStore>& store,
                                         const std::string& id, std::chrono::milliseconds timeout) {
  auto promise = std::make_shared<std::promise<std::optional<SecretMap>>>();
  std::future<std::optional<SecretMap>> answer = promise->get_future();
  std::thread([store, id, promise] {
    try {
      promise->set_value(store->read(id));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
  if (answer.wait_for(timeout) != std::future_status::ready) throw KeychainTimeout();
  return answer.get();
}

std::optional<Timestamp> secretTime(const SecretMap& secrets, const char* key) {
  auto it = secrets.find(key);
  if (it == secrets.end()) return std::nullopt;
  return parseTimestamp(it->second);
}

}  // namespace

SignInStatusTracker::SignInStatusTracker(SignInStatusStore& store, AccountRepository& accounts,
                                         const AdapterRegistry& registry,
                                         std::shared_ptr<SecretStore> secrets, Logger logger,
                                         Clock clock)
    : store_(store),
      accounts_(accounts),
      registry_(registry),
      secrets_(std::move(secrets)),
      clock_(clock ? std::move(clock) : Clock(systemClock)),
      logger_(std::move(logger)) {}

SignInStatus SignInStatusTracker::emptyRecord(const ConnectedAccount& account,
                                              Timestamp time) const {
  const auto adapter = registry_.lookup(account.platformId);
  const SignInPolicy policy = adapter ? adapter->signInPolicyFor(account) : SignInPolicy::empty();
  const SignInLifetime lifetime = deriveSignInLifetime(policy, SecretMap{}, time);
  return SignInStatus::fromLifetime(account.id, lifetime, policy.known);
}

std::optional<SignInStatus> SignInStatusTracker::record(
    const ConnectedAccount& account, const SecretMap& secrets,
    const std::optional<SignInServerRead>& serverRead, std::optional<Timestamp> readAt) {
  const auto adapter = registry_.lookup(account.platformId);
  if (!adapter) return std::nullopt;
  const SignInPolicy policy = adapter->signInPolicyFor(account);
  const Timestamp now = clock_();
  const std::optional<Timestamp> lastRenewed = secretTime(secrets, sign_in_keys::kLastRenewedAt);

  std::optional<SignInStatus> before;
  const std::optional<SignInStatus> stored =
      store_.change(account.id, [&](const std::optional<SignInStatus>& current) {
        before = current;
        const std::optional<SignInServerRead> read =
            serverRead ? serverRead : (current ? current->serverRead : std::nullopt);
        const SignInLifetime lifetime = deriveSignInLifetime(policy, secrets, now, read);
        std::optional<Timestamp> lastAuthFailure;
        if (serverRead && !serverRead->isValid) {
          lastAuthFailure = now;
        } else if (lastRenewed &&
                   lastRenewed != (current ? current->lastRenewedAt : std::nullopt)) {
          lastAuthFailure = std::nullopt;  // a renewal clears an old refusal
        } else if (current) {
          lastAuthFailure = current->lastAuthFailure;
        }
        SignInObservations observations;
        observations.lastAuthFailure = lastAuthFailure;
        observations.lastConfirmedAt = current ? current->lastConfirmedAt : std::nullopt;
        observations.lastRenewedAt = lastRenewed;
        observations.serverRead = read;
        observations.serverReadAt =
            readAt ? readAt : (current ? current->serverReadAt : std::nullopt);
        return std::optional<SignInStatus>(
            SignInStatus::fromLifetime(account.id, lifetime, policy.known, observations));
      });

  if (!stored) return std::nullopt;
  if (before && before->expiresAt == stored->expiresAt && before->source == stored->source) {
    return stored;
  }
  if (stored->expiresAt) {
    logger_.info("sign-in " + account.id + " ends " + formatTimestamp(*stored->expiresAt) + " (" +
                 std::string(enumName(stored->source)) + ")");
  } else {
    logger_.info("sign-in " + account.id + " has no date (" + std::string(enumName(stored->limit)) +
                 ")");
  }
  return stored;
}

std::optional<SignInStatus> SignInStatusTracker::readFromServer(
    const ConnectedAccount& account, AdapterContext* context,
    const std::optional<SecretMap>& givenSecrets, bool force) {
  const Timestamp now = clock_();
  const std::optional<SignInStatus> current = store_.get(account.id);
  auto readIsDue = [&](const std::optional<SignInStatus>& record) {
    return force || !record || !record->serverReadAt ||
           now - *record->serverReadAt >= kServerReadInterval;
  };
  if (!force && current && current->serverReadAt &&
      now - *current->serverReadAt < kServerReadInterval) {
    return current;
  }
  const auto adapter = registry_.lookup(account.platformId);
  if (!adapter || !adapter->signInPolicyFor(account).known) return current;

  std::optional<SecretMap> secrets = givenSecrets ? givenSecrets : secrets_->read(account.id);
  if (!secrets || secrets->empty()) return current;

  // Claim the read before asking, so a second caller within the day does not ask again.
  bool claimed = false;
  const std::optional<SignInStatus> afterClaim =
      store_.change(account.id, [&](const std::optional<SignInStatus>& record) {
        if (!readIsDue(record)) return record;
        claimed = true;
        SignInStatus base = record ? *record : emptyRecord(account, now);
        return std::optional<SignInStatus>(base.copyWith({.serverReadAt = now}));
      });
  if (!claimed) return afterClaim;

  std::optional<SignInServerRead> read;
  try {
    read = adapter->readSignIn(account, *secrets, context);
  } catch (const std::exception& error) {
    logger_.debug("Could not read the " + account.platformId + " sign-in from the server (" +
                  errorTypeName(error) + ")");
  }
  return record(account, *secrets, read, now);
}

std::optional<SignInStatus> SignInStatusTracker::accountConnected(const ConnectedAccount& account,
                                                                  const SecretMap& secrets,
                                                                  AdapterContext* context) {
  store_.remove(account.id);
  (void)record(account, secrets);
  return readFromServer(account, context, secrets, /*force=*/true);
}

void SignInStatusTracker::publishFinished(const ConnectedAccount& account, AdapterContext* context,
                                          bool authFailed, bool succeeded) {
  if (!authFailed && !succeeded) return;
  const Timestamp now = clock_();
  (void)store_.change(account.id, [&](const std::optional<SignInStatus>& current) {
    SignInStatus base = current ? *current : emptyRecord(account, now);
    if (succeeded) {
      return std::optional<SignInStatus>(
          base.copyWith({.lastConfirmedAt = now, .clearLastAuthFailure = true}));
    }
    return std::optional<SignInStatus>(base.copyWith({.lastAuthFailure = now}));
  });
  (void)readFromServer(account, context);
}

std::optional<SignInStatus> SignInStatusTracker::secretsWritten(const std::string& accountId,
                                                                const SecretMap& secrets) {
  const std::optional<ConnectedAccount> account = accounts_.get(accountId);
  if (!account) return std::nullopt;
  return record(*account, secrets);
}

void SignInStatusTracker::secretsDeleted(const std::string& accountId) {
  store_.remove(accountId);
}

void SignInStatusTracker::seedMissing(std::chrono::milliseconds timeout) {
  const SignInStatusStore::Records records = store_.all();
  const std::vector<ConnectedAccount> accounts = accounts_.all();
  for (const ConnectedAccount& account : accounts) {
    if (records.find(account.id)) continue;
    const auto adapter = registry_.lookup(account.platformId);
    if (!adapter || !adapter->signInPolicyFor(account).known) continue;
    try {
      const std::optional<SecretMap> secrets = readWithTimeout(secrets_, account.id, timeout);
      (void)record(account, secrets.value_or(SecretMap{}));
    } catch (const KeychainTimeout&) {
      logger_.warn("The keychain did not answer; sign-in dates are filled in next time");
      return;
    } catch (const std::exception& error) {
      logger_.warn("Could not read the keys of " + account.id + " for their sign-in date (" +
                   errorTypeName(error) + ")");
    }
  }
}

void SignInStatusTracker::refreshForPage(const std::vector<ConnectedAccount>& accounts,
                                         const ContextFactory& newContext) {
  try {
    seedMissing();
  } catch (const std::exception& error) {
    logger_.warn("Could not fill in the sign-in dates (" + errorTypeName(error) + ")");
  }
  std::vector<std::future<void>> reads;
  for (const ConnectedAccount& account : accounts) {
    const auto adapter = registry_.lookup(account.platformId);
    if (!adapter || adapter->canReadSignIn(account) != true) continue;
    std::shared_ptr<AdapterContext> context = newContext ? newContext() : nullptr;
    reads.push_back(std::async(std::launch::async, [this, account, context] {
      try {
        (void)readFromServer(account, context.get());
      } catch (const std::exception& error) {
        logger_.debug("Could not read the " + account.platformId + " sign-in (" +
                      errorTypeName(error) + ")");
      }
    }));
  }
  for (auto& read : reads) read.wait();
}

}  // namespace tolvara
