// Renewing a sign-in whose refresh token the network accepts only once: one device renews
// under a two-minute lease in the sync file, the others wait for its keys to arrive.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "adapters/adapter_exception.h"
#include "model/connected_account.h"
#include "storage/secret_store.h"
#include "sync/publish_claims.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

inline constexpr std::chrono::minutes kSyncLeaseWait{1};
inline constexpr std::chrono::seconds kSyncLeasePoll{5};

class SyncSignInRenewal {
 public:
  // The network's renewal with the given keys; throws AdapterException when refused.
  using RenewNow = std::function<std::optional<SecretMap>(const SecretMap& keys)>;
  using ShouldRenew = std::function<bool(const SecretMap& keys)>;
  // A timed wait that a cancel may cut short.
  using Wait = std::function<void(std::chrono::seconds)>;
  // Starts a pass without waiting for it; empty: the pass runs in place.
  using PassSoon = std::function<void()>;
  // Whether the backend writes atomically now: some learn it only from the storage's answers.
  using AtomicWrites = std::function<bool()>;

  // Without a secret store every renewal goes straight to the network.
  SyncSignInRenewal(SyncFileSteps& steps, SecretStore* store, AtomicWrites atomicWrites,
                    std::string deviceId, Clock clock, Logger logger, Wait wait,
                    PassSoon passSoon = {});

  // The keys the caller uses from now on when they differ from `secrets`, else nothing.
  std::optional<SecretMap> renew(const ConnectedAccount& account, const SecretMap& secrets,
                                 const RenewNow& renewNow, const ShouldRenew& shouldRenew);

  // Accounts renewed right now: a pass keeps this device's leases for them.
  std::set<std::string> heldRenewals() const;

 private:
  struct Turn;
  SecretMap awaitTurn(const ConnectedAccount& account, const SecretMap& secrets,
                      const std::function<bool(const SecretMap&)>& due);
  bool shareRenewal(const ConnectedAccount& account);
  void pushSoon();
  std::optional<SecretMap> readKeys(const ConnectedAccount& account);
  bool expired(const SecretMap& keys) const;
  bool fileMayBeBehind() const;
  AdapterException waitForTheFile(const ConnectedAccount& account,
                                  const AdapterException& refusal) const;

  SyncFileSteps& steps_;
  SecretStore* store_;
  AtomicWrites atomicWrites_;
  std::string deviceId_;
  Clock clock_;
  Logger logger_;
  Wait wait_;
  PassSoon passSoon_;
  mutable std::mutex heldMutex_;
  std::set<std::string> held_;
};

// "X", "Tumblr", "TikTok", "DeviantArt", "Pixelfed" for their network ids; any other id as it is.
[[nodiscard]] std::string syncNetworkName(const std::string& networkId);

// `a`, or nothing when both maps hold the same entries.
[[nodiscard]] std::optional<SecretMap> syncKeysDiffer(const SecretMap& a, const SecretMap& b);

}  // namespace tolvara
