#include "state/sign_in_risks.h"

#include <chrono>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "publish/sign_in_warning_text.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"
#include "state/composer/rescheduled_post.h"

namespace tolvara {
namespace {

constexpr std::chrono::hours kIdleRiskSpell{72};

SignInRisk riskOf(const std::string& network, SignInRiskKind kind, std::string message) {
  return SignInRisk{.network = network, .kind = kind, .message = std::move(message)};
}

bool targetIsSettled(TargetStatus status) {
  switch (status) {
    case TargetStatus::published:
    case TargetStatus::handedOff:
    case TargetStatus::skipped:
    case TargetStatus::cancelled:
    case TargetStatus::awaitingHandoff:
    case TargetStatus::publishing:
      return true;
    default:
      return false;
  }
}

// Whether the network will be asked to hold the post itself (apart from the post's shape).
bool networkWillHold(const AppSettings& settings, const ConnectedAccount& account,
                     const PlatformDescriptor& descriptor) {
  return settings.delegateSchedules && account.enabled && account.tier != PlatformTier::handoff &&
         descriptor.supportsScheduling;
}

const ConnectedAccount* accountWithId(const std::vector<ConnectedAccount>& accounts,
                                      const std::string& id) {
  for (const auto& account : accounts) {
    if (account.id == id) return &account;
  }
  return nullptr;
}

std::optional<SignInStatus> statusOf(const std::map<std::string, SignInStatus>& statuses,
                                     const std::string& accountId) {
  auto it = statuses.find(accountId);
  if (it == statuses.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<SignInRisk> signInRiskFor(const ConnectedAccount* account,
                                        std::optional<Timestamp> at, const std::string& network,
                                        Timestamp now, const std::optional<SignInStatus>& status,
                                        bool handsOver, bool heldNow) {
  const std::string& n = network;
  if (!account) {
    return riskOf(n, SignInRiskKind::accountRemoved,
                  "An account of this post was removed, so the post cannot reach it. Edit the "
                  "post or connect the account again.");
  }
  if (!account->enabled && !heldNow) {
    return riskOf(n, SignInRiskKind::accountOff, n + " is switched off, so this post skips it.");
  }
  if (!status || !status->hasConnection) return std::nullopt;
  const SignInStatus& s = *status;
  const Timestamp when = at.value_or(now);
  const bool endedNow = s.lastAuthFailure.has_value() || s.hasEnded(now);
  const bool endsFirst = s.expiresAt && when >= *s.expiresAt;
  const std::string words = s.expiresAt ? signInEndWords(s, *s.expiresAt) : std::string();

  if (heldNow && (endedNow || endsFirst)) {
    const std::string what = endedNow ? "its sign-in has ended" : "its sign-in ends " + words;
    return riskOf(n, SignInRiskKind::heldEndsFirst,
                  n + " holds this post, so it still goes out. But " + what +
                      ", and TOLVARA cannot change or take back the post until you reconnect.");
  }
  if (handsOver && !endedNow && endsFirst) {
    return riskOf(n, SignInRiskKind::handOverEndsFirst,
                  "TOLVARA will ask " + n +
                      " to hold this post. If it agrees, the post goes out, but TOLVARA cannot "
                      "change or take it back after the sign-in ends " +
                      words + ". If it does not, this post misses " + n + " unless you reconnect.");
  }
  if (s.lastAuthFailure) {
    return riskOf(n, SignInRiskKind::refused,
                  n + " refused its sign-in. Reconnect it, or it misses this post.");
  }
  if (s.hasEnded(now)) {
    if (s.about) {
      return riskOf(n, SignInRiskKind::ended,
                    n + "'s sign-in has probably ended (" + words +
                        "). Reconnect it, or it may miss this post.");
    }
    return riskOf(n, SignInRiskKind::ended,
                  n + "'s sign-in ended " + words + ". Reconnect it, or it misses this post.");
  }
  if (endsFirst && s.isHardDeadline) {
    return riskOf(n, SignInRiskKind::deadlineFirst,
                  n + " stops accepting these keys " + words +
                      ", before this post. Reconnect by browser sign-in, or it misses this post.");
  }
  if (endsFirst && s.renewsItself) {
    return riskOf(n, SignInRiskKind::renewalEndsFirst,
                  n + "'s sign-in ends " + words +
                      ", before this post, unless TOLVARA posts with it first. Post with it or "
                      "reconnect, or it misses this post.");
  }
  if (endsFirst) {
    return riskOf(n, SignInRiskKind::endsFirst,
                  n + "'s sign-in ends " + words +
                      ", before this post. Reconnect it, or it misses this post.");
  }
  if (s.limit == SignInLimit::idleUnknown &&
      when - s.lastConfirmedAt.value_or(now) > kIdleRiskSpell) {
    return riskOf(n, SignInRiskKind::idle,
                  n + " ends a sign-in after several days without use, on no set date. It may "
                      "need a reconnect before this post.");
  }
  return std::nullopt;
}

std::vector<SignInRisk> signInRisksOfPost(const Post& post,
                                          const std::vector<ConnectedAccount>& accounts,
                                          Timestamp now, const AdapterRegistry& registry,
                                          const std::map<std::string, SignInStatus>& statuses,
                                          const AppSettings* handsOver) {
  std::vector<SignInRisk> risks;
  for (const auto& target : post.targets) {
    if (targetIsSettled(target.status)) continue;
    const ConnectedAccount* account = accountWithId(accounts, target.accountId);
    const auto adapter = account ? registry.lookup(account->platformId) : nullptr;
    std::string network = "An account";
    if (account) network = adapter ? adapter->descriptor().displayName : account->displayName;
    const std::optional<Timestamp> at =
        target.overrides.scheduledAt ? target.overrides.scheduledAt : post.scheduledAt;
    const bool heldNow = target.status == TargetStatus::heldByPlatform;
    bool handOver = false;
    if (handsOver && account && adapter) {
      handOver = networkWillHold(*handsOver, *account, adapter->descriptorForAccount(*account)) &&
                 post.additionalParts.empty();
    }
    if (auto risk = signInRiskFor(account, at, network, now, statusOf(statuses, target.accountId),
                                  handOver, heldNow)) {
      risks.push_back(std::move(*risk));
    }
  }
  return risks;
}

std::vector<SignInRisk> signInRisksOfReschedule(const Post& post, Timestamp newTime,
                                                const std::vector<ConnectedAccount>& accounts,
                                                Timestamp now, const AdapterRegistry& registry,
                                                const std::map<std::string, SignInStatus>& statuses,
                                                const AppSettings& settings) {
  return signInRisksOfPost(rescheduledPost(post, newTime, now), accounts, now, registry, statuses,
                           &settings);
}

std::vector<SignInRisk> composerSignInRisks(const std::vector<TargetPreview>& previews,
                                            const ComposerState& composer,
                                            const AppSettings& settings,
                                            const std::map<std::string, SignInStatus>& statuses,
                                            Timestamp now) {
  std::vector<SignInRisk> risks;
  for (const auto& preview : previews) {
    const ConnectedAccount& account = preview.account;
    std::optional<Timestamp> at = composer.scheduledAt;
    if (auto own = composer.overrides.find(account.id);
        own != composer.overrides.end() && own->second.scheduledAt) {
      at = own->second.scheduledAt;
    }
    const bool handOver = at && networkWillHold(settings, account, preview.descriptor) &&
                          preview.variant.threadParts.size() <= 1;
    if (auto risk = signInRiskFor(&account, at, preview.descriptor.displayName, now,
                                  statusOf(statuses, account.id), handOver)) {
      risks.push_back(std::move(*risk));
    }
  }
  return risks;
}

}  // namespace tolvara
