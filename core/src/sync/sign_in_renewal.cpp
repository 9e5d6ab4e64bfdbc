#include "sync/sign_in_renewal.h"

#include <map>
#include <utility>

#include "auth/oauth_tokens.h"
#include "backup/backup_exception.h"

namespace tolvara {
namespace {

// The stored keys are no longer due: another device renewed them.
struct AlreadyRenewed {
  SecretMap keys;
};
// Another device kept the lease for the whole wait.
struct LeaseStillHeld {
  SecretMap keys;
};

std::string errorTypeName(const std::exception& error) {
  if (dynamic_cast<const SyncConflict*>(&error)) return "SyncConflict";
  if (dynamic_cast<const SyncBackendException*>(&error)) return "SyncBackendException";
  if (dynamic_cast<const BackupException*>(&error)) return "BackupException";
  if (dynamic_cast<const AdapterException*>(&error)) return "AdapterException";
  return "Exception";
}

}  // namespace

std::string syncNetworkName(const std::string& networkId) {
  static const std::map<std::string, std::string> kNames = {{"x", "X"},
                                                            {"tumblr", "Tumblr"},
                                                            {"tiktok", "TikTok"},
                                                            {"deviantart", "DeviantArt"},
                                                            {"pixelfed", "Pixelfed"}};
  auto name = kNames.find(networkId);
  return name == kNames.end() ? networkId : name->second;
}

std::optional<SecretMap> syncKeysDiffer(const SecretMap& a, const SecretMap& b) {
  if (a == b) return std::nullopt;
  return a;
}

SyncSignInRenewal::SyncSignInRenewal(SyncFileSteps& steps, SecretStore* store,
                                     AtomicWrites atomicWrites, std::string deviceId, Clock clock,
                                     Logger logger, Wait wait, PassSoon passSoon)
    : steps_(steps),
      store_(store),
      atomicWrites_(std::move(atomicWrites)),
      deviceId_(std::move(deviceId)),
      clock_(std::move(clock)),
      logger_(std::move(logger)),
      wait_(std::move(wait)),
      passSoon_(std::move(passSoon)) {}

std::set<std::string> SyncSignInRenewal::heldRenewals() const {
  std::lock_guard guard(heldMutex_);
  return held_;
}

bool SyncSignInRenewal::expired(const SecretMap& keys) const {
  auto tokens = OAuthTokens::fromSecrets(keys);
  return tokens && tokens->isExpired(clock_(), std::chrono::seconds(0));
}

bool SyncSignInRenewal::fileMayBeBehind() const {
  if (atomicWrites_()) return false;
  auto cached = steps_.cachedDocument();
  if (!cached) return false;
  const Timestamp activeSince = clock_() - kSyncActiveWindow;
  for (const auto& [id, device] : cached->devices) {
    if (id != deviceId_ && device.seenAt > activeSince) return true;
  }
  return false;
}

AdapterException SyncSignInRenewal::waitForTheFile(const ConnectedAccount& account,
                                                   const AdapterException& refusal) const {
  PublishError error;
  error.kind = PublishErrorKind::network;
  error.retryable = true;
  error.statusCode = refusal.error().statusCode;
  error.raw = refusal.error().raw;
  error.message = syncNetworkName(account.platformId) +
                  " refused the saved sign-in, probably because another device renewed it "
                  "moments ago and the sync file has not arrived here yet. TOLVARA tries again "
                  "shortly; if this keeps happening, reconnect the account.";
  return AdapterException(std::move(error));
}

std::optional<SecretMap> SyncSignInRenewal::readKeys(const ConnectedAccount& account) {
  try {
    return store_->read(account.id).value_or(SecretMap{});
  } catch (const std::exception& error) {
    logger_.warn("Could not read the " + account.displayName +
                 " keys while renewing: " + error.what());
    return std::nullopt;
  }
}

bool SyncSignInRenewal::shareRenewal(const ConnectedAccount& account) {
  try {
    std::lock_guard guard(steps_.lock());
    steps_.pass();
    return true;
  } catch (const std::exception& error) {
    logger_.warn("Could not share the renewed " + account.displayName +
                 " sign-in yet: " + error.what());
    return false;
  }
}

void SyncSignInRenewal::pushSoon() {
  if (passSoon_) {
    passSoon_();
    return;
  }
  try {
    std::lock_guard guard(steps_.lock());
    steps_.pass();
  } catch (const std::exception& error) {
    logger_.warn(std::string("Could not share the renewed sign-in yet: ") + error.what());
  }
}

SecretMap SyncSignInRenewal::awaitTurn(const ConnectedAccount& account, const SecretMap& secrets,
                                       const std::function<bool(const SecretMap&)>& due) {
  const Timestamp deadline = clock_() + kSyncLeaseWait;
  for (;;) {
    SecretMap keys;
    SyncDocument document;
    {
      std::lock_guard guard(steps_.lock());
      document = steps_.pass();
      keys = store_->read(account.id).value_or(secrets);
    }
    if (!due(keys)) throw AlreadyRenewed{keys};
    auto lease = document.leases.find(account.id);
    Timestamp now = clock_();
    if (lease != document.leases.end() && lease->second.by != deviceId_ &&
        lease->second.liveAt(now) && now < deadline) {
      logger_.info(account.displayName +
                   ": another device is renewing the sign-in; waiting for its keys");
      wait_(kSyncLeasePoll);
      continue;
    }
    if (takeSyncLease(steps_, account.id, deviceId_, clock_)) return keys;
    if (clock_() < deadline) continue;
    // The lease is advisory: keys that no longer work are renewed regardless.
    if (expired(keys)) return keys;
    throw LeaseStillHeld{keys};
  }
}

std::optional<SecretMap> SyncSignInRenewal::renew(const ConnectedAccount& account,
                                                  const SecretMap& secrets,
                                                  const RenewNow& renewNow,
                                                  const ShouldRenew& shouldRenew) {
  auto due = [&](const SecretMap& keys) { return expired(keys) || shouldRenew(keys); };
  if (!store_ || !due(secrets)) {
    auto result = renewNow(secrets);
    if (result) pushSoon();
    return result;
  }

  {
    std::lock_guard guard(heldMutex_);
    held_.insert(account.id);
  }
  bool shareDone = false;
  auto release = [&] {
    std::lock_guard guard(heldMutex_);
    held_.erase(account.id);
  };
  // Every way out lets go of the renewal and shares what this device now knows.
  struct Finish {
    std::function<void()> run;
    ~Finish() { run(); }
  } finish{[&] {
    release();
    if (!shareDone) shareRenewal(account);
  }};

  SecretMap turn;
  try {
    turn = awaitTurn(account, secrets, due);
  } catch (const AlreadyRenewed& renewed) {
    return syncKeysDiffer(renewed.keys, secrets);
  } catch (const LeaseStillHeld& held) {
    logger_.warn("Not renewing " + account.displayName +
                 " early while another device holds the renewal");
    return syncKeysDiffer(held.keys, secrets);
  } catch (const std::exception& error) {
    if (expired(secrets)) {
      logger_.warn("Renewing " + account.displayName + " without the sync file: " + error.what());
      return renewNow(secrets);
    }
    logger_.warn("Not renewing " + account.displayName + " early without the sync file (" +
                 errorTypeName(error) + ")");
    return std::nullopt;
  }

  std::optional<SecretMap> fresh;
  try {
    fresh = renewNow(turn);
  } catch (const AdapterException& refusal) {
    if (refusal.error().kind != PublishErrorKind::auth) throw;
    // Another device may have used the refresh token first; its keys may be in the file.
    SecretMap latest;
    try {
      std::lock_guard guard(steps_.lock());
      steps_.pass();
      latest = store_->read(account.id).value_or(turn);
    } catch (const std::exception& error) {
      logger_.warn(std::string("Could not re-read the sync file after the refused renewal: ") +
                   error.what());
      if (fileMayBeBehind()) throw waitForTheFile(account, refusal);
      throw refusal;
    }
    if (latest == turn) {
      if (fileMayBeBehind()) throw waitForTheFile(account, refusal);
      throw;
    }
    if (!due(latest)) return syncKeysDiffer(latest, secrets);
    fresh = renewNow(latest);
    turn = latest;
  }

  SecretMap result = fresh.value_or(turn);
  auto stored = readKeys(account);
  if (stored && !stored->empty() && *stored != turn) {
    // Another writer stored newer keys meanwhile.
    result = *stored;
  } else {
    store_->write(account.id, result);
  }

  release();
  shareDone = true;
  const bool shared = shareRenewal(account);
  if (shared) {
    auto reread = readKeys(account);
    if (reread && !reread->empty()) return syncKeysDiffer(*reread, secrets);
  }
  return syncKeysDiffer(result, secrets);
}

}  // namespace tolvara
