#include "state/sign_in_view.h"

#include <algorithm>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "state/account_connection.h"
#include "state/demo_workspace.h"

namespace tolvara {
namespace {

bool refusedOrEnded(const SignInStatus& status, Timestamp now) {
  return status.lastAuthFailure.has_value() || status.hasEnded(now);
}

std::int64_t signInRank(const SignInStatus& status, Timestamp now) {
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  if (refusedOrEnded(status, now)) return -kFar;
  if (!status.expiresAt) return kFar;
  return std::chrono::duration_cast<std::chrono::minutes>(*status.expiresAt - now).count();
}

std::string dayCount(std::int64_t days) {
  return std::to_string(days) + (days == 1 ? " day" : " days");
}

}  // namespace

std::string signInGroupTitle(SignInGroup group) {
  switch (group) {
    case SignInGroup::mustReconnect:
      return "You must reconnect";
    case SignInGroup::renewsWhenPosting:
      return "Renews when TOLVARA posts";
    case SignInGroup::noEndDate:
      return "No end date known";
  }
  return {};
}

std::string signInGroupExplanation(SignInGroup group) {
  switch (group) {
    case SignInGroup::mustReconnect:
      return "TOLVARA cannot extend these. When the date comes, posts to them fail until you sign "
             "in again.";
    case SignInGroup::renewsWhenPosting:
      return "Each post renews the sign-in. A long quiet spell can still end it.";
    case SignInGroup::noEndDate:
      return "Nothing here has a date. Some last until revoked, and some networks do not say.";
  }
  return {};
}

SignInGroup signInGroupOf(const SignInStatus& status, Timestamp now) {
  if (!status.hasConnection) return SignInGroup::noEndDate;
  if (status.lastAuthFailure) return SignInGroup::mustReconnect;
  if (status.hasEnded(now)) return SignInGroup::mustReconnect;
  if (status.isHardDeadline) return SignInGroup::mustReconnect;
  if (status.renewsItself) return SignInGroup::renewsWhenPosting;
  if (!status.expiresAt) return SignInGroup::noEndDate;
  return SignInGroup::mustReconnect;
}

SignInRowGroups signInRows(const std::vector<ConnectedAccount>& accounts,
                           const std::map<std::string, SignInStatus>& statuses,
                           const AdapterRegistry& registry, Timestamp now) {
  SignInRowGroups groups{{SignInGroup::mustReconnect, {}},
                         {SignInGroup::renewsWhenPosting, {}},
                         {SignInGroup::noEndDate, {}}};
  for (const auto& account : accounts) {
    const auto adapter = registry.lookup(account.platformId);
    SignInRow row;
    row.account = account;
    row.network = adapter ? adapter->descriptor().displayName : account.platformId;
    row.policy = adapter ? adapter->signInPolicyFor(account) : SignInPolicy::empty();
    if (auto stored = statuses.find(account.id); stored != statuses.end()) {
      row.status = stored->second;
    } else {
      row.status = SignInStatus::fromLifetime(account.id, deriveSignInLifetime(row.policy, {}, now),
                                              row.policy.known);
    }
    // A demo account is checkable when the network it stands for is.
    const PlatformAdapter* asker = adapter.get();
    if (const auto* demo = dynamic_cast<const DemoAdapter*>(asker)) asker = demo->real().get();
    row.checkable = asker && asker->canReadSignIn(account).value_or(false);
    const SignInGroup group = signInGroupOf(row.status, now);
    for (auto& [g, rows] : groups) {
      if (g == group) rows.push_back(std::move(row));
    }
  }
  for (auto& entry : groups) {
    std::stable_sort(entry.second.begin(), entry.second.end(),
                     [now](const SignInRow& a, const SignInRow& b) {
                       return signInRank(a.status, now) < signInRank(b.status, now);
                     });
  }
  return groups;
}

SignInUrgency signInUrgencyOf(const SignInStatus& status, Timestamp now) {
  if (refusedOrEnded(status, now)) return SignInUrgency::ended;
  if (status.endsSoon(now)) return SignInUrgency::soon;
  return SignInUrgency::calm;
}

std::string signInDay(Timestamp at) {
  return signInDayText(at);
}

std::optional<std::string> signInCountdown(const SignInStatus& status, Timestamp now) {
  if (status.lastAuthFailure) return "Refused";
  if (!status.expiresAt) return std::nullopt;
  if (status.hasEnded(now)) return status.about ? "Probably ended" : "Ended";
  const std::int64_t days = signInCalendarDays(now, *status.expiresAt);
  if (days <= 0) return status.about ? "About today" : "Ends today";
  return (status.about ? "About " : "") + dayCount(days) + " left";
}

std::optional<std::string> signInCardLine(const SignInStatus& status, const SignInPolicy& policy,
                                          Timestamp now) {
  if (!status.hasConnection) return std::nullopt;
  if (status.lastAuthFailure) return "Sign-in refused. Reconnect it.";
  if (status.expiresAt) {
    const std::string words = signInEndWords(status, *status.expiresAt);
    if (status.hasEnded(now)) {
      return (status.about ? "Sign-in probably ended " : "Sign-in ended ") + words;
    }
    if (status.isHardDeadline) return "Keys stop working " + words;
    if (status.renewsItself) return "Renews when TOLVARA posts. Unused, ends " + words;
    return "Sign-in ends " + words;
  }
  if (status.renewsItself && status.usesCredential) return "Renews automatically";
  if (status.renewsItself) {
    if (policy.idleLifetime) {
      return "Renews when TOLVARA posts. Ends if unused for about " +
             std::to_string(policy.idleLifetime->count() / 86'400) + " days";
    }
    return "Renews when TOLVARA posts. No end date known";
  }
  switch (status.limit) {
    case SignInLimit::none:
      return "No end date";
    case SignInLimit::date:
      return "No end date known yet";
    case SignInLimit::idleUnknown:
      return "Ends after idle time, on no set date";
    case SignInLimit::undocumented:
      return "No published end date";
  }
  return std::nullopt;
}

std::string signInBannerLine(const SignInBannerItem& item, const std::string& network) {
  const SignInStatus& status = item.status;
  const std::string words =
      status.expiresAt ? signInEndWords(status, *status.expiresAt) : std::string();
  if (item.refused) return network + " refused its sign-in. Reconnect it so posts keep going out.";
  if (item.ended) {
    if (status.about) return network + ": the sign-in has probably ended (" + words + ").";
    return network + ": the sign-in ended " + words + ".";
  }
  const std::int64_t days = item.daysLeft.value_or(0);
  const std::string when = days <= 0   ? "today"
                           : days == 1 ? "tomorrow"
                                       : "in " + std::to_string(days) + " days";
  if (status.isHardDeadline) {
    return network + ": these keys stop working " + when + ", " + words + ".";
  }
  if (status.renewsItself) {
    return network + ": the sign-in ends " + when + ", " + words +
           ", unless TOLVARA posts with it.";
  }
  return network + ": the sign-in ends " + when + ", " + words + ".";
}

std::string signInBannerSummary(
    const std::vector<SignInBannerItem>& items,
    const std::function<std::string(const SignInBannerItem&)>& networkOf) {
  if (items.size() == 1) return signInBannerLine(items.front(), networkOf(items.front()));
  std::size_t ended = 0;
  for (const auto& item : items) {
    if (item.ended || item.refused) ++ended;
  }
  const std::size_t rest = items.size() - ended;
  std::vector<std::string> parts;
  if (ended > 0) parts.push_back(std::to_string(ended) + " ended");
  if (rest > 0) {
    parts.push_back(std::to_string(rest) +
                    (rest == 1 ? " ends within 14 days" : " end within 14 days"));
  }
  std::string text = std::to_string(items.size()) + " sign-ins need you: ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text + ".";
}

SignInLifetime signInLifetimeOfStatus(const SignInStatus& status, const SignInPolicy& policy,
                                      Timestamp now) {
  SignInLifetime lifetime;
  lifetime.state = status.hasEnded(now) ? SignInState::ended : status.state;
  lifetime.limit = status.limit;
  lifetime.source = status.source;
  lifetime.renewsItself = status.renewsItself;
  lifetime.end = status.expiresAt;
  lifetime.about = status.about;
  lifetime.earlyRevocationPossible = status.earlyRevocationPossible;
  lifetime.unverified = status.unverified;
  lifetime.isHardDeadline = status.isHardDeadline;
  lifetime.usesCredential = status.usesCredential;
  lifetime.note = status.note;
  lifetime.endsSoon = status.endsSoon(now);
  lifetime.idleLifetime = policy.idleLifetime;
  return lifetime;
}

std::string signInRowSentence(const SignInRow& row, Timestamp now) {
  if (!row.status.hasConnection) {
    return "TOLVARA stores no sign-in for this account, so there is nothing to end.";
  }
  if (row.status.lastAuthFailure) {
    return row.network + " refused this sign-in on " + signInDay(*row.status.lastAuthFailure) +
           ". Reconnect it. Posts to it fail until you do.";
  }
  return signInText(signInLifetimeOfStatus(row.status, row.policy, now), signInDay);
}

std::string signInCheckWords(const std::string& network, Timestamp checkStarted,
                             const std::optional<SignInStatus>& after) {
  if (!after || !after->serverRead ||
      after->serverRead->readAt < checkStarted - std::chrono::minutes(1)) {
    return "Could not check " + network + ". Nothing changed.";
  }
  if (!after->serverRead->isValid) {
    return network + " says this sign-in no longer works. Reconnect it.";
  }
  if (!after->expiresAt) return "Checked " + network + ": no end date known.";
  return network + " sign-in: ends " + signInEndWords(*after, *after->expiresAt) + ".";
}

std::optional<std::string> signInSourceWords(const SignInRow& row) {
  if (!row.status.expiresAt) return std::nullopt;
  const std::string& n = row.network;
  if (row.status.isHardDeadline) return "From " + n + "'s announcement.";
  switch (row.status.source) {
    case SignInDateSource::serverReported:
      return "Date from " + n + ".";
    case SignInDateSource::computed:
      return "Worked out by TOLVARA from " + n + "'s published rule.";
    case SignInDateSource::userEntered:
      return "The end date you entered for your token.";
    case SignInDateSource::unknown:
      return "Stored before TOLVARA 1.4. Where it came from was not recorded.";
  }
  return std::nullopt;
}

std::string signInUnverifiedWords(const std::string& network) {
  return "Not confirmed: " + network + "'s own documentation does not settle this.";
}

std::vector<SignInStatus> signInStatusesToWatch(
    const std::vector<ConnectedAccount>& accounts,
    const std::map<std::string, SignInStatus>& statuses) {
  std::vector<SignInStatus> watched;
  for (const auto& account : accounts) {
    if (!account.enabled) continue;
    auto stored = statuses.find(account.id);
    if (stored == statuses.end() || !stored->second.hasConnection) continue;
    watched.push_back(stored->second);
  }
  return watched;
}

SignInMinuteTicker::SignInMinuteTicker(QObject* parent) : QObject(parent) {
  timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kInterval));
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++ticks_;
    Q_EMIT changed();
  });
  timer_.start();
}

}  // namespace tolvara
