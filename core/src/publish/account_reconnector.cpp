#include "publish/account_reconnector.h"

#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "characters/unicode_case.h"
#include "model/sign_in_lifetime.h"
#include "storage/error_type_name.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// Unicode lower case: a handle such as "@Émilie" must not look like another user after an
// ASCII-only fold, or the good new sign-in would be revoked.
std::string lowerTrimmed(const std::optional<std::string>& text) {
  return lowerCase(trimSpace(text.value_or("")));
}

std::string nameOf(const ConnectedAccount& account) {
  return account.handle.value_or(account.displayName);
}

}  // namespace

AccountReconnector::AccountReconnector(AccountReconnectorDependencies dependencies)
    : d_(std::move(dependencies)) {}

bool AccountReconnector::sameAccount(const ConnectedAccount& stored,
                                     const ConnectedAccount& fresh) {
  if (stored.id == fresh.id) return true;
  const std::string a = lowerTrimmed(stored.handle);
  const std::string b = lowerTrimmed(fresh.handle);
  if (a.empty() && b.empty()) return true;
  if (a.empty() || b.empty()) return false;
  return a == b;
}

ConnectedAccount AccountReconnector::clearWarning(const ConnectedAccount& account) {
  auto current = d_.accounts->get(account.id);
  if (!current || !current->lastError) return current.value_or(account);
  const ConnectedAccount cleared = current->copyWith({.clearLastError = true});
  d_.accounts->upsert(cleared);
  return cleared;
}

ReconnectOutcome AccountReconnector::reconnect(const std::string& accountId,
                                               AdapterContext& context) {
  const auto account = d_.accounts->get(accountId);
  const auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
  if (!account || !adapter) {
    return {.result = ReconnectResult::failed, .message = "This account is no longer in TOLVARA."};
  }
  if (account->tier == PlatformTier::handoff) return {.result = ReconnectResult::needsForm};
  const std::string network = adapter->descriptor().displayName;
  const std::string unreachable =
      "Could not reach " + network + " right now. Nothing was changed. Try again in a moment.";

  AccountSecrets stored;
  try {
    stored = d_.secrets->read(accountId).value_or(AccountSecrets{});
  } catch (const std::exception& e) {
    d_.log.warn("Could not read the keys of " + accountId + " to reconnect it (" +
                errorTypeName(e) + ")");
    return {.result = ReconnectResult::failed,
            .message =
                "Could not read this account's keys on this device. Unlock the keychain "
                "and try again."};
  }

  if (!stored.empty() && d_.renew) {
    try {
      const SignInRenewalOutcome renewal = d_.renew(accountId);
      if (renewal.renewed) {
        const ConnectedAccount saved = clearWarning(*account);
        d_.log.info("reconnected " + accountId + " with its stored keys");
        return {.result = ReconnectResult::renewed, .account = saved};
      }
      if (renewal.error && renewal.error->retryable &&
          (renewal.error->kind != PublishErrorKind::auth || renewal.error->notAllowed)) {
        return {.result = ReconnectResult::unreachable, .message = unreachable};
      }
    } catch (const std::exception& e) {
      d_.log.warn("Renewing " + accountId + " before a reconnect failed (" + errorTypeName(e) +
                  ")");
      return {.result = ReconnectResult::failed,
              .message = "Could not renew the " + network + " sign-in."};
    }
  }

  const auto specs = adapter->connectSpecs();
  auto spec = std::find_if(specs.begin(), specs.end(),
                           [&](const ConnectSpec& s) { return s.tier == account->tier; });
  if (spec == specs.end() || !spec->usesBrowser) return {.result = ReconnectResult::needsForm};
  const std::string redirect =
      d_.chooseRedirect ? d_.chooseRedirect(spec->loopbackRedirect, spec->customSchemeRedirect,
                                            spec->fixedRedirectUri)
                        : spec->fixedRedirectUri.value_or("");
  const auto values = adapter->reconnectInput(*account, stored, redirect);
  if (!values) return {.result = ReconnectResult::needsForm};

  try {
    const ConnectResult connected = adapter->connect(account->tier, *values, context);
    if (!sameAccount(*account, connected.account)) {
      try {
        adapter->disconnect(connected.account, connected.secrets, context);
      } catch (const std::exception& e) {
        d_.log.debug("Could not revoke the sign-in for the other account (" + errorTypeName(e) +
                     ")");
      }
      return {.result = ReconnectResult::otherAccount,
              .message = "You signed in to " + network + " as " + nameOf(connected.account) +
                         ". Sign in as " + nameOf(*account) +
                         " to reconnect this account. Nothing was changed."};
    }
    const AccountSecrets secrets = stampNewSignIn(connected.secrets, d_.clock());
    Json config = account->config;
    for (const auto& [key, value] : connected.account.config.items()) config[key] = value;
    ConnectedAccount updated = *account;
    updated.displayName = connected.account.displayName;
    updated.handle = connected.account.handle;
    updated.avatarUrl = connected.account.avatarUrl;
    updated.profileUrl = connected.account.profileUrl;
    updated.config = config;
    updated.lastError.reset();
    d_.secrets->write(accountId, secrets);
    d_.accounts->upsert(updated);
    if (d_.onConnected) {
      try {
        d_.onConnected(updated, secrets);
      } catch (const std::exception& e) {
        d_.log.warn("Could not note the new sign-in of " + accountId + " (" + errorTypeName(e) +
                    ")");
      }
    }
    d_.log.info("reconnected " + accountId + " through the browser with its saved app keys");
    return {.result = ReconnectResult::reconnected, .account = updated};
  } catch (const AuthCancelled&) {
    return {.result = ReconnectResult::cancelled};
  } catch (const ConnectException& e) {
    return {.result = ReconnectResult::needsForm, .message = e.message()};
  } catch (const OAuthException& e) {
    std::string detail = e.description().value_or(
        e.error().value_or(e.statusCode() ? std::to_string(*e.statusCode()) : std::string()));
    return {.result = ReconnectResult::failed,
            .message = "The " + network + " sign-in failed: " + detail};
  } catch (const std::exception& e) {
    if (TolvaraHttp::isTransportError(e)) {
      return {.result = ReconnectResult::unreachable, .message = unreachable};
    }
    d_.log.warn("The " + network + " sign-in for " + accountId + " did not finish (" +
                errorTypeName(e) + ")");
    return {.result = ReconnectResult::failed,
            .message = "The " + network + " sign-in did not finish (" + errorTypeName(e) + ")."};
  }
}

}  // namespace tolvara
