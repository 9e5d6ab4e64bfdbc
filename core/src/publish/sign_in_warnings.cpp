#include "publish/sign_in_warnings.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

namespace tolvara {

namespace {

constexpr std::chrono::microseconds kDay{86'400'000'000};

date::year_month_day localDate(Timestamp at) {
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return date::year_month_day{date::year{tm.tm_year + 1900},
                              date::month{static_cast<unsigned>(tm.tm_mon + 1)},
                              date::day{static_cast<unsigned>(tm.tm_mday)}};
}

Timestamp localMidnight(Timestamp at) {
  const auto d = localDate(at);
  return fromLocalCivil(int(d.year()), unsigned(d.month()), unsigned(d.day()), 0, 0, 0);
}

std::string noticeId(const std::string& accountId, Timestamp end, std::int64_t k) {
  return "signin:" + accountId + ":" + signInDayKey(end) + ":" + std::to_string(k);
}

}  // namespace

SignInWarningCase signInWarningCaseOf(const SignInStatus& status) {
  if (status.isHardDeadline) return SignInWarningCase::hardDeadline;
  if (status.renewsItself) return SignInWarningCase::renewsOnPost;
  return SignInWarningCase::mustReconnect;
}

const std::vector<std::int64_t>& signInWarningThresholds(SignInWarningCase c) {
  static const std::vector<std::int64_t> mustReconnect{14, 7, 3, 1, 0};
  static const std::vector<std::int64_t> renewsOnPost{7, 1, 0};
  static const std::vector<std::int64_t> hardDeadline{60, 30, 14, 7, 3, 1, 0};
  switch (c) {
    case SignInWarningCase::renewsOnPost:
      return renewsOnPost;
    case SignInWarningCase::hardDeadline:
      return hardDeadline;
    default:
      return mustReconnect;
  }
}

Timestamp signInWarningMoment(Timestamp end, std::int64_t daysBefore) {
  if (daysBefore == 0) return end;
  const date::year_month_day day = date::sys_days{localDate(end)} - date::days{daysBefore};
  return fromLocalCivil(int(day.year()), unsigned(day.month()), unsigned(day.day()), 10, 0, 0);
}

std::string signInDayKey(Timestamp at) {
  const auto d = localDate(at);
  return fmt::format("{:04}-{:02}-{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

SignInWarningStep advanceSignInWarnings(const SignInWarningLedger& ledger, Timestamp now,
                                        std::int64_t othersPending, bool canSchedule,
                                        const std::vector<SignInStatus>& statuses) {
  SignInWarningStep step;
  std::map<std::string, SignInWarningEntry>& entries = step.ledger.entries;
  std::vector<SignInWarningNotice> candidates;
  std::set<std::string> seen;
  const Timestamp todayStart = localMidnight(now);

  for (const auto& s : statuses) {
    const std::string& a = s.accountId;
    seen.insert(a);
    if (s.lastAuthFailure) {
      auto known = ledger.refused.find(a);
      step.ledger.refused[a] = known != ledger.refused.end() ? known->second : *s.lastAuthFailure;
      if (known == ledger.refused.end()) {
        step.toShow.push_back({s, now, -1, "signin:" + a + ":refused"});
      }
    }
    if (!s.expiresAt) continue;
    const Timestamp e = *s.expiresAt;
    std::optional<SignInWarningEntry> previous;
    if (auto it = ledger.entries.find(a); it != ledger.entries.end()) previous = it->second;
    if (previous) {
      const auto moved =
          previous->expiresAt > e ? previous->expiresAt - e : e - previous->expiresAt;
      if (moved >= kDay) {
        for (const auto& [k, at] : previous->planned) {
          step.toCancel.push_back(noticeId(a, previous->expiresAt, k));
        }
        previous.reset();
      }
    }
    const auto& thresholds = signInWarningThresholds(signInWarningCaseOf(s));
    if (!previous) {
      SignInWarningEntry fresh{.expiresAt = e, .firstKnownAt = now};
      for (auto k : thresholds) {
        if (signInWarningMoment(e, k) < todayStart) fresh.fired.insert(k);
      }
      previous = fresh;
    }
    auto planned = previous->planned;
    auto fired = previous->fired;
    const bool changed = previous->expiresAt != e;
    for (const auto& [k, moment] : previous->planned) {
      const std::string oldId = noticeId(a, previous->expiresAt, k);
      const bool same = std::find(thresholds.begin(), thresholds.end(), k) != thresholds.end() &&
                        noticeId(a, e, k) == oldId;
      if (same && (!changed || k != 0)) continue;
      planned.erase(k);
      if (moment <= now) {
        fired.insert(k);
      } else if (!same) {
        step.toCancel.push_back(oldId);
      }
    }
    std::vector<std::int64_t> due;
    for (auto k : thresholds) {
      if (!fired.contains(k) && signInWarningMoment(e, k) <= now) due.push_back(k);
    }
    if (!due.empty()) {
      std::optional<std::int64_t> minUnplanned, minPlanned;
      for (auto k : due) {
        auto& slot = planned.contains(k) ? minPlanned : minUnplanned;
        if (!slot || k < *slot) slot = k;
      }
      if (minUnplanned && (!minPlanned || *minUnplanned < *minPlanned)) {
        step.toShow.push_back({s, now, *minUnplanned, noticeId(a, e, *minUnplanned)});
      }
      for (auto k : due) {
        fired.insert(k);
        planned.erase(k);
      }
    }
    entries[a] = SignInWarningEntry{
        .expiresAt = e, .firstKnownAt = previous->firstKnownAt, .fired = fired, .planned = planned};
    for (auto k : thresholds) {
      if (!fired.contains(k)) {
        candidates.push_back({s, signInWarningMoment(e, k), k, noticeId(a, e, k)});
      }
    }
  }

  for (const auto& [a, previous] : ledger.entries) {
    if (entries.contains(a)) continue;
    if (now - previous.expiresAt >= std::chrono::days(30)) continue;
    SignInWarningEntry kept{.expiresAt = previous.expiresAt,
                            .firstKnownAt = previous.firstKnownAt,
                            .fired = previous.fired};
    for (const auto& [k, moment] : previous.planned) {
      if (moment <= now) {
        kept.fired.insert(k);
      } else {
        step.toCancel.push_back(noticeId(a, previous.expiresAt, k));
      }
    }
    entries[a] = kept;
  }

  if (canSchedule) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.when < y.when; });
    const auto capacity =
        static_cast<std::size_t>(std::clamp<std::int64_t>(60 - othersPending, 0, 20));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto& n = candidates[i];
      auto& entry = entries[n.status.accountId];
      if (i >= capacity) {
        if (entry.planned.erase(n.daysBefore) > 0) step.toCancel.push_back(n.id);
        continue;
      }
      auto it = entry.planned.find(n.daysBefore);
      if (it != entry.planned.end() && it->second == n.when) continue;
      step.toSchedule.push_back(n);
      entry.planned[n.daysBefore] = n.when;
    }
  }

  for (const auto& [a, key] : ledger.bannerClosed) {
    if (seen.contains(a)) step.ledger.bannerClosed[a] = key;
  }
  return step;
}

}  // namespace tolvara
